/*
 * Checks the server book's table model and its filter against a status poller that asks practice
 * servers running on loopback. Entries go into the model, the poller's answers come back as column
 * texts, and the filter sorts or narrows those rows. Tests read the result as display text through
 * one column helper. The poller is built before the model that takes it, and the event loop must
 * run before any answer can show.
 */
#include "addressbook/bookmodel.h"
#include "net/doubles/hostlookups.h"
#include "platform/doubles/doubles.h"
#include "practice/practiceserver.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using bw::BookFilter;
using bw::BookModel;
using bw::ServerEntry;
using bw::practice::PracticeServer;
using bw::practice::QueryMode;

namespace {

// Port 0 lets the system pick a free port, so callers read port() from the started server. A
// failed start gives null, which callers must check before use.
std::unique_ptr<PracticeServer> practiceServer(QueryMode mode, const QString& name,
                                               const QString& map) {
    auto server = std::make_unique<PracticeServer>();
    server->setPort(0);
    server->setMaps({map});
    server->setCvar("hostname", name);
    server->setQueryMode(mode);
    server->setMaxPlayers(8);
    if (!server->start())
        return nullptr;
    return server;
}

ServerEntry entry(const QString& name, quint16 port, const QStringList& groups = {}) {
    ServerEntry e;
    e.name = name;
    e.address = QStringLiteral("127.0.0.1");
    e.port = QString::number(port);
    e.password = QStringLiteral("pw");
    e.groups = groups;
    return e;
}

// The filter's rows as the given column shows them.
QStringList column(const QAbstractItemModel& model, int column) {
    // data() without a role reads the display role, so the tests compare the text a view would
    // show.
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

} // namespace

class TestBookModel : public QObject {
    Q_OBJECT

    bw::test::FastClock clock_{10};
    bw::test::FailingHostLookup lookup_;

private slots:
    // A live, a silent and a hostile server in one book: the live one shows
    // its name, map, players and round trip; the others show they do not
    // answer, and every entry stays in the book.
    void liveSilentAndHostileServers() {
        auto live = practiceServer(QueryMode::ChallengeFirst, "Live box", "crossfire");
        auto silent = practiceServer(QueryMode::Silent, "Silent box", "bounce");
        auto hostile = practiceServer(QueryMode::Hostile, "Hostile box", "frenzy");
        // This must come before the port() calls below, which dereference all three pointers.
        QVERIFY(live && silent && hostile);
        live->addPlayer("Ann");
        live->addBot("Bot");
        // Locals are destroyed in reverse order: the filter goes before its model, the model
        // before the poller, and the servers last.
        bw::StatusPoller poller(lookup_, clock_);
        BookModel model(poller);
        model.setEntries({entry("Hostile", hostile->port()), entry("Live", live->port()),
                          entry("Silent", silent->port())});
        QCOMPARE(column(model, BookModel::Status), QStringList({"asking", "asking", "asking"}));
        // The spy is connected before start(), so no finished round can slip by unseen; wait()
        // then runs the event loop for up to five seconds.
        QSignalSpy round(&poller, &bw::StatusPoller::roundFinished);
        QVERIFY(poller.start());
        QVERIFY(round.wait(5000));

        QCOMPARE(column(model, BookModel::Name), QStringList({"Hostile", "Live", "Silent"}));
        QCOMPARE(column(model, BookModel::Status), QStringList({"no answer", "up", "no answer"}));
        QCOMPARE(column(model, BookModel::ServerName), QStringList({"", "Live box", ""}));
        QCOMPARE(column(model, BookModel::Map), QStringList({"", "crossfire", ""}));
        // One player and one bot make 2, and 8 is the maximum set in practiceServer; the bot is
        // counted in the 2 as well as on its own.
        QCOMPARE(column(model, BookModel::Players), QStringList({"", "2 / 8 (1 bots)", ""}));
        bool isNumber = false;
        // The round trip varies from run to run, so only its being a whole number is checked.
        model.index(1, BookModel::Ping).data().toString().toInt(&isNumber);
        QVERIFY(isNumber);
        QCOMPARE(model.index(0, BookModel::Ping).data().toString(), QString());

        // Sorting by players puts the one that answers first when descending.
        BookFilter filter;
        filter.setSourceModel(&model);
        filter.sort(BookModel::Players, Qt::DescendingOrder);
        QCOMPARE(column(filter, BookModel::Name).first(), QString("Live"));
        // Live has the only ping, so leading in ascending order means blank pings sort after
        // numbers; compared as plain text, the blanks would lead.
        filter.sort(BookModel::Ping, Qt::AscendingOrder);
        QCOMPARE(column(filter, BookModel::Name).first(), QString("Live"));
        filter.sort(BookModel::Name, Qt::DescendingOrder);
        QCOMPARE(column(filter, BookModel::Name), QStringList({"Silent", "Live", "Hostile"}));
    }

    // An empty text or group sets no limit, so each can be tried alone.
    void filterByTextAndGroup_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("everything") << ""
                                    << "" << QStringList{"Alpha", "Bravo", "Charlie"};
        QTest::newRow("group") << ""
                               << "EU" << QStringList{"Alpha", "Charlie"};
        // Charlie's Clan2 stays out: a group matches by its whole name, not by a part of it.
        QTest::newRow("group ignores case") << ""
                                            << "clan" << QStringList{"Bravo"};
        QTest::newRow("unknown group") << ""
                                       << "Asia" << QStringList{};
        QTest::newRow("text in the name") << "rav"
                                          << "" << QStringList{"Bravo"};
        QTest::newRow("text in the address") << ":2"
                                             << "" << QStringList{"Bravo"};
        // All three names contain an "a", so here the group alone drops Bravo.
        QTest::newRow("text and group") << "a"
                                        << "EU" << QStringList{"Alpha", "Charlie"};
        QTest::newRow("text and group, none") << "brav"
                                              << "EU" << QStringList{};
    }
    void filterByTextAndGroup() {
        QFETCH(QString, text);
        QFETCH(QString, group);
        QFETCH(QStringList, shown);
        // This poller is never started; filtering needs only the entries.
        bw::StatusPoller poller(lookup_, clock_);
        BookModel model(poller);
        model.setEntries({entry("Alpha", 1, {"EU"}), entry("Bravo", 2, {"Clan", "US"}),
                          entry("Charlie", 3, {"EU", "Clan2"})});
        // EU is in two entries but listed once, and the names come sorted.
        QCOMPARE(model.groups(), QStringList({"Clan", "Clan2", "EU", "US"}));
        BookFilter filter;
        filter.setSourceModel(&model);
        filter.setText(text);
        filter.setGroup(group);
        QCOMPARE(column(filter, BookModel::Name), shown);
    }

    // Editing the book tells the poller: a new entry is asked, a removed one
    // no longer.
    void editsReachThePoller() {
        auto live = practiceServer(QueryMode::Answer, "Live box", "crossfire");
        QVERIFY(live);
        bw::StatusPoller poller(lookup_, clock_);
        BookModel model(poller);
        // Started with an empty book, so the entry appended next has to reach a poller already
        // running.
        QVERIFY(poller.start());
        model.append(entry("Live", live->port()));
        QTRY_COMPARE_WITH_TIMEOUT(model.index(0, BookModel::Status).data().toString(),
                                  QString("up"), 5000);
        ServerEntry moved = model.entry(0);
        moved.port = QStringLiteral("1");
        model.replace(0, moved);
        // Checked with no event loop run in between: replacing the entry must itself drop the old
        // "up".
        QCOMPARE(model.index(0, BookModel::Status).data().toString(), QString("asking"));
        model.remove(0);
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBookModel)
#include "tst_bookmodel.moc"
