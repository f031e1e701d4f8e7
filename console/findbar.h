#pragma once

#include "console/panesearch.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace bw {

class LogPane;

// The find bar under the log panes: what is typed is looked for in the pane
// shown, from the match shown (or the top of the view) on; F3 and Shift+F3
// (or Enter and Shift+Enter in the box) walk the matches, each one selected
// and scrolled into view, with every match in view marked. The count of all
// matches follows once the whole pane has been read. Case is ignored unless
// "Match case" is ticked.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    // The pane to search; a change starts the search again on the new one.
    void setPane(LogPane* pane);
    LogPane* pane() const { return pane_; }

    // Shows the bar with the box focused and its text selected.
    void open();
    // Hides the bar and takes the marks off the pane.
    void dismiss();
    void findNext();
    void findPrevious();

    QLineEdit* textBox() const { return text_; }
    QLabel* countLabel() const { return count_; }
    PaneSearch& search() { return search_; }
    // The match shown: line and column, or line -1.
    int matchLine() const { return matchLine_; }
    int matchColumn() const { return matchColumn_; }

signals:
    void shown(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restart();
    void step(bool backward);
    void found(qsizetype line, qsizetype column);
    void notFound();
    void counted(qsizetype matches);

    LogPane* pane_ = nullptr;
    QLineEdit* text_;
    QCheckBox* case_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* count_;
    QToolButton* close_;
    PaneSearch search_;
    std::shared_ptr<const TextMatcher> matcher_;
    int matchLine_ = -1;
    int matchColumn_ = 0;
};

} // namespace bw
