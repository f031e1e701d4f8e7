/*
 * Checks the bytes of an rcon command datagram and the way an answer datagram is taken apart into
 * text. Arguments are encoded to Windows-1252 before the datagram is built, and a received
 * datagram is decoded before it is split, so the splitter sees characters rather than bytes.
 * Finished lines come back as a list, and the text after the last line feed comes back separately
 * as a remainder. The slots share no state: QTest runs a slot once per row of the table filled by
 * the slot of the same name ending in _data.
 */
#include "wire/cp1252.h"
#include "wire/rcondatagram.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

using namespace bw;

Q_DECLARE_METATYPE(QList<QString>)

class TestRconDatagram : public QObject {
    Q_OBJECT
private slots:
    void build_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("users") << "pw"
                               << "users"
                               << QByteArray("\xFF\xFF\xFF\xFFrcon \"pw\" \"users\"\r\n");
        QTest::newRow("empty password keeps its quotes")
            << ""
            << "users" << QByteArray("\xFF\xFF\xFF\xFFrcon \"\" \"users\"\r\n");
        QTest::newRow("empty command") << "pw"
                                       << "" << QByteArray("\xFF\xFF\xFF\xFFrcon \"pw\" \"\"\r\n");
        QTest::newRow("copied without escaping")
            << "a\"b"
            << "say \"hi\"; quit"
            << QByteArray("\xFF\xFF\xFF\xFFrcon \"a\"b\" \"say \"hi\"; quit\"\r\n");
        // Windows-1252 has a single byte for these characters: € is 80, ë is EB and ÿ is FF. The
        // FF at the end of the command has the value of a header byte and still goes out
        // unchanged.
        QTest::newRow("windows-1252 bytes")
            << QString::fromUtf8("p€") << QString::fromUtf8("say Zoë ÿ")
            << QByteArray("\xFF\xFF\xFF\xFFrcon \"p\x80\" \"say Zo\xEB \xFF\"\r\n");
        QTest::newRow("unrepresentable becomes ?")
            << "pw" << QString::fromUtf8("say 日本")
            << QByteArray("\xFF\xFF\xFF\xFFrcon \"pw\" \"say ??\"\r\n");
    }
    void build() {
        QFETCH(QString, password);
        QFETCH(QString, command);
        QFETCH(QByteArray, expected);
        const QByteArray d = buildRconDatagram(cp1252::encode(password), cp1252::encode(command));
        QCOMPARE(d, expected);
        // The fixed part is 16 bytes: four FF, five for rcon and its blank, four quotes, one blank
        // between the arguments, and CR LF. Lengths are taken after encoding, so "pw" and "users"
        // give 16 + 2 + 5 = 23.
        QCOMPARE(d.size(), 16 + cp1252::encode(password).size() + cp1252::encode(command).size());
    }

    void split_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QList<QString>>("lines");
        QTest::addColumn<QString>("remainder");
        const QByteArray header("\xFF\xFF\xFF\xFF", 4);
        // The run of FF drops itself and the one character after it, here the l, which leaves
        // hello. The closing NUL is dropped as well, so the remainder is empty.
        QTest::newRow("engine answer")
            << header + "lhello\n" + QByteArray(1, '\0') << QList<QString>{"hello"} << "";
        QTest::newRow("byte after header dropped whatever it is") << header + "\nhello\n"
                                                                  << QList<QString>{"hello"} << "";
        QTest::newRow("trailing piece is a remainder")
            << header + "lone\ntwo" << QList<QString>{"one"} << "two";
        QTest::newRow("carriage return stays")
            << QByteArray("abc\r\n") << QList<QString>{"abc\r"} << "";
        // The drop after FF comes before the line feed is looked at, so x starts no new line and
        // stays in the remainder.
        QTest::newRow("line feed after FF ends no line")
            << QByteArray("\xFF\nx") << QList<QString>{} << "x";
        QTest::newRow("no line feed at all")
            << QByteArray("partial answer") << QList<QString>{} << "partial answer";
        QTest::newRow("empty datagram") << QByteArray() << QList<QString>{} << "";
        // The length is passed because the constructor would otherwise stop at the first NUL and
        // the row would hold just "a".
        QTest::newRow("NULs inside a line dropped")
            << QByteArray("a\0b\n", 4) << QList<QString>{"ab"} << "";
        QTest::newRow("empty lines are lines")
            << QByteArray("\n\nx\n") << QList<QString>{"", "", "x"} << "";
        // The literal is in two pieces because a and b are hex digits and would extend the \xFF
        // escape. If FF simply used up the next character, the second FF would be spent and "ab"
        // would remain; the expected "b" shows that it drops one more.
        QTest::newRow("FF FF drops both and the next") << QByteArray("\xFF\xFF"
                                                                     "ab\n")
                                                       << QList<QString>{"b"} << "";
        QTest::newRow("blank remainder kept for the caller to judge")
            << QByteArray("x\n   ") << QList<QString>{"x"} << "   ";
    }
    void split() {
        QFETCH(QByteArray, datagram);
        QFETCH(QList<QString>, lines);
        QFETCH(QString, remainder);
        const RconLines r = splitRconDatagram(cp1252::decode(datagram));
        QCOMPARE(r.lines, QStringList(lines));
        QCOMPARE(r.remainder, remainder);
    }

    // Whatever bytes arrive, the split neither crashes nor lets a dropped
    // character through, and it never yields more text than came in.
    void hostileDatagrams_data() {
        QTest::addColumn<QByteArray>("datagram");
        QByteArray every;
        for (int b = 0; b < 256; ++b)
            every.append(char(b));
        QTest::newRow("every byte value") << every;
        QByteArray reversed(every);
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("every byte value, reversed") << reversed;
        QByteArray big(65507, '\0');
        // A fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator gen(7);
        for (char& c : big)
            c = char(gen.bounded(256));
        QTest::newRow("largest UDP payload, random") << big;
        QTest::newRow("largest UDP payload, all FF") << QByteArray(65507, '\xFF');
        QTest::newRow("largest UDP payload, all LF") << QByteArray(65507, '\n');
    }
    void hostileDatagrams() {
        QFETCH(QByteArray, datagram);
        const QString text = cp1252::decode(datagram);
        // One byte decodes to exactly one character, even for byte values without a printable
        // meaning. The comparison of text length with datagram size below depends on this.
        QCOMPARE(text.size(), datagram.size());
        const RconLines r = splitRconDatagram(text);
        qsizetype total = r.remainder.size();
        for (const QString& line : r.lines) {
            QVERIFY(!line.contains(u'\n'));
            QVERIFY(!line.contains(QChar(0)));
            QVERIFY(!line.contains(QChar(0xFF)));
            total += line.size();
        }
        QVERIFY(total <= datagram.size());
    }

    void blankAndTrim_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("spaces") << "   " << true << "";
        QTest::newRow("tab is not a space") << "\t" << false << "\t";
        // The leading space goes, but the CR shields the space before it from trimming.
        QTest::newRow("carriage return is not a space") << " x \r" << false << "x \r";
        QTest::newRow("inner spaces stay") << "  a b  " << false << "a b";
    }
    void blankAndTrim() {
        QFETCH(QString, text);
        QFETCH(bool, blank);
        QFETCH(QString, trimmed);
        QCOMPARE(isBlank(text), blank);
        QCOMPARE(trimSpaces(text), trimmed);
    }
};

QTEST_GUILESS_MAIN(TestRconDatagram)
#include "tst_rcondatagram.moc"
