#pragma once

#include "addressbook/bookmodel.h"
#include "addressbook/bookstore.h"
#include "addressbook/serverentry.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "session/conntarget.h"
#include "session/fleetrun.h"
#include "session/passwordguard.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace bw {

class FleetResultsWindow;

// The startup window: the address book, its edit boxes and the buttons that
// edit, save and connect. The book is a table of records (a BookModel) with
// each server's status from the server query, refreshed while the window
// shows; it sorts by any column and filters by text and by group. Several
// rows may be selected (the boxes follow the current one) and sent one
// command at once, each server's result shown in a window of its own.
class AddressBookWindow : public QWidget {
    Q_OBJECT
public:
    // How long each server has to answer a command sent to many.
    static constexpr std::chrono::milliseconds kFleetTimeout{5000};

    AddressBookWindow(BookStore& store, Beeper& beeper, Dialogs& dialogs, HostLookup& lookup,
                      Clock& clock, QWidget* parent = nullptr);

    // The load: the startup notice; once the operator has closed it, fill the
    // lists from the store, then show with no row selected and empty boxes.
    void start();

    static QString startupNotice();

    // The entry the boxes show: the table's current row when it is
    // selected, else the first selected one (its place in the book), or -1.
    int selectedRow() const;
    // Every selected entry (their places in the book), in the table's order.
    QList<int> selectedRows() const;
    // Where "Send to selected..." sends: the selected entries, or when none
    // is selected and a group is chosen, the entries the table lists.
    QList<int> sendTargets() const;
    // The passwords servers refused to a command sent to many, while the
    // program runs.
    // The passwords servers refused, for every console and every command
    // sent to many servers while the program runs.
    PasswordGuard& guard() { return guard_; }
    // The result windows still open, oldest first.
    QList<FleetResultsWindow*> fleetWindows() const;

    BookModel& model() { return *model_; }
    StatusPoller& poller() { return *poller_; }

    // Brings the book back after a Connect has closed it (a console asked
    // for it): shown as it was left, in front.
    void showAgain();

    // Button actions, also reachable through the buttons.
    void addRow();
    void updateRow();
    void removeRow();
    void saveBook();
    void connectToServer();
    // Asks for one command, then sends it to sendTargets() and opens its
    // results window.
    void sendToSelected();
    // The entry as a server a command goes to: not sent to when its stored
    // password did not open or it has none.
    static FleetTarget fleetTargetOf(const ServerEntry& entry);

signals:
    // Connect has saved the book and closed this window; `entry` is the
    // server the boxes named, with the session log tick and, when the boxes
    // are the selected row's, its groups.
    // Connect directly and open the console inside the slot: this window was
    // the last one, and the program ends unless another shows at once.
    void connectRequested(const bw::ServerEntry& entry);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The status is asked only while the book shows.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The note's height for the window's width, which the layout cannot
    // work out by itself for a top-level window.
    void fitNote();
    void loadAndShow();
    // The row's dialect and log secret into their boxes, and back.
    void showRowExtras(const ServerEntry* entry);
    void keepRowExtras(ServerEntry& entry) const;
    // The entry the boxes describe, for Add and Update.
    ServerEntry entryFromBoxes(const ServerEntry& base) const;
    void selectNone();
    void fillGroupChoice();
    void fillBoxesFromSelection();
    void clearBoxes();
    // True when the row's stored password did not open and no new one has
    // been put in its place.
    bool passwordUnopened(int row) const;
    // The same for the row's log secret.
    bool logSecretUnopened(int row) const;
    // Writes the book to the store with `stamp` as its K (a new random one
    // for Save book, 32 for Connect); what could not be sealed is said in a
    // message.
    void writeToStore(int stamp);
    // The name, address, port and password boxes, in that order.
    std::array<QLineEdit*, 4> boxes() const {
        return {nameBox_, addressBox_, portBox_, passwordBox_};
    }
    // The note under the book: why stored passwords and log secrets did not
    // open, for the selected row if it is one of them; `asking` when Connect
    // wants its password typed. Hidden, and the window at its usual size,
    // otherwise.
    void refreshNote(bool asking = false);

    void sendTo(const QList<ServerEntry>& entries, const QString& command);

    BookStore& store_;
    Beeper& beeper_;
    Dialogs& dialogs_;
    HostLookup& lookup_;
    Clock& clock_;
    PasswordGuard guard_;

    StatusPoller* poller_ = nullptr;
    BookModel* model_ = nullptr;
    BookFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QLineEdit* filterBox_ = nullptr;
    QComboBox* groupChoice_ = nullptr;
    QLineEdit* groups_ = nullptr;
    QLineEdit* nameBox_ = nullptr;
    QLineEdit* addressBox_ = nullptr;
    QLineEdit* portBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr; // masks what is typed
    QPushButton* buttons_[5] = {};
    QPushButton* sendMany_ = nullptr;
    QCheckBox* sessionLog_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QLineEdit* logSecret_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace bw
