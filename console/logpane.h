#pragma once

#include "console/linestore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QStringList>
#include <memory>

class QMenu;

namespace bw {

class TextMatcher;

// A log pane: read-only, every line appended at the end in its own colour and
// shown as plain text (never markup). A pane keeps every line for as long as it
// lives, so it is built to grow without limit: the lines sit in a LineStore,
// which keeps the newest as they came and compresses the rest, and painting
// reads only the lines in view. Adding a line costs the same at the millionth
// line as at the first: the scroll bar learns of it at once, but the pane and
// the bar are repainted at most once a frame, however many lines arrived.
//
// The operator can select with the mouse (shift+click extends), select all
// and copy. The selection is held as (line, column) ends, and lines are only
// ever added after the last one, so a new line never disturbs it.
class LogPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogPane(QWidget* parent = nullptr);
    // A pane whose store uses `limits` (small chunks make cold lines easy to reach).
    explicit LogPane(const LineStore::Limits& limits, QWidget* parent = nullptr);
    ~LogPane() override;

    // Adds `text` as a new last line in `colour` and scrolls to show it. The
    // first line of an empty pane has no break before it, and an empty text
    // given to an empty pane adds nothing. The text is kept as given: one call
    // is one line, whatever characters it holds.
    void addLine(const QString& text, const QColor& colour);

    // The lines as shown, in order; empty for an empty pane.
    QStringList lines() const;
    // Line `row` (0-based); empty when there is no such line.
    QString line(int row) const;
    // The colour of line `row`; invalid when there is no such line.
    QColor lineColour(int row) const;
    int lineCount() const { return static_cast<int>(store_.count()); }
    // The lines joined with "\n".
    QString toPlainText() const;

    // The pane never takes typed text.
    bool isReadOnly() const { return true; }

    // The selected text, its lines joined with "\n"; empty without a selection.
    QString selectedText() const;
    bool hasSelection() const { return anchor_ != cursor_; }
    // Selects from (fromLine, fromColumn) to (toLine, toColumn); ends outside
    // the text are moved to the nearest place inside it.
    void setSelection(int fromLine, int fromColumn, int toLine, int toColumn);
    void clearSelection();
    void selectAll();
    // Puts the selection on the clipboard; does nothing without a selection.
    void copy();

    // Where (line, column) lies in the viewport: a caret-wide rectangle one
    // line high, left of that column's character.
    QRect cursorRect(int line, int column) const;

    // The newest line is in view.
    bool isAtBottom() const;
    // The first line in view (0 for an empty pane).
    int firstVisibleLine() const;
    // Scrolls, when it is not in view already, so that line `row` stands in
    // the middle of the pane and its columns [column, column + length) are
    // in view across.
    void revealLine(int row, int column = 0, int length = 0);

    // Every match of `matcher` in the lines in view is marked with a band
    // behind its text (a find's other matches); null marks nothing.
    void setMarks(std::shared_ptr<const TextMatcher> matcher);
    const TextMatcher* marks() const { return marks_.get(); }
    // Where the marks of line `row` begin, in columns.
    QList<int> marksIn(int row) const;

    // Bytes held for the lines: chunks hot and cold, their index and spare room.
    qsizetype memoryBytes() const { return store_.memoryBytes(); }
    // The lines themselves, for reading them in bulk.
    const LineStore& store() const { return store_; }

    // The pane's context menu (Copy, Select All), owned by the caller.
    QMenu* createStandardContextMenu(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A place in the text: a line and a character column in it.
    struct Pos {
        int line = 0;
        int column = 0;
        friend bool operator==(const Pos&, const Pos&) = default;
        friend auto operator<=>(const Pos&, const Pos&) = default;
    };
    class FrameBar;

    // The line as painted: control characters become spaces, one for one, so
    // columns agree with the stored text.
    QString displayText(int row) const;
    int lineLength(int row) const { return static_cast<int>(store_.length(row)); }
    void scheduleFrame();

    Pos clamp(Pos p) const;
    Pos posAt(const QPoint& point) const;
    int columnAt(const QString& text, qreal x) const;
    void updateMetrics();
    void updateScrollBars();
    void setVerticalRange(int maximum);
    void scrollToBottom();
    void followNewLine();
    void extendSelectionTo(const QPoint& point);
    void updateAutoScroll(const QPoint& point);

    LineStore store_;
    int widest_ = 0; // longest line, in characters
    FrameBar* bar_;  // the vertical bar
    QBasicTimer frame_;

    int lineHeight_ = 1;
    int ascent_ = 0;
    qreal charWidth_ = 1;

    std::shared_ptr<const TextMatcher> marks_;

    Pos anchor_;
    Pos cursor_;
    bool selecting_ = false;
    QBasicTimer autoScroll_;
    QPoint lastMouse_;
};

} // namespace bw
