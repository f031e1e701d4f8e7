#include "console/logpane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace bw {

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void LogPane::addLine(const QString& text, const QColor& colour) {
    QTextDocument* doc = document();
    QTextCharFormat format;
    format.setForeground(colour);

    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    // An empty pane takes the first line without a break in front of it.
    // The block keeps the colour too, so an empty line still has one.
    if (!doc->isEmpty())
        end.insertBlock(QTextBlockFormat(), format);
    else
        end.setBlockCharFormat(format);
    end.insertText(text, format);

    // Show the newest line.
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

QStringList LogPane::lines() const {
    if (document()->isEmpty())
        return {};
    QStringList out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        out.append(b.text());
    return out;
}

QColor LogPane::lineColour(int row) const {
    const QTextBlock b = document()->findBlockByNumber(row);
    if (!b.isValid())
        return {};
    for (auto it = b.begin(); !it.atEnd(); ++it)
        return it.fragment().charFormat().foreground().color();
    return b.charFormat().foreground().color();
}

} // namespace bw
