/*
 * Drives a text search over a log pane from a small row of controls. Edits to the text or the case
 * box run restart(), which builds a new matcher, hands it to the pane for marking and to the
 * search for finding and counting; the answers come back as signals to found(), notFound() and
 * counted(). The match position kept between calls is where the next search begins. Showing the
 * bar starts a search, and hiding it cancels the search and clears the marks.
 */
#include "console/findbar.h"

#include "console/consoleobjectnames.h"
#include "console/logpane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace bw {

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QLatin1String(consoleNames::findBar));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    auto* label = new QLabel(tr("Find:"), this);
    text_ = new QLineEdit(this);
    text_->setObjectName(QLatin1String(consoleNames::findText));
    text_->installEventFilter(this);
    label->setBuddy(text_);
    previous_ = new QToolButton(this);
    previous_->setObjectName(QLatin1String(consoleNames::findPrevious));
    previous_->setText(QStringLiteral("<"));
    previous_->setToolTip(tr("Previous match (Shift+F3)"));
    next_ = new QToolButton(this);
    next_->setObjectName(QLatin1String(consoleNames::findNext));
    next_->setText(QStringLiteral(">"));
    next_->setToolTip(tr("Next match (F3)"));
    case_ = new QCheckBox(tr("Match case"), this);
    case_->setObjectName(QLatin1String(consoleNames::findCase));
    count_ = new QLabel(this);
    count_->setObjectName(QLatin1String(consoleNames::findCount));
    // Room for a seven-digit count is kept even while the label is empty, so the text box does not
    // change width as counts come and go.
    count_->setMinimumWidth(
        count_->fontMetrics().horizontalAdvance(QStringLiteral("0000000 matches")));
    close_ = new QToolButton(this);
    close_->setObjectName(QLatin1String(consoleNames::findClose));
    close_->setText(QStringLiteral("x"));
    close_->setToolTip(tr("Close (Esc)"));
    // Without focus of their own, the buttons leave the cursor in the text box when clicked, so
    // Enter and Escape keep reaching eventFilter().
    for (QWidget* w : std::initializer_list<QWidget*>{previous_, next_, case_, close_})
        w->setFocusPolicy(Qt::NoFocus);

    row->addWidget(label);
    row->addWidget(text_, 1);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(case_);
    row->addWidget(count_);
    row->addWidget(close_);

    connect(text_, &QLineEdit::textChanged, this, &FindBar::restart);
    connect(case_, &QCheckBox::toggled, this, &FindBar::restart);
    connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
    connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(close_, &QToolButton::clicked, this, &FindBar::dismiss);
    connect(&search_, &PaneSearch::found, this, &FindBar::found);
    connect(&search_, &PaneSearch::notFound, this, &FindBar::notFound);
    connect(&search_, &PaneSearch::counted, this, &FindBar::counted);
    // An explicitly hidden child stays hidden when its parent is shown, so the bar waits for
    // open().
    hide();
}

void FindBar::setPane(LogPane* pane) {
    if (pane == pane_)
        return;
    if (pane_)
        pane_->setMarks(nullptr);
    pane_ = pane;
    // The old position means nothing in another pane, so the search there starts from its first
    // visible line.
    matchLine_ = -1;
    if (isVisible())
        restart();
}

void FindBar::open() {
    // Showing a hidden bar runs restart() through showEvent(); on a visible bar this changes
    // nothing, and the call just moves the focus back and selects the text.
    show();
    text_->setFocus();
    text_->selectAll();
}

void FindBar::dismiss() {
    hide();
}

void FindBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restart();
    emit shown(true);
}

void FindBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The matcher and the match position survive hiding; the marks come back when showEvent() runs
    // restart().
    search_.cancel();
    if (pane_)
        pane_->setMarks(nullptr);
    emit shown(false);
}

// The text or the case rule changed: look again from the match shown, which
// still counts, so a longer text keeps the match while it still fits.
void FindBar::restart() {
    // Cancelled before anything else, so that a result for the previous text is not taken for one
    // of the new text.
    search_.cancel();
    matcher_.reset();
    count_->clear();
    text_->setStyleSheet(QString());
    if (!pane_)
        return;
    const QString text = text_->text();
    if (text.isEmpty()) {
        pane_->setMarks(nullptr);
        return;
    }
    matcher_ = std::make_shared<TextMatcher>(text, case_->isChecked() ? Qt::CaseSensitive
                                                                      : Qt::CaseInsensitive);
    // Pane and search share this one matcher. It is const and replaced, not altered, when the text
    // changes.
    pane_->setMarks(matcher_);
    count_->setText(tr("searching"));
    const qsizetype line = matchLine_ >= 0 ? matchLine_ : pane_->firstVisibleLine();
    const qsizetype column = matchLine_ >= 0 ? matchColumn_ : 0;
    search_.find(pane_->store(), matcher_, line, column, false);
    search_.count(pane_->store(), matcher_);
}

void FindBar::findNext() {
    step(false);
}

void FindBar::findPrevious() {
    step(true);
}

void FindBar::step(bool backward) {
    if (!isVisible()) {
        open();
        return;
    }
    if (!pane_ || !matcher_)
        return;
    qsizetype line = matchLine_ >= 0 ? matchLine_ : pane_->firstVisibleLine();
    // Going forward starts one column past the match, or the same match would be found again: from
    // a match at column 5 the search starts at 6, so overlapping matches are visited too.
    qsizetype column = matchLine_ >= 0 ? matchColumn_ + (backward ? 0 : 1) : 0;
    search_.find(pane_->store(), matcher_, line, column, backward);
}

void FindBar::found(qsizetype line, qsizetype column) {
    if (!pane_ || !matcher_)
        return;
    matchLine_ = static_cast<int>(line);
    matchColumn_ = static_cast<int>(column);
    const int length = static_cast<int>(matcher_->length());
    // The end column is the start plus the text's length: a four-character text found at column 10
    // selects 10 to 14.
    pane_->setSelection(matchLine_, matchColumn_, matchLine_, matchColumn_ + length);
    pane_->revealLine(matchLine_, matchColumn_, length);
    text_->setStyleSheet(QString());
}

void FindBar::notFound() {
    // With the place forgotten, the next search starts from the top of the view, not from the last
    // match.
    matchLine_ = -1;
    if (pane_)
        pane_->clearSelection();
    text_->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0)"));
}

void FindBar::counted(qsizetype matches) {
    count_->setText(matches == 1 ? tr("1 match") : tr("%1 matches").arg(matches));
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            step(key->modifiers() & Qt::ShiftModifier);
            // Returning true consumes the key, so neither the line edit nor a parent widget acts
            // on it as well.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace bw
