// The server's own words (cvarlist, cmdlist) and its player table, read
// quietly by a session without a window, as the session's quiet reads are
// turned on or left off.

#include "session/playerrefresh.h"
#include "session/quietquery.h"
#include "session/serverwords.h"
#include "support/sessionrig.h"

#include <QRegularExpression>
#include <QTest>

using namespace bw;

Q_DECLARE_METATYPE(bw::practice::Dialect)

class TestServerWords : public QObject {
    Q_OBJECT
private slots:
    // Turned on, both lists are read once the sequence has finished, in
    // every dialect, and nothing of them reaches the panes.
    void readOncePerConnection_data() {
        QTest::addColumn<practice::Dialect>("dialect");
        QTest::newRow("classic") << practice::Dialect::Classic;
        QTest::newRow("challenge") << practice::Dialect::Challenge;
        QTest::newRow("plain") << practice::Dialect::Plain;
    }
    void readOncePerConnection() {
        QFETCH(practice::Dialect, dialect);
        test::SessionRig rig(dialect);
        rig.session->setQuietReads({.players = false, .serverNames = true});
        QVERIFY(rig.runSequence());
        const ServerWords& words = rig.session->serverWords();
        QTRY_VERIFY_WITH_TIMEOUT(words.names().contains(QStringLiteral("changelevel")), 10000);
        QVERIFY(words.names().contains(QStringLiteral("sv_gravity")));
        QVERIFY(!words.asking());
        QCOMPARE(rig.server.commands().count(QStringLiteral("cvarlist")), 1);
        QCOMPARE(rig.server.commands().count(QStringLiteral("cmdlist")), 1);
        QVERIFY(rig.mainLines()
                    .filter(QStringLiteral("sv_gravity"))
                    .filter(QRegularExpression(QStringLiteral("^(?!log:)")))
                    .isEmpty());

        // Each connection reads them again, from nothing.
        rig.session->reconnect();
        QVERIFY(words.names().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(words.names().contains(QStringLiteral("changelevel")), 10000);
        QCOMPARE(rig.server.commands().count(QStringLiteral("cvarlist")), 2);
    }

    // Left off, the session asks nothing of its own after the sequence.
    void offAsksNothing() {
        test::SessionRig rig;
        QVERIFY(rig.runSequence());
        // The sequence's own last request, the players, is on its way.
        QTRY_COMPARE(rig.server.commands().count(QStringLiteral("users")), 2);
        const qsizetype sent = rig.server.commands().size();
        QTest::qWait(int(PlayerRefresh::kPeriod.count() / 10 + 500));
        QCOMPARE(rig.server.commands().size(), sent);
        QVERIFY(rig.session->serverWords().names().isEmpty());
        QCOMPARE(rig.session->playerRefresh().asked(), 0);
    }

    // The player table is read again from the end of the sequence on, and
    // the server's words have the turn first.
    void playersAfterTheWords() {
        test::SessionRig rig(practice::Dialect::Challenge);
        rig.session->setQuietReads({.players = true, .serverNames = true});
        QVERIFY(rig.runSequence());
        QTRY_VERIFY_WITH_TIMEOUT(rig.session->playerRefresh().asked() > 0, 10000);
        const QStringList commands = rig.server.commands();
        const qsizetype lastWords = std::max(commands.lastIndexOf(QStringLiteral("cvarlist")),
                                             commands.lastIndexOf(QStringLiteral("cmdlist")));
        QVERIFY2(lastWords >= 0 && commands.lastIndexOf(QStringLiteral("status")) > lastWords,
                 qPrintable(commands.join('|')));
    }
};

QTEST_GUILESS_MAIN(TestServerWords)
#include "tst_serverwords.moc"
