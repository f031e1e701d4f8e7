// Bellwick: the address book opens first; Connect hands over to the console.

#include "app/program.h"
#include "net/hostlookup.h"
#include "net/loglistener.h"
#include "net/socketslayer.h"
#include "platform/clock.h"
#include "platform/privatefiles.h"
#include "platform/processcontrol.h"
#include "platform/qtplatform.h"
#include "platform/qtsettingsstore.h"
#include "platform/random.h"
#include "platform/sodiumprotector.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bellwick"));
    // The desktop entry's name, so the desktop shows its icon for the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("bellwick"));

    bw::SystemClock clock;
    bw::StdRandom bookRandom;
    bw::StdRandom aboutRandom;
    bw::QtBeeper beeper;
    bw::QtDialogs dialogs;
    bw::RealProcessControl process;
    bw::PosixSocketsLayer sockets;
    bw::QtHostLookup lookup;
    bw::QtSettingsStore settings;
    bw::SodiumProtector protector;
    bw::LogListener logs;
    logs.setObjectName(QStringLiteral("Winsock2"));

    bw::Program program({clock, bookRandom, aboutRandom, beeper, dialogs, process, sockets, lookup,
                         settings, protector, logs});
    program.setStorage({bw::settingsFolder() + QStringLiteral("/history"),
                        bw::dataFolder() + QStringLiteral("/logs")});
    program.start();
    return QApplication::exec();
}
