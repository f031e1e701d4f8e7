// The player roster on its own: how the server's tables merge into it, how
// it stays bounded, and what its cells show.

#include "session/roster.h"

#include <QSignalSpy>
#include <QTest>

using namespace bw;

namespace {

// "name|user id|unique id"
Player player(const QString& fields) {
    const QStringList f = fields.split(u'|');
    Player p;
    p.name = f.value(0);
    p.userId = f.value(1);
    p.uniqueId = f.value(2);
    return p;
}

QList<Player> table(const QStringList& rows) {
    QList<Player> out;
    for (const QString& r : rows)
        out << player(r);
    return out;
}

QStringList rows(const Roster& roster) {
    QStringList out;
    for (int i = 0; i < roster.count(); ++i)
        out << roster.name(i) + u'|' + roster.userId(i) + u'|' + roster.uniqueId(i);
    return out;
}

void fill(Roster& roster, const QStringList& before) {
    for (const QString& r : before)
        roster.append(player(r));
}

// How a table of the server reaches the roster.
enum class Take { Complete, Uncounted, CutShort };

void take(Roster& roster, Take how, const QStringList& listed) {
    switch (how) {
    case Take::Complete:
        roster.takeTable(table(listed));
        break;
    case Take::Uncounted:
        roster.takeUncountedTable(table(listed));
        break;
    case Take::CutShort:
        roster.addMissing(table(listed));
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Take)

class TestRoster : public QObject {
    Q_OBJECT
private slots:
    // Rows the table lists keep their place and take its values; rows it
    // does not list go (complete), go at the second such table (uncounted),
    // or stay (cut short); new rows come at the end.
    void merge_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QList<Take>>("takes");
        QTest::addColumn<QList<QStringList>>("tables");
        QTest::addColumn<QStringList>("after");
        const QStringList three{"Ann|1|A", "Bob|2|B", "Cid|3|C"};
        QTest::newRow("complete: unlisted go, order kept, new at the end")
            << three << QList<Take>{Take::Complete}
            << QList<QStringList>{{"Cid|3|C", "Dan|4|D", "Ann|1|A"}}
            << QStringList{"Ann|1|A", "Cid|3|C", "Dan|4|D"};
        QTest::newRow("cut short: nobody goes")
            << three << QList<Take>{Take::CutShort} << QList<QStringList>{{"Dan|4|D"}}
            << QStringList{"Ann|1|A", "Bob|2|B", "Cid|3|C", "Dan|4|D"};
        QTest::newRow("uncounted: the first miss keeps the row")
            << three << QList<Take>{Take::Uncounted} << QList<QStringList>{{"Ann|1|A"}} << three;
        QTest::newRow("uncounted: the second miss in a row takes it out")
            << three << QList<Take>{Take::Uncounted, Take::Uncounted}
            << QList<QStringList>{{"Ann|1|A", "Cid|3|C"}, {"Ann|1|A", "Cid|3|C"}}
            << QStringList{"Ann|1|A", "Cid|3|C"};
        QTest::newRow("uncounted: listed in between starts again")
            << three << QList<Take>{Take::Uncounted, Take::CutShort, Take::Uncounted}
            << QList<QStringList>{{"Ann|1|A"}, {"Bob|2|B"}, {"Ann|1|A"}}
            << QStringList{"Ann|1|A", "Bob|2|B"};
        QTest::newRow("a complete table after one miss takes out at once")
            << three << QList<Take>{Take::Uncounted, Take::Complete}
            << QList<QStringList>{{"Ann|1|A", "Bob|2|B"}, {"Ann|1|A", "Bob|2|B"}}
            << QStringList{"Ann|1|A", "Bob|2|B"};
        QTest::newRow("a row without a user id is known by its name, each row once")
            << QStringList{"Ann|1|A", "Ann|2|B"} << QList<Take>{Take::Complete}
            << QList<QStringList>{{"Ann||", "Eve||"}} << QStringList{"Ann|1|A", "Eve||"};
        QTest::newRow("an empty value keeps the roster's")
            << QStringList{"Ann|1|A"} << QList<Take>{Take::Complete}
            << QList<QStringList>{{"Ann|1|"}} << QStringList{"Ann|1|A"};
        QTest::newRow("the table's name for a row known by user id")
            << QStringList{"Ann|1|A"} << QList<Take>{Take::Complete}
            << QList<QStringList>{{"Annie|1|A"}} << QStringList{"Annie|1|A"};
    }
    void merge() {
        QFETCH(QStringList, before);
        QFETCH(QList<Take>, takes);
        QFETCH(QList<QStringList>, tables);
        Roster roster;
        fill(roster, before);
        for (qsizetype i = 0; i < takes.size(); ++i)
            take(roster, takes[i], tables[i]);
        QTEST(rows(roster), "after");
        QCOMPARE(roster.rowCount(), roster.count());
    }

    // The mark of a first miss belongs to its player, not to a place in the
    // list: rows that go or come before it do not move it to another.
    void firstMissFollowsItsRow() {
        Roster roster;
        fill(roster, {"Ann|1|A", "Bob|2|B", "Cid|3|C"});
        roster.takeUncountedTable(table({"Ann|1|A", "Bob|2|B"})); // Cid missed once
        roster.removeAt(0);                                       // Ann leaves (the log)
        roster.append(player("Dan|4|D"));
        roster.takeUncountedTable(table({"Bob|2|B", "Dan|4|D"})); // Cid's second miss
        QCOMPARE(rows(roster), (QStringList{"Bob|2|B", "Dan|4|D"}));
        // Dan, added after the first table, was never missed.
        roster.takeUncountedTable(table({"Bob|2|B"}));
        QCOMPARE(rows(roster), (QStringList{"Bob|2|B", "Dan|4|D"}));
        roster.clear();
        fill(roster, {"Eve|5|E"});
        roster.takeUncountedTable({});
        QCOMPARE(rows(roster), QStringList{"Eve|5|E"});
    }

    // A row that changes says so once; one the table leaves as it was says
    // nothing, so a selection or a sort is not disturbed for nothing.
    void changedRowsOnly() {
        Roster roster;
        fill(roster, {"Ann|1|A", "Bob|2|B"});
        QSignalSpy changed(&roster, &QAbstractItemModel::dataChanged);
        QList<Player> listed = table({"Ann|1|A", "Bob|2|B"});
        listed[1].ping = 40;
        roster.takeTable(listed);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(roster.player(1).ping, std::optional<int>(40));
    }

    // No table or log can make it grow past kMaxRows.
    void bounded() {
        Roster roster;
        QList<Player> many;
        for (int i = 0; i < Roster::kMaxRows + 50; ++i)
            many << player(QStringLiteral("P%1|%1|S%1").arg(i));
        roster.takeTable(many);
        QCOMPARE(roster.count(), Roster::kMaxRows);
        QVERIFY(roster.isFull());
        QVERIFY(!roster.append(player("Late|999|L")));
        roster.addMissing(table({"Late|999|L"}));
        QCOMPARE(roster.count(), Roster::kMaxRows);
    }

    void connectedTime_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << 7 << "00:07";
        QTest::newRow("minutes") << 65 << "01:05";
        QTest::newRow("past an hour") << 3723 << "1:02:03";
        QTest::newRow("a day") << 90000 << "25:00:00";
    }
    void connectedTime() {
        QFETCH(int, seconds);
        QTEST(connectedText(seconds), "text");
    }

    void listedName_data() {
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<bool>("same");
        QTest::newRow("same") << "Ann"
                              << "Ann" << true;
        QTest::newRow("colour codes gone from the table") << "^1Ann^7"
                                                          << "Ann" << true;
        QTest::newRow("a caret that is no colour code") << "^Ann"
                                                        << "Ann" << false;
        QTest::newRow("another name") << "Ann"
                                      << "Anna" << false;
    }
    void listedName() {
        QFETCH(QString, logged);
        QFETCH(QString, listed);
        QTEST(sameListedName(logged, listed), "same");
    }
};

QTEST_GUILESS_MAIN(TestRoster)
#include "tst_roster.moc"
