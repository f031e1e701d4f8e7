#pragma once

#include "about/aboutbox.h"
#include "addressbook/addressbookwindow.h"
#include "addressbook/bookstore.h"
#include "app/windowplaces.h"
#include "console/consolewindow.h"

#include <QEventLoopLocker>
#include <QObject>
#include <memory>
#include <vector>

namespace bw {

class SettingsStore;
class SecretProtector;

// The program's windows and how one hands over to the next: the address book
// first; its Connect opens a console, one per server, and a console can
// bring the book back to connect to another; "about" opens the about box,
// which may outlast the consoles. The program ends when its last window
// closes.
class Program : public QObject {
    Q_OBJECT
public:
    struct Platform {
        Clock& clock;
        Random& bookRandom;
        Random& aboutRandom;
        Beeper& beeper;
        Dialogs& dialogs;
        ProcessControl& process;
        SocketsLayer& sockets;
        HostLookup& lookup;
        SettingsStore& settings;
        SecretProtector& protector;
        // The program's one log port, shared by its consoles.
        LogListener& logs;
    };

    // Where consoles keep what outlives them; empty folders keep command
    // histories in memory and session logs off.
    struct Storage {
        QString historyFolder;
        QString logFolder;
    };

    explicit Program(const Platform& platform, QObject* parent = nullptr);
    ~Program() override;

    void setStorage(const Storage& storage) { storage_ = storage; }

    // Opens the address book from the event loop.
    void start();

    AddressBookWindow& book() { return *book_; }
    // The console opened last, or null.
    ConsoleWindow* console() { return consoles_.empty() ? nullptr : consoles_.back().get(); }
    // Every console still open, oldest first.
    QList<ConsoleWindow*> consoles() const;
    // The open console of the server at `target`'s host and port, or null.
    ConsoleWindow* consoleFor(const ConnTarget& target) const;
    AboutBox* about() { return about_.get(); }

    // Settings keys of the windows' places.
    static QString consolePlaceKey(const ConnTarget& target);

private:
    void openConsole(const ServerEntry& entry);
    void showBook();
    void showAbout();
    void giveWayIfServed(ConsoleWindow* console);
    // The password the book holds now for `target`'s server, or none.
    QString bookPassword(const ConnTarget& target);

    Platform p_;
    Storage storage_;
    BookStore store_;
    WindowPlaces places_;
    // Between the book closing and the console showing there is a moment
    // with no window at all; this keeps the program from ending in it.
    std::unique_ptr<QEventLoopLocker> handover_;
    bool bookShown_ = false;
    std::unique_ptr<AddressBookWindow> book_;
    std::vector<std::unique_ptr<ConsoleWindow>> consoles_;
    std::unique_ptr<AboutBox> about_;
};

} // namespace bw
