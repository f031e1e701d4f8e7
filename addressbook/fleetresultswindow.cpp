#include "addressbook/fleetresultswindow.h"

#include "addressbook/fleetresultsobjectnames.h"
#include "platform/qtplatform.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace bw {

FleetResultsWindow::FleetResultsWindow(HostLookup& lookup, Clock& clock, PasswordGuard& guard,
                                       const QList<FleetTarget>& targets, const QString& command,
                                       std::chrono::milliseconds timeout, QWidget* parent)
    : QWidget(parent), run_(lookup, clock, guard, targets, {command}, timeout) {
    // Both filled in one pass: a "%1" the operator typed in the command is
    // shown as typed, not taken for a place of the title's own.
    const QPalette pal =
        dressWindow(*this, fleetResultsNames::fleetResultsWindow,
                    QStringLiteral("Bellwick - %1 to %2 servers")
                        .arg(run_.secrets().mask(command), QString::number(targets.size())));
    // Its own window even with the book as parent; closing it is its end.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);

    model_ = new FleetModel(run_, this);
    table_ = new QTableView(this);
    table_->setObjectName(QLatin1String(fleetResultsNames::fleetTable));
    table_->setFont(courierFont());
    table_->setPalette(pal);
    table_->setModel(model_);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    // Ctrl+C copies whole rows, not the one cell the table would copy.
    table_->installEventFilter(this);

    progress_ = new QLabel(this);
    progress_->setObjectName(QLatin1String(fleetResultsNames::fleetProgress));
    copy_ = new QPushButton(QStringLiteral("&Copy"), this);
    copy_->setObjectName(QLatin1String(fleetResultsNames::fleetCopy));
    copy_->setAutoDefault(false);
    copy_->setToolTip(QStringLiteral("Copy the selected rows, or every row, tab-separated"));
    connect(copy_, &QPushButton::clicked, this, &FleetResultsWindow::copy);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progress_, 1);
    bottom->addWidget(copy_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);

    fitColumns_.setSingleShot(true);
    fitColumns_.setInterval(100);
    connect(&fitColumns_, &QTimer::timeout, this, [this] {
        table_->resizeColumnsToContents();
        table_->horizontalHeader()->setStretchLastSection(true);
    });
    connect(&run_, &FleetRun::serverFinished, this, [this](int row) {
        // An answer of many lines shows whole, beside the other servers'.
        table_->resizeRowToContents(row);
        serverFinished();
    });
    serverFinished();
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    resize(720, 320);
}

FleetResultsWindow::~FleetResultsWindow() {
    run_.stop();
    fitColumns_.stop();
    // The table and its model read the run: they go before it does.
    delete table_;
    delete model_;
}

void FleetResultsWindow::start() {
    QTimer::singleShot(0, this, [this] { run_.start(); });
}

void FleetResultsWindow::serverFinished() {
    const auto done = std::count_if(run_.records().cbegin(), run_.records().cend(),
                                    [](const FleetRecord& r) { return r.done; });
    progress_->setText(run_.isFinished()
                           ? QStringLiteral("All %1 servers done").arg(run_.size())
                           : QStringLiteral("%1 of %2 servers done").arg(done).arg(run_.size()));
    if (!fitColumns_.isActive())
        fitColumns_.start();
}

QString FleetResultsWindow::copyText() const {
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows << index.row();
    return model_->copyText(rows);
}

void FleetResultsWindow::copy() {
    QGuiApplication::clipboard()->setText(copyText());
}

bool FleetResultsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FleetResultsWindow::closeEvent(QCloseEvent* event) {
    // Nobody is left to read what the servers still say.
    run_.stop();
    fitColumns_.stop();
    QWidget::closeEvent(event);
}

} // namespace bw
