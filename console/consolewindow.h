#pragma once

#include "console/commandhistory.h"
#include "console/completion.h"
#include "session/output.h"
#include "session/session.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QSortFilterProxyModel;
class QTableView;
class QMenu;
class QAction;

namespace bw {

class BansWindow;
class Dialogs;
class FindBar;
class LogPane;
class PaneSaver;
class SessionLog;

// The console window: two stacked log panes, the command line, the
// shortcut, map and player lists, and the player menu; around them the
// operator's tools: command history and completion, the find bar, saving a
// pane, the session log and the status line. All behaviour towards the
// server lives in ConsoleSession.
class ConsoleWindow : public QWidget, public SessionOutput {
    Q_OBJECT
public:
    using Deps = ConsoleSession::Services;

    // Where this console keeps what outlives it, and what the book knows of
    // its server. Empty folders keep history and log in memory only.
    struct Workbench {
        QString serverName;       // the book's friendly name
        QString historyFolder;    // the command history, a file per server
        QString sessionLogFolder; // the session log; empty when it is off
        // Read the server's cvarlist and cmdlist quietly once per connection,
        // for completion. Off, the console sends nothing beyond the sequence.
        bool askServerNames = false;
        // The password the address book holds for this server now: after a
        // refusal, reconnect tries it when it is another one.
        std::function<QString()> bookPassword;
    };

    // Asks the operator where to save, starting from `suggested`; `chosen`
    // gets the path, or is never called when the operator cancels.
    using SavePathAsker =
        std::function<void(const QString& suggested, std::function<void(const QString&)> chosen)>;

    ConsoleWindow(const Deps& deps, const ConnTarget& target, std::function<void()> showAbout,
                  QWidget* parent = nullptr);
    ~ConsoleWindow() override;

    ConsoleSession& session() { return *session_; }

    // A line for the main pane (and the session log), a message for the chat pane.
    void line(LineKind kind, const QString& text) override;
    void chat(const ChatLine& line) override;

    // Colours the map list, shows and paints the window, then runs the
    // connection sequence.
    void load();

    // Before load(): history file, session log and the name for the status line.
    void setWorkbench(const Workbench& workbench);
    // The dialect in use, as the status line shows it (the session names it).
    void setDialectText(const QString& text);
    QString statusText() const;
    QString currentMap() const { return currentMap_; }

    static const QStringList& shortcuts();

    CommandHistory& history() { return history_; }
    // What completion offers: among it the commands and variables the server
    // listed (its cvarlist and cmdlist).
    CompletionSources completionSources() const;
    // The window that shows the server's ban lists ("bans", Ctrl+Shift+B,
    // the player menu): opened, it reads them again.
    void showBans();
    BansWindow* bansWindow() const { return bansWindow_; }
    // The selected rows of the player table as tab-separated lines, in the
    // table's order, name first: what Ctrl+C copies.
    QString selectedPlayersText() const;

    FindBar* findBar() const { return find_; }
    // The pane in view: the main log, or the chat pane while "text" hides it.
    LogPane* shownPane() const;

    // Saving the pane shown: the operator picks the file (the default asker
    // opens a file dialog without blocking), then the lines are written.
    void saveShownPane();
    void saveShownPaneTo(const QString& path);
    void setSavePathAsker(SavePathAsker asker) { askSavePath_ = std::move(asker); }
    QString defaultSaveName(const QDate& date) const;
    PaneSaver& saver() { return *saver_; }
    SessionLog* sessionLog() const { return sessionLog_.get(); }

signals:
    // "book" or Ctrl+B: the operator wants the address book back.
    void bookRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool commandKey(QKeyEvent* key);
    void runCommandLine();
    void shortcutChosen();
    int selectedPlayer() const;
    // The player menu's actions enabled, or disabled with a tooltip saying
    // why, for the selected row.
    void updatePlayerActions();
    // Asks a number of minutes, then runs `ban` with it.
    // Asks the operator about the selected player (`question` names it as
    // %1); `done` gets the player's row as it is when the answer comes, and
    // the text typed. A player gone meanwhile gets a red line instead.
    void askAboutPlayer(const QString& question,
                        std::function<void(int row, const QString& typed)> done);
    void askMinutes(const QString& what, std::function<void(int row, int minutes)> ban);
    void copyPlayerField(int column);
    void updateStatus();
    void mapNamed(const QString& map);
    void openFind();

    // History walking and the reverse search on the command line.
    bool historyKey(QKeyEvent* key);
    bool searchKey(QKeyEvent* key);
    void startSearch();
    void searchOlder(bool fromCurrent);
    void endSearch(bool keep);
    void showSearchPrompt();

    // Completion.
    bool completionKey(QKeyEvent* key);
    void completeWord();
    void acceptCompletion(int row);
    void hideCompletions();

    std::function<void()> showAbout_;
    LogPane* main_;
    LogPane* chat_;
    QLineEdit* command_;
    QListView* maps_;
    QListWidget* shortcuts_;
    QTableView* players_;
    QSortFilterProxyModel* playerOrder_;
    QLineEdit* playerFilter_;
    QMenu* popup_;
    // The player menu's actions, each disabled with a tooltip when it
    // cannot be done for the selected row.
    QList<QAction*> kickActions_, banActions_, addressActions_;
    QAction* copyName_ = nullptr;
    QAction* copyUniqueId_ = nullptr;
    QAction* copyAddress_ = nullptr;
    FindBar* find_;
    QLabel* status_;
    QListWidget* completions_;
    QLabel* searchPrompt_;
    std::unique_ptr<ConsoleSession> session_;
    Clock& clock_;
    Dialogs& dialogs_;

    Workbench workbench_;
    QString dialect_;
    QString currentMap_;

    CommandHistory history_;
    bool historyWritten_ = true;
    bool searching_ = false;
    QString searchText_;
    int searchIndex_ = -1;
    QString beforeSearch_;

    Completion completion_;

    BansWindow* bansWindow_ = nullptr;

    PaneSaver* saver_;
    SavePathAsker askSavePath_;
    std::unique_ptr<SessionLog> sessionLog_;
};

} // namespace bw
