#include "console/consolewindow.h"

#include "console/logpane.h"
#include "platform/qtplatform.h"
#include "session/palette.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace bw {

namespace {

QColor colourOf(int index) {
    const Rgb c = paletteColour(index);
    return QColor(c.r, c.g, c.b);
}

// Twips to pixels at 96 dots per inch.
constexpr int px(int twips) {
    return twips / 15;
}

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
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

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
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      showAbout_(std::move(showAbout)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Bellwick - [Quire]Vantor"));
    setWindowIcon(bellIcon());
    setFixedSize(px(10665), px(5145));

    const QPalette pal = infoPalette(palette());
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(courierFont());

    session_ = std::make_unique<ConsoleSession>(*this, deps, target);
    session_->rcon().setObjectName(QStringLiteral("Winsock1"));

    // Created back to front: the chat pane first, so the main log lies over it.
    chat_ = new LogPane(this);
    chat_->setObjectName(QStringLiteral("RichTextBox2"));
    chat_->setGeometry(px(120), px(120), px(6975), px(4575));
    main_ = new LogPane(this);
    main_->setObjectName(QStringLiteral("RichTextBox1"));
    main_->setGeometry(px(120), px(120), px(6975), px(4575));
    main_->raise();

    command_ = new QLineEdit(this);
    command_->setObjectName(QStringLiteral("Text1"));
    command_->setGeometry(px(120), px(4800), px(6975), px(285));
    command_->installEventFilter(this);

    maps_ = new QListView(this);
    maps_->setObjectName(QStringLiteral("List1"));
    maps_->setGeometry(px(7200), px(120), px(3375), px(1590));
    maps_->setModel(&session_->maps());
    maps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    maps_->setUniformItemSizes(true);
    connect(maps_, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { session_->changeMap(index.data().toString()); });

    shortcuts_ = new QListWidget(this);
    shortcuts_->setObjectName(QStringLiteral("List2"));
    shortcuts_->setGeometry(px(7200), px(1800), px(3375), px(1590));
    shortcuts_->addItems(shortcuts());
    connect(shortcuts_, &QListWidget::itemDoubleClicked, this, [this] { shortcutChosen(); });

    Roster& roster = session_->roster();
    auto rosterList = [this](const char* name, QStringListModel* model, QRect geometry) {
        auto* view = new QListView(this);
        view->setObjectName(QLatin1String(name));
        view->setGeometry(geometry);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setUniformItemSizes(true);
        return view;
    };
    uniqueIds_ =
        rosterList("List4", roster.uniqueIds(), QRect(px(7560), px(3480), px(3375), px(1620)));
    userIds_ = rosterList("List5", roster.userIds(), QRect(px(8040), px(3480), px(3375), px(1620)));
    uniqueIds_->hide();
    userIds_->hide();
    names_ = rosterList("List3", roster.names(), QRect(px(7200), px(3480), px(3375), px(1590)));
    names_->viewport()->installEventFilter(this);
    // The hidden id lists follow the player list's selection, row for row.
    connect(names_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                uniqueIds_->setCurrentIndex(uniqueIds_->model()->index(current.row(), 0));
                userIds_->setCurrentIndex(userIds_->model()->index(current.row(), 0));
            });

    for (QWidget* w : std::initializer_list<QWidget*>{main_, chat_, command_, maps_, shortcuts_,
                                                      names_, uniqueIds_, userIds_}) {
        w->setFont(courierFont());
        w->setPalette(pal);
    }

    popup_ = new QMenu(QStringLiteral("Popup"), this);
    popup_->setObjectName(QStringLiteral("popup"));
    QAction* cancel = popup_->addAction(QStringLiteral("&Cancel"));
    cancel->setObjectName(QStringLiteral("mnucancel"));
    popup_->setDefaultAction(cancel);
    popup_->addSeparator()->setObjectName(QStringLiteral("sep"));
    QAction* kick = popup_->addAction(QStringLiteral("&Kick"));
    kick->setObjectName(QStringLiteral("mnukick"));
    QAction* ban = popup_->addAction(QStringLiteral("&Ban and kick"));
    ban->setObjectName(QStringLiteral("mnubankick"));
    connect(kick, &QAction::triggered, this, [this] { session_->kickPlayer(selectedPlayer()); });
    connect(ban, &QAction::triggered, this,
            [this] { session_->banAndKickPlayer(selectedPlayer()); });

    setTabOrder(command_, main_);
    setTabOrder(main_, maps_);
    setTabOrder(maps_, chat_);
    setTabOrder(chat_, shortcuts_);
    setTabOrder(shortcuts_, names_);
    command_->setFocus();
}

ConsoleWindow::~ConsoleWindow() = default;

void ConsoleWindow::addline(const QString& text, int colour) {
    main_->addLine(text, colourOf(colour));
}

void ConsoleWindow::addtalk(const QString& text, int colour) {
    chat_->addLine(text, colourOf(colour));
}

void ConsoleWindow::load() {
    QPalette pal = maps_->palette();
    pal.setColor(QPalette::Text, colourOf(1));
    maps_->setPalette(pal);
    show();
    repaint();
    command_->setFocus();
    session_->init();
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    session_->close();
    event->accept();
}

bool ConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == command_ && event->type() == QEvent::KeyPress)
        return commandKey(static_cast<QKeyEvent*>(event));
    if (watched == names_->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The list takes the press first (so the row under the pointer is the
        // selected one), then the menu opens where the press happened.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        QMetaObject::invokeMethod(
            this, [this, at] { popup_->popup(at, popup_->defaultAction()); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

bool ConsoleWindow::commandKey(QKeyEvent* key) {
    if (key->text() == u"!" && command_->text().isEmpty()) {
        command_->setText(QStringLiteral("say "));
        command_->setCursorPosition(4);
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        runCommandLine();
        return true;
    }
    return false;
}

void ConsoleWindow::runCommandLine() {
    const QString text = command_->text();
    command_->clear();
    if (text == u"about") {
        if (showAbout_)
            showAbout_();
    } else if (text == u"text") {
        main_->hide();
    } else if (text == u"all") {
        main_->show();
    } else {
        session_->sendstring(text);
    }
}

void ConsoleWindow::shortcutChosen() {
    const QListWidgetItem* item = shortcuts_->currentItem();
    if (!item)
        return;
    command_->setText(command_->text() + item->text());
    command_->setCursorPosition(command_->text().size());
    command_->setFocus();
}

int ConsoleWindow::selectedPlayer() const {
    const QModelIndexList rows = names_->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace bw
