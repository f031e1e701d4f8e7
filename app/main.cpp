// Bellwick: the address book opens first; Connect hands over to the console.

#include "about/aboutbox.h"
#include "addressbook/addressbookwindow.h"
#include "addressbook/bookstore.h"
#include "console/connstring.h"
#include "console/consolewindow.h"
#include "netinfo/socketslayer.h"
#include "platform/clock.h"
#include "platform/hostlookup.h"
#include "platform/processcontrol.h"
#include "platform/qtplatform.h"
#include "platform/qtsettingsstore.h"
#include "platform/random.h"
#include "platform/sodiumprotector.h"

#include <QApplication>
#include <QEventLoopLocker>
#include <QTimer>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bellwick"));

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
    bw::BookStore store(settings, protector, bookRandom, clock);

    // Created the first time it is asked for; it lives until the program ends
    // and may outlast the console.
    std::unique_ptr<bw::AboutBox> about;
    auto showAbout = [&] {
        if (!about)
            about = std::make_unique<bw::AboutBox>(aboutRandom, clock);
        about->showAbout();
    };

    // Between the book closing and the console showing there is a moment
    // with no window at all; this keeps the program from ending in it.
    auto handover = std::make_unique<QEventLoopLocker>();

    std::unique_ptr<bw::ConsoleWindow> console;
    bw::AddressBookWindow book(store, beeper, dialogs);
    QObject::connect(&book, &bw::AddressBookWindow::connectRequested, [&] {
        if (console)
            return;
        console = std::make_unique<bw::ConsoleWindow>(
            bw::ConsoleWindow::Deps{beeper, clock, dialogs, process, sockets, lookup},
            bw::connstring, showAbout);
        console->show();
        // The sequence waits inside the event loop, so it starts from it.
        QTimer::singleShot(0, console.get(), [&] { console->load(); });
    });
    bool bookShown = false;
    QTimer::singleShot(0, &book, [&] {
        book.start();
        bookShown = true;
    });
    // Checked on the next pass, when a Connect has already opened the console:
    // from then on the program ends when its last window closes.
    QObject::connect(&app, &QApplication::lastWindowClosed,
                     [&] { QTimer::singleShot(0, [&] {
                         if (bookShown && !book.isVisible())
                             handover.reset();
                     });
                 });

    const int code = QApplication::exec();
    // Windows go before the objects they use.
    console.reset();
    about.reset();
    return code;
}
