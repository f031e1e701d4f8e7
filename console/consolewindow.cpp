/*
 * Builds one server console: log panes, command line, lists of maps, shortcuts and players, and a
 * status line, around a ConsoleSession that deals with the server. Keys typed in the command line
 * reach commandKey() through eventFilter() and go on to the history search, the completion list or
 * the history walk; a finished line goes to runCommandLine(), which handles it here or has the
 * session send it. Output is added by line() and chat(). Player actions start from
 * selectedPlayer(), which turns a row of the sorted table into a row of the roster. load() shows
 * the window and then starts the session.
 */
#include "console/consolewindow.h"

#include "console/banswindow.h"
#include "console/consoleobjectnames.h"
#include "console/findbar.h"
#include "console/linestyle.h"
#include "console/localcommands.h"
#include "console/logpane.h"
#include "console/panesaver.h"
#include "console/sessionlog.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/qtplatform.h"
#include "session/banlists.h"
#include "session/serverwords.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace bw {

namespace {

namespace names = consoleNames;

QColor colourOf(int index) {
    const Rgb c = paletteColour(index);
    return QColor(c.r, c.g, c.b);
}

// The most rows the completion list shows at once. completeWord() sizes the list for fewer when
// there are fewer matches; a longer list scrolls.
constexpr int kCompletionRows = 8;

// The size operators know the console by, status line included: the size
// the window starts at, and the least it can be unless its fonts ask for more.
constexpr QSize kStartSize(711, 361);
// The lists column's width at that size; the panes take the rest.
constexpr int kListsWidth = 225;

// The bell is drawn on a grid of 16 units scaled by s, so one set of coordinates serves both
// sizes: at 32 pixels s is 2 and the clapper's centre, 8 by 13.3, lands at 16 by 26.6.
QIcon bellIcon() {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        p.setPen(QPen(QColor(0, 0, 128), s));
        p.setBrush(QColor(255, 255, 0));
        QPainterPath bell;
        bell.moveTo(3 * s, 12 * s);
        bell.cubicTo(4 * s, 9 * s, 4 * s, 3 * s, 8 * s, 2.5 * s);
        bell.cubicTo(12 * s, 3 * s, 12 * s, 9 * s, 13 * s, 12 * s);
        bell.closeSubpath();
        p.drawPath(bell);
        p.setBrush(QColor(128, 0, 0));
        p.drawEllipse(QPointF(8 * s, 13.3 * s), 1.4 * s, 1.4 * s);
        // Painting has to end before the pixmap is handed to the icon; left to its destructor, the
        // painter would still be active on it at that point.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

// A blank at the end of a row marks a name that takes a value. shortcutChosen() puts the row in
// the command line as it stands, so the value can be typed straight on, and complete() adds no
// blank after a lone match whose row has none, as with tfc_clanbattle_ceasefire.
const QStringList& ConsoleWindow::shortcuts() {
    static const QStringList rows = {
        QStringLiteral("mp_footsteps "),
        QStringLiteral("mp_friendlyfire "),
        QStringLiteral("mp_teamplay "),
        QStringLiteral("mp_timelimit "),
        QStringLiteral("sv_aim "),
        QStringLiteral("sv_friction "),
        QStringLiteral("sv_gravity "),
        QStringLiteral("sv_password "),
        QStringLiteral("tfc_clanbattle "),
        QStringLiteral("tfc_clanbattle_ceasefire"),
        QStringLiteral("tfc_clanbattle_prematch "),
    };
    return rows;
}

ConsoleWindow::ConsoleWindow(const Deps& deps, const ConnTarget& target,
                             std::function<void()> showAbout, QWidget* parent)
    : QWidget(parent), showAbout_(std::move(showAbout)), clock_(deps.clock),
      dialogs_(deps.dialogs) {
    const QPalette pal =
        dressWindow(*this, names::consoleWindow, QStringLiteral("Bellwick - [Quire]Vantor"));
    setWindowIcon(bellIcon());
    setFont(courierFont());

    // Made before the lists below, because they take their models from it: maps() for the map list
    // and roster() for the player table.
    session_ = std::make_unique<ConsoleSession>(*this, deps, target);
    session_->rcon().setObjectName(QLatin1String(names::rconClient));

    // The panes and the command line at the left, the lists at the right;
    // the splitter between them lets the operator share the width.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QLatin1String(names::splitter));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(7);
    auto* panesColumn = new QWidget(splitter);
    panesColumn->setObjectName(QLatin1String(names::panesColumn));
    auto* listsColumn = new QWidget(splitter);
    listsColumn->setObjectName(QLatin1String(names::listsColumn));

    // Created back to front: the chat pane first, so the main log lies over it.
    chat_ = new LogPane(panesColumn);
    chat_->setObjectName(QLatin1String(names::chatPane));
    main_ = new LogPane(panesColumn);
    main_->setObjectName(QLatin1String(names::mainPane));
    main_->raise();

    command_ = new QLineEdit(panesColumn);
    command_->setObjectName(QLatin1String(names::commandLine));
    // eventFilter() sees the keys before the line edit does, which is how Tab, Enter, Up and Down
    // get a meaning of their own here.
    command_->installEventFilter(this);

    maps_ = new QListView(listsColumn);
    maps_->setObjectName(QLatin1String(names::mapList));
    maps_->setModel(&session_->maps());
    maps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    maps_->setUniformItemSizes(true);
    connect(maps_, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { session_->changeMap(index.data().toString()); });

    shortcuts_ = new QListWidget(listsColumn);
    shortcuts_->setObjectName(QLatin1String(names::shortcutList));
    shortcuts_->addItems(shortcuts());
    connect(shortcuts_, &QListWidget::itemDoubleClicked, this, [this] { shortcutChosen(); });

    // The player table: one row per player, sorted by any column (arrival
    // order until a header is clicked), found by any column's text.
    Roster& roster = session_->roster();
    auto* playersBox = new QWidget(listsColumn);
    playersBox->setObjectName(QLatin1String(names::playersBox));
    playerFilter_ = new QLineEdit(playersBox);
    playerFilter_->setObjectName(QLatin1String(names::playerFilter));
    playerFilter_->setPlaceholderText(QStringLiteral("Find a player"));
    playerFilter_->setClearButtonEnabled(true);
    // This model sorts and filters in front of the roster, so a row number in the table is not a
    // row number in the roster. The session and the roster expect the latter: map it with
    // mapToSource() first, as selectedPlayer() does.
    playerOrder_ = new QSortFilterProxyModel(this);
    playerOrder_->setSourceModel(&roster);
    playerOrder_->setSortRole(Roster::SortRole);
    playerOrder_->setFilterKeyColumn(-1);
    playerOrder_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(playerFilter_, &QLineEdit::textChanged, playerOrder_,
            &QSortFilterProxyModel::setFilterFixedString);
    players_ = new QTableView(playersBox);
    players_->setObjectName(QLatin1String(names::playerTable));
    players_->setModel(playerOrder_);
    players_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    players_->setSelectionBehavior(QAbstractItemView::SelectRows);
    players_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    players_->setShowGrid(false);
    players_->setWordWrap(false);
    players_->verticalHeader()->hide();
    players_->verticalHeader()->setDefaultSectionSize(QFontMetrics(courierFont()).height() + 2);
    players_->horizontalHeader()->setHighlightSections(false);
    // Switching sorting on sorts at once by the column that holds the indicator. With -1 there is
    // no such column and the roster's own order stays, so this has to come before
    // setSortingEnabled().
    players_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    players_->setSortingEnabled(true);
    players_->setColumnWidth(Roster::Name, 150);
    // Key presses arrive at the table but mouse presses at its viewport, so the filter goes on
    // both: eventFilter() handles Copy on the one and opens the player menu on the other.
    players_->installEventFilter(this);
    players_->viewport()->installEventFilter(this);
    auto* playersLayout = new QVBoxLayout(playersBox);
    playersLayout->setContentsMargins(0, 0, 0, 0);
    playersLayout->setSpacing(2);
    playersLayout->addWidget(playerFilter_);
    playersLayout->addWidget(players_, 1);

    for (QWidget* w : std::initializer_list<QWidget*>{main_, chat_, command_, maps_, shortcuts_,
                                                      players_, playerFilter_}) {
        w->setFont(courierFont());
        w->setPalette(pal);
    }

    popup_ = new QMenu(QStringLiteral("Popup"), this);
    popup_->setObjectName(QLatin1String(names::playerMenu));
    popup_->setToolTipsVisible(true);
    QAction* cancel = popup_->addAction(QStringLiteral("&Cancel"));
    cancel->setObjectName(QLatin1String(names::cancelAction));
    // eventFilter() opens the menu with its default action under the pointer, so a second click
    // without moving picks Cancel and not a kick or a ban.
    popup_->setDefaultAction(cancel);
    popup_->addSeparator()->setObjectName(QLatin1String(names::cancelSeparator));
    auto item = [](QMenu* menu, const QString& text, const char* name) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QAction* kick = item(popup_, QStringLiteral("&Kick"), names::kickAction);
    // The row is looked up when the item is triggered, not when the menu opens, since the table
    // can be sorted or lose rows in between.
    connect(kick, &QAction::triggered, this, [this] { session_->kickPlayer(selectedPlayer()); });
    QAction* kickWhy =
        item(popup_, QStringLiteral("Kick with &reason..."), names::kickWithReasonAction);
    connect(kickWhy, &QAction::triggered, this, [this] {
        askAboutPlayer(
            QStringLiteral("Kick %1 with the reason:"),
            [this](int row, const QString& reason) { session_->kickPlayer(row, reason); });
    });
    // The items are grouped by the refusal that governs them: updatePlayerActions() enables or
    // disables each of the three groups as one.
    kickActions_ = {kick, kickWhy};
    popup_->addSeparator();
    QAction* ban =
        item(popup_, QStringLiteral("&Ban and kick (permanent)"), names::banAndKickAction);
    connect(ban, &QAction::triggered, this,
            [this] { session_->banAndKickPlayer(selectedPlayer()); });
    QMenu* banFor = popup_->addMenu(QStringLiteral("Ban and kick &for"));
    banFor->setObjectName(QLatin1String(names::banForMenu));
    banFor->setToolTipsVisible(true);
    QMenu* banAddress = popup_->addMenu(QStringLiteral("Ban &address"));
    banAddress->setObjectName(QLatin1String(names::banAddressMenu));
    banAddress->setToolTipsVisible(true);
    // The submenu's own entry is in the group with its items, so a refusal greys out the way into
    // the submenu and shows its reason there.
    banActions_ = {ban, banFor->menuAction()};
    addressActions_ = {banAddress->menuAction()};
    struct Span {
        const char* text;
        int minutes;
        const char* byId;
        const char* byAddress;
    };
    // Each span adds one item to both submenus: "1 hour" passes 60 to banPlayer() from the one and
    // to banAddress() from the other, and 0 stands for a permanent ban. The minutes are captured
    // by value because the span is gone once the loop ends.
    for (const Span& span :
         {Span{"5 minutes", 5, names::banFor5MinutesAction, names::banAddressFor5MinutesAction},
          Span{"1 hour", 60, names::banFor1HourAction, names::banAddressFor1HourAction},
          Span{"1 day", 1440, names::banFor1DayAction, names::banAddressFor1DayAction},
          Span{"Permanently", 0, names::banForeverAction, names::banAddressForeverAction}}) {
        QAction* a = item(banFor, QLatin1String(span.text), span.byId);
        connect(a, &QAction::triggered, this,
                [this, m = span.minutes] { session_->banPlayer(selectedPlayer(), m); });
        QAction* b = item(banAddress, QLatin1String(span.text), span.byAddress);
        connect(b, &QAction::triggered, this,
                [this, m = span.minutes] { session_->banAddress(selectedPlayer(), m); });
        banActions_ << a;
        addressActions_ << b;
    }
    QAction* banMinutes = item(banFor, QStringLiteral("&Minutes..."), names::banForMinutesAction);
    connect(banMinutes, &QAction::triggered, this, [this] {
        askMinutes(QStringLiteral("Ban and kick %1 for how many minutes (0: permanently)?"),
                   [this](int row, int minutes) { session_->banPlayer(row, minutes); });
    });
    QAction* addipMinutes =
        item(banAddress, QStringLiteral("&Minutes..."), names::banAddressForMinutesAction);
    connect(addipMinutes, &QAction::triggered, this, [this] {
        askMinutes(QStringLiteral("Ban the address of %1 for how many minutes (0: permanently)?"),
                   [this](int row, int minutes) { session_->banAddress(row, minutes); });
    });
    banActions_ << banMinutes;
    addressActions_ << addipMinutes;
    popup_->addSeparator();
    copyName_ = item(popup_, QStringLiteral("Copy &name"), names::copyNameAction);
    connect(copyName_, &QAction::triggered, this, [this] { copyPlayerField(Roster::Name); });
    copyUniqueId_ = item(popup_, QStringLiteral("Copy &unique id"), names::copyUniqueIdAction);
    connect(copyUniqueId_, &QAction::triggered, this,
            [this] { copyPlayerField(Roster::UniqueId); });
    copyAddress_ = item(popup_, QStringLiteral("Copy a&ddress"), names::copyAddressAction);
    connect(copyAddress_, &QAction::triggered, this, [this] { copyPlayerField(Roster::Address); });
    popup_->addSeparator();
    // The server's ban lists, whichever player is chosen.
    connect(item(popup_, QStringLiteral("Ba&ns..."), names::showBansAction), &QAction::triggered,
            this, &ConsoleWindow::showBans);
    connect(popup_, &QMenu::aboutToShow, this, &ConsoleWindow::updatePlayerActions);
    // What the menu can do follows the row selected, however it came to be
    // selected or to go: a click, a sort, a filter, a row leaving.
    connect(players_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ConsoleWindow::updatePlayerActions);
    connect(players_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ConsoleWindow::updatePlayerActions);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(playerOrder_, signal, this, &ConsoleWindow::updatePlayerActions);
    connect(playerOrder_, &QAbstractItemModel::layoutChanged, this,
            &ConsoleWindow::updatePlayerActions);
    connect(playerOrder_, &QAbstractItemModel::modelReset, this,
            &ConsoleWindow::updatePlayerActions);
    // A player's unique id or address can be filled in after the row has appeared; this is what
    // then enables the items that copy them.
    connect(&roster, &QAbstractItemModel::dataChanged, this, &ConsoleWindow::updatePlayerActions);

    find_ = new FindBar(panesColumn);
    find_->setFont(courierFont());
    connect(find_, &FindBar::shown, this, [this, panesColumn](bool visible) {
        // The panes give the bar its room, or take it back, at once rather
        // than at the next turn of the event loop.
        panesColumn->layout()->invalidate();
        panesColumn->layout()->activate();
        if (!visible)
            command_->setFocus();
    });

    status_ = new QLabel(this);
    status_->setObjectName(QLatin1String(names::statusLine));
    status_->setFont(courierFont());
    // The server's name and the map's name are part of this text and must show as they are, not as
    // markup.
    status_->setTextFormat(Qt::PlainText);
    // A long line is cut at the window's edge rather than widening it.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    // The chat pane lies exactly under the main log, in the same cell; the
    // find bar comes between them and the command line, which is a line of
    // text high.
    auto* panes = new QGridLayout;
    panes->addWidget(chat_, 0, 0);
    panes->addWidget(main_, 0, 0);
    command_->setFixedHeight(command_->fontMetrics().height() + 1);
    auto* left = new QVBoxLayout(panesColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(7);
    left->addLayout(panes, 1);
    left->addWidget(find_);
    left->addWidget(command_);

    // The three lists share the column's height.
    auto* right = new QVBoxLayout(listsColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(6);
    for (QWidget* list : std::initializer_list<QWidget*>{maps_, shortcuts_, playersBox})
        right->addWidget(list, 1);

    // Growing the window widens the panes; the lists column keeps its width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(8, 8, 6, 2);
    whole->setSpacing(4);
    whole->addWidget(splitter, 1);
    whole->addWidget(status_);

    completions_ = new QListWidget(this);
    completions_->setObjectName(QLatin1String(names::completions));
    completions_->setFont(courierFont());
    // The list must not take the focus: the keys that steer it arrive through the command line,
    // and a FocusOut there makes eventFilter() hide the list.
    completions_->setFocusPolicy(Qt::NoFocus);
    completions_->setUniformItemSizes(true);
    completions_->hide();
    connect(completions_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { acceptCompletion(completions_->row(item)); });

    searchPrompt_ = new QLabel(command_);
    searchPrompt_->setObjectName(QLatin1String(names::historySearch));
    searchPrompt_->setFont(courierFont());
    searchPrompt_->setTextFormat(Qt::PlainText);
    // The prompt is a child of the command line and covers its right end, so it needs a filled
    // background to keep the entry's text from showing through.
    searchPrompt_->setAutoFillBackground(true);
    QPalette prompt = pal;
    prompt.setColor(QPalette::Window, QColor(255, 224, 64));
    searchPrompt_->setPalette(prompt);
    searchPrompt_->hide();

    // Set before setWorkbench() can name a history file, so that the session's secrets are already
    // being kept out when the file is first written.
    history_.setSecrets(session_->secrets());
    // After a refusal: the book's password when it has changed, else the
    // operator's word. The refused one is never sent again.
    // The book's password counts as new only when it is not the one this
    // console was opened with.
    Dialogs& dialogs = deps.dialogs;
    // Suppose the console was opened with "a" and the server refused it. If the book now holds
    // "b", and "b" is not known as refused here, it is given without a question. If the book still
    // holds "a", holds nothing or cannot be asked, the operator is asked. `given` is moved into
    // the dialog only on the path that has not called it, and openedWith is a copy, since `target`
    // need not outlive the constructor.
    session_->setPasswordPrompt([this, &dialogs, openedWith = target.password](
                                    const QString& refused, ConsoleSession::PasswordGiven given) {
        if (workbench_.bookPassword) {
            const QString fromBook = workbench_.bookPassword();
            // Only a password the book holds since, and that no sender has
            // seen this server refuse, is taken without asking.
            if (!fromBook.isEmpty() && fromBook != refused && fromBook != openedWith &&
                !session_->client().refusedHere(fromBook)) {
                given(fromBook);
                return;
            }
        }
        dialogs.askPassword(QStringLiteral("The server refused the rcon password.\n"
                                           "Password for %1:")
                                .arg(session_->target().hostPort()),
                            std::move(given));
    });

    // The window shows the players: the session keeps their table fresh.
    session_->setQuietReads({.players = true});
    connect(session_.get(), &ConsoleSession::mapNamed, this, &ConsoleWindow::mapNamed);
    connect(session_.get(), &ConsoleSession::dialectFound, this,
            [this](Dialect d) { setDialectText(dialectName(d) + QStringLiteral(" rcon")); });
    // The dialect may be known before the signal above was connected, so it is also read once
    // directly; updateStatus() at the end of the constructor shows it.
    if (const std::optional<Dialect> d = session_->dialect())
        dialect_ = dialectName(*d) + QStringLiteral(" rcon");

    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&roster, signal, this, &ConsoleWindow::updateStatus);
    connect(&roster, &QAbstractItemModel::modelReset, this, &ConsoleWindow::updateStatus);
    connect(session_.get(), &ConsoleSession::dialectFound, this,
            &ConsoleWindow::updatePlayerActions);

    saver_ = new PaneSaver(this);
    // This reports how a save that was started has ended; a save that cannot start is reported by
    // saveShownPaneTo().
    connect(
        saver_, &PaneSaver::finished, this, [this](bool ok, qsizetype lines, const QString& path) {
            if (ok)
                line(LineKind::Notice, QStringLiteral("Saved %1 lines to %2").arg(lines).arg(path));
            else
                line(LineKind::Error, QStringLiteral("Not saved: %1").arg(saver_->error()));
        });
    // open() returns at once, so `chosen` runs later, when a file is picked, and not at all if the
    // box is cancelled. The dialog deletes itself when it closes.
    askSavePath_ = [this](const QString& suggested, std::function<void(const QString&)> chosen) {
        auto* dialog = new QFileDialog(this, tr("Save log"), suggested,
                                       tr("Text files (*.txt);;All files (*)"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("txt"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this,
                [chosen = std::move(chosen)](const QString& path) { chosen(path); });
        dialog->open();
    };

    auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* s = new QShortcut(keys, this);
        // The keys work wherever the focus is within this console, but not while another window is
        // the active one, the Bans window included.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
        return s;
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_B), [this] {
        emit bookRequested();
    })->setObjectName(QLatin1String(names::bookShortcut));
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), [this] {
        showBans();
    })->setObjectName(QLatin1String(names::bansShortcut));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { openFind(); });
    // runCommandLine() moves the find bar to the other pane only while the bar is visible. With
    // the bar closed its pane may be out of date, so the shown pane is set before each search from
    // the keyboard.
    shortcut(QKeySequence(Qt::Key_F3), [this] {
        find_->setPane(shownPane());
        find_->findNext();
    });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
        find_->setPane(shownPane());
        find_->findPrevious();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveShownPane(); });

    setTabOrder(command_, main_);
    setTabOrder(main_, maps_);
    setTabOrder(maps_, chat_);
    setTabOrder(chat_, shortcuts_);
    setTabOrder(shortcuts_, players_);
    setTabOrder(players_, playerFilter_);

    // The first activation makes minimumSize() reflect the fonts and fixed heights, so that the
    // window's minimum becomes the larger of that and 711 by 361. The second gives the splitter
    // its real width before it is divided. At 711 wide the margins of 8 and 6 leave 697; less the
    // handle's 7 and the lists' 225, the panes get 465.
    whole->activate();
    setMinimumSize(minimumSize().expandedTo(kStartSize));
    resize(minimumSize());
    whole->activate();
    splitter->setSizes({splitter->width() - splitter->handleWidth() - kListsWidth, kListsWidth});
    updateStatus();
    updatePlayerActions();
    command_->setFocus();
}

ConsoleWindow::~ConsoleWindow() {
    // The controls outlive this part of the window by a moment: the find bar
    // is hidden as they go and must reach neither it nor a pane by then.
    find_->disconnect(this);
    find_->setPane(nullptr);
}

// The map the server runs: the last change this console sent, until the
// server's log says which map really started.
void ConsoleWindow::mapNamed(const QString& map) {
    if (map == currentMap_)
        return;
    currentMap_ = map;
    updateStatus();
}

// The wording is settled once by shownLine(), so the pane and the session log hold the same text.
// There is no log until setWorkbench() names a folder for it.
void ConsoleWindow::line(LineKind kind, const QString& text) {
    const QString shown = shownLine(kind, text);
    main_->addLine(shown, colourOf(styleOf(kind).colour));
    if (sessionLog_)
        sessionLog_->append(kind, shown);
}

// Chat goes to its own pane and, unlike line(), adds nothing to the session log.
void ConsoleWindow::chat(const ChatLine& line) {
    chat_->addLine(shownChat(line), colourOf(chatColour(line)));
}

void ConsoleWindow::load() {
    QPalette pal = maps_->palette();
    pal.setColor(QPalette::Text, colourOf(1));
    maps_->setPalette(pal);
    show();
    // Draws the window now rather than at the next turn of the event loop, so it is on screen
    // before init() starts the session's work.
    repaint();
    command_->setFocus();
    session_->setStartupNotice(localCommandsNotice());
    session_->init();
}

// May be called again: the session log and the settings are then replaced. The two folders differ
// when empty: without a history folder the present history file stays in use, while without a log
// folder logging stops, because the old log is dropped before the folder is tested.
void ConsoleWindow::setWorkbench(const Workbench& workbench) {
    workbench_ = workbench;
    // A whole new set of flags is passed, so `players` has to be repeated here to keep the player
    // table fresh.
    session_->setQuietReads({.players = true, .serverNames = workbench.askServerNames});
    const ConnTarget& target = session_->target();
    if (!workbench.historyFolder.isEmpty())
        history_.setFile(
            CommandHistory::fileFor(workbench.historyFolder, target.host, target.port));
    sessionLog_.reset();
    if (!workbench.sessionLogFolder.isEmpty()) {
        sessionLog_ =
            std::make_unique<SessionLog>(workbench.sessionLogFolder, target.host, target.port);
        connect(sessionLog_.get(), &SessionLog::failed, this, [this](const QString& why) {
            line(LineKind::Error, QStringLiteral("Session log not written: ") + why);
        });
    }
    updateStatus();
}

void ConsoleWindow::setDialectText(const QString& text) {
    dialect_ = text;
    updateStatus();
}

// For a named server with one player and nothing else known yet this gives "Name (host:port)  |
// dialect ?  |  map ?  |  1 player"; without a name the first part is host:port alone.
QString ConsoleWindow::statusText() const {
    const QString where = session_->target().hostPort();
    const int players = session_->roster().count();
    QStringList parts;
    parts << (workbench_.serverName.isEmpty()
                  ? where
                  : workbench_.serverName + QStringLiteral(" (") + where + u')');
    parts << (dialect_.isEmpty() ? QStringLiteral("dialect ?") : dialect_);
    parts << QStringLiteral("map ") + (currentMap_.isEmpty() ? QStringLiteral("?") : currentMap_);
    parts << (players == 1 ? QStringLiteral("1 player")
                           : QStringLiteral("%1 players").arg(players));
    return parts.join(QStringLiteral("  |  "));
}

void ConsoleWindow::updateStatus() {
    if (status_)
        status_->setText(statusText());
}

void ConsoleWindow::showBans() {
    // Made at the first request and kept, so a later one raises the same window and reads the
    // lists again. Its title takes the server's name as it is at that first request.
    if (!bansWindow_) {
        const QString name = workbench_.serverName.trimmed();
        bansWindow_ = new BansWindow(session_->banLists(),
                                     name.isEmpty() ? session_->target().hostPort() : name, this);
    }
    bansWindow_->showAndRefresh();
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    // The lists go with the console: nothing more is read for them.
    if (bansWindow_)
        bansWindow_->close();
    hideCompletions();
    find_->dismiss();
    // Closed before the log is flushed, so that lines the session adds while closing still reach
    // the file. The Bans window has gone before it, since the lists it shows come from the
    // session.
    session_->close();
    if (sessionLog_)
        sessionLog_->flush();
    event->accept();
}

// Returning true keeps the event from the watched control. The cases for lost focus and for a
// changed place or size do not return, so the command line still gets those events itself.
bool ConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == command_ && event->type() == QEvent::KeyPress)
        return commandKey(static_cast<QKeyEvent*>(event));
    if (watched == command_ && event->type() == QEvent::FocusOut)
        hideCompletions();
    if (watched == command_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // The list stood over the command line where it was; it is asked for again.
        hideCompletions();
        if (searching_)
            showSearchPrompt();
    }
    if (watched == players_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(selectedPlayersText());
        return true;
    }
    if (watched == players_->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The list takes the press first (so the row under the pointer is the
        // selected one), then the menu opens where the press happened.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // By the time this runs the mouse event no longer exists, so the point is captured by
        // value and not the event. A press of any mouse button opens the menu.
        QMetaObject::invokeMethod(
            this, [this, at] { popup_->popup(at, popup_->defaultAction()); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Tries the most particular state first: a running search takes the key, then an open completion
// list, then the command line's own keys, then the history. True means the key is used up; false
// lets the line edit type it or move the cursor as usual.
bool ConsoleWindow::commandKey(QKeyEvent* key) {
    // A modifier pressed on its own changes nothing: it is half of a chord.
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        // Without this return, pressing Ctrl on the way to a second Ctrl+R would reach searchKey()
        // as an unknown key and end the search, and Shift alone would close the completion list.
        return false;
    default:
        break;
    }
    if (searching_)
        return searchKey(key);
    // A key the list has no use for goes on to the tests below, so Ctrl+R typed over an open list
    // still starts a search.
    if (completions_->isVisible() && completionKey(key))
        return true;
    // An exclamation mark typed on an empty line is short for "say "; the cursor goes to position
    // 4, after the blank. On a line that already has text it is an ordinary character.
    if (key->text() == u"!" && command_->text().isEmpty()) {
        command_->setText(QStringLiteral("say "));
        command_->setCursorPosition(4);
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        runCommandLine();
        return true;
    }
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
        // An empty line has nothing to complete; Tab moves on as it always did.
        if (command_->text().isEmpty())
            return false;
        completeWord();
        return true;
    }
    if (key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier) {
        startSearch();
        return true;
    }
    return historyKey(key);
}

// The text is copied and the line cleared before anything acts on it. Commands handled here are
// added to the history like those that are sent. CommandHistory::add() does not record an empty
// line, but the line still goes on to localCommandFor().
void ConsoleWindow::runCommandLine() {
    const QString text = command_->text();
    command_->clear();
    hideCompletions();
    history_.add(text);
    // Said once, when writing starts to fail, not for every command.
    if (history_.lastWriteOk() != historyWritten_) {
        // historyWritten_ remembers the last outcome: the first failed write gives one error line,
        // further failures give none, and a write that succeeds clears the way for a later failure
        // to be told again.
        historyWritten_ = history_.lastWriteOk();
        if (!historyWritten_)
            line(LineKind::Error,
                 QStringLiteral("History not saved: %1 cannot be written").arg(history_.file()));
    }
    const std::optional<LocalCommand> local = localCommandFor(text);
    if (!local) {
        session_->send(text);
        return;
    }
    switch (*local) {
    case LocalCommand::About:
        if (showAbout_)
            showAbout_();
        break;
    case LocalCommand::Text:
        // The chat pane lies in the same cell, so hiding the main log uncovers it. An open find
        // bar has to change panes as well, or it would go on searching the hidden one.
        main_->hide();
        if (find_->isVisible())
            find_->setPane(shownPane());
        break;
    case LocalCommand::All:
        main_->show();
        if (find_->isVisible())
            find_->setPane(shownPane());
        break;
    case LocalCommand::Book:
        emit bookRequested();
        break;
    case LocalCommand::Reconnect:
        session_->reconnect();
        break;
    case LocalCommand::Bans:
        showBans();
        break;
    case LocalCommand::Help:
        for (const QString& help : localCommandsHelp())
            line(LineKind::Hint, help);
        break;
    }
}

void ConsoleWindow::shortcutChosen() {
    const QListWidgetItem* item = shortcuts_->currentItem();
    if (!item)
        return;
    // The row is added to what is already typed and nothing is sent: on an empty line "sv_gravity
    // " leaves the cursor after the blank, ready for the value.
    command_->setText(command_->text() + item->text());
    command_->setCursorPosition(command_->text().size());
    command_->setFocus();
}

// Gives a row of the roster, or -1 when nothing is selected. The current row counts if it is
// selected too; otherwise, as after a Ctrl+click that deselects it, the first selected index is
// taken. The menu's actions therefore reach one player even when several rows are selected.
int ConsoleWindow::selectedPlayer() const {
    const QItemSelectionModel* selection = players_->selectionModel();
    QModelIndex at = players_->currentIndex();
    if (!at.isValid() || !selection->isSelected(at)) {
        const QModelIndexList rows = selection->selectedIndexes();
        if (rows.isEmpty())
            return -1;
        at = rows.first();
    }
    return playerOrder_->mapToSource(at).row();
}

QString ConsoleWindow::selectedPlayersText() const {
    QList<int> rows;
    for (const QModelIndex& index : players_->selectionModel()->selectedRows())
        rows << index.row();
    // The selection comes in no promised order, so the rows are sorted to copy the players as they
    // stand on screen. The sorting is done on the table's row numbers, and each is mapped to the
    // roster only afterwards.
    std::sort(rows.begin(), rows.end());
    const Roster& roster = session_->roster();
    QString text;
    for (int row : std::as_const(rows)) {
        const Player& p =
            roster.player(playerOrder_->mapToSource(playerOrder_->index(row, 0)).row());
        QStringList cells;
        for (int c = 0; c < Roster::kColumns; ++c)
            cells << Roster::cellText(p, c);
        text += cells.join(u'\t') + u'\n';
    }
    return text;
}

void ConsoleWindow::copyPlayerField(int column) {
    const int row = selectedPlayer();
    if (row < 0)
        return;
    QGuiApplication::clipboard()->setText(Roster::cellText(session_->roster().player(row), column));
}

// A refusal is a text: empty means the action is allowed, and otherwise it disables the item and
// becomes its tooltip, so the menu says why. The session's refusal functions get -1 when no player
// is selected.
void ConsoleWindow::updatePlayerActions() {
    if (!popup_)
        return;
    const int row = selectedPlayer();
    auto judge = [](const QList<QAction*>& actions, const QString& refusal) {
        for (QAction* a : actions) {
            a->setEnabled(refusal.isEmpty());
            a->setToolTip(refusal);
        }
    };
    judge(kickActions_, session_->kickRefusal(row));
    judge(banActions_, session_->banRefusal(row));
    judge(addressActions_, session_->banAddressRefusal(row));
    const Player* p = row >= 0 ? &session_->roster().player(row) : nullptr;
    const QString none = QStringLiteral("No player is selected");
    judge({copyName_}, p ? QString() : none);
    judge({copyUniqueId_}, !p                      ? none
                           : p->uniqueId.isEmpty() ? QStringLiteral("No unique id yet")
                                                   : QString());
    judge({copyAddress_}, !p                     ? none
                          : p->address.isEmpty() ? QStringLiteral("No address known")
                                                 : QString());
}

// Calls `done` with the row the player has when the box is answered. If the player with user id 7
// is in row 3 when it opens and two rows above go meanwhile, `done` gets row 1. A player who has
// left gives an error line and no call.
void ConsoleWindow::askAboutPlayer(const QString& question,
                                   std::function<void(int row, const QString& typed)> done) {
    const int row = selectedPlayer();
    if (row < 0)
        return;
    // The row may move while the box is open: the player is its user id,
    // or its name where it has none.
    const QString userId = session_->roster().userId(row);
    const QString name = session_->roster().name(row);
    // The answer may come after this window is gone. `self` is then null and `done` is not run,
    // which matters because the callers' functions use the window's own pointer.
    QPointer<ConsoleWindow> self(this);
    dialogs_.askText(question.arg(name), [self, userId, name, done](std::optional<QString> typed) {
        if (!self || !typed)
            return;
        Roster& r = self->session_->roster();
        const int now = userId.isEmpty() ? r.findUnidentified(name) : r.findUserId(userId);
        if (now < 0) {
            self->line(LineKind::Error, QStringLiteral("Not sent: ") + name +
                                            QStringLiteral(" is no longer listed"));
            return;
        }
        done(now, *typed);
    });
}

// Takes whole numbers from 0 to 525600, which is 365 days of 1440 minutes; blanks around the
// number do not matter. So " 60 " bans for an hour and 0 for good, while an empty answer, "1h",
// "-1" and "525601" each give an error line and no ban.
void ConsoleWindow::askMinutes(const QString& what, std::function<void(int row, int minutes)> ban) {
    askAboutPlayer(what, [this, ban](int row, const QString& typed) {
        bool ok = false;
        const int minutes = typed.trimmed().toInt(&ok);
        // A year of minutes at most: beyond it a ban is meant to be permanent.
        if (!ok || minutes < 0 || minutes > 525600) {
            line(LineKind::Error,
                 QStringLiteral("Not sent: \"%1\" is no number of minutes from 0 to 525600")
                     .arg(typed));
            return;
        }
        ban(row, minutes);
    });
}

LogPane* ConsoleWindow::shownPane() const {
    // isHidden() says whether the main log itself was hidden; isVisible() would also be false when
    // the whole window is closed, and would then name the wrong pane.
    return main_->isHidden() ? chat_ : main_;
}

void ConsoleWindow::openFind() {
    find_->setPane(shownPane());
    find_->open();
}

// --- history ---------------------------------------------------------------

bool ConsoleWindow::historyKey(QKeyEvent* key) {
    // Arrow keys from the keypad carry a modifier of their own, which is let through. With Shift,
    // Ctrl or Alt held, the arrows stay with the line edit.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    std::optional<QString> text;
    if (key->key() == Qt::Key_Up) {
        text = history_.older(command_->text());
    } else if (key->key() == Qt::Key_Down) {
        text = history_.newer();
    } else {
        return false;
    }
    // At either end of the history there is no text: the line stays as it is, and the key is still
    // used up, so it does not move the cursor.
    if (text) {
        command_->setText(*text);
        command_->setCursorPosition(command_->text().size());
    }
    return true;
}

void ConsoleWindow::startSearch() {
    hideCompletions();
    searching_ = true;
    searchText_.clear();
    // searchIndex_ holds the index of the entry shown, or -1 when the next search should begin at
    // the newest entry, or -2 when the text typed fits nothing. beforeSearch_ is what endSearch()
    // puts back when the search is given up.
    searchIndex_ = -1;
    beforeSearch_ = command_->text();
    showSearchPrompt();
}

// Looks for the search text in the history: from the entry shown (which may
// still fit a longer text) or from the one before it.
void ConsoleWindow::searchOlder(bool fromCurrent) {
    const int newest = static_cast<int>(history_.entries().size());
    // `before` is not itself searched. With entry 6 shown, a longer text searches from 7 down, so
    // entry 6 is tried again, while Ctrl+R searches from 6 and tries entry 5 first. An empty text
    // fits each entry, so Ctrl+R with nothing typed steps back one at a time. If Ctrl+R finds
    // nothing older, the entry shown stays.
    const int before = searchIndex_ < 0 ? newest : searchIndex_ + (fromCurrent ? 1 : 0);
    const int found = history_.searchBack(searchText_, before);
    if (found >= 0) {
        searchIndex_ = found;
        const QString entry = history_.entries().at(found);
        command_->setText(entry);
        const qsizetype at = entry.indexOf(searchText_, 0, Qt::CaseInsensitive);
        command_->setCursorPosition(static_cast<int>(at < 0 ? entry.size() : at));
    } else if (fromCurrent && searchIndex_ >= 0 &&
               !history_.entries().at(searchIndex_).contains(searchText_, Qt::CaseInsensitive)) {
        // The entry shown no longer fits and nothing older does.
        searchIndex_ = -2;
    }
    showSearchPrompt();
}

bool ConsoleWindow::searchKey(QKeyEvent* key) {
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_R && mods == Qt::ControlModifier) {
        // searchOlder() would take -2, like -1, as a search from the newest entry. So a search
        // that found nothing is left alone, here and for typed letters below, until Backspace
        // shortens the text.
        if (searchIndex_ != -2)
            searchOlder(false);
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter only takes the entry into the command line; it needs a second Enter to run it.
        endSearch(true);
        return true;
    }
    if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_G && mods == Qt::ControlModifier)) {
        endSearch(false);
        return true;
    }
    if (key->key() == Qt::Key_Backspace) {
        // A shorter text may fit entries newer than the one shown, so the search begins again at
        // the newest. With no text left, that shows the newest entry.
        searchText_.chop(1);
        searchIndex_ = -1;
        searchOlder(false);
        return true;
    }
    const QString typed = key->text();
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(mods & ~Qt::ShiftModifier)) {
        searchText_ += typed;
        if (searchIndex_ == -2)
            showSearchPrompt();
        else
            searchOlder(true);
        return true;
    }
    // Any other key takes the entry found and then does what it always does.
    endSearch(true);
    return false;
}

// The command line already holds the entry found, so keeping it takes no work. Resetting the walk
// makes the next Up begin at the newest entry, not beside the one found.
void ConsoleWindow::endSearch(bool keep) {
    searching_ = false;
    searchPrompt_->hide();
    if (!keep)
        command_->setText(beforeSearch_);
    history_.resetWalk();
}

void ConsoleWindow::showSearchPrompt() {
    searchPrompt_->setText(
        (searchIndex_ == -2 ? QStringLiteral("no match: ") : QStringLiteral("search: ")) +
        searchText_);
    searchPrompt_->adjustSize();
    const int width = std::min(searchPrompt_->width() + 8, command_->width() / 2);
    searchPrompt_->setGeometry(command_->width() - width - 2, 2, width, command_->height() - 4);
    searchPrompt_->show();
    searchPrompt_->raise();
}

// --- completion ------------------------------------------------------------

CompletionSources ConsoleWindow::completionSources() const {
    // Gathered afresh for each Tab, so that completion works from the maps, players and server
    // names the session holds at that moment.
    CompletionSources sources;
    sources.shortcuts = shortcuts();
    sources.localWords = localCommandWords();
    sources.serverNames = session_->serverWords().names();
    sources.maps = session_->maps().stringList();
    Roster& roster = session_->roster();
    for (int i = 0; i < roster.count(); ++i)
        sources.players.append({roster.name(i), roster.uniqueId(i)});
    sources.dialect = session_->dialect();
    return sources;
}

void ConsoleWindow::completeWord() {
    completion_ = complete(command_->text(), command_->cursorPosition(), completionSources());
    if (completion_.isEmpty()) {
        hideCompletions();
        return;
    }
    if (completion_.inserted.size() == 1) {
        acceptCompletion(0);
        return;
    }
    // Several: the part they share goes in at once, the list shows the rest.
    const int typed = completion_.to - completion_.from;
    // Take "changelevel al" with the maps alpha1 and alpha2, both written without quotes: the word
    // spans 12 to 14, "alpha" goes in and `to` becomes 17. acceptCompletion() later replaces that
    // same span, so an end left at 14 would leave "pha" behind the chosen name.
    if (completion_.common.size() > typed) {
        QString text = command_->text();
        text.replace(completion_.from, typed, completion_.common);
        command_->setText(text);
        command_->setCursorPosition(completion_.from + static_cast<int>(completion_.common.size()));
        completion_.to = completion_.from + static_cast<int>(completion_.common.size());
    }
    completions_->clear();
    completions_->addItems(completion_.shown);
    completions_->setCurrentRow(0);
    const int rows = std::min<int>(kCompletionRows, static_cast<int>(completion_.shown.size()));
    const int rowHeight = completions_->sizeHintForRow(0);
    const int frame = 2 * completions_->frameWidth();
    int width = completions_->sizeHintForColumn(0);
    // The list is a child of the window while the command line lies deeper, in the panes column,
    // so the line's place is mapped to the window first. The list then stands with its lower edge
    // on the line's top, from a third of the line's width up to all of it.
    const QRect line(command_->mapTo(this, QPoint(0, 0)), command_->size());
    width = std::clamp(width + frame + completions_->verticalScrollBar()->sizeHint().width(),
                       line.width() / 3, line.width());
    const int height = rows * rowHeight + frame;
    completions_->setGeometry(line.left(), line.top() - height, width, height);
    completions_->show();
    completions_->raise();
}

bool ConsoleWindow::completionKey(QKeyEvent* key) {
    const int count = completions_->count();
    switch (key->key()) {
    case Qt::Key_Up:
        // Adding the count keeps the sum from going below zero: with 5 rows, Up from row 0 gives
        // (0 + 5 - 1) % 5 = 4, and Down from row 4 gives 0. The list is shown only for two or more
        // matches, so the count is not zero here.
        completions_->setCurrentRow((completions_->currentRow() + count - 1) % count);
        return true;
    case Qt::Key_Down:
        completions_->setCurrentRow((completions_->currentRow() + 1) % count);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        acceptCompletion(completions_->currentRow());
        return true;
    case Qt::Key_Escape:
        hideCompletions();
        return true;
    default:
        // Typing on closes the list and the key does what it always does.
        hideCompletions();
        return false;
    }
}

// The span in completion_ fits only the text it was worked out for. That holds because
// completionKey() closes the list on a key that could edit the line. A row outside the matches,
// such as -1 when none is current, just closes the list.
void ConsoleWindow::acceptCompletion(int row) {
    if (row < 0 || row >= completion_.inserted.size())
        return hideCompletions();
    const QString insert = completion_.inserted.at(row);
    QString text = command_->text();
    text.replace(completion_.from, completion_.to - completion_.from, insert);
    command_->setText(text);
    command_->setCursorPosition(completion_.from + static_cast<int>(insert.size()));
    hideCompletions();
    command_->setFocus();
}

void ConsoleWindow::hideCompletions() {
    if (completions_)
        completions_->hide();
}

// --- saving ----------------------------------------------------------------

QString ConsoleWindow::defaultSaveName(const QDate& date) const {
    QString name = workbench_.serverName.trimmed();
    if (name.isEmpty())
        name = session_->target().hostPort();
    // Characters that file systems or file dialogs refuse become underscores.
    for (QChar& c : name) {
        // Control characters are replaced as well as the punctuation listed. A server without a
        // name is saved as host_port, since the colon between them is among the characters
        // replaced.
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    if (shownPane() == chat_)
        name += QStringLiteral("-chat");
    return name + u'-' + date.toString(Qt::ISODate) + QStringLiteral(".txt");
}

void ConsoleWindow::saveShownPane() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(defaultSaveName(QDate::currentDate()));
    QPointer<ConsoleWindow> self(this);
    // The box may be answered after the window has gone, hence the guarded pointer.
    // saveShownPaneTo() asks for the shown pane only then, so it saves the one shown when the path
    // is chosen, which may differ from the one the suggested name was made for.
    askSavePath_(suggested, [self](const QString& path) {
        if (self && !path.isEmpty())
            self->saveShownPaneTo(path);
    });
}

void ConsoleWindow::saveShownPaneTo(const QString& path) {
    if (!saver_->start(shownPane()->store(), path))
        line(LineKind::Error, QStringLiteral("Not saved: %1").arg(saver_->error()));
}

} // namespace bw
