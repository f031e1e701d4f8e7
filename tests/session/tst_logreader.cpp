/*
 * Feeds whole datagrams to the log reader and checks the three things that come out: the lines
 * shown in the pane, the lines handed to the callback, and the logHeard mark in the console state.
 * A line closed by a break is shown unless blank, then handed over, then marked if the state was
 * waiting. Text after the last break is only shown. The table covers how a datagram is cut into
 * lines, and the tests after it cover the order of those steps and the keeping of spaces.
 */
#include "session/doubles/recordingoutput.h"
#include "session/logreader.h"
#include "wire/cp1252.h"

#include <QTest>

using bw::ConsoleState;
using bw::LineKind;
using bw::test::RecordingOutput;

namespace {

// Becomes the single byte 0xFF once encoded as cp1252.
const QChar Y(0x00FF);
// Built from a QChar because a NUL in a plain string literal would end the string there.
const QString NUL(QChar(0));

// The lines reported, each as "L> " and its text when it is a log line (the
// tables below read as the pane shows them).
QStringList shown(const RecordingOutput& output) {
    QStringList out;
    for (const auto& l : output.lines)
        out << (l.kind == LineKind::LogLine ? QStringLiteral("L> ") : QStringLiteral("?> ")) +
                   l.text;
    return out;
}

} // namespace

class TstLogReader : public QObject {
    Q_OBJECT
private slots:
    void splitting_data();
    void splitting();
    void showHandOverMarkerOrder();
    void untrimmedSpacesAndColour();
};

void TstLogReader::splitting_data() {
    QTest::addColumn<QString>("datagram");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("handed");
    // "a" stands for a log marked as heard, and an empty string for one that is not.
    QTest::addColumn<QString>("reply");

    const QString q("\"");

    // CR and LF each end a line, so the pair hands over the text and then an empty line, which is
    // not shown.
    QTest::newRow("self-test while waiting")
        << QString("Welcome to Bellwick\r\n") << true << QStringList{"L> Welcome to Bellwick"}
        << QStringList{"Welcome to Bellwick", ""} << "a";
    QTest::newRow("self-test not waiting: no marker")
        << QString("Welcome to Bellwick\r\n") << false << QStringList{"L> Welcome to Bellwick"}
        << QStringList{"Welcome to Bellwick", ""} << "";
    QTest::newRow("CR alone ends a line")
        << QString("a\rb\r") << false << QStringList{"L> a", "L> b"} << QStringList{"a", "b"} << "";
    // The NUL comes after the break and is dropped, so no remainder is left to show.
    QTest::newRow("0xFF and NUL dropped") << QString(Y) + Y + Y + Y + "abc\n" + NUL << false
                                          << QStringList{"L> abc"} << QStringList{"abc"} << "";
    QTest::newRow("char after 0xFF kept") << QString(Y) + "x\n"
                                          << false << QStringList{"L> x"} << QStringList{"x"} << "";
    QTest::newRow("NUL inside a line") << QString("a") + NUL + "b\n"
                                       << false << QStringList{"L> ab"} << QStringList{"ab"} << "";
    // Dropping comes before the blank test: nothing is left of the line, yet it is handed over and
    // sets the mark.
    QTest::newRow("line of drops only is blank") << QString(Y) + NUL + "\n"
                                                 << true << QStringList{} << QStringList{""} << "a";
    // With the break at p, a ) at p+2 and a quote at p+3 carry the line on. Here p is the CR: )"
    // joins "a", the b at p+4 is lost, and reading goes on at c.
    QTest::newRow("continuation passes over four chars")
        << QString("a\r\n)") + q + "bc\n"
        << false << QStringList{"L> a)\"", "L> c"} << QStringList{"a)\"", "c"} << "";
    // The x at p+1 and the y at p+4 are both lost. The final LF then closes an empty line, which
    // is handed over.
    QTest::newRow("continuation after LF, any char at p+1")
        << QString("a\nx)") + q + "y\n"
        << false << QStringList{"L> a)\""} << QStringList{"a)\"", ""} << "";
    // The LF at p+4 is passed over like any other character, so it closes no empty line before
    // "b".
    QTest::newRow("continuation passes over a break at p+4")
        << QString("a\r\n)") + q + "\nb\n"
        << false << QStringList{"L> a)\"", "L> b"} << QStringList{"a)\"", "b"} << "";
    QTest::newRow("continuation at datagram end")
        << QString("a\r\n)") + q << true << QStringList{"L> a)\""} << QStringList{"a)\""} << "a";
    QTest::newRow("continuation, datagram ends at p+4")
        << QString("a\r\n)") + q + "b" << false << QStringList{"L> a)\""} << QStringList{"a)\""}
        << "";
    // At the first LF the ) is at p+2, but p+3 holds x, so both breaks count as usual.
    QTest::newRow("no continuation without the quote")
        << QString("a\n\n)x\n") << false << QStringList{"L> a", "L> )x"}
        << QStringList{"a", "", ")x"} << "";
    // Here p+3 lies past the end of the data, which must count as no quote. The ) is then a mere
    // remainder, shown but not handed over.
    QTest::newRow("no continuation when the quote is missing at the end")
        << QString("a\n\n)") << false << QStringList{"L> a", "L> )"} << QStringList{"a", ""} << "";
    // The )" is added before the blank test, so the line is no longer blank by then.
    QTest::newRow("continuation makes a blank line shown")
        << QString("\r\n)") + q + "\n"
        << false << QStringList{"L> )\""} << QStringList{")\""} << "";
    QTest::newRow("blank line handed over, not shown, sets marker")
        << QString("   \n") << true << QStringList{} << QStringList{"   "} << "a";
    QTest::newRow("tab is no space for the blank test")
        << QString("\t\n") << false << QStringList{"L> \t"} << QStringList{"\t"} << "";
    // The blank test applies only to lines closed by a break, so a remainder of spaces is shown.
    QTest::newRow("spaces-only remainder shown untrimmed, no marker")
        << QString("   ") << true << QStringList{"L>    "} << QStringList{} << "";
    // The mark comes from the two closed lines; "three" is shown but never handed over.
    QTest::newRow("two lines then remainder")
        << QString("one\ntwo\nthree") << true << QStringList{"L> one", "L> two", "L> three"}
        << QStringList{"one", "two"} << "a";
    QTest::newRow("remainder only: no marker")
        << QString("Welcome to Bellwick") << true << QStringList{"L> Welcome to Bellwick"}
        << QStringList{} << "";
    QTest::newRow("empty datagram") << QString() << true << QStringList{} << QStringList{} << "";
    // The 0xFF bytes and the NUL go, but the word "log" stays in the text, both shown and handed
    // over.
    QTest::newRow("server log datagram")
        << QString(Y) + Y + Y + Y +
               "log L 12/16/2026 - 23:13:32: \"Ann<12><WON:345><>\" say \"hi\"\n" + NUL
        << true << QStringList{"L> log L 12/16/2026 - 23:13:32: \"Ann<12><WON:345><>\" say \"hi\""}
        << QStringList{"log L 12/16/2026 - 23:13:32: \"Ann<12><WON:345><>\" say \"hi\""} << "a";
}

void TstLogReader::splitting() {
    QFETCH(QString, datagram);
    QFETCH(bool, waiting);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, handed);
    QFETCH(QString, reply);

    RecordingOutput panes;
    ConsoleState state;
    state.waiting = waiting;
    QStringList got;
    // Encoding first gives the reader bytes, as from the network. The callback keeps every line in
    // the order it came.
    bw::readLogDatagram(bw::cp1252::encode(datagram), panes, state,
                        [&](const QString& l) { got << l; });

    // The :: is needed because the fetched column of the same name hides the function.
    QCOMPARE(::shown(panes), shown);
    QCOMPARE(got, handed);
    QCOMPARE(state.logHeard ? QStringLiteral("a") : QString(), reply);
    // The reader itself puts nothing in the chat pane, not even for a line with "say".
    QVERIFY(panes.chats.empty());
}

// Each line is shown before it is handed over, and the log is marked as heard
// after the handler ran, so a handler sees the mark of the previous line.
void TstLogReader::showHandOverMarkerOrder() {
    RecordingOutput panes;
    ConsoleState state;
    state.waiting = true;
    // What a handler can see at the moment it is called; the state after the whole datagram would
    // not show the order.
    struct Seen {
        size_t shownSoFar;
        bool heard;
    };
    std::vector<Seen> seen;
    bw::readLogDatagram("x\n\ny\n", panes, state, [&](const QString&) {
        seen.push_back({panes.lines.size(), state.logHeard});
    });
    QCOMPARE(seen.size(), size_t(3));
    QCOMPARE(seen[0].shownSoFar, size_t(1));
    // The mark is not yet set although the state is waiting, since the first handler is still
    // running.
    QVERIFY(!seen[0].heard);
    QCOMPARE(seen[1].shownSoFar, size_t(1)); // the empty line is not shown
    // Set once the handler of "x" had returned.
    QVERIFY(seen[1].heard);
    QCOMPARE(seen[2].shownSoFar, size_t(2));
    QVERIFY(state.logHeard);

    // Not waiting: nothing is marked.
    state.waiting = false;
    // Cleared by hand because the first part left it set.
    state.logHeard = false;
    bw::readLogDatagram("z\n", panes, state, [](const QString&) {});
    QVERIFY(!state.logHeard);
}

void TstLogReader::untrimmedSpacesAndColour() {
    RecordingOutput panes;
    ConsoleState state;
    // The spaces around x stay, and the single space after the break is shown as a remainder.
    bw::readLogDatagram("  x \n ", panes, state, [](const QString&) {});
    const std::vector<RecordingOutput::Line> want{{LineKind::LogLine, "  x "},
                                                  {LineKind::LogLine, " "}};
    QVERIFY(panes.lines == want);
}

QTEST_GUILESS_MAIN(TstLogReader)
#include "tst_logreader.moc"
