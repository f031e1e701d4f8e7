#include "addressbook/addressbookwindow.h"
#include "platform/qtplatform.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>

#include <iterator>

namespace bw {

namespace {

// 15 twips to the pixel at 96 dpi; all figures of the layout are in twips.
constexpr int px(int twips) {
    return twips / 15;
}

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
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
                                     QWidget* parent)
    : QWidget(parent), store_(store), beeper_(beeper), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Bellwick - Address Book"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Qt leaves tool windows out of the last-window-closed rule; this one is
    // the program's first window and closing it must end the program.
    setAttribute(Qt::WA_QuitOnClose, true);
    setFixedSize(px(6345), px(3720));

    const QPalette pal = infoPalette(palette());
    setPalette(pal);
    setAutoFillBackground(true);

    const QFont courier = courierFont();

    auto dress = [&](QWidget* w, const char* name, const QRect& geometry) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(geometry);
        w->setFont(courier);
        w->setPalette(pal);
    };

    // Lists 2 to 4 first, so List1 lies on top of them.
    static const char* const kListNames[4] = {"List1", "List2", "List3", "List4"};
    for (int i = 3; i >= 0; --i) {
        lists_[i] = new QListWidget(this);
        lists_[i]->setSelectionMode(QAbstractItemView::SingleSelection);
        lists_[i]->setSortingEnabled(false);
        dress(lists_[i], kListNames[i], twipsRect(120, 120, 2535, i == 0 ? 3540 : 2955));
    }
    lists_[0]->raise();

    static const char* const kLabelNames[4] = {"Label1", "Label2", "Label3", "Label4"};
    static const char* const kLabelTexts[4] = {
        "Friendly server name:", "IP address:", "Port:", "rcon_password:"};
    static const char* const kBoxNames[4] = {"Text1", "Text2", "Text3", "Text4"};
    for (int i = 0; i < 4; ++i) {
        labels_[i] = new QLabel(QLatin1String(kLabelTexts[i]), this);
        dress(labels_[i], kLabelNames[i], twipsRect(2760, 120 + 600 * i, 2895, 255));
        labels_[i]->setAutoFillBackground(false);

        boxes_[i] = i == 3 ? new XMaskedLineEdit(this) : new QLineEdit(this);
        dress(boxes_[i], kBoxNames[i], twipsRect(2760, 360 + 600 * i, 3495, 285));
    }

    struct ButtonSpec {
        const char* name;
        const char* caption;
        QRect geometry;
    };
    const ButtonSpec kButtons[5] = {
        {"Command1", "&Add", twipsRect(2760, 2520, 1095, 495)},
        {"Command2", "&Update", twipsRect(3960, 2520, 1095, 495)},
        {"Command3", "&Remove", twipsRect(5160, 2520, 1095, 495)},
        {"Command4", "&Connect", twipsRect(2760, 3120, 1695, 495)},
        {"Command5", "&Save book", twipsRect(4560, 3120, 1695, 495)},
    };
    for (int i = 0; i < 5; ++i) {
        buttons_[i] = new QPushButton(QLatin1String(kButtons[i].caption), this);
        dress(buttons_[i], kButtons[i].name, kButtons[i].geometry);
        buttons_[i]->setAutoDefault(false);
    }

    QWidget* order[] = {lists_[0],   lists_[1],   lists_[2],  lists_[3],   boxes_[0],
                        boxes_[1],   boxes_[2],   boxes_[3],  buttons_[0], buttons_[1],
                        buttons_[2], buttons_[3], buttons_[4]};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(lists_[0], &QListWidget::itemSelectionChanged, this,
            &AddressBookWindow::fillBoxesFromSelection);
    // A click on the row already selected puts its values back into the boxes.
    connect(lists_[0], &QListWidget::itemClicked, this, &AddressBookWindow::fillBoxesFromSelection);
    connect(lists_[0], &QListWidget::itemDoubleClicked, this, &AddressBookWindow::connectToServer);
    connect(buttons_[0], &QPushButton::clicked, this, &AddressBookWindow::addRow);
    connect(buttons_[1], &QPushButton::clicked, this, &AddressBookWindow::updateRow);
    connect(buttons_[2], &QPushButton::clicked, this, &AddressBookWindow::removeRow);
    connect(buttons_[3], &QPushButton::clicked, this, &AddressBookWindow::connectToServer);
    connect(buttons_[4], &QPushButton::clicked, this, &AddressBookWindow::saveBook);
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
    Book loaded;
    store_.loadbook(loaded);
    const QStringList* columns[4] = {&loaded.names, &loaded.addresses, &loaded.ports,
                                     &loaded.passwords};
    for (int i = 0; i < 4; ++i)
        lists_[i]->addItems(*columns[i]);

    {
        const QSignalBlocker block(lists_[0]);
        lists_[0]->clearSelection();
        lists_[0]->setCurrentRow(-1);
    }
    clearBoxes();
    show();
}

Book AddressBookWindow::book() const {
    Book b;
    QStringList* columns[4] = {&b.names, &b.addresses, &b.ports, &b.passwords};
    for (int i = 0; i < 4; ++i)
        for (int row = 0; row < lists_[i]->count(); ++row)
            columns[i]->append(lists_[i]->item(row)->text());
    return b;
}

int AddressBookWindow::selectedRow() const {
    const QList<QListWidgetItem*> selected = lists_[0]->selectedItems();
    return selected.isEmpty() ? -1 : lists_[0]->row(selected.first());
}

void AddressBookWindow::fillBoxesFromSelection() {
    const int row = selectedRow();
    if (row < 0)
        return;
    for (int i = 0; i < 4; ++i) {
        const QListWidgetItem* item = lists_[i]->item(row);
        boxes_[i]->setText(item ? item->text() : QString());
    }
}

void AddressBookWindow::clearBoxes() {
    for (QLineEdit* box : boxes_)
        box->clear();
}

void AddressBookWindow::addRow() {
    for (int i = 0; i < 4; ++i)
        lists_[i]->addItem(boxes_[i]->text());
    clearBoxes();
}

void AddressBookWindow::updateRow() {
    const int row = selectedRow();
    if (row < 0)
        return;
    for (int i = 0; i < 4; ++i)
        if (QListWidgetItem* item = lists_[i]->item(row))
            item->setText(boxes_[i]->text());
}

void AddressBookWindow::removeRow() {
    const int row = selectedRow();
    if (row < 0)
        return;
    {
        // Taking the row out moves List1's selection to a neighbour; that
        // must not fill the boxes, which end up empty.
        const QSignalBlocker block(lists_[0]);
        for (const int i : {3, 1, 2, 0})
            delete lists_[i]->takeItem(row);
        lists_[0]->clearSelection();
        lists_[0]->setCurrentRow(-1);
    }
    clearBoxes();
}

void AddressBookWindow::saveBook() {
    store_.savebook(book(), store_.randomK());
}

void AddressBookWindow::connectToServer() {
    for (const QLineEdit* box : boxes_) {
        if (box->text().isEmpty()) {
            beeper_.beep();
            return;
        }
    }
    store_.savebook(book(), 32);
    const ConnTarget target{boxes_[1]->text(), boxes_[2]->text(), boxes_[3]->text()};
    close();
    emit connectRequested(target);
}

} // namespace bw
