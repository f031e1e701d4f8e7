#include "wire/serverquery.h"

#include <QTest>

using namespace bw::query;

Q_DECLARE_METATYPE(bw::query::Answer::Kind)

namespace {

// The size is passed by hand because the data holds NULs, where a plain QByteArray constructor
// would stop.
QByteArray bytes(const char* data, qsizetype size) {
    return QByteArray(data, size);
}

const QByteArray kHeader("\xFF\xFF\xFF\xFF", 4);

} // namespace

class TestServerQuery : public QObject {
    Q_OBJECT
private slots:
    void request() {
        // 25 bytes are four FF, the 20 characters of the text and its NUL. A challenge adds its
        // four bytes after that, which makes 29.
        QCOMPARE(infoRequest(), bytes("\xFF\xFF\xFF\xFFTSource Engine Query\0", 25));
        // The challenge goes after the request's own NUL.
        QCOMPARE(infoRequest(bytes("\x01\x02\x00\xFF", 4)),
                 bytes("\xFF\xFF\xFF\xFFTSource Engine Query\0\x01\x02\x00\xFF", 29));
    }

    void read_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<Answer::Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("maxPlayers");
        QTest::addColumn<int>("bots");
        QTest::addColumn<QByteArray>("challenge");
        using K = Answer::Kind;

        // The open engine's answer as captured.
        const QByteArray captured = bytes("\xFF\xFF\xFF\xFFI1Half-Life\0boxroom\0valve\0Half-Life\0"
                                          "\0\0\0\x08\0dl\0\0"
                                          "0.21\0",
                                          54);
        // The captured literal is broken before 0.21 because \0 followed by the digit 0 would be
        // read as one octal escape, losing a byte.
        QTest::newRow("I as captured") << captured << K::Info << "Half-Life"
                                       << "boxroom" << 0 << 8 << 0 << QByteArray();
        QTest::newRow("I without the version tail")
            << captured.first(captured.size() - 9) << K::Info << "Half-Life"
            << "boxroom" << 0 << 8 << 0 << QByteArray();
        QTest::newRow("I cut before the bot count")
            << captured.first(captured.size() - 10) << K::None << ""
            << "" << 0 << 0 << 0 << QByteArray();
        // The two bytes 0a 00 before the counts are skipped; then 0c, 20 and 03 are 12 players, 32
        // places and 3 bots. The literal is split where d or 1 would extend a hex escape.
        QTest::newRow("I with players and bots")
            << kHeader +
                   bytes("I\x30My server\0de_dust2\0cstrike\0Counter-Strike\0\x0a\0\x0c\x20\x03"
                         "dl\0\x01"
                         "1.1.2.7\0",
                         56)
            << K::Info << "My server"
            << "de_dust2" << 12 << 32 << 3 << QByteArray();

        const QByteArray older =
            kHeader + bytes("m127.0.0.1:27015\0Old box\0crossfire\0valve\0Half-Life\0"
                            "\x05\x10\x2f"
                            "dl\0\0\0\x02",
                            60);
        QTest::newRow("m") << older << K::OlderInfo << "Old box"
                           << "crossfire" << 5 << 16 << 2 << QByteArray();
        // Seven bytes are cut, so the datagram ends right after 05 and 10. The counts are enough
        // for this kind, and the bot count falls back to 0.
        QTest::newRow("m stopping after the counts")
            << older.first(older.size() - 7) << K::OlderInfo << "Old box"
            << "crossfire" << 5 << 16 << 0 << QByteArray();
        // The 01 after "dw" and its 00 announces a mod block: two link strings and eleven more
        // bytes, which are stepped over. The last two bytes follow it, and the final 04 is the bot
        // count.
        QTest::newRow("m of a mod, links skipped")
            << kHeader + bytes("m1.2.3.4:27015\0Mod box\0op4_kbase\0gearbox\0Opposing Force\0"
                               "\x01\x08\x2f"
                               "dw\0\x01http://x\0http://y\0\0\x01\0\0\0\x02\0\0\0\x01\0\x01\x04",
                               94)
            << K::OlderInfo << "Mod box"
            << "op4_kbase" << 1 << 8 << 4 << QByteArray();
        QTest::newRow("m cut before the counts") << older.first(older.size() - 9) << K::None << ""
                                                 << "" << 0 << 0 << 0 << QByteArray();

        // A challenge is exactly four bytes after the A; the next two rows have three and five and
        // are refused.
        QTest::newRow("challenge") << kHeader + bytes("A\x9a\x00\x12\xff", 5) << K::Challenge << ""
                                   << "" << 0 << 0 << 0 << bytes("\x9a\x00\x12\xff", 4);
        QTest::newRow("challenge too short") << kHeader + bytes("A\x9a\x00\x12", 4) << K::None << ""
                                             << "" << 0 << 0 << 0 << QByteArray();
        QTest::newRow("challenge too long")
            << kHeader + bytes("A\x9a\x00\x12\x01\x02", 6) << K::None << ""
            << "" << 0 << 0 << 0 << QByteArray();

        QTest::newRow("empty") << QByteArray() << K::None << ""
                               << "" << 0 << 0 << 0 << QByteArray();
        QTest::newRow("header only") << kHeader << K::None << ""
                                     << "" << 0 << 0 << 0 << QByteArray();
        QTest::newRow("rcon print") << kHeader + "lhello\n"
                                    << K::None << ""
                                    << "" << 0 << 0 << 0 << QByteArray();
        // The rest of the captured answer is kept from after its I, so the first byte, FE in place
        // of FF, is the sole difference.
        QTest::newRow("split header")
            << bytes("\xFE\xFF\xFF\xFFI", 5) + captured.sliced(5) << K::None << ""
            << "" << 0 << 0 << 0 << QByteArray();
        QTest::newRow("name without its end")
            << kHeader + "I0" + QByteArray(200, 'x') << K::None << ""
            << "" << 0 << 0 << 0 << QByteArray();
        // Long fields are kept to their first 64 bytes.
        QTest::newRow("long name cut")
            << kHeader + "I0" + QByteArray(300, 'n') + bytes("\0m\0f\0g\0\0\0\x01\x02\x00", 12)
            << K::Info << QString(64, u'n') << "m" << 1 << 2 << 0 << QByteArray();
        // The front of this datagram is a complete answer, yet its size of kMaxAnswer plus 54 gets
        // the whole of it refused.
        QTest::newRow("too long a datagram")
            << captured + QByteArray(kMaxAnswer, 'x') << K::None << ""
            << "" << 0 << 0 << 0 << QByteArray();
        // EB followed by NUL is not valid UTF-8, so the name is read as Windows-1252, where EB is
        // ë.
        QTest::newRow("Windows-1252 name")
            << kHeader + bytes("I0Zo\xEB\0m\0f\0g\0\0\0\x01\x02\x00", 17) << K::Info
            << QString::fromUtf8("Zoë") << "m" << 1 << 2 << 0 << QByteArray();
    }
    void read() {
        QFETCH(QByteArray, datagram);
        QFETCH(Answer::Kind, kind);
        QFETCH(QString, name);
        QFETCH(QString, map);
        QFETCH(int, players);
        QFETCH(int, maxPlayers);
        QFETCH(int, bots);
        QFETCH(QByteArray, challenge);
        const Answer a = readAnswer(datagram);
        QCOMPARE(a.kind, kind);
        QCOMPARE(a.info.name, name);
        QCOMPARE(a.info.map, map);
        QCOMPARE(a.info.players, players);
        QCOMPARE(a.info.maxPlayers, maxPlayers);
        QCOMPARE(a.info.bots, bots);
        QCOMPARE(a.challenge, challenge);
    }

    // A long UTF-8 name is cut between characters, so it still reads as UTF-8.
    void longUtf8NameCutBetweenCharacters() {
        // Each é takes two bytes, so byte 64 is the first half of the first é. The cut moves back
        // to 63 bytes and drops that é whole.
        const QString name = QString(63, u'a') + QString::fromUtf8("ééé");
        const Answer a = readAnswer(infoAnswer({name, "m", "f", "g", 1, 2, 0}));
        QCOMPARE(a.kind, Answer::Kind::Info);
        QCOMPARE(a.info.name, QString(63, u'a'));
    }

    // What the practice server sends is read back as it was meant.
    void composedAnswersReadBack() {
        const ServerInfo info{
            QString::fromUtf8("Practice ✓"), "boxroom", "valve", "Half-Life", 3, 16, 1};
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        QCOMPARE(readAnswer(infoAnswer(info)), (Answer{Answer::Kind::Info, {}, info}));
        ServerInfo older = info;
        // The address passed here goes into the datagram but is not part of what the reader
        // returns, so the same info is expected back.
        QCOMPARE(readAnswer(olderInfoAnswer(info, "127.0.0.1:27015")),
                 (Answer{Answer::Kind::OlderInfo, {}, older}));
        QCOMPARE(readAnswer(challengeAnswer(bytes("\0\x01\x02\x03", 4))),
                 (Answer{Answer::Kind::Challenge, bytes("\0\x01\x02\x03", 4), {}}));
    }
};

QTEST_APPLESS_MAIN(TestServerQuery)
#include "tst_serverquery.moc"
