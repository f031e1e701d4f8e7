#pragma once

#include "addressbook/bookmodel.h"
#include "addressbook/bookstore.h"
#include "addressbook/serverentry.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "session/conntarget.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace bw {

// The startup window: the address book, its edit boxes and the buttons that
// edit, save and connect. The book is a table of records (a BookModel) with
// each server's status from the server query, refreshed while the window
// shows; it sorts by any column and filters by text and by group.
class AddressBookWindow : public QWidget {
    Q_OBJECT
public:
    AddressBookWindow(BookStore& store, Beeper& beeper, Dialogs& dialogs, HostLookup& lookup,
                      const Clock& clock, QWidget* parent = nullptr);

    // The load: the startup notice; once the operator has closed it, fill the
    // lists from the store, then show with no row selected and empty boxes.
    void start();

    static QString startupNotice();

    // The records as one book, in the order they were added.
    Book book() const;

    // The entry selected in the table (its place in the book), or -1.
    int selectedRow() const;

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
    // Saves the book with `K`; what could not be sealed is said in a message.
    void save(int K);
    // The note under the book: why stored passwords and log secrets did not
    // open, for the selected row if it is one of them; `asking` when Connect
    // wants its password typed. Hidden, and the window at its usual size,
    // otherwise.
    void refreshNote(bool asking = false);

    BookStore& store_;
    Beeper& beeper_;
    Dialogs& dialogs_;

    StatusPoller* poller_ = nullptr;
    BookModel* model_ = nullptr;
    BookFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QLineEdit* filterBox_ = nullptr;
    QComboBox* groupChoice_ = nullptr;
    QLineEdit* groups_ = nullptr;
    QLabel* labels_[4] = {};
    QLineEdit* boxes_[4] = {};
    QPushButton* buttons_[5] = {};
    QCheckBox* sessionLog_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QLineEdit* logSecret_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace bw
