#pragma once

#include "about/aboutbox.h"
#include "addressbook/addressbookwindow.h"
#include "addressbook/bookstore.h"
#include "console/consolewindow.h"

#include <QEventLoopLocker>
#include <QObject>
#include <memory>

namespace bw {

class SettingsStore;
class SecretProtector;

// The program's windows and how one hands over to the next: the address book
// first; its Connect opens the console; "about" opens the about box, which
// may outlast the console. The program ends when its last window closes.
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

    explicit Program(const Platform& platform, QObject* parent = nullptr);
    ~Program() override;

    // Opens the address book from the event loop.
    void start();

    AddressBookWindow& book() { return *book_; }
    ConsoleWindow* console() { return console_.get(); }
    AboutBox* about() { return about_.get(); }

private:
    void openConsole(const ConnTarget& target);
    void showAbout();

    Platform p_;
    BookStore store_;
    // Between the book closing and the console showing there is a moment
    // with no window at all; this keeps the program from ending in it.
    std::unique_ptr<QEventLoopLocker> handover_;
    bool bookShown_ = false;
    std::unique_ptr<AddressBookWindow> book_;
    std::unique_ptr<ConsoleWindow> console_;
    std::unique_ptr<AboutBox> about_;
};

} // namespace bw
