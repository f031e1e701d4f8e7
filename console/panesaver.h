#pragma once

#include "console/linestore.h"

#include <QObject>
#include <QSaveFile>
#include <QTimer>
#include <memory>

namespace bw {

// Writes a pane's lines to a file as UTF-8 text, a line each, in slices of
// kSliceLines per pass of the event loop so a long pane never holds up the
// window. The file appears whole once every line is written (QSaveFile), or
// not at all. The lines are those the pane held when the save began. The file
// is readable and writable by its owner only (0600), as the session log is,
// also when it replaces one with another mode.
class PaneSaver : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kSliceLines = 50000;

    explicit PaneSaver(QObject* parent = nullptr);
    ~PaneSaver() override;

    // False, with error(), when the file cannot be opened or a save is under way.
    bool start(const LineStore& store, const QString& path);
    bool isBusy() const { return file_ != nullptr; }
    QString error() const { return error_; }

signals:
    // `lines` written to `path`; on failure `ok` is false and error() says why.
    void finished(bool ok, qsizetype lines, const QString& path);

private:
    void pass();
    void end(bool ok);

    QTimer timer_;
    std::unique_ptr<QSaveFile> file_;
    const LineStore* store_ = nullptr;
    qsizetype next_ = 0;
    qsizetype end_ = 0;
    QString error_;
};

} // namespace bw
