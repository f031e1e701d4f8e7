#pragma once

#include <QPlainTextEdit>

namespace bw {

// A log pane: read-only, every line appended at the end in its own colour,
// shown as plain text (never markup). Lines are appended through a cursor of
// the pane's own, so whatever the operator has selected stays selected and is
// never overwritten. The undo stack is off: a log that keeps every line must
// not also keep a history of every insertion.
class LogPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogPane(QWidget* parent = nullptr);

    void addLine(const QString& text, const QColor& colour);
    // The lines as shown, in order.
    QStringList lines() const;
    // The colour of line `row` (0-based).
    QColor lineColour(int row) const;
};

} // namespace bw
