#pragma once

#include "addressbook/bookstore.h"
#include "addressbook/serverentry.h"
#include "platform/beeper.h"
#include "platform/dialogs.h"
#include "session/conntarget.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace bw {

// The startup window: the address book, its four edit boxes and the buttons
// that edit, save and connect. The book lives in four list boxes kept row for
// row in step (names, addresses, ports, passwords); only the names are seen.
class AddressBookWindow : public QWidget {
    Q_OBJECT
public:
    AddressBookWindow(BookStore& store, Beeper& beeper, Dialogs& dialogs,
                      QWidget* parent = nullptr);

    // The load: the startup notice; once the operator has closed it, fill the
    // lists from the store, then show with no row selected and empty boxes.
    void start();

    static QString startupNotice();

    // The four lists as one book, row for row.
    Book book() const;

    // The row selected in the names list, or -1.
    int selectedRow() const;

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

private:
    // The note's height for the window's width, which the layout cannot
    // work out by itself for a top-level window.
    void fitNote();
    void loadAndShow();
    // The row's dialect and log secret into their boxes, and back.
    void showRowExtras(const QListWidgetItem* item);
    void keepRowExtras(QListWidgetItem* item);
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

    QListWidget* lists_[4] = {};
    QLabel* labels_[4] = {};
    QLineEdit* boxes_[4] = {};
    QPushButton* buttons_[5] = {};
    QCheckBox* sessionLog_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QLineEdit* logSecret_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace bw
