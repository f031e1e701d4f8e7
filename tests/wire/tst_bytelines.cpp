/*
 * Holds the byte-level line splitters to the rules of their text-level counterparts. A shared
 * table of datagrams and a run of random ones are split as bytes and then decoded, and also
 * decoded and then split; both orders must give the same lines and remainder. That comparison
 * needs a decoding that gives one character per byte. The splitter for answer text has no such
 * counterpart and is checked against written-out results, and all three splitters are finally
 * given hostile input and checked for general limits only.
 */
#include "wire/bytelines.h"
#include "wire/cp1252.h"
#include "wire/rcondatagram.h"

#include <QRandomGenerator>
#include <QTest>

using namespace bw;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// The length is given explicitly, so the array holds exactly the four FF bytes that open an
// out-of-band packet.
const QByteArray kOob("\xFF\xFF\xFF\xFF", 4);

// NUL bytes are built by count because appending a string literal would stop at its first NUL.
QByteArray nul(int n = 1) {
    return QByteArray(n, '\0');
}

// The classic log rule as the log reader first applied it, on text decoded one
// character per byte: the reference the byte splitter must match.
struct LogReaderLines {
    // One pass over the text: dropped characters are skipped, others collect in line, and a line
    // end moves line into lines. What follows the last line end becomes the remainder, so
    // "one\ntw" gives the line "one" and the remainder "tw".
    explicit LogReaderLines(const QString& datagram) {
        const qsizetype n = datagram.size();
        const QChar* t = datagram.constData();
        QString line;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = t[i];
            // Both are dropped wherever they stand, which also removes the FF header and the
            // closing NULs without parsing them.
            if (c == QChar(0x00FF) || c == QChar(0))
                continue;
            // CR and LF each end a line, so CR LF normally gives an empty line after the text.
            if (c != QChar('\n') && c != QChar('\r')) {
                line.append(c);
                continue;
            }
            // Looks past a line end for )" two places on, whatever the character between is. In a
            // CR LF )" bc LF, i is 1 and the pair is at 3 and 4: the line becomes a)", i goes to 5
            // and the loop's step to 6, so the b is consumed as well and the next line is c. The
            // bound is tested first to keep the reads inside the text.
            if (i + 3 < n && t[i + 2] == QChar(')') && t[i + 3] == QChar('"')) {
                line.append(QStringLiteral(")\""));
                i += 4;
            }
            lines.append(line);
            line.clear();
        }
        remainder = line;
    }
    QStringList lines;
    QString remainder;
};

// Decoding happens only after the split, so that the byte splitter's lines can be compared with
// text.
QStringList decoded(const QList<QByteArray>& lines) {
    QStringList out;
    for (const QByteArray& l : lines)
        out.append(cp1252::decode(l));
    return out;
}

// Datagrams of every shape the splitters meet, from each engine and era, and
// the corners of both classic rules.
void datagramTable() {
    // A single column is enough, as the expected lines are computed from the datagram by the
    // counterpart rule.
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("steam-era answer") << kOob +
                                             "luserid : uniqueid : name\n------ : ---------: ----\n"
                                             "     8 : STEAM_0:1:345 : Ann\n1 users\n" +
                                             nul(2);
    QTest::newRow("classic answer") << kOob + "l\nDir:  valve\n-------------\n(fs) x.bsp\n" + nul();
    QTest::newRow("plain print") << kOob + "print\n^3Warning: ^7Unknown command \"maps *\"\n";
    QTest::newRow("plain end marker") << kOob + "print\n";
    QTest::newRow("only the header") << kOob;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("remainder after last line") << kOob + "lone\ntwo";
    QTest::newRow("CR LF") << QByteArray("Welcome to Bellwick\r\n");
    QTest::newRow("line feed after FF") << QByteArray("\xFF\nx");
    // The literal is in two pieces because a hex escape takes every hex digit that follows; in one
    // piece, a and b would join the second FF.
    QTest::newRow("FF FF then text") << QByteArray("\xFF\xFF"
                                                   "ab\n");
    // The explicit length keeps the NULs, which would otherwise end the array after "a".
    QTest::newRow("NULs inside") << QByteArray("a\0b\n\0", 5);
    QTest::newRow("steam-era log line")
        << kOob + "log L 01/02/2024 - 10:00:00: \"Ann<2><STEAM_0:1:345><CT>\" say \"hi\"\n" + nul();
    QTest::newRow("open-engine log line")
        << kOob + "log 01/02/2024 - 10:00:00: \"Bob Smith<1><ID_LAN><1>\" entered the game\n";
    QTest::newRow("windows-1252 and utf-8 names")
        << kOob + "log L 01/02/2004 - 10:00:00: \"Zo\xEB<2><STEAM_0:1:3><>\" entered the game\n" +
               "L 01/02/2004 - 10:00:01: \"Zo\xC3\xAB<3><STEAM_0:1:4><>\" entered the game\n" +
               nul();
    QTest::newRow("continuation") << QByteArray("a\r\n)\"bc\n");
    // Here i + 3 is the last index, so the pair is still found; the next row is one character
    // shorter and must be left as separate lines.
    QTest::newRow("continuation at the very end") << QByteArray("a\r\n)\"");
    QTest::newRow("continuation one short") << QByteArray("a\r\n)");
    QTest::newRow("continuation after LF alone") << QByteArray("a\nx)\"rest\n");
    // After CR LF comes a quote without a bracket before it, so the continuation rule does not
    // apply and the log line stays broken.
    QTest::newRow("rcon log line broken in two")
        << kOob +
               "log L 01/02/2000 - 10:00:00: Rcon: \"rcon \"pw\" \"status\"\r\n\" from "
               "\"1.2.3.4:27005\"\n" +
               nul();
    QTest::newRow("blank lines") << QByteArray("   \n\n  ");
    QTest::newRow("FF at the very end") << QByteArray("abc\xFF");
}

} // namespace

class TestByteLines : public QObject {
    Q_OBJECT
private slots:
    void rconMatchesClassic_data() { datagramTable(); }
    // The table runs through the rcon rule here and through the log rule in the next test, so a
    // new row is checked against both.
    void rconMatchesClassic() {
        QFETCH(QByteArray, datagram);
        const ByteLines got = splitRconAnswer(datagram);
        const RconLines today = splitRconDatagram(cp1252::decode(datagram));
        QCOMPARE(decoded(got.lines), today.lines);
        QCOMPARE(cp1252::decode(got.remainder), today.remainder);
    }

    void logMatchesClassic_data() { datagramTable(); }
    void logMatchesClassic() {
        QFETCH(QByteArray, datagram);
        const ByteLines got = splitLogDatagram(datagram);
        const LogReaderLines today(cp1252::decode(datagram));
        QCOMPARE(decoded(got.lines), today.lines);
        QCOMPARE(cp1252::decode(got.remainder), today.remainder);
    }

    // Random bytes weighted towards the bytes both rules treat specially.
    void randomMatchesClassic() {
        // The seed is fixed so that a failing round comes back on every run.
        QRandomGenerator gen(20240607);
        static constexpr char kSpecial[] = {'\xFF', '\0', '\n', '\r', ')', '"', 'a', ' '};
        for (int round = 0; round < 3000; ++round) {
            // Lengths run from 0 to 39, short enough for line ends and brackets to fall often at
            // the very end, where the lookahead is decided.
            QByteArray d(int(gen.bounded(40)), '\0');
            // One byte in four is arbitrary; the rest come from the eight listed, as plain random
            // bytes would hardly ever form a continuation.
            for (char& c : d)
                c = gen.bounded(4) == 0 ? char(gen.bounded(256))
                                        : kSpecial[gen.bounded(int(sizeof kSpecial))];
            const ByteLines rcon = splitRconAnswer(d);
            const RconLines rconToday = splitRconDatagram(cp1252::decode(d));
            QCOMPARE(decoded(rcon.lines), rconToday.lines);
            QCOMPARE(cp1252::decode(rcon.remainder), rconToday.remainder);
            const ByteLines log = splitLogDatagram(d);
            const LogReaderLines logToday(cp1252::decode(d));
            QCOMPARE(decoded(log.lines), logToday.lines);
            QCOMPARE(cp1252::decode(log.remainder), logToday.remainder);
        }
    }

    // The lines are bytes: a UTF-8 name survives the split untouched, to be
    // decoded per line.
    void bytesSurviveTheSplit() {
        // The l after the header belongs to the header and is not in the first line. The two names
        // are the same letter in UTF-8 and in Windows-1252, so decoding before the split would
        // have to choose one for both.
        const QByteArray d = kOob + "lZo\xC3\xAB\nZo\xEB\n" + nul(2);
        QCOMPARE(splitRconAnswer(d).lines,
                 (QList<QByteArray>{QByteArray("Zo\xC3\xAB"), QByteArray("Zo\xEB")}));
    }

    void answerText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("remainder");
        QTest::newRow("several lines")
            << QByteArray("-------------------\nDirectory: x\n")
            << QList<QByteArray>{"-------------------", "Directory: x"} << QByteArray();
        // Unlike the log rule, this one keeps FF, since the text no longer carries a header.
        QTest::newRow("FF is a character here")
            << QByteArray("\xFFx\n") << QList<QByteArray>{"\xFFx"} << QByteArray();
        // Only LF ends a line here, so the CR stays at the end of the line.
        QTest::newRow("NULs dropped, CR kept")
            << QByteArray("a\0b\r\n\0\0", 7) << QList<QByteArray>{"ab\r"} << QByteArray();
        QTest::newRow("piece without line end")
            << QByteArray("one\ntw") << QList<QByteArray>{"one"} << QByteArray("tw");
        QTest::newRow("empty") << QByteArray() << QList<QByteArray>{} << QByteArray();
        QTest::newRow("empty lines")
            << QByteArray("\n\n") << QList<QByteArray>{"", ""} << QByteArray();
    }
    void answerText() {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, remainder);
        const ByteLines got = splitAnswerText(text);
        QCOMPARE(got.lines, lines);
        QCOMPARE(got.remainder, remainder);
    }

    // Whatever arrives, no splitter lets a separator or dropped byte through
    // or gives back more than came in.
    void hostile_data() {
        QTest::addColumn<QByteArray>("datagram");
        QByteArray every;
        for (int b = 0; b < 256; ++b)
            every.append(char(b));
        QTest::newRow("every byte value") << every;
        // 65507 is the 65535 bytes of an IPv4 packet less 20 for the IP header and 8 for the UDP
        // header.
        QByteArray big(65507, '\0');
        QRandomGenerator gen(7);
        for (char& c : big)
            c = char(gen.bounded(256));
        QTest::newRow("largest UDP payload, random") << big;
        QTest::newRow("largest UDP payload, all LF") << QByteArray(65507, '\n');
        QByteArray conts;
        while (conts.size() < 65000)
            conts += "\r\n)\"";
        QTest::newRow("continuations back to back") << conts;
    }
    void hostile() {
        QFETCH(QByteArray, datagram);
        // The results are held in the braced list for the whole loop, so the reference stays
        // valid.
        for (const ByteLines& r :
             {splitRconAnswer(datagram), splitAnswerText(datagram), splitLogDatagram(datagram)}) {
            qsizetype total = r.remainder.size();
            for (const QByteArray& line : r.lines) {
                // CR and FF are not tested, because the answer text rule lets both through.
                QVERIFY(!line.contains('\n'));
                QVERIFY(!line.contains('\0'));
                total += line.size();
            }
            // Each line may exceed its own bytes by two, the length of the )" that a continuation
            // puts back: 100 bytes split into 5 lines may give 110 at most.
            QVERIFY(total <= datagram.size() + 2 * r.lines.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestByteLines)
#include "tst_bytelines.moc"
