// The server's ban lists read quietly and lifted, against the practice
// server in each dialect.

#include "session/banlists.h"
#include "session/quietquery.h"
#include "support/sessionrig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace bw;

namespace {

struct Rig : test::SessionRig {
    explicit Rig(practice::Dialect dialect) : SessionRig(dialect) {
        if (!runSequence())
            qFatal("the connection sequence did not finish");
    }
    // Reads both lists and waits for the read to end.
    bool read() {
        QSignalSpy ended(lists, &BanLists::readEnded);
        lists->refresh();
        return ended.wait(15000) && ended.first().at(0).toBool();
    }
    static QStringList rows(const BanTable& table) {
        QStringList rows;
        for (int r = 0; r < table.rowCount(); ++r)
            rows << table.index(r, BanTable::Target).data().toString() + u' ' +
                        table.index(r, BanTable::Time).data().toString();
        return rows;
    }
    qsizetype sent(const QString& command) const { return server.commands().count(command); }

    BanLists* lists = &session->banLists();
};

} // namespace

class TestBanLists : public QObject {
    Q_OBJECT
private slots:
    // Bans made on the server show in the tables, in the server's own words;
    // the open engine keeps no id list, and its address entries carry a mask.
    void readsBothLists_data() {
        QTest::addColumn<practice::Dialect>("dialect");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("classic") << practice::Dialect::Classic
                                 << QStringList{"STEAM_0:1:345 30 min"}
                                 << QStringList{"10.9.9.9 permanent", "10.1.2.3 90 min"};
        QTest::newRow("challenge")
            << practice::Dialect::Challenge << QStringList{"STEAM_0:1:345 30 min"}
            << QStringList{"10.9.9.9 permanent", "10.1.2.3 90 min"};
        QTest::newRow("plain") << practice::Dialect::Plain << QStringList{}
                               << QStringList{"10.1.2.3/32 until", "10.9.9.9/32 permanent"};
    }
    void readsBothLists() {
        QFETCH(practice::Dialect, dialect);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, addresses);
        Rig rig(dialect);
        rig.session->send(QStringLiteral("banid 30 STEAM_0:1:345"));
        rig.session->send(QStringLiteral("addip 0 10.9.9.9"));
        rig.session->send(QStringLiteral("addip 90 10.1.2.3"));
        QVERIFY(rig.read());
        QCOMPARE(Rig::rows(rig.lists->ids()), ids);
        // The open engine lists when a timed ban ends, in the server's uptime.
        QStringList listed = Rig::rows(rig.lists->addresses());
        for (QString& row : listed)
            row.remove(QRegularExpression(QStringLiteral(" \\d+ s of uptime$")));
        QCOMPARE(listed, addresses);
        QCOMPARE(rig.lists->keepsIds(), dialect != practice::Dialect::Plain);
        // Quiet: neither question nor answer in the pane (the server's own
        // log line of the request is the server's).
        for (const QString& line : rig.panes.written().filter(QRegularExpression("^(?!log:)")))
            QVERIFY2(!line.contains(u"filter list") && !line.contains(u"listid") &&
                         !line.contains(u"listip"),
                     qPrintable(line));
        QVERIFY(!rig.lists->ids().index(0, BanTable::Read).data().toString().isEmpty() ||
                ids.isEmpty());
    }

    // Remove lifts the ban on the server and has it written to the server's
    // file; the tables are read again without a word from the operator.
    void removeLiftsTheBan_data() {
        QTest::addColumn<practice::Dialect>("dialect");
        QTest::addColumn<QString>("removed");
        QTest::newRow("classic") << practice::Dialect::Classic << "removeip 10.9.9.9";
        QTest::newRow("challenge") << practice::Dialect::Challenge << "removeip 10.9.9.9";
        QTest::newRow("plain") << practice::Dialect::Plain << "removeip 10.9.9.9/32";
    }
    void removeLiftsTheBan() {
        QFETCH(practice::Dialect, dialect);
        QFETCH(QString, removed);
        Rig rig(dialect);
        rig.session->send(QStringLiteral("addip 0 10.9.9.9"));
        QVERIFY(rig.read());
        QCOMPARE(rig.lists->addresses().rowCount(), 1);
        QSignalSpy ended(rig.lists, &BanLists::readEnded);
        QVERIFY(rig.lists->removeAddress(0));
        QVERIFY(ended.wait(15000));
        QCOMPARE(rig.lists->addresses().rowCount(), 0);
        QVERIFY(rig.server.addressBans().isEmpty());
        const QStringList commands = rig.server.commands();
        const qsizetype at = commands.lastIndexOf(removed);
        QVERIFY2(at >= 0, qPrintable(commands.join(" | ")));
        QCOMPARE(commands.value(at + 1), QStringLiteral("writeip"));
        QVERIFY(!rig.lists->removeAddress(0)); // no such row any more
    }

    void removeIdLiftsTheBan() {
        Rig rig(practice::Dialect::Challenge);
        rig.session->send(QStringLiteral("banid 0 STEAM_0:1:345"));
        QVERIFY(rig.read());
        QCOMPARE(Rig::rows(rig.lists->ids()), QStringList{"STEAM_0:1:345 permanent"});
        QSignalSpy ended(rig.lists, &BanLists::readEnded);
        QVERIFY(rig.lists->removeId(0));
        QVERIFY(ended.wait(15000));
        QCOMPARE(rig.lists->ids().rowCount(), 0);
        QVERIFY(rig.server.idBans().isEmpty());
        const QStringList commands = rig.server.commands();
        const qsizetype at = commands.lastIndexOf(QStringLiteral("removeid STEAM_0:1:345"));
        QVERIFY(at >= 0);
        QCOMPARE(commands.value(at + 1), QStringLiteral("writeid"));
    }

    // Once the lists have been read, a ban this console sends (typed, or from
    // the player list) has them read again when its answers are over.
    void aBanSentHereShowsWithoutRefresh() {
        Rig rig(practice::Dialect::Challenge);
        QVERIFY(rig.read());
        QCOMPARE(rig.lists->addresses().rowCount(), 0);
        QSignalSpy ended(rig.lists, &BanLists::readEnded);
        rig.session->send(QStringLiteral("addip 5 10.2.2.2"));
        QVERIFY(ended.wait(15000));
        QCOMPARE(Rig::rows(rig.lists->addresses()), QStringList{"10.2.2.2 5 min"});
    }

    // The question waits for the console's own command to be answered, and
    // that answer reaches the pane, not the lists.
    void waitsForTheConsolesOwnCommand() {
        Rig rig(practice::Dialect::Classic);
        rig.server.addPlayer(QStringLiteral("Ann"));
        const qsizetype listedBefore = rig.sent(QStringLiteral("listip"));
        rig.session->send(QStringLiteral("users"));
        QSignalSpy ended(rig.lists, &BanLists::readEnded);
        rig.lists->refresh();
        QVERIFY(ended.wait(15000));
        QVERIFY(ended.first().at(0).toBool());
        QCOMPARE(rig.sent(QStringLiteral("listip")), listedBefore + 1);
        const QStringList answers = rig.panes.textsOf(LineKind::Answer);
        QVERIFY2(answers.filter(QStringLiteral("Ann")).size() >= 1, qPrintable(answers.join('\n')));
    }

    // What the table shows for each time; one out of range is unknown, never
    // a garbage number.
    void timeText_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("permanent") << "10.9.9.9/32 (permanent)"
                                   << "permanent";
        QTest::newRow("uptime") << "10.1.2.3/32 (1822.945068 minutes)"
                                << "until 1822 s of uptime";
        QTest::newRow("longest uptime") << "10.1.2.3/32 (1000000000000.000000 minutes)"
                                        << "until 1000000000000 s of uptime";
        QTest::newRow("uptime past 64 bits") << "10.1.2.3/32 (99999999999999999999 minutes)"
                                             << "unknown";
        QTest::newRow("uptime infinite") << "10.1.2.3/32 (inf minutes)"
                                         << "unknown";
        QTest::newRow("minutes") << " 10.  1.  2.  3 : 30.000 min"
                                 << "30 min";
        QTest::newRow("fraction of a minute") << " 10.  1.  2.  3 : 0.500 min"
                                              << "0.5 min";
        QTest::newRow("negative minutes") << " 10.  1.  2.  3 : -30.000 min"
                                          << "unknown";
        QTest::newRow("minutes not a number") << " 10.  1.  2.  3 : nan min"
                                              << "unknown";
    }
    void timeText() {
        QFETCH(QString, line);
        const std::optional<QList<Ban>> bans = readAddressBans({"IP filter list:", line});
        QVERIFY(bans && bans->size() == 1);
        QTEST(BanTable::timeText(bans->first()), "shown");
    }

    // A time made elsewhere than the list reader is shown by the same rule.
    void timeTextOfAnyBan() {
        QCOMPARE(BanTable::timeText(Ban{"10.1.2.3/32", 1e20, true}), QStringLiteral("unknown"));
        QCOMPARE(BanTable::timeText(Ban{"10.1.2.3", -1.0}), QStringLiteral("unknown"));
        QCOMPARE(BanTable::timeText(Ban{"10.1.2.3", std::nan("")}), QStringLiteral("unknown"));
    }

    // With the password refused nothing is asked, and the read says why.
    void refusedPasswordReadsNothing() {
        Rig rig(practice::Dialect::Challenge);
        rig.server.setPassword(QStringLiteral("changed"));
        rig.session->send(QStringLiteral("status"));
        QTRY_COMPARE(rig.session->client().verdict(), RconClient::Verdict::Refused);
        const qsizetype before = rig.sent(QStringLiteral("listid"));
        QSignalSpy ended(rig.lists, &BanLists::readEnded);
        rig.lists->refresh();
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.first().at(0).toBool(), false);
        QCOMPARE(ended.first().at(1).toString(),
                 QStringLiteral("Not read: there is no open channel to the server"));
        QCOMPARE(rig.sent(QStringLiteral("listid")), before);
        QVERIFY(!rig.lists->removeAddress(0));
    }
};

QTEST_MAIN(TestBanLists)
#include "tst_banlists.moc"
