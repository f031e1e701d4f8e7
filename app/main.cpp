// Bellwick: the address book opens first; Connect hands over to the console.

#include "app/program.h"
#include "app/realplatform.h"
#include "platform/privatefiles.h"
#include "platform/processcontrol.h"

#include <QApplication>

int main(int argc, char** argv) {
    bw::forbidCoreDumps();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bellwick"));
    // The desktop entry's name, so the desktop shows its icon for the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("bellwick"));

    bw::RealPlatform real;
    bw::Program program(real.platform());
    program.setStorage({bw::settingsFolder() + QStringLiteral("/history"),
                        bw::dataFolder() + QStringLiteral("/logs")});
    program.start();
    return QApplication::exec();
}
