#include "addressbook/addressbookwindow.h"
#include "addressbook/addressbookobjectnames.h"
#include "addressbook/fleetresultswindow.h"
#include "platform/qtplatform.h"
#include "wire/commandsafety.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace bw {

namespace {

namespace names = addressBookNames;

const QString kSecretPlaceholder = QStringLiteral("sv_logsecret (optional)");
const QString kSecretUnopenedPlaceholder = QStringLiteral("sv_logsecret (did not open)");

// A control's usual pixel size, grown where its font needs more:
// a line of text high, and wide enough for `text` whole. A desktop that asks
// for larger text gets larger fonts, and so larger controls.
QSize fittedSize(const QWidget* w, QSize usual, const QString& text = {}) {
    const QFontMetrics metrics(w->font());
    return usual.expandedTo(QSize(metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth(),
                                  metrics.height() + 1));
}

// QLineEdit takes its mask character from the style, so a style that answers
// 'X' makes the box show one X per character while text() keeps the real one.
class XMaskStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 'X';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class XMaskedLineEdit final : public QLineEdit {
public:
    explicit XMaskedLineEdit(QWidget* parent) : QLineEdit(parent) {
        auto* style = new XMaskStyle;
        style->setParent(this);
        setStyle(style);
        setEchoMode(QLineEdit::Password);
    }
};

} // namespace

AddressBookWindow::AddressBookWindow(BookStore& store, Beeper& beeper, Dialogs& dialogs,
                                     HostLookup& lookup, Clock& clock, QWidget* parent)
    : QWidget(parent), store_(store), beeper_(beeper), dialogs_(dialogs), lookup_(lookup),
      clock_(clock) {
    const QPalette pal =
        dressWindow(*this, names::addressBookWindow, QStringLiteral("Bellwick - Address Book"));
    // The program's first window: closing it while it is the last one must
    // end the program.
    setAttribute(Qt::WA_QuitOnClose, true);

    const QFont courier = courierFont();

    auto dress = [&](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        w->setFont(courier);
        w->setPalette(pal);
    };

    // The book: every entry with its server's status, sorted as the operator
    // clicks the headers, filtered by the box and the group below it.
    poller_ = new StatusPoller(lookup, clock, this);
    model_ = new BookModel(*poller_, this);
    filter_ = new BookFilter(this);
    filter_->setSourceModel(model_);
    table_ = new QTableView(this);
    dress(table_, names::serverTable);
    table_->setModel(filter_);
    // Several rows for a command sent to many; the boxes follow the current one.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder); // the book's own order until a header is clicked
    table_->verticalHeader()->hide();
    table_->setWordWrap(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumWidth(169);

    filterBox_ = new QLineEdit(this);
    dress(filterBox_, names::serverFilter);
    filterBox_->setPlaceholderText(QStringLiteral("filter: name, address, map"));
    filterBox_->setClearButtonEnabled(true);
    groupChoice_ = new QComboBox(this);
    dress(groupChoice_, names::groupChoice);
    groupChoice_->setToolTip(QStringLiteral("Show only the servers of one group"));

    // The column at the right: the four boxes under their labels, the buttons
    // and the session log tick, each at its usual size.
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    // Each box under its label.
    const auto addBox = [&](const char* labelName, const char* caption, const char* boxName,
                            bool masked) {
        auto* label = new QLabel(QLatin1String(caption), this);
        dress(label, labelName);
        label->setAutoFillBackground(false);
        label->setFixedHeight(QFontMetrics(courier).height());

        QLineEdit* box = masked ? new XMaskedLineEdit(this) : new QLineEdit(this);
        dress(box, boxName);
        box->setFixedSize(fittedSize(box, QSize(233, 19)));

        column->addWidget(label);
        column->addWidget(box);
        return box;
    };
    nameBox_ = addBox(names::nameLabel, "Friendly server name:", names::nameBox, false);
    column->addSpacing(3);
    addressBox_ = addBox(names::addressLabel, "IP address:", names::addressBox, false);
    column->addSpacing(3);
    portBox_ = addBox(names::portLabel, "Port:", names::portBox, false);
    column->addSpacing(3);
    passwordBox_ = addBox(names::passwordLabel, "rcon_password:", names::passwordBox, true);

    struct ButtonSpec {
        const char* name;
        const char* caption;
        int width;
    };
    const ButtonSpec kButtons[5] = {
        {names::addButton, "&Add", 73},
        {names::updateButton, "&Update", 73},
        {names::removeButton, "&Remove", 73},
        {names::connectButton, "&Connect", 113},
        {names::saveBookButton, "&Save book", 113},
    };
    QHBoxLayout* buttonRows[2] = {new QHBoxLayout, new QHBoxLayout};
    for (int i = 0; i < 5; ++i) {
        buttons_[i] = new QPushButton(QLatin1String(kButtons[i].caption), this);
        dress(buttons_[i], kButtons[i].name);
        buttons_[i]->setAutoDefault(false);
        buttons_[i]->setFixedSize(
            fittedSize(buttons_[i], QSize(kButtons[i].width, 33), buttons_[i]->text()));
        QHBoxLayout* row = buttonRows[i < 3 ? 0 : 1];
        row->setSpacing(7);
        row->addWidget(buttons_[i]);
    }
    column->addSpacing(3);
    column->addLayout(buttonRows[0]);
    column->addSpacing(7);
    column->addLayout(buttonRows[1]);
    for (QHBoxLayout* row : buttonRows)
        row->addStretch();
    sendMany_ = new QPushButton(QStringLiteral("Sen&d to selected..."), this);
    dress(sendMany_, names::sendMany);
    sendMany_->setAutoDefault(false);
    sendMany_->setToolTip(QStringLiteral(
        "Send one command to every selected server (or, with none selected, to the chosen "
        "group's) and see each server's answer"));
    sendMany_->setFixedSize(fittedSize(sendMany_, QSize(233, 33), sendMany_->text()));
    column->addSpacing(7);
    column->addWidget(sendMany_);

    sessionLog_ = new QCheckBox(QStringLiteral("Keep a session &log"), this);
    dress(sessionLog_, names::sessionLogTick);
    sessionLog_->setFixedSize(fittedSize(sessionLog_, QSize(233, 19)));
    sessionLog_->setToolTip(QStringLiteral(
        "Every line of the console's main log, with the time it came, is appended to a "
        "file a day in ~/.local/share/Bellwick/logs"));
    column->addSpacing(7);
    column->addWidget(sessionLog_);
    groups_ = new QLineEdit(this);
    dress(groups_, names::groupsBox);
    groups_->setPlaceholderText(QStringLiteral("groups, comma-separated"));
    groups_->setFixedSize(fittedSize(groups_, QSize(233, 19)));
    column->addSpacing(3);
    column->addWidget(groups_);
    column->addStretch();

    protocol_ = new QComboBox(this);
    dress(protocol_, names::dialectChoice);
    protocol_->addItem(QStringLiteral("Find rcon dialect"), QString());
    for (const Dialect d : kAllDialects) {
        const QString name = dialectName(d);
        protocol_->addItem(name.left(1).toUpper() + name.mid(1) + QStringLiteral(" rcon"), name);
    }
    protocol_->setToolTip(
        QStringLiteral("How the server takes rcon: found from its first answers, or named here"));
    // Wide enough for its longest entry and the arrow, as its size hint counts them.
    protocol_->setFixedSize(
        fittedSize(protocol_, QSize(std::max(169, protocol_->sizeHint().width()), 19)));
    logSecret_ = new XMaskedLineEdit(this);
    dress(logSecret_, names::logSecretBox);
    logSecret_->setPlaceholderText(kSecretPlaceholder);
    logSecret_->setFixedSize(fittedSize(logSecret_, QSize(233, 19), kSecretUnopenedPlaceholder));
    // The log port takes datagrams from anyone who can send to it; the secret
    // is what tells the server's own log from lines made up by others.
    logSecret_->setToolTip(QStringLiteral(
        "The server's sv_logsecret: only log datagrams that carry it are believed. Set it when "
        "other programs on the server's host, or anyone able to send from its address, could "
        "send to this console."));

    // Shown below the rest, the window growing to hold it, only when stored
    // passwords or log secrets did not open.
    note_ = new QLabel(this);
    dress(note_, names::unopenedNote);
    note_->setWordWrap(true);
    // A word longer than the window (a long server name) is cut rather than
    // widening it.
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    note_->setAutoFillBackground(false);
    QPalette red = pal;
    red.setColor(QPalette::WindowText, Qt::red);
    note_->setPalette(red);
    note_->hide();

    // The names list takes whatever room the window gains; the column, the
    // dialect and the log secret keep their size.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 6, 5);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(5);
    grid->addWidget(table_, 0, 0);
    grid->addLayout(column, 0, 1);
    grid->addWidget(protocol_, 1, 0, Qt::AlignLeft);
    grid->addWidget(logSecret_, 1, 1);
    grid->addWidget(filterBox_, 2, 0);
    grid->addWidget(groupChoice_, 2, 1);
    grid->addWidget(note_, 3, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);

    QWidget* order[] = {table_,      nameBox_,    addressBox_, portBox_,    passwordBox_,
                        buttons_[0], buttons_[1], buttons_[2], buttons_[3], buttons_[4],
                        sendMany_,   sessionLog_, groups_,     protocol_,   logSecret_,
                        filterBox_,  groupChoice_};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookWindow::fillBoxesFromSelection);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &AddressBookWindow::fillBoxesFromSelection);
    // A click on the row already selected puts its values back into the boxes.
    connect(table_, &QTableView::clicked, this, &AddressBookWindow::fillBoxesFromSelection);
    connect(table_, &QTableView::doubleClicked, this, &AddressBookWindow::connectToServer);
    connect(filterBox_, &QLineEdit::textChanged, filter_, &BookFilter::setText);
    connect(groupChoice_, &QComboBox::currentIndexChanged, this,
            [this] { filter_->setGroup(groupChoice_->currentData().toString()); });
    fillGroupChoice();
    connect(buttons_[0], &QPushButton::clicked, this, &AddressBookWindow::addRow);
    connect(buttons_[1], &QPushButton::clicked, this, &AddressBookWindow::updateRow);
    connect(buttons_[2], &QPushButton::clicked, this, &AddressBookWindow::removeRow);
    connect(buttons_[3], &QPushButton::clicked, this, &AddressBookWindow::connectToServer);
    connect(buttons_[4], &QPushButton::clicked, this, &AddressBookWindow::saveBook);
    connect(sendMany_, &QPushButton::clicked, this, &AddressBookWindow::sendToSelected);

    // The layout sets the least size; the window starts at it.
    grid->activate();
    resize(minimumSize());
}

void AddressBookWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!poller_->isRunning())
        poller_->start();
}

void AddressBookWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A closed book asks nothing; its waits end at once.
    if (!isVisible())
        poller_->stop();
}

void AddressBookWindow::fillGroupChoice() {
    const QString chosen = groupChoice_->currentData().toString();
    const QSignalBlocker block(groupChoice_);
    groupChoice_->clear();
    groupChoice_->addItem(QStringLiteral("Every group"), QString());
    for (const QString& group : model_->groups())
        groupChoice_->addItem(group, group);
    groupChoice_->setCurrentIndex(std::max(0, groupChoice_->findData(chosen)));
    filter_->setGroup(groupChoice_->currentData().toString());
}

void AddressBookWindow::selectNone() {
    const QSignalBlocker block(table_->selectionModel());
    table_->clearSelection();
    table_->setCurrentIndex({});
}

void AddressBookWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitNote();
}

// A word-wrapped label's height depends on its width, which a window's
// least size does not follow by itself: the note is given the height its
// text takes at the width it has, and the window keeps room for it.
void AddressBookWindow::fitNote() {
    if (note_->isHidden())
        return;
    const QMargins margins = layout()->contentsMargins();
    const int height = note_->heightForWidth(width() - margins.left() - margins.right());
    if (note_->minimumHeight() != height || note_->maximumHeight() != height)
        note_->setFixedHeight(height);
}

void AddressBookWindow::showAgain() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

QString AddressBookWindow::startupNotice() {
    // Qt's message box breaks lines at "\n"; a CR would show as a stray glyph.
    return QStringLiteral("PLEASE REMEMBER THIS IS ALPHA SOFTWARE!\n"
                          "If you mess up your comp, as a result of using this proggy, then its "
                          "not Vantors fault :}\n"
                          "\n"
                          "Commands:\n"
                          "text all about");
}

void AddressBookWindow::start() {
    // The book loads and shows once the operator has closed the notice.
    dialogs_.information(startupNotice(), [this] { loadAndShow(); });
}

void AddressBookWindow::loadAndShow() {
    model_->setEntries(store_.load());
    fillGroupChoice();
    selectNone();
    clearBoxes();
    refreshNote();
    show();
}

int AddressBookWindow::selectedRow() const {
    const QItemSelectionModel* selection = table_->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent()))
        return filter_->mapToSource(current).row();
    const QModelIndexList selected = selection->selectedRows();
    if (selected.isEmpty())
        return -1;
    return filter_->mapToSource(selected.first()).row();
}

QList<int> AddressBookWindow::selectedRows() const {
    QModelIndexList selected = table_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<int> rows;
    for (const QModelIndex& index : std::as_const(selected))
        rows << filter_->mapToSource(index).row();
    return rows;
}

QList<int> AddressBookWindow::sendTargets() const {
    QList<int> rows = selectedRows();
    if (!rows.isEmpty() || groupChoice_->currentData().toString().isEmpty())
        return rows;
    for (int row = 0; row < filter_->rowCount(); ++row)
        rows << filter_->mapToSource(filter_->index(row, 0)).row();
    return rows;
}

QList<FleetResultsWindow*> AddressBookWindow::fleetWindows() const {
    QList<FleetResultsWindow*> open;
    for (FleetResultsWindow* w : findChildren<FleetResultsWindow*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible())
            open << w;
    }
    return open;
}

FleetTarget AddressBookWindow::fleetTargetOf(const ServerEntry& entry) {
    FleetTarget t;
    t.name = entry.name;
    t.target = targetOf(entry);
    if (entry.password.isEmpty())
        t.notSent = entry.unopenedPassword
                        ? QStringLiteral("not sent: the stored password did not open (%1)")
                              .arg(entry.unopenedPassword->reason)
                        : QStringLiteral("not sent: the entry has no password");
    return t;
}

void AddressBookWindow::sendToSelected() {
    QList<ServerEntry> entries;
    for (const int row : sendTargets())
        entries << model_->entry(row);
    if (entries.isEmpty()) {
        beeper_.beep();
        return;
    }
    // The servers are the ones chosen now; the box does not hold the window
    // up, and the book may change while it is open.
    const QPointer<AddressBookWindow> self(this);
    dialogs_.askText(entries.size() == 1
                         ? QStringLiteral("Command to send to %1:").arg(entries.first().name)
                         : QStringLiteral("Command to send to %1 servers:").arg(entries.size()),
                     [self, entries](std::optional<QString> command) {
                         if (self && command && !command->trimmed().isEmpty())
                             self->sendTo(entries, command->trimmed());
                     });
}

void AddressBookWindow::sendTo(const QList<ServerEntry>& entries, const QString& command) {
    if (const std::optional<QString> problem = commandProblem(command)) {
        dialogs_.message(QStringLiteral("Not sent: %1.").arg(*problem), {});
        return;
    }
    QList<FleetTarget> targets;
    for (const ServerEntry& e : entries)
        targets << fleetTargetOf(e);
    // A child of the book, so it goes when the book goes, but a window of
    // its own that deletes itself once closed.
    auto* results = new FleetResultsWindow(lookup_, clock_, guard_, targets, command,
                                           clock_.limit(kFleetTimeout), this);
    results->show();
    results->start();
}

void AddressBookWindow::fillBoxesFromSelection() {
    const int row = selectedRow();
    if (row < 0)
        return;
    const ServerEntry& e = model_->entry(row);
    nameBox_->setText(e.name);
    addressBox_->setText(e.address);
    portBox_->setText(e.port);
    passwordBox_->setText(e.password);
    sessionLog_->setChecked(e.sessionLog);
    showRowExtras(&e);
    refreshNote();
}

bool AddressBookWindow::passwordUnopened(int row) const {
    if (row < 0 || row >= model_->rowCount())
        return false;
    const ServerEntry& e = model_->entry(row);
    return e.password.isEmpty() && e.unopenedPassword.has_value();
}

bool AddressBookWindow::logSecretUnopened(int row) const {
    if (row < 0 || row >= model_->rowCount())
        return false;
    const ServerEntry& e = model_->entry(row);
    return e.logSecret.isEmpty() && e.unopenedLogSecret.has_value();
}

void AddressBookWindow::refreshNote(bool asking) {
    const int selected = selectedRow();
    QString text;
    if (passwordUnopened(selected)) {
        const QString name = model_->entry(selected).name;
        const QString reason = model_->entry(selected).unopenedPassword->reason;
        text = asking ? QStringLiteral("Type the rcon password of \"%1\": its stored one could "
                                       "not be opened (%2).")
                            .arg(name, reason)
                      : QStringLiteral("The stored password of \"%1\" could not be opened: %2. "
                                       "It stays stored as it is until you type a new one.")
                            .arg(name, reason);
    } else {
        int count = 0;
        QStringList reasons;
        for (int row = 0; row < model_->rowCount(); ++row) {
            if (!passwordUnopened(row))
                continue;
            ++count;
            const QString reason = model_->entry(row).unopenedPassword->reason;
            if (!reasons.contains(reason))
                reasons << reason;
        }
        if (count == 1)
            text = QStringLiteral("1 stored password could not be opened: %1. It stays stored as "
                                  "it is until you type a new one.")
                       .arg(reasons.join(QStringLiteral("; ")));
        else if (count > 1)
            text = QStringLiteral("%1 stored passwords could not be opened: %2. They stay stored "
                                  "as they are until you type new ones.")
                       .arg(count)
                       .arg(reasons.join(QStringLiteral("; ")));
    }

    // Log secrets that did not open: the row has no secret until one is
    // typed, so its server's log is believed without one meanwhile.
    QString secretText;
    if (logSecretUnopened(selected)) {
        const ServerEntry& e = model_->entry(selected);
        secretText = QStringLiteral("The stored log secret of \"%1\" could not be opened: %2. It "
                                    "stays stored as it is until you type a new one; until then "
                                    "the server's log lines are believed without it.")
                         .arg(e.name, e.unopenedLogSecret->reason);
    } else {
        int count = 0;
        QStringList reasons;
        for (int row = 0; row < model_->rowCount(); ++row) {
            if (!logSecretUnopened(row))
                continue;
            ++count;
            const QString reason = model_->entry(row).unopenedLogSecret->reason;
            if (!reasons.contains(reason))
                reasons << reason;
        }
        if (count == 1)
            secretText = QStringLiteral("1 stored log secret could not be opened: %1. It stays "
                                        "stored as it is until you type a new one.")
                             .arg(reasons.join(QStringLiteral("; ")));
        else if (count > 1)
            secretText = QStringLiteral("%1 stored log secrets could not be opened: %2. They stay "
                                        "stored as they are until you type new ones.")
                             .arg(count)
                             .arg(reasons.join(QStringLiteral("; ")));
    }
    if (!secretText.isEmpty())
        text = text.isEmpty() ? secretText : text + u'\n' + secretText;

    passwordBox_->setPlaceholderText(passwordUnopened(selected) ? QStringLiteral("(did not open)")
                                                                : QString());
    // The window grows or shrinks by the note's height, keeping whatever
    // else the operator gave it.
    const int extra = height() - minimumHeight();
    if (text.isEmpty()) {
        note_->hide();
        note_->clear();
    } else {
        note_->setText(text);
        note_->show();
        fitNote();
    }
    layout()->activate();
    resize(width(), minimumHeight() + std::max(0, extra));
}

void AddressBookWindow::showRowExtras(const ServerEntry* entry) {
    const QString protocol = entry ? entry->dialect : QString();
    protocol_->setCurrentIndex(std::max(0, protocol_->findData(protocol)));
    logSecret_->setText(entry ? entry->logSecret : QString());
    const bool unopened = entry && entry->logSecret.isEmpty() && entry->unopenedLogSecret;
    logSecret_->setPlaceholderText(unopened ? kSecretUnopenedPlaceholder : kSecretPlaceholder);
    groups_->setText(entry ? entry->groups.join(QStringLiteral(", ")) : QString());
}

void AddressBookWindow::keepRowExtras(ServerEntry& entry) const {
    entry.dialect = protocol_->currentData().toString();
    entry.logSecret = logSecret_->text();
    entry.sessionLog = sessionLog_->isChecked();
    entry.groups = BookStore::groupsFromText(groups_->text());
}

ServerEntry AddressBookWindow::entryFromBoxes(const ServerEntry& base) const {
    ServerEntry e = base;
    e.name = nameBox_->text();
    e.address = addressBox_->text();
    e.port = portBox_->text();
    e.password = passwordBox_->text();
    keepRowExtras(e);
    return e;
}

void AddressBookWindow::clearBoxes() {
    for (QLineEdit* box : boxes())
        box->clear();
    sessionLog_->setChecked(false);
    showRowExtras(nullptr);
}

void AddressBookWindow::addRow() {
    model_->append(entryFromBoxes({}));
    fillGroupChoice();
    clearBoxes();
}

void AddressBookWindow::updateRow() {
    const int row = selectedRow();
    if (row < 0)
        return;
    const ServerEntry entry = entryFromBoxes(model_->entry(row));
    model_->replace(row, entry);
    // The password is given again: one a server answered nothing to may be
    // tried once more.
    guard_.givenAgain(entry.address, entry.port);
    fillGroupChoice();
    refreshNote();
}

void AddressBookWindow::removeRow() {
    const int row = selectedRow();
    if (row < 0)
        return;
    {
        // Taking the row out moves the selection to a neighbour; that must
        // not fill the boxes, which end up empty.
        const QSignalBlocker block(table_->selectionModel());
        model_->remove(row);
    }
    selectNone();
    fillGroupChoice();
    clearBoxes();
    refreshNote();
}

void AddressBookWindow::saveBook() {
    writeToStore(store_.randomK());
}

void AddressBookWindow::writeToStore(int stamp) {
    const QList<ServerEntry> saved = model_->entries();
    const UnsealedSecrets unsealed = store_.save(saved, stamp);
    if (unsealed.isEmpty())
        return;
    QStringList what;
    for (const int row : unsealed.passwords)
        what << QStringLiteral("the rcon password of \"%1\"").arg(saved.value(row).name);
    for (const int row : unsealed.logSecrets)
        what << QStringLiteral("the log secret of \"%1\"").arg(saved.value(row).name);
    const QString reason = unsealed.reason.isEmpty()
                               ? QStringLiteral("there is no key to seal with")
                               : unsealed.reason;
    dialogs_.message(QStringLiteral("Not saved: %1. %2 could not be sealed, as %3.\n\nNone of "
                                    "it was written in clear or as empty. This window keeps what "
                                    "you typed until Bellwick ends: save again once the key file "
                                    "is put right.")
                         .arg(what.join(QStringLiteral(", ")),
                              what.size() == 1 ? QStringLiteral("It") : QStringLiteral("They"),
                              reason),
                     {});
}

void AddressBookWindow::connectToServer() {
    for (const QLineEdit* box : boxes()) {
        if (box->text().isEmpty()) {
            beeper_.beep();
            // The row's stored password did not open: ask for it where it is
            // typed, rather than leave only a beep.
            if (box == passwordBox_ && passwordUnopened(selectedRow())) {
                refreshNote(true);
                passwordBox_->setFocus();
            }
            return;
        }
    }
    writeToStore(32);
    ServerEntry entry;
    entry.name = nameBox_->text();
    entry.address = addressBox_->text();
    entry.port = portBox_->text();
    entry.password = passwordBox_->text();
    entry.dialect = protocol_->currentData().toString();
    entry.logSecret = logSecret_->text();
    entry.sessionLog = sessionLog_->isChecked();
    entry.groups = BookStore::groupsFromText(groups_->text());
    close();
    emit connectRequested(entry);
}

} // namespace bw
