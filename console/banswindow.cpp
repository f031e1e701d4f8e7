/*
 * Shows one server's banned ids and banned addresses as two tables and turns button presses into
 * calls on BanLists. The window keeps no copy of the lists: the tables read the models that
 * BanLists hands out, and its stateChanged and readEnded signals set the status text. A selection
 * in either table sets chosen_, from which removeChosen() learns which list the row number belongs
 * to. updateControls() works out the controls' state afresh from BanLists and the selection.
 * BanLists is held by reference, so it must outlive the window.
 */
#include "console/banswindow.h"

#include "console/bansobjectnames.h"

#include "platform/qtplatform.h"
#include "session/banlists.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace bw {

namespace {

// The view does not take ownership of the model, so the model must live at least as long as the
// view. Selecting whole rows, one at a time, is what lets removeChosen() take the first selected
// row as the operator's whole choice.
QTableView* banTable(QWidget* parent, const char* name, BanTable& model) {
    auto* view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setModel(&model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(BanTable::Target, QHeaderView::Stretch);
    return view;
}

} // namespace

BansWindow::BansWindow(BanLists& lists, const QString& serverName, QWidget* parent)
    : QWidget(parent, Qt::Window), lists_(lists) {
    dressWindow(*this, bansNames::bansWindow, QStringLiteral("Bans on ") + serverName);

    auto* idsLabel = new QLabel(QStringLiteral("Banned ids"), this);
    ids_ = banTable(this, bansNames::banIds, lists_.ids());
    idsNote_ = new QLabel(
        QStringLiteral("This server keeps no list of banned ids: it bans only players in the game"),
        this);
    idsNote_->setObjectName(QLatin1String(bansNames::banIdsNote));
    idsNote_->setWordWrap(true);
    auto* addressesLabel = new QLabel(QStringLiteral("Banned addresses"), this);
    addresses_ = banTable(this, bansNames::banAddresses, lists_.addresses());

    status_ = new QLabel(this);
    status_->setObjectName(QLatin1String(bansNames::banStatus));
    // The reason for a failed read is put here as it comes, so it must not be taken for markup.
    status_->setTextFormat(Qt::PlainText);
    remove_ = new QPushButton(QStringLiteral("&Remove"), this);
    remove_->setObjectName(QLatin1String(bansNames::banRemove));
    remove_->setToolTip(QStringLiteral("Lifts the chosen ban and writes the list to the server's "
                                       "file, so the lift outlives a restart"));
    refresh_ = new QPushButton(QStringLiteral("Re&fresh"), this);
    refresh_->setObjectName(QLatin1String(bansNames::banRefresh));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QLatin1String(bansNames::banClose));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(remove_);
    buttons->addWidget(refresh_);
    buttons->addWidget(close);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(idsLabel);
    whole->addWidget(ids_, 1);
    whole->addWidget(idsNote_);
    whole->addWidget(addressesLabel);
    whole->addWidget(addresses_, 1);
    whole->addLayout(buttons);
    resize(460, 420);

    // One chosen row across both tables: choosing in one lets go of the other.
    const auto chose = [this](QTableView* view, QTableView* other) {
        // Clearing the other table makes it emit selectionChanged too, but its handler then finds
        // no selection and leaves chosen_ alone, so the two handlers do not undo each other. The
        // selection model belongs to the model set in banTable(); setting another model later
        // would lose this connection.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, view, other] {
                    if (view->selectionModel()->hasSelection()) {
                        chosen_ = view;
                        other->clearSelection();
                    }
                    updateControls();
                });
    };
    chose(ids_, addresses_);
    chose(addresses_, ids_);
    connect(remove_, &QPushButton::clicked, this, &BansWindow::removeChosen);
    connect(refresh_, &QPushButton::clicked, this, [this] { lists_.refresh(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(&lists_, &BanLists::stateChanged, this, [this](BanLists::State state) {
        // Idle leaves the text alone, so the result written by readEnded stays, whichever of the
        // two signals comes first.
        if (state != BanLists::State::Idle)
            status_->setText(QStringLiteral("Reading the server's bans..."));
        updateControls();
    });
    connect(&lists_, &BanLists::readEnded, this, [this](bool ok, const QString& why) {
        status_->setText(ok ? QStringLiteral("%1 ids, %2 addresses")
                                  .arg(lists_.ids().rowCount())
                                  .arg(lists_.addresses().rowCount())
                            : why);
        updateControls();
    });
    updateControls();
}

void BansWindow::showAndRefresh() {
    show();
    raise();
    activateWindow();
    lists_.refresh();
}

QString BansWindow::statusText() const {
    return status_->text();
}

void BansWindow::removeChosen() {
    // chosen_ is null until a first choice, and it goes on pointing at a table whose selection has
    // since been cleared, so both are tested.
    if (!chosen_ || !chosen_->selectionModel()->hasSelection())
        return;
    const int row = chosen_->selectionModel()->selectedRows().value(0).row();
    const bool sent = chosen_ == ids_ ? lists_.removeId(row) : lists_.removeAddress(row);
    if (!sent)
        status_->setText(QStringLiteral("Not sent: the console cannot send now"));
}

// Remove needs an idle BanLists and a live selection; Refresh needs only the first.
void BansWindow::updateControls() {
    const bool keepsIds = lists_.keepsIds();
    ids_->setEnabled(keepsIds);
    idsNote_->setVisible(!keepsIds);
    const bool reading = lists_.state() != BanLists::State::Idle;
    refresh_->setEnabled(!reading);
    remove_->setEnabled(!reading && chosen_ && chosen_->selectionModel()->hasSelection());
}

} // namespace bw
