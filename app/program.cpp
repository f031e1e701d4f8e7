#include "app/program.h"

#include <QApplication>
#include <QTimer>

namespace bw {

namespace {

const QString kBookPlace = QStringLiteral("Window.Book");
// The place of the console closed last, for a server that has none of its own.
const QString kConsolePlace = QStringLiteral("Window.Console");

// The same server: the same host, whatever its case, and the same port, as a
// number where it is one.
bool sameServer(const ConnTarget& a, const ConnTarget& b) {
    if (a.host.trimmed().compare(b.host.trimmed(), Qt::CaseInsensitive) != 0)
        return false;
    bool okA = false;
    bool okB = false;
    const uint portA = a.port.trimmed().toUInt(&okA);
    const uint portB = b.port.trimmed().toUInt(&okB);
    return okA && okB ? portA == portB : a.port == b.port;
}

} // namespace

Program::Program(const Platform& platform, QObject* parent)
    : QObject(parent), p_(platform),
      store_(platform.settings, platform.protector, platform.bookRandom, platform.clock),
      places_(platform.settings), handover_(std::make_unique<QEventLoopLocker>()),
      book_(std::make_unique<AddressBookWindow>(store_, platform.beeper, platform.dialogs,
                                                platform.lookup, platform.clock)) {
    // The command line's blinking caret is what wakes an idle console; one
    // change a second keeps it within a wake-up a second.
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0 && flash < 2000)
        QApplication::setCursorFlashTime(2000);
    connect(book_.get(), &AddressBookWindow::connectRequested, this, &Program::openConsole);
    places_.restore(book_.get(), kBookPlace);
    places_.track(book_.get(), {kBookPlace});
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
    consoles_.clear();
    about_.reset();
    book_.reset();
}

void Program::start() {
    QTimer::singleShot(0, this, [this] {
        book_->start();
        bookShown_ = true;
    });
}

QString Program::consolePlaceKey(const ConnTarget& target) {
    return kConsolePlace + u'.' + target.host.trimmed().toLower() + u':' + target.port.trimmed();
}

QList<ConsoleWindow*> Program::consoles() const {
    QList<ConsoleWindow*> open;
    for (const auto& console : consoles_) {
        if (!console->session().isClosed())
            open << console.get();
    }
    return open;
}

ConsoleWindow* Program::consoleFor(const ConnTarget& target) const {
    for (ConsoleWindow* console : consoles()) {
        if (sameServer(console->session().target(), target))
            return console;
    }
    return nullptr;
}

void Program::openConsole(const ServerEntry& entry) {
    const ConnTarget target = targetOf(entry);
    // One console per server: connecting again brings the open one forward.
    if (ConsoleWindow* open = consoleFor(target)) {
        if (open->isMinimized())
            open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    // Consoles closed earlier go now, from the book's handler, never from
    // one of their own; one whose channel still lingers to see the undo of
    // its log target answered goes later.
    std::erase_if(consoles_, [](const auto& c) {
        return c->session().isClosed() && !c->session().client().isOpen();
    });
    ConsoleWindow* newest = consoles_.empty() ? nullptr : consoles_.back().get();

    auto console = std::make_unique<ConsoleWindow>(
        ConsoleWindow::Deps{p_.beeper, p_.clock, p_.dialogs, p_.process, p_.sockets, p_.lookup,
                            p_.logs, book_->guard()},
        target, [this] { showAbout(); });
    ConsoleWindow::Workbench workbench{entry.name,
                                       storage_.historyFolder,
                                       entry.sessionLog ? storage_.logFolder : QString(),
                                       true,
                                       {}};
    workbench.bookPassword = [this, target] { return bookPassword(target); };
    console->setWorkbench(workbench);
    connect(console.get(), &ConsoleWindow::bookRequested, this, &Program::showBook);
    // Two names of one server (localhost and 127.0.0.1, a name and its
    // address) would give it two consoles that cut each other's log off:
    // the one that finds it taken gives way to the one already there.
    ConsoleWindow* opened = console.get();
    connect(&opened->session(), &ConsoleSession::serverResolved, this,
            [this, opened] { giveWayIfServed(opened); });

    const QString place = consolePlaceKey(target);
    if (!places_.restore(console.get(), place)) {
        // A server seen for the first time: the size the last console had,
        // beside the newest one rather than on top of it.
        places_.restore(console.get(), kConsolePlace);
        if (newest)
            console->move(newest->pos() + QPoint(32, 32));
    }
    places_.track(console.get(), {place, kConsolePlace});
    consoles_.push_back(std::move(console));
    // Shown before the book's close has finished, so the program never
    // finds itself without a window; the sequence then runs from the event loop.
    consoles_.back()->load();
}

void Program::giveWayIfServed(ConsoleWindow* console) {
    const RconChannel& mine = console->session().rcon();
    for (ConsoleWindow* other : consoles()) {
        const RconChannel& theirs = other->session().rcon();
        if (other == console || !theirs.isOpen() ||
            theirs.serverAddress() != mine.serverAddress() ||
            theirs.serverPort() != mine.serverPort())
            continue;
        other->session().report(LineKind::Notice,
                                console->session().target().hostPort() +
                                    QStringLiteral(" is this server: this console serves it"));
        console->close();
        if (other->isMinimized())
            other->showNormal();
        other->raise();
        other->activateWindow();
        return;
    }
}

QString Program::bookPassword(const ConnTarget& target) {
    for (const ServerEntry& e : store_.load()) {
        if (sameServer(ConnTarget{e.address, e.port, {}, {}, {}}, target))
            return e.password;
    }
    return {};
}

void Program::showBook() {
    book_->showAgain();
}

void Program::showAbout() {
    // Created the first time it is asked for; it lives until the program ends.
    if (!about_)
        about_ = std::make_unique<AboutBox>(p_.aboutRandom, p_.clock);
    about_->showAbout();
}

} // namespace bw
