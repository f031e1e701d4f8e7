#include "console/logpane.h"

#include "console/consoleobjectnames.h"
#include "console/panesearch.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>

namespace bw {

namespace {

constexpr int kMarginX = 4;
constexpr int kMarginY = 2;
// New lines are shown at most this often (ms): about one frame of a screen.
constexpr int kFrameMs = 16;
// Behind every match of a find that is in view.
const QColor kMarkColour(255, 224, 64);

// The line as painted: control characters become spaces, one for one, so
// columns agree with the stored text.
QString shown(const LineView& line) {
    QString text = line.toString();
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return text;
}

} // namespace

// The vertical bar. A new line moves its range and value at once, so whatever
// reads them sees the newest line, but the repaint that each move would ask
// for waits for the pane's next frame: asking costs several times the rest of
// adding a line.
class LogPane::FrameBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    bool deferring = false;
    bool stale = false;
    void catchUp() {
        if (stale) {
            stale = false;
            update();
        }
    }

protected:
    void sliderChange(SliderChange change) override {
        if (deferring)
            stale = true;
        else
            QScrollBar::sliderChange(change);
    }
};

LogPane::LogPane(QWidget* parent) : LogPane(LineStore::Limits{}, parent) {}

LogPane::LogPane(const LineStore::Limits& limits, QWidget* parent)
    : QAbstractScrollArea(parent), store_(limits), bar_(new FrameBar(Qt::Vertical, this)) {
    setVerticalScrollBar(bar_);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    updateMetrics();
    updateScrollBars();
}

LogPane::~LogPane() = default;

// --- lines -----------------------------------------------------------------

void LogPane::addLine(const QString& text, const QColor& colour) {
    // An empty pane has no line for an empty text to go on; the next text
    // becomes its first line.
    if (store_.count() == 0 && text.isEmpty()) {
        scrollToBottom();
        return;
    }
    store_.append(text, colour.rgba());
    if (text.size() > widest_) {
        widest_ = static_cast<int>(std::min(text.size(), LineStore::kMaxLength));
        updateScrollBars();
    }
    followNewLine();
    scheduleFrame();
}

// Brings the newest line into view without a signal or a repaint per line:
// the pane repaints on its next frame, and the scroll area only needs to hear
// of a range change that shows or hides the bar.
void LogPane::followNewLine() {
    const int maximum = std::max(0, lineCount() - bar_->pageStep());
    bar_->deferring = true;
    if (bar_->maximum() != maximum && (bar_->maximum() == 0 || maximum == 0))
        bar_->setRange(0, maximum);
    {
        const QSignalBlocker quiet(bar_);
        bar_->setRange(0, maximum);
        bar_->setValue(maximum);
    }
    bar_->deferring = false;
}

void LogPane::scheduleFrame() {
    if (!frame_.isActive())
        frame_.start(kFrameMs, this);
}

QStringList LogPane::lines() const {
    QStringList out;
    out.reserve(store_.count());
    store_.read(0, store_.count(), [&](qsizetype, const LineView& line) {
        out.append(line.toString());
        return true;
    });
    return out;
}

QString LogPane::line(int row) const {
    return store_.text(row);
}

QColor LogPane::lineColour(int row) const {
    if (row < 0 || row >= store_.count())
        return {};
    return QColor::fromRgba(store_.colour(row));
}

QString LogPane::toPlainText() const {
    return lines().join(u'\n');
}

QString LogPane::displayText(int row) const {
    return shown(store_.line(row));
}

// --- selection -------------------------------------------------------------

LogPane::Pos LogPane::clamp(Pos p) const {
    if (store_.count() == 0)
        return {};
    if (p.line < 0)
        return {0, 0};
    if (p.line >= store_.count())
        return {lineCount() - 1, lineLength(lineCount() - 1)};
    p.column = std::clamp(p.column, 0, lineLength(p.line));
    return p;
}

void LogPane::setSelection(int fromLine, int fromColumn, int toLine, int toColumn) {
    anchor_ = clamp({fromLine, fromColumn});
    cursor_ = clamp({toLine, toColumn});
    viewport()->update();
}

void LogPane::clearSelection() {
    anchor_ = cursor_;
    viewport()->update();
}

void LogPane::selectAll() {
    setSelection(0, 0, lineCount(), 0);
}

QString LogPane::selectedText() const {
    if (!hasSelection())
        return {};
    const Pos from = std::min(anchor_, cursor_);
    const Pos to = std::max(anchor_, cursor_);
    QString out;
    store_.read(from.line, to.line + 1, [&](qsizetype row, const LineView& line) {
        const qsizetype start = row == from.line ? from.column : 0;
        const qsizetype end = row == to.line ? to.column : line.size();
        line.appendTo(out, start, end - start);
        if (row != to.line)
            out += u'\n';
        return true;
    });
    return out;
}

void LogPane::copy() {
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

int LogPane::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

void LogPane::revealLine(int row, int column, int length) {
    if (store_.count() == 0)
        return;
    row = std::clamp(row, 0, lineCount() - 1);
    QScrollBar* v = verticalScrollBar();
    const int page = std::max(1, v->pageStep());
    if (row < v->value() || row >= v->value() + page)
        v->setValue(std::max(0, row - page / 2));

    QScrollBar* h = horizontalScrollBar();
    const QString text = displayText(row);
    const QFontMetricsF fm(font());
    const int left = static_cast<int>(fm.horizontalAdvance(text.left(column)));
    const int right = static_cast<int>(std::ceil(fm.horizontalAdvance(text.left(column + length))));
    const int width = viewport()->width() - 2 * kMarginX;
    if (left < h->value())
        h->setValue(std::max(0, left - width / 4));
    else if (right > h->value() + width)
        h->setValue(right - width + width / 4);
    viewport()->update();
}

void LogPane::setMarks(std::shared_ptr<const TextMatcher> matcher) {
    marks_ = matcher && !matcher->isEmpty() ? std::move(matcher) : nullptr;
    viewport()->update();
}

QList<int> LogPane::marksIn(int row) const {
    QList<int> out;
    if (!marks_ || row < 0 || row >= store_.count())
        return out;
    const LineView line = store_.line(row);
    for (qsizetype at = marks_->indexIn(line, 0); at >= 0;
         at = marks_->indexIn(line, at + marks_->length()))
        out << static_cast<int>(at);
    return out;
}

bool LogPane::isAtBottom() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() == bar->maximum();
}

QMenu* LogPane::createStandardContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copyAction = menu->addAction(tr("&Copy"), this, &LogPane::copy);
    copyAction->setObjectName(QLatin1String(consoleNames::copy));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction* all = menu->addAction(tr("Select All"), this, &LogPane::selectAll);
    all->setObjectName(QLatin1String(consoleNames::selectAll));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(store_.count() > 0);
    return menu;
}

// --- geometry --------------------------------------------------------------

void LogPane::updateMetrics() {
    const QFontMetricsF fm(font());
    lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    ascent_ = static_cast<int>(std::ceil(fm.ascent()));
    // The pane's font is fixed-pitch, so one character's width times the
    // longest line's length gives the widest line without measuring them all.
    charWidth_ = std::max<qreal>(1, fm.horizontalAdvance(u'M'));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(charWidth_)));
}

// The vertical bar counts lines (its value is the first line in view); the
// horizontal bar counts pixels.
void LogPane::updateScrollBars() {
    const QSize area = viewport()->size();
    const int page = std::max(1, (area.height() - kMarginY) / lineHeight_);
    verticalScrollBar()->setPageStep(page);
    setVerticalRange(std::max(0, lineCount() - page));

    // A scroll bar counts in int; a line too wide for that scrolls as far as it can.
    const qreal wanted = std::ceil(widest_ * charWidth_) + 2 * kMarginX;
    const int width =
        static_cast<int>(std::min<qreal>(wanted, std::numeric_limits<int>::max() / 2));
    QScrollBar* h = horizontalScrollBar();
    h->setPageStep(std::max(1, area.width()));
    h->setRange(0, std::max(0, width - area.width()));
}

// The scroll area answers every range change of a bar with a queued relayout:
// a posted event, a wake-up of the event loop and a pass over the style, which
// would cost several times the rest of adding a line. All it does with the
// range is show or hide the bar, which only a change from or to no range can
// alter, so only those changes are let through to it.
void LogPane::setVerticalRange(int maximum) {
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() == maximum)
        return;
    if (bar->maximum() == 0 || maximum == 0) {
        bar->setRange(0, maximum);
    } else {
        const QSignalBlocker quiet(bar);
        bar->setRange(0, maximum);
    }
}

void LogPane::scrollToBottom() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogPane::resizeEvent(QResizeEvent* event) {
    const bool atBottom = isAtBottom();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    if (atBottom)
        scrollToBottom();
}

void LogPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const bool atBottom = isAtBottom();
        updateMetrics();
        updateScrollBars();
        if (atBottom)
            scrollToBottom();
        viewport()->update();
    }
}

void LogPane::scrollContentsBy(int, int) {
    viewport()->update();
}

int LogPane::columnAt(const QString& text, qreal x) const {
    // The first column whose left edge lies past x, then whichever of it and
    // the one before is nearer.
    const QFontMetricsF fm(font());
    qsizetype lo = 0;
    qsizetype hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (fm.horizontalAdvance(text.left(mid + 1)) <= x)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < text.size()) {
        const qreal left = fm.horizontalAdvance(text.left(lo));
        const qreal right = fm.horizontalAdvance(text.left(lo + 1));
        if (x - left > right - x)
            ++lo;
    }
    return static_cast<int>(lo);
}

QRect LogPane::cursorRect(int line, int column) const {
    const Pos at = clamp({line, column});
    const QFontMetricsF fm(font());
    const qreal advance =
        store_.count() ? fm.horizontalAdvance(displayText(at.line).left(at.column)) : 0;
    const int x = kMarginX - horizontalScrollBar()->value() + static_cast<int>(std::round(advance));
    const int y = kMarginY + (at.line - verticalScrollBar()->value()) * lineHeight_;
    return QRect(x, y, 1, lineHeight_);
}

LogPane::Pos LogPane::posAt(const QPoint& point) const {
    if (store_.count() == 0)
        return {};
    const int y = point.y() - kMarginY;
    const int row =
        verticalScrollBar()->value() + static_cast<int>(std::floor(qreal(y) / lineHeight_));
    if (row < 0)
        return {0, 0};
    if (row >= store_.count())
        return clamp({lineCount(), 0});
    const qreal x = point.x() - kMarginX + horizontalScrollBar()->value();
    return {row, columnAt(displayText(row), x)};
}

// --- painting --------------------------------------------------------------

void LogPane::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect dirty = event->rect();
    p.fillRect(dirty, palette().color(QPalette::Base));
    if (store_.count() == 0)
        return;
    p.setFont(font());
    const QFontMetricsF fm(font());

    const int first = verticalScrollBar()->value();
    const int x = kMarginX - horizontalScrollBar()->value();
    const int top = std::max(0, (dirty.top() - kMarginY) / lineHeight_);
    const int bottom = (dirty.bottom() - kMarginY) / lineHeight_;
    const Pos from = std::min(anchor_, cursor_);
    const Pos to = std::max(anchor_, cursor_);
    const bool selection = hasSelection();
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);

    for (int i = top; i <= bottom; ++i) {
        const int row = first + i;
        if (row >= store_.count())
            break;
        const int y = kMarginY + i * lineHeight_;
        const LineView line = store_.line(row);
        const QRgb colour = line.colour();
        const QString text = shown(line);
        if (marks_) {
            for (qsizetype at = marks_->indexIn(line, 0); at >= 0;
                 at = marks_->indexIn(line, at + marks_->length())) {
                const qreal left = x + fm.horizontalAdvance(text.left(at));
                const qreal right = x + fm.horizontalAdvance(text.left(at + marks_->length()));
                p.fillRect(QRectF(left, y, right - left, lineHeight_), kMarkColour);
            }
        }
        p.setPen(QColor::fromRgba(colour));
        p.drawText(QPointF(x, y + ascent_), text);

        if (selection && row >= from.line && row <= to.line) {
            const int start = row == from.line ? from.column : 0;
            const int end = row == to.line ? to.column : static_cast<int>(text.size());
            const qreal left = x + fm.horizontalAdvance(text.left(start));
            qreal right = x + fm.horizontalAdvance(text.left(end));
            if (row != to.line)
                right += charWidth_ / 2; // the line break is selected too
            if (right > left) {
                const QRectF band(left, y, right - left, lineHeight_);
                p.save();
                p.fillRect(band, highlight);
                p.setClipRect(band);
                p.setPen(highlightText);
                p.drawText(QPointF(x, y + ascent_), text);
                p.restore();
            }
        }
    }
}

// --- input -----------------------------------------------------------------

void LogPane::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return event->accept();
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return event->accept();
    }
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        v->triggerAction(QAbstractSlider::SliderToMinimum);
        return event->accept();
    case Qt::Key_End:
        v->triggerAction(QAbstractSlider::SliderToMaximum);
        return event->accept();
    default:
        // Page and arrow keys scroll; anything typed is ignored.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const Pos at = posAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = at;
    cursor_ = at;
    selecting_ = true;
    lastMouse_ = event->position().toPoint();
    viewport()->update();
    event->accept();
}

void LogPane::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return QAbstractScrollArea::mouseMoveEvent(event);
    lastMouse_ = event->position().toPoint();
    extendSelectionTo(lastMouse_);
    updateAutoScroll(lastMouse_);
    event->accept();
}

void LogPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    extendSelectionTo(event->position().toPoint());
    selecting_ = false;
    autoScroll_.stop();
    QClipboard* clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    event->accept();
}

void LogPane::extendSelectionTo(const QPoint& point) {
    const Pos at = posAt(point);
    if (at != cursor_) {
        cursor_ = at;
        viewport()->update();
    }
}

// Dragging past the top or bottom edge keeps scrolling while the button is held.
void LogPane::updateAutoScroll(const QPoint& point) {
    const bool outside = point.y() < 0 || point.y() >= viewport()->height();
    if (outside && !autoScroll_.isActive())
        autoScroll_.start(50, this);
    else if (!outside)
        autoScroll_.stop();
}

void LogPane::timerEvent(QTimerEvent* event) {
    if (event->timerId() == frame_.timerId()) {
        frame_.stop();
        bar_->catchUp();
        viewport()->update();
        return;
    }
    if (event->timerId() != autoScroll_.timerId())
        return QAbstractScrollArea::timerEvent(event);
    QScrollBar* v = verticalScrollBar();
    if (lastMouse_.y() < 0)
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (lastMouse_.y() >= viewport()->height())
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    extendSelectionTo(lastMouse_);
}

void LogPane::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace bw
