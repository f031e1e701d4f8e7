#include "app/program.h"

#include <QApplication>
#include <QTimer>

namespace bw {

Program::Program(const Platform& platform, QObject* parent)
    : QObject(parent), p_(platform),
      store_(platform.settings, platform.protector, platform.bookRandom, platform.clock),
      handover_(std::make_unique<QEventLoopLocker>()),
      book_(std::make_unique<AddressBookWindow>(store_, platform.beeper, platform.dialogs)) {
    // The command line's blinking caret is what wakes an idle console; one
    // change a second keeps it within a wake-up a second.
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0 && flash < 2000)
        QApplication::setCursorFlashTime(2000);
    connect(book_.get(), &AddressBookWindow::connectRequested, this, &Program::openConsole);
    // Checked on the next pass, when a Connect has already shown the console:
    // from then on the program ends when its last window closes.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (bookShown_ && !book_->isVisible())
                handover_.reset();
        });
    });
}

Program::~Program() {
    // Windows go before the objects they use.
    console_.reset();
    about_.reset();
    book_.reset();
}

void Program::start() {
    QTimer::singleShot(0, this, [this] {
        book_->start();
        bookShown_ = true;
    });
}

void Program::openConsole(const ConnTarget& target) {
    if (console_)
        return;
    console_ = std::make_unique<ConsoleWindow>(ConsoleWindow::Deps{p_.beeper, p_.clock, p_.dialogs,
                                                                   p_.process, p_.sockets,
                                                                   p_.lookup, p_.logs},
                                               target, [this] { showAbout(); });
    // Shown before the book's close has finished, so the program never
    // finds itself without a window; the sequence then runs from the event loop.
    console_->load();
}

void Program::showAbout() {
    // Created the first time it is asked for; it lives until the program ends.
    if (!about_)
        about_ = std::make_unique<AboutBox>(p_.aboutRandom, p_.clock);
    about_->showAbout();
}

} // namespace bw
