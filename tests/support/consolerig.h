#pragma once

// A console window wired to test doubles for every platform seam.

#include "console/consoleobjectnames.h"
#include "console/consolewindow.h"
#include "console/logpane.h"
#include "console/palette.h"
#include "net/doubles/fakesocketslayer.h"
#include "net/hostlookup.h"
#include "platform/doubles/doubles.h"
#include "session/passwordguard.h"

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace bw::test {

struct ConsoleRig {
    // `target` is "address:port password". The log port is one of the
    // system's choosing unless `logPort` names one, so tests never depend on
    // what else runs on the machine.
    explicit ConsoleRig(const QString& target = QStringLiteral("127.0.0.1:1 pw"),
                        int clockDivisor = 10, HostLookup* lookupOverride = nullptr,
                        quint16 logPort = 0)
        : ConsoleRig(parseTarget(target), clockDivisor, lookupOverride, logPort) {}
    explicit ConsoleRig(const ConnTarget& target, int clockDivisor = 10,
                        HostLookup* lookupOverride = nullptr, quint16 logPort = 0)
        : clock(clockDivisor), logs(logPort) {
        sockets.route = QHostAddress(QHostAddress::LocalHost);
        window = std::make_unique<ConsoleWindow>(
            ConsoleWindow::Deps{beeper, clock, dialogs, process, sockets,
                                lookupOverride ? *lookupOverride : lookup, logs, guard},
            target, [this] { ++aboutShown; });
    }

    template <typename T> T* find(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }
    LogPane* mainPane() const { return find<LogPane>(consoleNames::mainPane); }
    LogPane* chatPane() const { return find<LogPane>(consoleNames::chatPane); }
    QLineEdit* commandLine() const { return find<QLineEdit>(consoleNames::commandLine); }
    ConsoleSession& session() const { return window->session(); }
    void selectPlayer(int row) const {
        // The row alone, as a plain click selects it, whatever modifier keys
        // an earlier key click of the test left behind.
        auto* list = find<QAbstractItemView>(consoleNames::playerTable);
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    }
    // Chooses an item of the player menu or of its submenus, as a click on
    // it would (a disabled item does nothing).
    void choose(const char* item) const {
        for (QAction* a : find<QMenu>(consoleNames::playerMenu)->findChildren<QAction*>()) {
            if (a->objectName() == QLatin1String(item))
                a->trigger();
        }
    }
    // Whether `item` is one of the items of the player menu's submenu `menu`.
    bool inMenu(const char* menu, const QString& item) const {
        return find<QMenu>(menu)->findChild<QAction*>(item) != nullptr;
    }
    // Opens the rcon channel and waits for the outcome; false when openChannel
    // refused at once or the channel did not open.
    bool open() const {
        QSignalSpy opened(&session(), &ConsoleSession::rconOpened);
        if (!session().openChannel())
            return false;
        if (!opened.wait(20000))
            return false;
        return opened.first().first().toBool();
    }
    // Loads the window and lets the connection sequence run to its end.
    void runSequence(int timeoutMs = 30000) const {
        window->load();
        QTRY_VERIFY_WITH_TIMEOUT(!session().sequence().isWaiting(), timeoutMs);
        // Commands go one at a time: the sequence's last ones may still be
        // on their way when it ends.
        QTRY_VERIFY_WITH_TIMEOUT(session().client().idle(), timeoutMs);
    }
    QStringList lines() const { return mainPane()->lines(); }
    // "text|colour" for each main-pane line.
    QStringList coloured() const {
        QStringList out;
        const QStringList all = lines();
        for (int i = 0; i < all.size(); ++i) {
            const QColor c = mainPane()->lineColour(i);
            int index = -1;
            for (int k = 0; k < 16 && index < 0; ++k) {
                const Rgb p = paletteColour(k);
                if (c == QColor(p.r, p.g, p.b))
                    index = k;
            }
            out << all[i] + u'|' + QString::number(index);
        }
        return out;
    }

    CountingBeeper beeper;
    FastClock clock;
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    FakeSocketsLayer sockets;
    QtHostLookup lookup;
    PasswordGuard guard;
    LogListener logs;
    int aboutShown = 0;
    std::unique_ptr<ConsoleWindow> window;
};

} // namespace bw::test
