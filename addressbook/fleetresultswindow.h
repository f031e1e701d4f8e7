#pragma once

#include "session/fleetrun.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

namespace bw {

// The results of one command sent to many servers: a row per server (its
// name, the dialect spoken, how it ended, the time it took and its answer),
// each filled in as its server ends. Copy (the button, or Ctrl+C) puts the
// selected rows, or every row, on the clipboard tab-separated. Closing the
// window ends every wait at once: every server's channel closes.
class FleetResultsWindow : public QWidget {
    Q_OBJECT
public:
    FleetResultsWindow(HostLookup& lookup, Clock& clock, PasswordGuard& guard,
                       const QList<FleetTarget>& targets, const QString& command,
                       std::chrono::milliseconds timeout, QWidget* parent = nullptr);
    ~FleetResultsWindow() override;

    // Starts asking, from the event loop.
    void start();
    FleetRun& run() { return run_; }
    const FleetModel& model() const { return *model_; }
    // What Copy puts on the clipboard now.
    QString copyText() const;
    void copy();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void serverFinished();

    FleetRun run_;
    FleetModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* progress_ = nullptr;
    QPushButton* copy_ = nullptr;
    // Column widths follow the answers at most this often: measuring them
    // reads every row, too much to do for each of many servers.
    QTimer fitColumns_;
};

} // namespace bw
