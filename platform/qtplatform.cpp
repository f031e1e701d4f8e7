#include "platform/qtplatform.h"

#include <QApplication>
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
    const QColor info = QApplication::palette().color(QPalette::ToolTipBase);
    base.setColor(QPalette::Window, info);
    base.setColor(QPalette::Base, info);
    base.setColor(QPalette::Button, info);
    return base;
}

void QtBeeper::beep() {
    QApplication::beep();
}

void QtDialogs::message(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok);
    box.exec();
}

void QtDialogs::information(const QString& text) {
    QMessageBox box(QMessageBox::Information, kTitle, text, QMessageBox::Ok);
    box.exec();
}

bool QtDialogs::question(const QString& text) {
    QMessageBox box(QMessageBox::Question, kTitle, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace bw
