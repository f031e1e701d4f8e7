/*
 * Implements the beeper and the dialogs with Qt widgets and gives the program's windows their
 * common look. A dialog call builds a box on the heap, shows it and returns at once; the answer
 * comes later, from the event loop, through the callback. The box deletes itself after closing, so
 * no caller holds a pointer to it. An empty callback is allowed, and the answer is then dropped.
 */
#include "platform/qtplatform.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace bw {

namespace {
const QString kTitle = QStringLiteral("Bellwick");
}

QFont courierFont() {
    QFont f(QStringLiteral("Courier"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(9.75);
    return f;
}

QPalette infoPalette(QPalette base) {
    // Read from the application's palette, not from base, so windows agree on the colour whatever
    // they wore before.
    const QColor info = QApplication::palette().color(QPalette::ToolTipBase);
    base.setColor(QPalette::Window, info);
    base.setColor(QPalette::Base, info);
    base.setColor(QPalette::Button, info);
    return base;
}

QPalette dressWindow(QWidget& window, const char* objectName, const QString& title) {
    // CustomizeWindowHint switches off the default title bar hints, so the wanted ones are named.
    // Changing flags hides a visible window, so this belongs before show().
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    window.setObjectName(QLatin1String(objectName));
    window.setWindowTitle(title);
    const QPalette pal = infoPalette(window.palette());
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    return pal;
}

void QtBeeper::beep() {
    QApplication::beep();
}

namespace {

// Shows `box` application-modal without a local event loop; it deletes itself
// once closed, and `finished` gets the button that closed it.
void openBox(QMessageBox* box, std::function<void(int)> finished) {
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [finished = std::move(finished)](int r) {
        if (finished)
            finished(r);
    });
    // Has to precede show(): changing the modality of a visible window has no effect.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

} // namespace

void QtDialogs::message(const QString& text, Closed closed) {
    openBox(new QMessageBox(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok), [closed](int) {
        if (closed)
            closed();
    });
}

void QtDialogs::information(const QString& text, Closed closed) {
    openBox(new QMessageBox(QMessageBox::Information, kTitle, text, QMessageBox::Ok),
            [closed](int) {
                if (closed)
                    closed();
            });
}

void QtDialogs::ask(const QString& text, Answered answered) {
    auto* box =
        new QMessageBox(QMessageBox::Question, kTitle, text, QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    // Escape and the title bar's close button count as No, so answered gets false for them.
    box->setEscapeButton(QMessageBox::No);
    openBox(box, [answered](int r) {
        if (answered)
            answered(r == QMessageBox::Yes);
    });
}

namespace {

// A box that asks for one line of text without blocking: `given` gets the
// text, or none when the operator cancels.
void askLine(const QString& text, QLineEdit::EchoMode echo,
             std::function<void(std::optional<QString>)> given) {
    auto* box = new QInputDialog;
    box->setWindowTitle(kTitle);
    box->setLabelText(text);
    box->setTextEchoMode(echo);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The handler can still read box because deletion on close is deferred to the event loop. OK
    // on an empty field gives an empty string, distinct from the nullopt of a cancel.
    QObject::connect(box, &QInputDialog::finished, box, [box, given](int r) {
        if (given)
            given(r == QDialog::Accepted ? std::optional<QString>(box->textValue()) : std::nullopt);
    });
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

} // namespace

void QtDialogs::askPassword(const QString& text, PasswordGiven given) {
    askLine(text, QLineEdit::Password, std::move(given));
}

void QtDialogs::askText(const QString& text, TextGiven given) {
    askLine(text, QLineEdit::Normal, std::move(given));
}

} // namespace bw
