#pragma once

#include "session/panes.h"
#include "session/session.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QAction;

namespace bw {

class LogPane;

// The console window, Form1: two stacked log panes, the command line, the
// shortcut, map and player lists, and the player menu. All behaviour beyond
// wiring lives in ConsoleSession.
class ConsoleWindow : public QWidget, public Panes {
    Q_OBJECT
public:
    using Deps = ConsoleSession::Services;

    ConsoleWindow(const Deps& deps, const ConnTarget& target, std::function<void()> showAbout,
                  QWidget* parent = nullptr);
    ~ConsoleWindow() override;

    ConsoleSession& session() { return *session_; }

    void addline(const QString& text, int colour) override;
    void addtalk(const QString& text, int colour) override;

    // Colours the map list, shows and paints the window, then runs the
    // connection sequence.
    void load();

    static const QStringList& shortcuts();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool commandKey(QKeyEvent* key);
    void runCommandLine();
    void shortcutChosen();
    int selectedPlayer() const;

    std::function<void()> showAbout_;
    LogPane* main_;
    LogPane* chat_;
    QLineEdit* command_;
    QListView* maps_;
    QListWidget* shortcuts_;
    QListView* names_;
    QListView* uniqueIds_;
    QListView* userIds_;
    QMenu* popup_;
    std::unique_ptr<ConsoleSession> session_;
};

} // namespace bw
