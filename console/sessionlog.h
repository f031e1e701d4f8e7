#pragma once

#include "session/output.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <functional>

namespace bw {

// The session log of one server: every main-pane line, with the date and
// time it arrived and what kind of line it is, appended to <folder>/<host>_<port>-<yyyy-MM-dd>.log
// (a file a day, private to the user), so the log outlives the window. Lines are queued and written
// together at the end of each pass of the event loop, and at once when the log is destroyed.
class SessionLog : public QObject {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;

    SessionLog(const QString& folder, const QString& host, const QString& port, Now now = {},
               QObject* parent = nullptr);
    ~SessionLog() override;

    // Queues `line`, a line of `kind` as the pane shows it, with the time now.
    void append(LineKind kind, const QString& line);
    // Writes what is queued.
    void flush();

    // The file of the day `date`.
    QString fileFor(const QDate& date) const;
    // False once a write has failed (the folder cannot be made, the disk is full).
    bool ok() const { return ok_; }

signals:
    // The first write that fails, and why; later failures say nothing more.
    void failed(const QString& why);

private:
    bool openFor(const QDate& date);

    QString folder_;
    QString stem_;
    Now now_;
    QFile file_;
    QDate fileDate_;
    struct Queued {
        QDateTime when;
        LineKind kind;
        QString line;
    };
    QList<Queued> queue_;
    QTimer flushTimer_;
    bool ok_ = true;
};

} // namespace bw
