// How the console shows what the session reports: the prefix and colour of
// each kind of line, and the chat pane's columns.
#include "console/linestyle.h"

#include <QTest>

using bw::ChatLine;
using bw::LineKind;

namespace {
// Spells out the gap in the expected chat lines as a number, since a run of blanks in a literal is
// hard to count.
QString spaces(int n) {
    return QString(n, QChar(' '));
}
QString name(int n) {
    return QString(n, QChar('n'));
}
} // namespace

// Table-driven checks of plain functions: lines() covers prefix and colour by kind, chat() the
// layout and colour of a chat line. No state is shared between rows.
class TstLineStyle : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void chat_data();
    void chat();
};

void TstLineStyle::lines_data() {
    QTest::addColumn<LineKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Colours are held as int, and the rows convert the constants to match, because Qt Test
    // insists that a streamed value has exactly its column's type.
    QTest::addColumn<int>("colour");

    QTest::newRow("banner") << LineKind::Banner << "Bellwick - Build 7"
                            << "Bellwick - Build 7" << int(bw::colour::Cyan);
    QTest::newRow("hint") << LineKind::Hint << "help: this list"
                          << "help: this list" << int(bw::colour::Grey);
    // A blank line gets no prefix, so it stays truly empty, yet its kind still has a colour.
    QTest::newRow("blank") << LineKind::Blank << QString() << QString() << int(bw::colour::Red);
    QTest::newRow("opening") << LineKind::Opening << "Opening: h:1"
                             << "<- Opening: h:1" << int(bw::colour::Brown);
    QTest::newRow("step") << LineKind::Step << "Trying rcon. . ."
                          << "<- Trying rcon. . ." << int(bw::colour::Green);
    QTest::newRow("sent") << LineKind::Sent << "status"
                          << "<- status" << int(bw::colour::Green);
    // Progress, notice and error share the prefix "!> " and differ in colour alone, which is why
    // both are checked.
    QTest::newRow("progress") << LineKind::Progress << "Preparing port. . ."
                              << "!> Preparing port. . ." << int(bw::colour::Brown);
    QTest::newRow("notice") << LineKind::Notice << "Connected!"
                            << "!> Connected!" << int(bw::colour::Grey);
    QTest::newRow("error") << LineKind::Error << "Bad rcon!"
                           << "!> Bad rcon!" << int(bw::colour::Red);
    QTest::newRow("accepted") << LineKind::Accepted << "Good rcon :}"
                              << "-> Good rcon :}" << int(bw::colour::LightBlue);
    QTest::newRow("answer") << LineKind::Answer << "hostname: x"
                            << "-> hostname: x" << int(bw::colour::Magenta);
    QTest::newRow("map") << LineKind::MapEntry << "de_dust.bsp"
                         << "M> de_dust.bsp" << int(bw::colour::Blue);
    // The prefix brings one space and the text keeps its own two in front and one behind, so
    // nothing is trimmed.
    QTest::newRow("log") << LineKind::LogLine << "  x "
                         << "L>   x " << int(bw::colour::Cyan);
    // The server's text is shown as it came, markup and all.
    QTest::newRow("answer with markup") << LineKind::Answer << "<b>x</b>"
                                        << "-> <b>x</b>" << int(bw::colour::Magenta);
}

void TstLineStyle::lines() {
    QFETCH(LineKind, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(int, colour);
    // The text goes through shownLine() while the colour comes from styleOf(), so a change to one
    // kind may need both expectations updated.
    QCOMPARE(bw::shownLine(kind, text), shown);
    QCOMPARE(bw::styleOf(kind).colour, colour);
}

void TstLineStyle::chat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("team");
    QTest::addColumn<bool>("dead");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("colour");

    // "Ann: " is 5 characters and 17 spaces bring the message to column 22.
    QTest::newRow("public") << "Ann"
                            << "hi" << false << false << "Ann: " + spaces(17) + "hi"
                            << int(bw::colour::Cyan);
    // The tag counts towards the column: "(TEAM) Ann: " is 12 characters, so 10 spaces are left to
    // reach 22.
    QTest::newRow("team") << "Ann"
                          << "rush B" << true << false << "(TEAM) Ann: " + spaces(10) + "rush B"
                          << int(bw::colour::Green);
    // The dead mark follows the message, so it leaves the column alone, and the colour stays that
    // of a public line.
    QTest::newRow("dead") << "Ann"
                          << "gg" << false << true << "Ann: " + spaces(17) + "gg (dead)"
                          << int(bw::colour::Cyan);
    // The padding is kept even with nothing after it, so the line ends in spaces.
    QTest::newRow("empty message")
        << "Ann" << QString() << false << false << "Ann: " + spaces(17) << int(bw::colour::Cyan);
    // A name of n characters: messages line up at column 22 while the name fits.
    QTest::newRow("team, 13-char name: no gap")
        << name(13) << "x" << true << false << "(TEAM) " + name(13) + ": x"
        << int(bw::colour::Green);
    // 20 characters plus ": " make exactly 22. At 25 the message starts at column 27: the name is
    // not cut and no gap is added.
    QTest::newRow("public, 20-char name: no gap")
        << name(20) << "x" << false << false << name(20) + ": x" << int(bw::colour::Cyan);
    QTest::newRow("public, 25-char name: no gap")
        << name(25) << "x" << false << false << name(25) + ": x" << int(bw::colour::Cyan);
}

void TstLineStyle::chat() {
    // This local hides the helper name(int) for the rest of the function.
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, team);
    QFETCH(bool, dead);
    QFETCH(QString, shown);
    QFETCH(int, colour);
    // The members are filled by position, and team and dead are both bool, so swapping them would
    // still compile.
    const ChatLine line{name, message, team, dead};
    QCOMPARE(bw::shownChat(line), shown);
    QCOMPARE(bw::chatColour(line), colour);
}

// These functions need no window, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TstLineStyle)
#include "tst_linestyle.moc"
