#pragma once

// The widget-side implementations of the platform seams.

#include "platform/beeper.h"
#include "platform/dialogs.h"

#include <QFont>
#include <QPalette>

class QWidget;

namespace bw {

// The fixed-pitch face every text control uses: "Courier" at 9.75 points. The
// chat pane lines its messages up in a column with spaces, which needs it.
// Where no Courier is installed, the hints still pick a fixed-pitch face.
QFont courierFont();

// The tooltip (info) background the console and the address book wear, on the
// window and on what its controls fill.
QPalette infoPalette(QPalette base);

// Sets up one of the program's top-level windows alike: a title bar with
// close, minimise and maximise buttons, its object name and title, and the
// info palette on a filled background. Returns the palette, for its controls.
QPalette dressWindow(QWidget& window, const char* objectName, const QString& title);

class QtBeeper final : public Beeper {
public:
    void beep() override;
};

class QtDialogs final : public Dialogs {
public:
    void message(const QString& text, Closed closed) override;
    void information(const QString& text, Closed closed) override;
    void ask(const QString& text, Answered answered) override;
    void askPassword(const QString& text, PasswordGiven given) override;
    void askText(const QString& text, TextGiven given) override;
};

} // namespace bw
