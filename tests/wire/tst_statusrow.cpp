#include "wire/statusrow.h"

#include <QTest>

using namespace bw;

Q_DECLARE_METATYPE(bw::StatusRow)

namespace {

// One row as the open engine prints it.
QString row(int slot, const QString& ping, const QString& name,
            const QString& agent = QStringLiteral("0.21 (linux-amd64 4000)")) {
    return QStringLiteral("%1 %2 %3  n/a 0.01000 27005 %4\t%5\t127.0.0.1:27005")
        .arg(slot, 2)
        .arg(3, 5)
        .arg(ping, 4)
        .arg(agent)
        .arg(name, 8);
}

} // namespace

class TestStatusRow : public QObject {
    Q_OBJECT
private slots:
    void classify_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::newRow("header") << "# score ping dev  lastmsg qport useragent\t\tname\t\taddress"
                                << int(StatusLineKind::Header);
        QTest::newRow("row") << row(0, "20", "Bob") << int(StatusLineKind::Row);
        QTest::newRow("end") << "" << int(StatusLineKind::End);
        QTest::newRow("end with CR") << "\r" << int(StatusLineKind::End);
        QTest::newRow("map line") << "map: crossfire" << int(StatusLineKind::Other);
        QTest::newRow("no server") << "no server running." << int(StatusLineKind::Other);
        // The Steam-era table reads differently and is not this one.
        QTest::newRow("steam-era row")
            << "# 1    \"Ann\" 8 STEAM_0:1:345   3 00:41   20    0 127.0.0.1:27005"
            << int(StatusLineKind::Other);
        QTest::newRow("tabs but no numbers") << "a b\tname\taddr" << int(StatusLineKind::Other);
        QTest::newRow("one tab only") << " 0     3   20  n/a\tBob" << int(StatusLineKind::Other);
    }
    void classify() {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QCOMPARE(int(classifyStatusLine(line)), kind);
    }

    void read_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isRow");
        QTest::addColumn<StatusRow>("expected");
        QTest::newRow("short name loses its padding")
            << row(0, "20", "Bob") << true << StatusRow{0, "Bob", false};
        QTest::newRow("name longer than the column") << row(3, "999", "Bob Smith the Third") << true
                                                     << StatusRow{3, "Bob Smith the Third", false};
        QTest::newRow("bot") << row(5, "Bot     ", "[BOT] Zed") << true
                             << StatusRow{5, "[BOT] Zed", true};
        QTest::newRow("still connecting")
            << row(7, "Connect ", "Ann") << true << StatusRow{7, "Ann", false};
        QTest::newRow("name like a header, tabs around")
            << row(1, "20", "# score ping") << true << StatusRow{1, "# score ping", false};
        QTest::newRow("name holds brackets, colons and non-ascii")
            << row(2, "20", u"<Åsa>: Димон"_qs) << true << StatusRow{2, u"<Åsa>: Димон"_qs, false};
        QTest::newRow("client description with brackets and blanks")
            << row(4, "20", "Ann", "x) (y z (a-b 1)") << true << StatusRow{4, "Ann", false};
        QTest::newRow("negative frags")
            << " 9    -4   20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t    Lefty\t127.0.0.1:1" << true
            << StatusRow{9, "Lefty", false};
        QTest::newRow("CR at the end")
            << row(0, "20", "Bob") + "\r" << true << StatusRow{0, "Bob", false};
        QTest::newRow("blank name") << row(0, "20", "") << false << StatusRow{};
        QTest::newRow("negative slot")
            << "-1     3   20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t     Bob\t127.0.0.1:1" << false
            << StatusRow{};
        QTest::newRow("header") << "# score ping dev  lastmsg qport useragent\t\tname\t\taddress"
                                << false << StatusRow{};
    }
    void read() {
        QFETCH(QString, line);
        QFETCH(bool, isRow);
        QFETCH(StatusRow, expected);
        const std::optional<StatusRow> got = readStatusRow(line);
        QCOMPARE(got.has_value(), isRow);
        if (isRow)
            QCOMPARE(*got, expected);
    }
};

QTEST_APPLESS_MAIN(TestStatusRow)
#include "tst_statusrow.moc"
