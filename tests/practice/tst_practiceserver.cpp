/*
 * Runs a PracticeServer on loopback UDP and checks what it sends back, what it logs and what state
 * it ends in, for three rcon dialects: Classic, Challenge and Plain. The free functions take raw
 * datagrams apart into texts or split pieces; the fixture's helpers send a command in the dialect
 * the server currently speaks and collect the answer. QtTest calls init() before each data row, so
 * a row starts with a new server, a client socket for answers and a second socket for log lines.
 * Log lines reach that second socket once a logaddress command has pointed the server at it, so
 * tests drain it before the part they check. In the Challenge dialect a number has to be fetched
 * before a command is accepted, and the fixture keeps it for the rest of the row.
 */
#include "platform/doubles/doubles.h"
#include "practice/practiceserver.h"
#include "practice/udpclient.h"
#include "wire/serverquery.h"
#include "wire/statusrow.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <memory>

using bw::cp1252::decode;
using bw::practice::Dialect;
using bw::practice::PracticeServer;
using bw::test::answerText;
using bw::test::flushText;
using bw::test::UdpClient;

// QtTest stores column values through the meta type system, which is what lets addColumn and
// QFETCH carry these enums. The macro has to stand outside any namespace, hence its place above
// the anonymous one.
Q_DECLARE_METATYPE(bw::Dialect)
Q_DECLARE_METATYPE(bw::practice::QueryMode)

namespace {

// The header that requests, answers and log lines open with. A split piece opens with FE FF FF FF
// instead, and splitPiece relies on that first byte to tell the two apart.
const QByteArray kFF(4, '\xff');

// The event text of one log datagram: FF FF FF FF "log L MM/DD/YYYY - HH:MM:SS: "
// event LF NUL. Anything else comes back as a description of what it was.
QString logEvent(const QByteArray& datagram) {
    // Static, so the pattern is compiled once for all calls. The dot also matches line ends, so an
    // event that holds a line feed of its own is still captured whole, up to the closing LF and
    // NUL.
    static const QRegularExpression shape(
        QStringLiteral(
            "^\\x{ff}{4}log L \\d\\d/\\d\\d/\\d{4} - \\d\\d:\\d\\d:\\d\\d: (.*)\\n\\x{0}$"),
        QRegularExpression::DotMatchesEverythingOption);
    // Decoding as cp1252 turns each byte into one character, so the FF header becomes four U+00FF
    // that the pattern can name. Read as UTF-8 those bytes would be invalid and come out as
    // replacement characters.
    const auto m = shape.match(decode(datagram));
    // A description instead of a failure: the caller's QCOMPARE then prints the hex dump beside
    // the event it expected.
    if (!m.hasMatch())
        return QStringLiteral("<not a log line: %1>").arg(QString::fromLatin1(datagram.toHex(' ')));
    return m.captured(1);
}

// The event text of a log datagram in one of the newer dialects: Steam-era
// "log L <stamp>: event LF NUL" (or "S<secret>L ..." with `secret`), open
// engine "log <stamp>: event LF" without NUL.
QString logEvent(const QByteArray& datagram, Dialect dialect, const QByteArray& secret = {}) {
    // With no secret the head is "log L " for Challenge and "log " for Plain; with the secret 4711
    // a Challenge line starts "S4711L ". A line whose secret is missing or different fails the
    // startsWith below and comes back as "not a log line", which challengeLogTargets uses to show
    // that the secret is there.
    const QByteArray head = kFF + (secret.isEmpty() ? QByteArray("log ") : 'S' + secret) +
                            (dialect == Dialect::Challenge ? QByteArray("L ") : QByteArray());
    // The length is given because a QByteArray built from a plain string literal would stop before
    // the NUL and leave a tail of one byte.
    const QByteArray tail =
        dialect == Dialect::Challenge ? QByteArray("\n\0", 2) : QByteArray("\n");
    // Matches a stamp of 23 characters: ten for the date, three for " - ", eight for the time and
    // two for the colon and blank. The 23 in the return below has to change together with this
    // pattern.
    static const QRegularExpression stamp(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} - \\d\\d:\\d\\d:\\d\\d: "));
    // The head is cut off before decoding, as its FF bytes are not valid UTF-8. If the head turns
    // out to be wrong, the check that follows throws this text away.
    const QString body = QString::fromUtf8(datagram.mid(head.size()));
    if (!datagram.startsWith(head) || !datagram.endsWith(tail) ||
        (dialect == Dialect::Plain && datagram.endsWith(QByteArray("\0", 1))) ||
        !stamp.match(body).hasMatch())
        return QStringLiteral("<not a log line: %1>").arg(QString::fromLatin1(datagram.toHex(' ')));
    // Skips the 23 characters of the stamp, then drops the tail. The tail is plain ASCII, so its
    // byte count is also its number of characters in the decoded text: two for Challenge, one for
    // Plain.
    return body.mid(23).chopped(tail.size());
}

// One split packet taken apart: FE FF FF FF, sequence, index << 4 | count, piece.
struct Piece {
    // Shared by the pieces cut from one datagram and different from one split answer to the next,
    // as challengeSplitOnRequest checks.
    qint32 sequence = 0;
    // Counts from 0, so the last piece has index count - 1.
    int index = 0;
    // Travels in the low four bits of a byte, so it cannot pass 15.
    int count = 0;
    QByteArray payload;
};
// Returns nothing for a datagram that is not a split piece, so callers can use the result both as
// a test and as the parsed value. The payload may be empty.
std::optional<Piece> splitPiece(const QByteArray& datagram) {
    // Nine bytes are the smallest piece: four of marker, four of sequence and one of index and
    // count. The size is tested first because the line below reads up to offset 8 without a check
    // of its own.
    if (datagram.size() < 9 || !datagram.startsWith(QByteArray("\xfe\xff\xff\xff", 4)))
        return std::nullopt;
    // The ninth byte goes through quint8 before the shift, because char may be signed. 0xef has to
    // give index 14 and count 15; shifted as a negative char it would give a negative index.
    return Piece{qFromLittleEndian<qint32>(datagram.constData() + 4), (quint8(datagram[8]) >> 4),
                 quint8(datagram[8]) & 0x0f, datagram.mid(9)};
}

// Split packets joined again into the datagrams they were cut from; whole
// datagrams pass through.
QList<QByteArray> reassemble(const QList<QByteArray>& datagrams) {
    // Pieces are appended in arrival order, and neither index nor sequence is compared, so the
    // pieces of one datagram have to come in index order and without another's in between. That
    // holds for answers sent without reordering or random delay.
    QList<QByteArray> whole;
    QByteArray pending;
    for (const QByteArray& d : datagrams) {
        const auto piece = splitPiece(d);
        if (!piece) {
            whole << d;
            continue;
        }
        pending += piece->payload;
        // The last index closes the datagram. With a count of 2, index 0 only adds to the pending
        // bytes and index 1 hands them over and empties the buffer for the next set.
        if (piece->index == piece->count - 1) {
            whole << pending;
            pending.clear();
        }
    }
    return whole;
}

// The text of an open-engine answer: every datagram is "print\n" + text.
QString printText(const QList<QByteArray>& datagrams) {
    // An empty list gives an empty text, and so does a lone closing datagram. A caller that has to
    // tell silence from an answer that printed nothing must look at the datagrams instead.
    QString text;
    for (const QByteArray& d : datagrams) {
        if (!d.startsWith(kFF + "print\n"))
            return QStringLiteral("<not a print: %1>").arg(QString::fromLatin1(d.toHex(' ')));
        // Ten bytes are skipped: four FF and the six of "print\n". The closing datagram is exactly
        // that long and so adds nothing.
        text += QString::fromUtf8(d.mid(10));
    }
    return text;
}

} // namespace

// QtTest runs the private slots as tests and takes the rows for a slot from the one with the same
// name and _data appended. The private part above the slots is helper code and is not run by
// itself. State in the members lasts for one row.
class TestPracticeServer : public QObject {
    Q_OBJECT

private:
    // Built and started in init() with the password "secret" and the maps crossfire and bounce.
    // Tests change the dialect and the faults on the running server.
    std::unique_ptr<PracticeServer> server;
    // The same socket sends the fixture's requests for a whole row, so its port is stable and
    // from() can predict the address that log lines quote.
    std::unique_ptr<UdpClient> client;
    // Kept apart from the client so that log datagrams do not mix with answers, which come from
    // the same server port.
    std::unique_ptr<UdpClient> logs;

    // For the Classic dialect: no challenge number goes out, and one datagram is read. When an
    // answer takes several, the rest stays in the socket and would be taken for the answer to the
    // next question, so long answers are read in a loop by their own tests.
    QString ask(const QString& command, const QString& password = "secret") {
        client->rcon(server->port(), password, command);
        return answerText(client->nextBytes());
    }
    // The client as the server sees it, in the form used by the "Rcon" and "Bad Rcon" log lines.
    QString from() const { return QStringLiteral("127.0.0.1:%1").arg(client->port()); }

    // The first datagram within 5 s and whatever follows it closely.
    QList<QByteArray> collect(UdpClient& from, int quietMs = 80) {
        // Stays empty if not even the first datagram comes. An answer counts as finished when the
        // short quiet time has passed, so it suits answers sent in one go, not delayed ones.
        QList<QByteArray> all;
        if (const auto first = from.next())
            all << first->data() << from.drain(quietMs);
        return all;
    }

    // Steam-era: a challenge number once, then the request; every datagram of
    // the answer.
    std::optional<quint32> challenge;
    // The number is asked for once and then reused, which works because the server keeps it per
    // address. A test that renews or forgets numbers on the server is left with the old one here,
    // and challengeRefusals uses just that to send a stale number.
    QList<QByteArray> askFlushes(const QString& command, const QString& password = "secret") {
        if (!challenge)
            challenge = client->challenge(server->port());
        // If no number came, 0 is sent, and the test fails on the refusal it reads rather than by
        // dereferencing an empty optional.
        client->rcon(server->port(), challenge.value_or(0), password, command);
        return collect(*client);
    }
    // Joins the texts of the flushes and leaves split pieces as they are, so it is meant for
    // answers that go out unsplit. For longer ones take askFlushes and put the result through
    // reassemble first.
    QString askSteam(const QString& command, const QString& password = "secret") {
        QString text;
        for (const QByteArray& d : askFlushes(command, password))
            text += flushText(d);
        return text;
    }

    // Open engine: the raw request after FF FF FF FF; the answer up to its
    // empty closing datagram.
    QList<QByteArray> askPrints(const QByteArray& request) {
        // The request goes out exactly as given, without a line end being added, so tests can
        // choose between LF, CR LF and nothing.
        client->sendRaw(kFF + request, server->port());
        QList<QByteArray> all;
        // Stops at the bare "print\n", which is kept in the result so that byte comparisons can
        // see it. For a request met with silence the loop ends when next() gives up waiting.
        while (const auto d = client->next()) {
            all << d->data();
            if (d->data() == kFF + "print\n")
                break;
        }
        return all;
    }
    // The password is sent without quotes here; answerWith quotes it, since it also has to send an
    // empty one.
    QString askPlain(const QString& command) {
        return printText(askPrints("rcon secret " + command.toUtf8() + '\n'));
    }

    // The command in whatever the server speaks; the answer's text.
    QString askAny(const QString& command) {
        // The dialect is read from the server at the time of the call, so a test that calls
        // setDialect needs to tell nobody else.
        switch (server->dialect()) {
        case Dialect::Classic:
            return ask(command);
        case Dialect::Challenge:
            return askSteam(command);
        case Dialect::Plain:
            return askPlain(command);
        }
        // The switch has no default label, so a compiler can warn when a dialect is added to the
        // enum and not handled here. This return is there for the signature.
        return {};
    }

    // The command sent in whatever the server speaks, answer not awaited.
    void sendAny(const QString& command) {
        // Does not fetch a challenge number. In the Challenge dialect something like askAny or
        // answerTo has to have run before in the same row, or the command goes out with 0 and is
        // refused.
        switch (server->dialect()) {
        case Dialect::Classic:
            client->rcon(server->port(), "secret", command);
            break;
        case Dialect::Challenge:
            client->rcon(server->port(), challenge.value_or(0), "secret", command);
            break;
        case Dialect::Plain:
            // No line end here, unlike in askPlain; the server takes both, as the plainRequests
            // rows show.
            client->sendRaw(kFF + "rcon secret " + command.toUtf8(), server->port());
            break;
        }
    }

    // The common row set for tests that differ in nothing but the dialect. It has to be called
    // from a _data slot, and the test has to fetch a column named "dialect".
    static void addDialectRows() {
        QTest::addColumn<Dialect>("dialect");
        QTest::newRow("classic") << Dialect::Classic;
        QTest::newRow("challenge") << Dialect::Challenge;
        QTest::newRow("plain") << Dialect::Plain;
    }

    // Every log line that arrives within a short while, as event texts.
    QStringList logLines(Dialect dialect, const QByteArray& secret = {}) {
        // Lines keep their arrival order. A datagram of another shape is kept as its "not a log
        // line" description, so it shows up in a comparison of whole lists instead of vanishing.
        QStringList lines;
        for (const QByteArray& d : logs->drain(150))
            lines << (dialect == Dialect::Classic ? logEvent(d) : logEvent(d, dialect, secret));
        return lines;
    }
    // Uses ask(), so it is for the Classic dialect. Its own two commands leave nothing in the log
    // socket, because an Rcon line is written before the command runs and logging is still off
    // when "log on" arrives. A failed check returns from this helper and not from the test that
    // called it.
    void startLogging() {
        QCOMPARE(ask(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port())),
                 QStringLiteral("logaddress:  127.0.0.1:%1\n").arg(logs->port()));
        ask("log on");
        QVERIFY(server->loggingOn());
    }

    // Every datagram of the answer to `command`, asked in whatever the server
    // speaks: at least `count` of them when given (waiting as long as it
    // takes), else the first and whatever follows closely.
    QList<QByteArray> answerTo(const QString& command, int count = 0) {
        // sendAny sends whatever number is on hand, so the number has to be fetched first.
        if (server->dialect() == Dialect::Challenge && !challenge)
            challenge = client->challenge(server->port());
        sendAny(command);
        if (count == 0)
            return collect(*client);
        QList<QByteArray> all;
        // Counting is needed where datagrams are held back or delayed, since a quiet moment then
        // does not mean the end. If one fails to come the loop gives up and returns fewer, so
        // callers compare the size before they index into the list.
        while (all.size() < count) {
            const auto d = client->next();
            if (!d)
                break;
            all << d->data();
        }
        return all;
    }
    // What a datagram carries; for a split piece, without the sequence
    // number, which differs from one answer to the next.
    static QByteArray body(const QByteArray& datagram) {
        // Piece 0 of 2 with the payload abc becomes "0/2:abc". Index and count stay in, so a
        // swapped order remains visible when two answers to the same command are compared.
        const auto piece = splitPiece(datagram);
        return piece ? QByteArray::number(piece->index) + '/' + QByteArray::number(piece->count) +
                           ':' + piece->payload
                     : datagram;
    }
    // The text of the answer to `command` sent with `password`, in whatever
    // the server speaks; the open engine's silence is empty, and so is a
    // 2000-era or Steam-era empty answer.
    QString answerWith(const QString& command, const QString& password) {
        // Suited to tests that try right and wrong passwords in turn, because a refusal is
        // returned like any other answer.
        switch (server->dialect()) {
        case Dialect::Classic:
            return ask(command, password);
        case Dialect::Challenge:
            return askSteam(command, password);
        case Dialect::Plain:
            // The quotes keep an empty password a word of its own; without them the command would
            // move into its place. The answer is drained rather than awaited, as a refusal in this
            // dialect is silence.
            client->sendRaw(kFF + "rcon \"" + password.toUtf8() + "\" " + command.toUtf8() + '\n',
                            server->port());
            return printText(client->drain(300));
        }
        return {};
    }
    // Maps enough for an answer of several datagrams in every dialect (one
    // per line from the open engine), and room for them all at the client.
    void setManyMaps() {
        // Sixty names of 26 characters. In the Challenge dialect a line is 31 bytes with ".bsp"
        // and LF, which makes 1860 bytes of names and so more than one flush can hold.
        QStringList maps;
        for (int i = 0; i < 60; ++i)
            maps << QStringLiteral("a_rather_long_map_name_%1").arg(i, 3, 10, QChar('0'));
        server->setMaps(maps);
        // One MiB of receive buffer. The Plain dialect sends a datagram per map, twice over with
        // duplicates on, and UDP silently drops what does not fit.
        client->socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
    }
    // What answerWith returns for a wrong password. Plain sends nothing at all, so the text to
    // expect there is empty.
    static QString refusal(Dialect dialect) {
        return dialect == Dialect::Plain ? QString() : QStringLiteral("Bad rcon_password.\n");
    }

    // ---- For the player table and the ban lists ----

    bw::test::ManualClock manualClock;
    // Each ban row starts with these in the game.
    inline static const QStringList kEveryone = {"Ann", "Bob", "Ringo"};
    // The engine prints this as one piece, so in the Plain dialect it is one datagram. The addip
    // rows therefore list it as a single string next to the separate "Invalid IP address!" line.
    inline static const QString kPlainAddIpUsage =
        QStringLiteral("Usage: addip <minutes> <ipaddress>\n"
                       "       addip <minutes> <ipaddress/CIDR>\n"
                       "Use 0 minutes for permanent\n"
                       "ipaddress A.B.C.D/24 is equivalent to A.B.C.0 and A.B.C\n"
                       "NOTE: IPv6 addresses only support prefix format!\n");

    // What the server sends for an answer the engine printed in these
    // pieces: the 2000-era engine one datagram, the Steam-era one one flush,
    // the open engine a datagram per piece and its closing one.
    static QList<QByteArray> answerBytes(Dialect dialect, const QStringList& prints) {
        // Only Plain shows where one print ends and the next begins; for the other two the pieces
        // are joined, and a row may cut them as it likes. No length limit is applied, so the
        // expected answer has to fit one datagram or flush.
        const QString text = prints.join(QString());
        switch (dialect) {
        case Dialect::Classic:
            // cp1252 text and one NUL, against UTF-8 and two NULs in the Challenge case below. The
            // tests compare whole datagrams, so the number of NULs matters.
            return {kFF + 'l' + bw::cp1252::encode(text) + '\0'};
        case Dialect::Challenge:
            return {kFF + 'l' + text.toUtf8() + QByteArray(2, '\0')};
        case Dialect::Plain:
            break;
        }
        // With no prints the result is the closing datagram alone, which is how a silent but
        // accepted command looks in this dialect.
        QList<QByteArray> datagrams;
        for (const QString& piece : prints)
            datagrams << kFF + "print\n" + piece.toUtf8();
        return datagrams << kFF + "print\n";
    }

    // Ann (user id 1) and Bob (2) in the game and the bot Ringo (3), on a
    // clock the test moves.
    void banFixture(Dialect dialect) {
        // Clock and dialect are set before anyone joins. Rows count times from the start of this
        // clock and expect ids in the dialect's shape: Ann is 345 in Classic and STEAM_0:1:345 in
        // Challenge.
        server->setClock(&manualClock);
        server->setDialect(dialect);
        server->addPlayer("Ann");
        server->addPlayer("Bob");
        server->addBot("Ringo");
    }
    // `{Ann}` stands for Ann's client key, `{Ann:8}` for its first eight
    // digits (and the same for Bob).
    QString keyed(QString text) const {
        // Works from the players in the game at this moment: a placeholder for somebody who has
        // left stays as it is. The two forms cannot be confused, since "{Ann}" does not occur
        // inside "{Ann:8}". Text without placeholders passes unchanged.
        for (const auto& p : server->players()) {
            text.replace('{' + p.name + QStringLiteral(":8}"), p.clientKey.left(8));
            text.replace('{' + p.name + '}', p.clientKey);
        }
        return text;
    }
    // Takes the list by value, so the caller's row data is not touched.
    QStringList keyed(QStringList texts) const {
        for (QString& text : texts)
            text = keyed(text);
        return texts;
    }

    // Has to run before the first banRow of a _data slot. The columns are in the order in which
    // banRow streams its values; a new one has to be added at the same place in both.
    static void banColumns() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QStringList>("before"); // sent first, answers not looked at
        QTest::addColumn<int>("secondsLater");   // then the clock moves on
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("prints"); // its answer, as the engine prints it
        QTest::addColumn<QStringList>("bans");   // the id filter afterwards
        QTest::addColumn<QStringList>("players");
        QTest::addColumn<QStringList>("addresses"); // the IP filter afterwards
    }
    // By default a row expects nobody to have been dropped and an empty IP filter, so rows about
    // id bans can stop after the bans.
    static void banRow(const QByteArray& name, Dialect dialect, const QStringList& before,
                       int secondsLater, const QString& command, const QStringList& prints,
                       const QStringList& bans, const QStringList& players = kEveryone,
                       const QStringList& addresses = {}) {
        QTest::newRow(name.constData()) << dialect << before << secondsLater << command << prints
                                        << bans << players << addresses;
    }
    // The order matters: fixture, keys, earlier commands, clock, the command itself, then the
    // state. The lists are read after the command, so a ban that has run out by then has to be
    // gone from them too.
    void runBanRow() {
        QFETCH(Dialect, dialect);
        QFETCH(QStringList, before);
        QFETCH(int, secondsLater);
        QFETCH(QString, command);
        QFETCH(QStringList, prints);
        QFETCH(QStringList, bans);
        QFETCH(QStringList, players);
        QFETCH(QStringList, addresses);
        banFixture(dialect);
        // Keys are read now: a player may be gone once the command has run.
        prints = keyed(prints);
        bans = keyed(bans);
        // Each earlier command has to bring at least one datagram. Even a command that prints
        // nothing does, an empty answer or the closing datagram, so this also makes sure that the
        // server has handled it before the clock moves.
        for (const QString& first : before)
            QVERIFY(!answerTo(keyed(first)).isEmpty());
        // The clock moves after the bans were made, so the seconds count against their minutes:
        // 299 leaves a ban of 5 minutes in force, 300 ends it.
        manualClock.t += std::chrono::seconds(secondsLater);
        QCOMPARE(answerTo(keyed(command)), answerBytes(dialect, prints));
        QCOMPARE(server->bans(), bans);
        // Names in the order the server lists its players, bots included, so the comparison also
        // shows who was dropped by a kick or an address ban.
        QStringList left;
        for (const auto& p : server->players())
            left << p.name;
        QCOMPARE(left, players);
        QStringList filtered;
        for (const QHostAddress& address : server->bannedAddresses())
            filtered << address.toString();
        QCOMPARE(filtered, addresses);
    }

private slots:
    void init() {
        // A number from the previous row belongs to a server that no longer exists; keeping it
        // would get the first command refused.
        challenge.reset();
        manualClock.t = {};
        server = std::make_unique<PracticeServer>();
        // Port 0 lets the system pick a free one, which port() reports after start(). A fixed port
        // could be taken by another process.
        server->setPort(0);
        server->setPassword("secret");
        server->setMaps({"crossfire", "bounce"});
        QVERIFY(server->start());
        QVERIFY(server->port() != 0);
        client = std::make_unique<UdpClient>();
        logs = std::make_unique<UdpClient>();
    }
    // QtTest calls this after a failed row as well, so neither the server nor a socket carries
    // over into the next one.
    void cleanup() {
        client.reset();
        logs.reset();
        server.reset();
    }

    // For rows with valid set to false the password and command columns are placeholders: the test
    // does not look at them.
    void parseRequest_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("command");

        QTest::newRow("crlf") << kFF + "rcon \"pw\" \"users\"\r\n"
                              << true << "pw"
                              << "users";
        QTest::newRow("no line end") << kFF + "rcon \"pw\" \"users\"" << true << "pw"
                                     << "users";
        QTest::newRow("lf and nul") << kFF + "rcon \"pw\" \"users\"\n\0" << true << "pw"
                                    << "users";
        // The command ends at the last quote of the datagram, not at the next one, so quotes
        // within it are kept as text.
        QTest::newRow("quotes inside") << kFF + "rcon \"pw\" \"say \"hi\"\"\r\n"
                                       << true << "pw"
                                       << "say \"hi\"";
        QTest::newRow("empty password") << kFF + "rcon \"\" \"users\"\r\n"
                                        << true << ""
                                        << "users";
        QTest::newRow("empty command") << kFF + "rcon \"pw\" \"\"\r\n"
                                       << true << "pw"
                                       << "";
        // Without quotes the password runs to the first blank and the rest of the line is the
        // command, blanks included.
        QTest::newRow("unquoted") << kFF + "rcon pw maps *\n"
                                  << true << "pw"
                                  << "maps *";
        // The bytes E9 and EB are é and ë in cp1252. As UTF-8 they would be broken sequences, so
        // this row fixes the encoding of the Classic request.
        QTest::newRow("cp1252") << kFF + "rcon \"p\xe9\" \"say Zo\xeb\"\r\n"
                                << true << QStringLiteral("p\u00e9")
                                << QStringLiteral("say Zo\u00eb");
        QTest::newRow("no header") << QByteArray("rcon \"pw\" \"users\"\r\n") << false << ""
                                   << "";
        QTest::newRow("other query") << kFF + "getstatus\n"
                                     << false << ""
                                     << "";
        // The word has to end after rcon; a longer word that starts with it is another request.
        QTest::newRow("rcon glued") << kFF + "rconx \"pw\" \"users\"" << false << ""
                                    << "";
        QTest::newRow("password unclosed") << kFF + "rcon \"pw users" << false << ""
                                           << "";
        QTest::newRow("nothing after rcon") << kFF + "rcon \r\n"
                                            << false << ""
                                            << "";
    }
    // Calls the parser directly, so a failure here has nothing to do with sockets or with the
    // server's state.
    void parseRequest() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        const auto request = PracticeServer::parseRequest(datagram);
        QCOMPARE(request.has_value(), valid);
        // The comparison above leaves the test when the parser and the row disagree, so the
        // optional is filled whenever this branch is entered.
        if (valid) {
            QTEST(request->password, "password");
            QTEST(request->command, "command");
        }
    }

    // The limit counts text bytes, without the five of header and the closing NUL. Text is cut
    // after the last line end that fits.
    void frameAnswer_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("maxText");
        QTest::addColumn<QList<QByteArray>>("pieces");

        QTest::newRow("fits") << QByteArray("a\nb\n") << 4 << QList<QByteArray>{"a\nb\n"};
        // An answer without text still makes one datagram, so the one who asked learns that the
        // command has run.
        QTest::newRow("empty answer") << QByteArray() << 4 << QList<QByteArray>{""};
        // Of the first six bytes, "aaa\nbb", the part up to the line end goes out. What is left,
        // "bbb\nc\n", is exactly six bytes and fits the second datagram.
        QTest::newRow("split at line end")
            << QByteArray("aaa\nbbb\nc\n") << 6 << QList<QByteArray>{"aaa\n", "bbb\nc\n"};
        // After "x\n" no line end lies within the next four bytes, so the long line is cut hard
        // into abcd and efgh, and its line end is left over for a datagram of its own.
        QTest::newRow("line longer than a datagram")
            << QByteArray("x\nabcdefgh\n") << 4 << QList<QByteArray>{"x\n", "abcd", "efgh", "\n"};
    }
    void frameAnswer() {
        QFETCH(QByteArray, text);
        QFETCH(int, maxText);
        QFETCH(QList<QByteArray>, pieces);
        QList<QByteArray> framed;
        // The Classic framing: header, the letter l, the text and one NUL.
        for (const QByteArray& p : pieces)
            framed << kFF + 'l' + p + '\0';
        QCOMPARE(PracticeServer::frameAnswer(text, maxText), framed);
    }

    void password_data() {
        QTest::addColumn<QString>("serverPassword");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << "secret"
                               << "secret" << true;
        QTest::newRow("wrong") << "secret"
                               << "guess" << false;
        // The comparison is case sensitive.
        QTest::newRow("case differs") << "secret"
                                      << "Secret" << false;
        QTest::newRow("empty sent") << "secret"
                                    << "" << false;
        // A server without an rcon password lets nobody in.
        QTest::newRow("none set") << ""
                                  << "" << false;
    }
    void password() {
        QFETCH(QString, serverPassword);
        QFETCH(QString, sent);
        QFETCH(bool, accepted);
        server->setPassword(serverPassword);
        const QString answer = ask("users", sent);
        if (accepted)
            QVERIFY(answer.startsWith("userid : uniqueid : name\n"));
        else
            QCOMPARE(answer, QStringLiteral("Bad rcon_password.\n"));
        // Requests are recorded before the password decides anything, so the refused rows find
        // their command here too.
        QCOMPARE(server->commands(), QStringList{"users"});
        QCOMPARE(server->lastClient().port, client->port());
    }

    void usersTable() {
        QCOMPARE(ask("users"), QStringLiteral("userid : uniqueid : name\n"
                                              "------ : ---------: ----\n"
                                              "0 users\n"));
        // Zoë is added without an id and gets 346, the one after Ann's. Elsewhere too, the first
        // player added without an id has 345 and the second 346.
        server->addPlayer("Ann", "345");
        server->addPlayer(QStringLiteral("Zo\u00eb"));
        server->addPlayer("SnarkPitSurvivor", "1234567");
        // Sent by hand instead of through ask(), because the raw bytes are needed as well as the
        // text.
        client->rcon(server->port(), "secret", "users");
        const QByteArray raw = client->nextBytes();
        QCOMPARE(answerText(raw), QStringLiteral("userid : uniqueid : name\n"
                                                 "------ : ---------: ----\n"
                                                 "     1 : 345 : Ann\n"
                                                 "     2 : 346 : Zo\u00eb\n"
                                                 "     3 : 1234567 : SnarkPitSurvivor\n"
                                                 "3 users\n"));
        QVERIFY(raw.contains("Zo\xeb\n")); // one byte on the wire
    }

    // In the Classic dialect the argument is a part of the name, an asterisk lists everything, and
    // no argument prints the usage.
    void mapsAnswer_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::newRow("all") << "maps *"
                             << "\nDir:  valve\n-------------\n"
                                "(fs) maps/crossfire.bsp\n(fs) maps/bounce.bsp\n";
        QTest::newRow("some") << "maps cross"
                              << "\nDir:  valve\n-------------\n(fs) maps/crossfire.bsp\n";
        QTest::newRow("no argument") << "maps"
                                     << "Usage:  maps <substring>\nmaps * for full listing\n";
    }
    // Rows rely on the two maps set in init(), which are listed in the order they were given.
    void mapsAnswer() {
        QFETCH(QString, command);
        QTEST(ask(command), "answer");
    }

    void longAnswerIsSplitAtLineEnds() {
        QStringList maps;
        QString expected = "\nDir:  valve\n-------------\n";
        // Two hundred lines of 41 characters and a header of 27 make 8227, too much for one
        // datagram.
        for (int i = 0; i < 200; ++i) {
            maps << QStringLiteral("a_rather_long_map_name_%1").arg(i, 3, 10, QChar('0'));
            expected += QStringLiteral("(fs) maps/%1.bsp\n").arg(maps.last());
        }
        server->setMaps(maps);
        client->rcon(server->port(), "secret", "maps *");

        QString joined;
        int datagrams = 0;
        // Reads until the joined text is as long as expected, since a Classic answer has no mark
        // for its end. The check for an empty read stops the loop when the server has sent less.
        while (joined.size() < expected.size()) {
            const QByteArray raw = client->nextBytes();
            QVERIFY2(!raw.isEmpty(), "answer stopped early");
            // The six bytes on top of the text are the four FF, the letter l and the closing NUL.
            QVERIFY(raw.size() <= PracticeServer::kMaxAnswerText + 6);
            const QString piece = answerText(raw);
            // The lines are short against the limit, so a cut in the middle of one would mean that
            // the line end was not looked for.
            QVERIFY2(piece.endsWith('\n'), qPrintable(piece.right(40)));
            joined += piece;
            ++datagrams;
        }
        QCOMPARE(joined, expected);
        // The fewest datagrams that can hold the text, unless its length is an exact multiple of
        // the limit. Cutting at line ends may take more, so this is a lower bound.
        QVERIFY(datagrams >= expected.size() / PracticeServer::kMaxAnswerText + 1);
    }

    // Follows a whole session and compares the log line by line. An Rcon line comes before
    // whatever its command causes, since the server logs a command before running it.
    void logDatagrams() {
        server->addPlayer("Early"); // before logging: not sent anywhere
        startLogging();
        QCOMPARE(server->logAddress().port, logs->port());

        ask("say hello there");
        // Gets user id 2 although the first line about a player is about this one: Early took 1
        // before logging began.
        const int ann = server->addPlayer(QStringLiteral("Zo\u00eb"), "345");
        server->playerSay(ann, "hi", false);
        server->playerSay(ann, "cover me", true);
        ask("changelevel bounce");
        // A refused command leaves a "Bad Rcon" line that names the sender alone; neither the
        // password tried nor the command appears in it.
        ask("users", "wrong-guess");
        server->removePlayer(ann);

        const QStringList expected = {
            QStringLiteral("Rcon: \"say hello there\" from \"%1\"").arg(from()),
            "Server say \"hello there\"",
            QStringLiteral("\"Zo\u00eb<2><WON:345>\" has entered the game"),
            QStringLiteral("\"Zo\u00eb<2><WON:345>\" say \"hi\""),
            QStringLiteral("\"Zo\u00eb<2><WON:345>\" say_team \"cover me\""),
            QStringLiteral("Rcon: \"changelevel bounce\" from \"%1\"").arg(from()),
            "Started map \"bounce\"",
            QStringLiteral("Bad Rcon from \"%1\"").arg(from()),
            QStringLiteral("\"Zo\u00eb<2><WON:345>\" disconnected"),
        };
        // Each line is awaited by itself, so a missing one is reported by name instead of shifting
        // all those after it into a mismatch.
        for (const QString& event : expected) {
            const auto d = logs->next();
            QVERIFY2(d, qPrintable("missing: " + event));
            QCOMPARE(logEvent(d->data()), event);
            QCOMPARE(d->senderPort(), server->port()); // from the rcon port itself
            QVERIFY(!d->data().contains("wrong-guess"));
        }
        // Nothing may follow the last expected line, which catches events that were logged twice.
        QVERIFY(!logs->next(50));
    }

    void logOffStopsLogging() {
        startLogging();
        ask("log off");
        QVERIFY(!server->loggingOn());
        // The command is logged before it runs, as the last line of the log.
        QCOMPARE(logEvent(logs->nextBytes()),
                 QStringLiteral("Rcon: \"log off\" from \"%1\"").arg(from()));
        // This join must not be logged. The marker is sent after it, so finding the marker first
        // in the socket proves that no line went out in between, without waiting for a timeout.
        server->addPlayer("Quiet");
        // injectLog still works with logging off: it needs a log address, and "log off" leaves
        // that in place.
        QVERIFY(server->injectLog("marker"));
        QCOMPARE(logs->nextBytes(), QByteArray("marker"));
    }

    void kick_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kicked");
        QTest::newRow("by id") << "kick #1"
                               << "Kicked Ann\n"
                               << true;
        // A blank between # and the number is accepted, so the id may come as a word of its own.
        QTest::newRow("spaced id") << "kick # 1"
                                   << "Kicked Ann\n"
                                   << true;
        QTest::newRow("by name") << "kick Ann"
                                 << "Kicked Ann\n"
                                 << true;
        QTest::newRow("unknown id") << "kick #99"
                                    << "kick:  no player #99 on the server\n"
                                    << false;
        // What follows # is quoted back as it was typed, so text that is no number gets the same
        // message as an unknown id.
        QTest::newRow("not a number") << "kick #x1"
                                      << "kick:  no player #x1 on the server\n"
                                      << false;
        QTest::newRow("nobody") << "kick"
                                << "Usage:  kick < name > | < # userid >\n"
                                << false;
    }
    // Ann has user id 1 and Bob 2. A refused kick must change nothing, so the number of players
    // and the log are checked in both cases.
    void kick() {
        QFETCH(QString, command);
        QFETCH(bool, kicked);
        server->addPlayer("Ann", "345");
        server->addPlayer("Bob", "346");
        startLogging();

        QTEST(ask(command), "answer");
        QCOMPARE(server->players().size(), kicked ? 1 : 2);
        // Bob is last whether Ann has gone or not, so this holds for all rows and shows that the
        // wrong player was not removed.
        QCOMPARE(server->players().last().name, QStringLiteral("Bob"));

        QCOMPARE(logEvent(logs->nextBytes()),
                 QStringLiteral("Rcon: \"%1\" from \"%2\"").arg(command, from()));
        // The disconnect comes after the Rcon line. For a kick that failed the socket has to be
        // quiet right after that line.
        if (kicked)
            QCOMPARE(logEvent(logs->nextBytes()),
                     QStringLiteral("\"Ann<1><WON:345>\" disconnected"));
        QVERIFY(!logs->next(50));
    }

    // The rows start on crossfire, the first of the maps from init(), so a row that names another
    // map expects a change.
    void commands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QStringList>("bans");

        QTest::newRow("changelevel") << "changelevel bounce"
                                     << ""
                                     << "bounce" << QStringList();
        // A map the server does not have leaves the current one in place.
        QTest::newRow("changelevel unknown")
            << "changelevel nowhere"
            << "changelevel:  map \"nowhere\" not found on server\n"
            << "crossfire" << QStringList();
        // The ban lists answer as the Steam-era engine's do.
        QTest::newRow("banid") << "banid 0 345"
                               << ""
                               << "crossfire" << QStringList{"345"};
        // The semicolon separates two commands within one request. A second ban of the same id
        // replaces the first entry instead of adding another.
        QTest::newRow("banid twice") << "banid 0 345; banid 0 345"
                                     << ""
                                     << "crossfire" << QStringList{"345"};
        QTest::newRow("banid bad") << "banid 345"
                                   << "Usage:  banid <minutes> <uniqueid or #userid> { kick }\n"
                                      "Use 0 minutes for permanent\n"
                                   << "crossfire" << QStringList();
        QTest::newRow("cvar read") << "sv_gravity"
                                   << "\"sv_gravity\" is \"800\"\n"
                                   << "crossfire" << QStringList();
        // Setting prints nothing, so the answer to both commands together is just what the reading
        // printed.
        QTest::newRow("cvar set then read") << "sv_gravity 100;sv_gravity"
                                            << "\"sv_gravity\" is \"100\"\n"
                                            << "crossfire" << QStringList();
        QTest::newRow("unknown") << "sv_cheats 1"
                                 << "Unknown command \"sv_cheats\"\n"
                                 << "crossfire" << QStringList();
        // The first argument is not an address, so the usage is printed and no log target is set.
        QTest::newRow("logaddress bad") << "logaddress here 27776"
                                        << "logaddress:  usage\nlogaddress ip port\n"
                                        << "crossfire" << QStringList();
        QTest::newRow("say answers nothing") << "say hi"
                                             << ""
                                             << "crossfire" << QStringList();
    }
    void commands() {
        QFETCH(QString, command);
        QTEST(ask(command), "answer");
        QTEST(server->currentMap(), "map");
        QTEST(server->bans(), "bans");
    }

    void dropAnswers() {
        server->setDropAnswers(true);
        // The spy is connected before the request goes out, so the signal cannot be missed.
        // Without an answer to wait for, it is the sign that the server has handled the command.
        QSignalSpy seen(server.get(), &PracticeServer::commandReceived);
        client->rcon(server->port(), "secret", "users");
        QVERIFY(seen.wait());
        // A dropped answer is still a received request: the recording is the same as without the
        // fault.
        QCOMPARE(server->received().size(), 1);
        QCOMPARE(server->commands(), QStringList{"users"});

        server->setDropAnswers(false);
        // The first answer to arrive is to the second command: the first got none.
        QCOMPARE(ask("sv_gravity"), QStringLiteral("\"sv_gravity\" is \"800\"\n"));
    }

    void answerDelay() {
        // The delay is fixed when the command arrives. Setting it back to 0 below does not hurry
        // the waiting answer, so the second command overtakes the first.
        server->setAnswerDelay(400);
        QSignalSpy seen(server.get(), &PracticeServer::commandReceived);
        QElapsedTimer clock;
        clock.start();
        client->rcon(server->port(), "secret", "users");
        QVERIFY(seen.wait());
        server->setAnswerDelay(0);

        // This answer arrives first, although its command was sent second; the delayed one is read
        // after it.
        QCOMPARE(ask("sv_gravity"), QStringLiteral("\"sv_gravity\" is \"800\"\n"));
        QVERIFY(answerText(client->nextBytes()).startsWith("userid"));
        // Below the 400 that were set, to leave room for the tolerance of timers.
        QVERIFY(clock.elapsed() >= 300);
    }

    void mapAnswerDropCount() {
        // The count covers answers to maps alone and is used up by the first of them, so the users
        // command in between is answered and the second maps goes through.
        server->setMapAnswerDropCount(1);
        client->rcon(server->port(), "secret", "maps *");
        QVERIFY(ask("users").startsWith("userid")); // the maps answer never came
        QVERIFY(ask("maps *").contains("(fs) maps/crossfire.bsp\n"));
    }

    void unreachableLogAddressKeepsServing_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("closed loopback port") << "127.0.0.1";
        // Refused by the socket itself: nothing leaves the machine.
        QTest::newRow("broadcast, not allowed on this socket") << "255.255.255.255";
    }
    void unreachableLogAddressKeepsServing() {
        QFETCH(QString, address);
        // Opening a socket and closing it again yields a port on which, most likely, nothing
        // listens. The inner block closes it before the server gets to use the number.
        quint16 closed = 0;
        {
            UdpClient gone;
            closed = gone.port();
        }
        ask(QStringLiteral("logaddress %1 %2").arg(address).arg(closed));
        ask("log on");
        // Five joins and five chat lines go to an address that refuses them. On loopback such a
        // refusal can come back as an error on the sending socket, which is the same one that
        // serves rcon.
        for (int i = 0; i < 5; ++i)
            server->playerSay(server->addPlayer(QStringLiteral("P%1").arg(i)), "hello", false);
        QVERIFY(ask("users").endsWith("5 users\n"));
        QVERIFY(ask("maps *").contains("bounce"));
    }

    void injectRawBytes() {
        // An injected answer goes to the last client heard from, so before the first request there
        // is nobody to send it to and the call returns false.
        QVERIFY(!server->injectAnswer("too early")); // no client yet
        ask("users");
        // Seventeen bytes: four FF and thirteen characters, without the closing NUL of a regular
        // answer. They have to arrive exactly like that, with no framing added.
        const QByteArray odd = QByteArray("\xff\xff\xff\xffl half a line", 17);
        QVERIFY(server->injectAnswer(odd));
        QCOMPARE(client->nextBytes(), odd);

        // Without a log address the call is refused, in the same way as injectAnswer without a
        // client.
        QVERIFY(!server->injectLog("nowhere yet"));
        startLogging();
        QVERIFY(server->injectLog("raw\r\n)\"x"));
        QCOMPARE(logs->nextBytes(), QByteArray("raw\r\n)\"x"));
        UdpClient other;
        // With an explicit address and port the bytes go there instead of to the log address.
        QVERIFY(server->injectLog("direct", QHostAddress::LocalHost, other.port()));
        QCOMPARE(other.nextBytes(), QByteArray("direct"));
    }

    // A failed start has to leave a message and report port 0, so that nobody takes the wanted
    // port for one that is being served.
    void busyPortFailsToStart() {
        PracticeServer second;
        second.setPort(server->port());
        QVERIFY(!second.start());
        QVERIFY(!second.errorString().isEmpty());
        QCOMPARE(second.port(), quint16(0));
        QVERIFY(ask("users").startsWith("userid")); // the first one still serves
    }

    // ---- The engine's parsing and framing, without a socket ----

    void tokenize_data() {
        // words is the line cut up as the engine does it; rest is what follows the first word, as
        // it was typed. Commands that need their argument unharmed can take it from rest.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("punctuation");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("rest");

        // Leading blanks before an argument are dropped from rest, the trailing ones stay.
        QTest::newRow("blanks") << "  maps   *  " << true << QStringList{"maps", "*"} << "*  ";
        QTest::newRow("quoted is one word") << "\"maps *\"" << true << QStringList{"maps *"} << "";
        QTest::newRow("quotes keep blanks, rest keeps quotes")
            << "kick \"Bob Smith\" bye now" << false
            << QStringList{"kick", "Bob Smith", "bye", "now"} << "\"Bob Smith\" bye now";
        // With punctuation on, a colon is a word of its own, so one Steam id becomes five words.
        // The rest still holds it in one piece.
        QTest::newRow("colons cut a Steam id")
            << "banid 0 STEAM_0:1:345" << true
            << QStringList{"banid", "0", "STEAM_0", ":", "1", ":", "345"} << "0 STEAM_0:1:345";
        QTest::newRow("open engine keeps colons")
            << "banid 0 STEAM_0:1:345" << false << QStringList{"banid", "0", "STEAM_0:1:345"}
            << "0 STEAM_0:1:345";
        // A line end closes the input for both words and rest, so the second line is not run as
        // part of the first.
        QTest::newRow("first line only")
            << "say hi\nquit" << true << QStringList{"say", "hi"} << "hi";
        // A comment ends the words but not the rest, which still shows it.
        QTest::newRow("comment") << "users // all of them" << true << QStringList{"users"}
                                 << "// all of them";
        QTest::newRow("non-ASCII")
            << QStringLiteral("kick \u0414\u0438\u043c\u043e\u043d") << true
            << QStringList{"kick", QStringLiteral("\u0414\u0438\u043c\u043e\u043d")}
            << QStringLiteral("\u0414\u0438\u043c\u043e\u043d");
    }
    // The flag is the one difference between the engines here: true cuts at colons, false keeps
    // them.
    void tokenize() {
        QFETCH(QString, line);
        QFETCH(bool, punctuation);
        const auto got = bw::practice::tokenize(line, punctuation);
        QTEST(got.words, "words");
        QTEST(got.rest, "rest");
    }

    // The buffer takes whole prints, so the place of a cut depends on how the text was printed and
    // not just on its length. The size covers the text and one spare byte, without the header.
    void frameFlushes_data() {
        QTest::addColumn<QList<QByteArray>>("prints");
        QTest::addColumn<int>("bufferSize");
        QTest::addColumn<QList<QByteArray>>("texts");

        QTest::newRow("nothing printed") << QList<QByteArray>{} << 8 << QList<QByteArray>{""};
        // The two prints are six bytes together, within the seven that a buffer of 8 can hold.
        QTest::newRow("fits") << QList<QByteArray>{"ab\n", "cd\n"} << 8
                              << QList<QByteArray>{"ab\ncd\n"};
        // The buffer holds size - 1 bytes: a piece that would not fit sends
        // what is there first.
        QTest::newRow("flush before a piece")
            << QList<QByteArray>{"abc\n", "def\n"} << 8 << QList<QByteArray>{"abc\n", "def\n"};
        // Three and four bytes make seven, which still goes into one flush; in the row before,
        // four and four make eight and do not.
        QTest::newRow("exactly full")
            << QList<QByteArray>{"abc", "def\n"} << 8 << QList<QByteArray>{"abcdef\n"};
        // Eleven bytes do not fit, so the still empty buffer is flushed first, which gives the
        // empty text. The piece is then cut to seven bytes and the remainder is lost.
        QTest::newRow("piece longer than the buffer is cut")
            << QList<QByteArray>{"0123456789\n"} << 8 << QList<QByteArray>{"", "0123456"};
    }
    void frameFlushes() {
        QFETCH(QList<QByteArray>, prints);
        QFETCH(int, bufferSize);
        QFETCH(QList<QByteArray>, texts);
        QList<QByteArray> framed;
        // The Challenge framing has two NULs after the text where the Classic one has one.
        for (const QByteArray& t : texts)
            framed << kFF + 'l' + t + QByteArray(2, '\0');
        QCOMPARE(bw::practice::frameFlushes(prints, bufferSize), framed);
    }

    // The piece size counts payload, without the nine bytes of header. In the last row 160 bytes
    // at 10 each would need sixteen pieces, so the size rises to 11: fourteen pieces take 154
    // bytes and the fifteenth the remaining 6.
    void splitPacket_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("one piece") << 10 << 1391 << QList<int>{10};
        QTest::newRow("just over") << 1401 << 1391 << QList<int>{1391, 10};
        QTest::newRow("even") << 300 << 100 << QList<int>{100, 100, 100};
        // Four bits for the count: the pieces grow rather than pass fifteen.
        QTest::newRow("never more than fifteen")
            << 160 << 10 << QList<int>{11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 6};
    }
    void splitPacket() {
        QFETCH(int, size);
        QFETCH(int, pieceSize);
        QFETCH(QList<int>, pieces);
        QByteArray datagram;
        // Running through the alphabet makes neighbouring bytes differ, so a piece that is shifted
        // or swapped breaks the final comparison.
        for (int i = 0; i < size; ++i)
            datagram += char('a' + i % 26);
        const auto split = bw::practice::splitPacket(datagram, 0x01020304, pieceSize);
        QCOMPARE(split.size(), pieces.size());
        QByteArray joined;
        for (int i = 0; i < split.size(); ++i) {
            // The sequence 0x01020304 is written little endian, so its bytes appear as 04 03 02 01
            // after the marker.
            QVERIFY(split[i].startsWith(QByteArray("\xfe\xff\xff\xff\x04\x03\x02\x01", 8)));
            // Index in the upper four bits, count in the lower four: the second of three pieces
            // carries 0x13.
            QCOMPARE(int(quint8(split[i][8])), (i << 4) | int(split.size()));
            QCOMPARE(int(split[i].size() - 9), pieces[i]);
            joined += split[i].mid(9);
        }
        QCOMPARE(joined, datagram);
    }

    // ---- Steam-era: challenge rcon ----

    void challengeNumberStaysForTheAddress() {
        server->setDialect(Dialect::Challenge);
        client->sendRaw(kFF + "challenge rcon\n", server->port());
        const QByteArray answer = client->nextBytes();
        // The number has to be plain decimal digits and the text has to end right after the line
        // feed.
        static const QRegularExpression shape(QStringLiteral("^challenge rcon (\\d+)\\n$"));
        QVERIFY(answer.startsWith(kFF) && answer.endsWith('\0'));
        // Takes off the four FF and the closing NUL before matching.
        const auto m = shape.match(QString::fromLatin1(answer.mid(4).chopped(1)));
        QVERIFY2(m.hasMatch(), answer.toHex(' '));
        const quint32 n = m.captured(1).toUInt();
        // The server's own record has to agree with what was sent, since later tests read the
        // number from there.
        QCOMPARE(server->challengeFor(QHostAddress::LocalHost), std::optional<quint32>(n));

        // Same address, other port: same number.
        UdpClient other;
        QCOMPARE(other.challenge(server->port()), std::optional<quint32>(n));
        QCOMPARE(client->challenge(server->port()), std::optional<quint32>(n));
        // Other words are not a challenge request.
        client->sendRaw(kFF + "challenge\n", server->port());
        client->sendRaw(kFF + "challenge rcon please\n", server->port());
        QVERIFY(!client->next(150));
        // Two requests from the client and one from the other socket. The two malformed ones got
        // no answer and are not recorded either.
        QCOMPARE(server->requests().size(), 3);
    }

    // setup names what is done to the server before the request goes out, and logged tells whether
    // the refusal may leave a line in the log.
    void challengeRefusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("request"); // %N: the challenge on file
        QTest::addColumn<QList<QByteArray>>("answer");
        QTest::addColumn<bool>("logged");

        // Refusals about the challenge have the type 9 and one NUL; those about the password have
        // the type l and two NULs, like a normal answer.
        const QByteArray noChallenge = kFF + "9No challenge for your address.\n" + '\0';
        const QByteArray badChallenge = kFF + "9Bad challenge.\n" + '\0';
        const QByteArray badPassword = kFF + "lBad rcon_password.\n" + QByteArray(2, '\0');
        QTest::newRow("no challenge asked for")
            << "none" << QByteArray("rcon 1234 \"secret\" users") << QList<QByteArray>{noChallenge}
            << false;
        // The second word is read as the challenge number. Here that is the quoted password, which
        // does not match the number on file, so the request fails before the password matters.
        QTest::newRow("2000-era shape") << "asked" << QByteArray("rcon \"secret\" \"users\"\r\n")
                                        << QList<QByteArray>{badChallenge} << false;
        // Renewing gives the address a new number, while forgetting removes it. So the same old
        // number is a bad challenge in this row and no challenge at all in the next.
        QTest::newRow("stale after renewal") << "renewed" << QByteArray("rcon %N \"secret\" users")
                                             << QList<QByteArray>{badChallenge} << false;
        QTest::newRow("forgotten") << "forgotten" << QByteArray("rcon %N \"secret\" users")
                                   << QList<QByteArray>{noChallenge} << false;
        QTest::newRow("wrong password") << "asked" << QByteArray("rcon %N \"guess\" users")
                                        << QList<QByteArray>{badPassword} << true;
        QTest::newRow("password unquoted, wrong") << "asked" << QByteArray("rcon %N guess users")
                                                  << QList<QByteArray>{badPassword} << true;
        // Fewer than three words fail before the challenge is looked at.
        QTest::newRow("too few words")
            << "none" << QByteArray("rcon 1") << QList<QByteArray>{badPassword} << true;
        QTest::newRow("no password set, even with a bad challenge")
            << "no password" << QByteArray("rcon 99 \"\" users")
            << QList<QByteArray>{kFF + "lBad rcon_password.\nNo password set for this server.\n" +
                                 QByteArray(2, '\0')}
            << true;
        QTest::newRow("no privilege")
            << "unprivileged" << QByteArray("rcon %N \"secret\" users")
            << QList<QByteArray>{kFF + "lBad rcon_password.\nNo privilege.\n" + QByteArray(2, '\0')}
            << true;
        // In quotes, "maps *" is a single word and no known command. This dialect says nothing
        // about that and sends an empty flush, yet the request counts as accepted and is logged.
        QTest::newRow("unknown command: an empty answer")
            << "asked" << QByteArray("rcon %N \"secret\" \"maps *\"")
            << QList<QByteArray>{kFF + 'l' + QByteArray(2, '\0')} << true;
    }
    void challengeRefusals() {
        QFETCH(QString, setup);
        QFETCH(QByteArray, request);
        QFETCH(bool, logged);
        server->setDialect(Dialect::Challenge);
        // Does two jobs: it sets the log target and, through askSteam, fetches the number that %N
        // stands for. It has to run before the password or the privilege is taken away.
        QCOMPARE(askSteam(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port())),
                 QStringLiteral("logaddress:  127.0.0.1:%1\n").arg(logs->port()));
        logs->drain(100);
        if (setup == "renewed")
            server->renewChallenges();
        // The server does the same for both; the rows differ in what they send, an invented number
        // or the one that was valid until now.
        if (setup == "forgotten" || setup == "none")
            server->forgetChallenges();
        if (setup == "no password")
            server->setPassword({});
        if (setup == "unprivileged")
            server->setRconPrivileged(false);
        // The number changes from run to run, so it can be put in here at the earliest. Requests
        // without %N are not altered.
        request.replace("%N", QByteArray::number(challenge.value_or(0)));

        client->sendRaw(kFF + request, server->port());
        QTEST(collect(*client), "answer");
        // The command is what follows the third blank, after rcon, number and password. For a
        // request with fewer words that is empty, and an empty command is recorded.
        QCOMPARE(server->commands().last(),
                 QString::fromUtf8(request).section(' ', 3).remove("\r\n"));
        const QStringList lines = logLines(Dialect::Challenge);
        // A challenge refusal drops the request before anything is logged.
        QCOMPARE(lines.size(), logged ? 1 : 0);
        // Just the rows with the right number and the right password expect "Rcon:"; other logged
        // refusals expect "Bad Rcon:". Both quote the request as it was received.
        if (logged)
            QVERIFY2(lines[0].startsWith(QStringLiteral("%1\"%2\" from \"%3\"")
                                             .arg(setup == "asked" && !request.contains("guess")
                                                      ? "Rcon: "
                                                      : "Bad Rcon: ",
                                                  QString::fromUtf8(request), from())),
                     qPrintable(lines[0]));
        if (setup == "unprivileged") // refused by privilege: banned as well
            QCOMPARE(server->bannedAddresses(),
                     QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
    }

    void challengeRconLogRepeatsTheRequest() {
        server->setDialect(Dialect::Challenge);
        // A target added this way gets lines without "log on". The call also fills in the
        // challenge number used below.
        askSteam(QStringLiteral("logaddress_add 127.0.0.1 %1").arg(logs->port()));
        logs->drain(100);
        // Built by hand to have a line feed at the end, which has to turn up inside the quotes of
        // the log line.
        const QByteArray request =
            "rcon " + QByteArray::number(*challenge) + " \"secret\" say hi\n";
        client->sendRaw(kFF + request, server->port());
        // Waiting for the answer makes sure that the command has run before the log is read.
        collect(*client);
        // The password stays in, and so does the line end: the line breaks in two.
        QCOMPARE(
            logLines(Dialect::Challenge),
            (QStringList{
                QStringLiteral("Rcon: \"%1\" from \"%2\"").arg(QString::fromUtf8(request), from()),
                "Server say \"hi\""}));
        QCOMPARE(server->commands().last(), QStringLiteral("say hi"));
        // The parsed request keeps the number as text, so it is compared with the number's decimal
        // form.
        QCOMPARE(server->requests().last().challenge, QString::number(*challenge));
        QCOMPARE(server->requests().last().password, QStringLiteral("secret"));
    }

    // Uses a clock of its own, so that the window can be crossed without waiting. The failures are
    // counted by address and not by port.
    void challengeBanAfterFiveFailuresInThirtySeconds() {
        bw::test::ManualClock clock;
        server->setDialect(Dialect::Challenge);
        server->setClock(&clock);
        const QString bad = QStringLiteral("Bad rcon_password.\n");
        // Four is one short of the limit, so none of these may lead to a ban.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(askSteam("users", "guess"), bad);
        // Old failures drop out of the window.
        clock.t += PracticeServer::kRconFailureWindow + std::chrono::seconds(1);
        // Were the first four still counted, the first of these would be the fifth and the right
        // password below would be refused.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(askSteam("users", "guess"), bad);
        // A right password is accepted between failures but does not clear them: one more wrong
        // guess is enough for the limit.
        QVERIFY(askSteam("users").startsWith("userid"));
        QVERIFY(server->bannedAddresses().isEmpty());

        // The fifth within the window marks the address; the next request is
        // refused whatever it holds, and from then on the address is banned.
        QCOMPARE(askSteam("users", "guess"), bad);
        // The password is right this time, and the answer is still the refusal. This is the
        // request that turns the mark into a ban.
        QCOMPARE(askSteam("users"), bad);
        QCOMPARE(server->bannedAddresses(),
                 QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
        // The type is l, but there is one NUL at the end, not the two of a normal answer.
        const QByteArray banned = kFF + "lYou have been banned from this server.\n" + '\0';
        client->sendRaw(kFF + "challenge rcon\n", server->port());
        QCOMPARE(collect(*client), QList<QByteArray>{banned});
        UdpClient other; // the ban is by address, any port
        // Not even a proper request, as it lacks the FF header; a banned address gets the message
        // for whatever it sends.
        other.sendRaw("anything", server->port());
        QCOMPARE(other.nextBytes(), banned);

        // Lifting the ban also has to end the effect of the old failures, as the next right
        // password is accepted at once. The challenge number from before is still valid.
        server->unbanAddress(QHostAddress::LocalHost);
        QVERIFY(askSteam("users").startsWith("userid"));
    }

    void challengeAnswers_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        // Six join and five are listed, the bot being left out. The name "a : b" contains the
        // column separator and is printed as it is.
        QTest::newRow("users: Steam ids, no bots")
            << "users"
            << QStringLiteral("userid : uniqueid : name\n"
                              "------ : ---------: ----\n"
                              "     1 : STEAM_0:1:345 : \u00c5sa\n"
                              "     2 : STEAM_ID_LAN : a : b\n"
                              "     3 : STEAM_ID_PENDING : Pending\n"
                              "     4 : VALVE_0:1:2 : Old\n"
                              "     5 : HLTV : Proxy\n"
                              "5 users\n");
        // The map marked outdated was given second but is listed first; the others keep the order
        // they were given in, with no sorting.
        QTest::newRow("maps: outdated first, then directory order")
            << "maps *"
            << "-------------\nOUTDATED:  old.bsp\ncrossfire.bsp\nbounce.bsp\nboot_camp.bsp\n";
        // Upper and lower case do not matter, and the argument has to match the start of the name,
        // unlike in the Classic dialect, where a part is enough.
        QTest::newRow("maps: a prefix, any case") << "maps BO"
                                                  << "-------------\nbounce.bsp\nboot_camp.bsp\n";
        QTest::newRow("maps: usage") << "maps"
                                     << "Usage:  maps <substring>\nmaps * for full listing\n";
        QTest::newRow("cvar") << "sv_gravity"
                              << "\"sv_gravity\" is \"800\"\n";
        // The tokenizer cuts at the colon, so the value is the word before it. The answer is
        // empty, which is why the test looks at the variable itself.
        QTest::newRow("cvar set, value cut at a colon") << "hostname My:Server"
                                                        << "";
        QTest::newRow("unknown command says nothing") << "users_please"
                                                      << "";
        QTest::newRow("changelevel to nowhere")
            << "changelevel nowhere"
            << "changelevel failed: 'nowhere' not found on server.\n";
        // The colon makes it four words: logaddress, the address, the colon and the port. The
        // command expects three.
        QTest::newRow("logaddress with ip:port is one word too many")
            << "logaddress 127.0.0.1:27776"
            << "logaddress:  usage\nlogaddress ip port\n";
        // PORT is replaced at run time. Without setPing a player shows a ping of 20 for user id 1
        // and one more for each further id, and a port of 27006 upwards. The bot counts among the
        // 6 active but has neither ping nor address.
        QTest::newRow("status")
            << "status"
            << QStringLiteral(
                   "hostname:  Practice Server\n"
                   "version :  48/1.1.2.7/Stdio 8684 secure  (10)\n"
                   "tcp/ip  :  127.0.0.1:PORT\n"
                   "map     :  crossfire at: 0 x, 0 y, 0 z\n"
                   "players :  6 active (16 max)\n\n"
                   "#      name userid uniqueid frag time ping loss adr\n"
                   "# 1    \"\u00c5sa\" 1 STEAM_0:1:345   0 00:00   20    0 127.0.0.1:27006\n"
                   "# 2  \"a : b\" 2 STEAM_ID_LAN   0 00:00   21    0 127.0.0.1:27007\n"
                   "# 3 \"Pending\" 3 STEAM_ID_PENDING   0 00:00   22    0 127.0.0.1:27008\n"
                   "# 4    \"Old\" 4 VALVE_0:1:2   0 00:00   23    0 127.0.0.1:27009\n"
                   "# 5  \"Proxy\" 5 HLTV hltv:0/128 delay:30 00:00   24    0 "
                   "127.0.0.1:27010\n"
                   "# 6  \"Ringo\" 6 BOT   0 00:00    0    0\n"
                   "6 users\n");
    }
    void challengeAnswers() {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        bw::test::ManualClock clock;
        // The clock stands still, so the time column of the status rows stays at 00:00 however
        // long the test takes.
        server->setClock(&clock);
        server->setDialect(Dialect::Challenge);
        server->setMaps({"crossfire", "old", "bounce", "boot_camp"});
        server->setMapOutdated("old");
        server->addPlayer(QStringLiteral("\u00c5sa"));
        server->addPlayer("a : b", "STEAM_ID_LAN");
        server->addPlayer("Pending", "STEAM_ID_PENDING");
        server->addPlayer("Old", "VALVE_0:1:2");
        server->addPlayer("Proxy", "HLTV");
        // Added last, so that its user id leaves no gap between the listed players.
        server->addBot("Ringo");
        // The port is known only once the server runs, so the placeholder is filled in here.
        QCOMPARE(askSteam(command), answer.replace("PORT", QString::number(server->port())));
        if (command.startsWith("hostname"))
            QCOMPARE(server->cvar("hostname"), QStringLiteral("My"));
    }

    void challengeLongAnswerIsFlushedBetweenLines() {
        server->setDialect(Dialect::Challenge);
        QStringList maps;
        QString expected = "-------------\n";
        // A line is 31 bytes: a name of 26, ".bsp" and the line feed.
        for (int i = 0; i < 200; ++i) {
            maps << QStringLiteral("a_rather_long_map_name_%1").arg(i, 3, 10, QChar('0'));
            expected += maps.last() + ".bsp\n";
        }
        server->setMaps(maps);
        const QList<QByteArray> datagrams = askFlushes("maps *");
        // Holds for whole flushes and split pieces alike: no datagram may be longer than the
        // limit.
        for (const QByteArray& d : datagrams)
            QVERIFY(d.size() <= bw::practice::kMaxUnsplit);
        // Some flushes land just under the buffer size and go split.
        const QList<QByteArray> flushes = reassemble(datagrams);
        QVERIFY(flushes.size() >= 2);
        // Fewer flushes than datagrams means that at least one was split. Forty-five lines make
        // 1395 bytes, which the buffer still takes, but with seven bytes of framing the datagram
        // has 1402 and is over the limit of 1400.
        QVERIFY(flushes.size() < datagrams.size());
        QString joined;
        for (const QByteArray& d : flushes) {
            const QString text = flushText(d);
            // Flushes end between prints, and maps prints line by line, so no line may be torn
            // across two of them.
            QVERIFY2(text.endsWith('\n'), qPrintable(text.right(40)));
            joined += text;
        }
        QCOMPARE(joined, expected);
    }

    // A flush of 1394..1399 bytes makes a datagram over 1400: the engine
    // sends that one as split packets.
    void challengeOverlongFlushGoesSplit() {
        server->setDialect(Dialect::Challenge);
        QStringList maps;
        // Sixty lines of 23 bytes and the header of 14 make 1394. The sixty-first would bring it
        // to 1417, more than the buffer holds, so it starts a second flush.
        for (int i = 0; i < 61; ++i)
            maps
                << QStringLiteral("eighteen_chars_%1").arg(i, 3, 10, QChar('0')); // 23 bytes a line
        server->setMaps(maps);
        const QList<QByteArray> datagrams = askFlushes("maps *");
        QCOMPARE(datagrams.size(), 3); // two pieces, then the last line in a flush of its own
        const auto first = splitPiece(datagrams[0]);
        const auto second = splitPiece(datagrams[1]);
        QVERIFY(first && second);
        QCOMPARE(first->sequence, second->sequence);
        QCOMPARE(std::pair(first->index, first->count), std::pair(0, 2));
        QCOMPARE(std::pair(second->index, second->count), std::pair(1, 2));
        // The first flush is a datagram of 1401 bytes with its framing. The first piece carries
        // 1391 of them and is 1400 long with its nine bytes of header; the second carries the last
        // 10.
        QCOMPARE(datagrams[0].size(), bw::practice::kMaxUnsplit);
        // The payloads have to be joined before the frame is read, since the header is in the
        // first piece and the closing NULs are in the second.
        const QString text = flushText(first->payload + second->payload);
        QCOMPARE(text.size(), 14 + 60 * 23);
        QCOMPARE(flushText(datagrams[2]), maps.last() + ".bsp\n");
    }

    void challengeSplitOnRequest() {
        server->setDialect(Dialect::Challenge);
        server->addPlayer("Ann");
        // The unsplit answer is kept as the reference: the pieces have to add up to the same
        // bytes, framing included.
        const QByteArray whole = askFlushes("users").value(0);
        server->splitNextAnswer(20);
        const QList<QByteArray> pieces = askFlushes("users");
        // Rounds up. With Ann alone the datagram is 94 bytes, 87 of text and 7 of framing, which
        // gives five pieces: four of 20 and one of 14.
        QCOMPARE(pieces.size(), int((whole.size() + 19) / 20));
        QByteArray joined;
        std::optional<qint32> sequence;
        for (int i = 0; i < pieces.size(); ++i) {
            const auto piece = splitPiece(pieces[i]);
            QVERIFY(piece);
            QCOMPARE(piece->index, i);
            QCOMPARE(piece->count, int(pieces.size()));
            QVERIFY(piece->payload.size() <= 20);
            // The first piece has nothing to compare with; those after it have to carry the same
            // sequence number.
            QVERIFY(!sequence || *sequence == piece->sequence);
            sequence = piece->sequence;
            joined += piece->payload;
        }
        QCOMPARE(joined, whole);
        // Only that one answer.
        QCOMPARE(askFlushes("users"), QList<QByteArray>{whole});
        server->splitNextAnswer(20);
        const auto next = splitPiece(askFlushes("users").value(0));
        // A new answer has to have a new sequence number, or a receiver could join pieces of two
        // different answers.
        QVERIFY(next && next->sequence != *sequence);
    }

    void challengeLogTargets() {
        server->setDialect(Dialect::Challenge);
        UdpClient added;
        // The form in which the server prints an endpoint, used in the answers to both adding and
        // deleting.
        const QString addedAt = QStringLiteral("127.0.0.1:%1").arg(added.port());
        QCOMPARE(askSteam(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port())),
                 QStringLiteral("logaddress:  127.0.0.1:%1\n").arg(logs->port()));
        QCOMPARE(askSteam("logaddress_add 127.0.0.1 " + QString::number(added.port())),
                 "logaddress_add:  " + addedAt + "\n");
        // localhost resolves to the address already present, and the list compares the resolved
        // endpoint and not the text.
        QCOMPARE(askSteam("logaddress_add localhost " + QString::number(added.port())),
                 QStringLiteral("logaddress_add:  address already in list\n"));
        QCOMPARE(server->logTargets().size(), 2);
        logs->drain(100);
        added.drain(100);

        // Lines go out without "log on"; the secret marks the added target's
        // lines only.
        QCOMPARE(askSteam("sv_logsecret 4711"), QString());
        // This makes three lines: connected, validated and entered. With the Rcon line of the
        // command before, four datagrams are waiting for each target.
        server->addPlayer("Ann");
        // Skips the Rcon line and takes the next one. It is parsed without a secret, which shows
        // that the first target's lines are not marked.
        QCOMPARE(logLines(Dialect::Challenge).mid(1, 1),
                 QStringList{QStringLiteral(
                     "\"Ann<1><STEAM_0:1:345><>\" connected, address \"127.0.0.1:27006\"")});
        // The Rcon line is logged before the command runs, so before the secret.
        const QList<QByteArray> secret = added.drain(150);
        QCOMPARE(secret.size(), 4);
        // The Rcon line quotes the request with its own quotes around the password, so the quotes
        // are nested and not escaped.
        QCOMPARE(logEvent(secret[0], Dialect::Challenge),
                 QStringLiteral("Rcon: \"rcon %1 \"secret\" sv_logsecret 4711\" from \"%2\"")
                     .arg(*challenge)
                     .arg(from()));
        // Parsed without the secret, the line must not be recognised; the same datagram parsed
        // with 4711 gives the event.
        QVERIFY(logEvent(secret[1], Dialect::Challenge).startsWith("<not a log line"));
        QCOMPARE(
            logEvent(secret[1], Dialect::Challenge, "4711"),
            QStringLiteral("\"Ann<1><STEAM_0:1:345><>\" connected, address \"127.0.0.1:27006\""));
        QCOMPARE(logEvent(secret[3], Dialect::Challenge, "4711"),
                 QStringLiteral("\"Ann<1><STEAM_0:1:345><>\" entered the game"));
        // Zero switches the secret off, and the added target gets ordinary lines again.
        server->setLogSecret("0");
        server->logEvent("plain again");
        QCOMPARE(logEvent(added.nextBytes(), Dialect::Challenge), QStringLiteral("plain again"));
        logs->drain(100);

        QCOMPARE(askSteam("logaddress_del 127.0.0.1 " + QString::number(added.port())),
                 "deleting:  " + addedAt + "\n");
        // The main log address is still set, but it does not belong to the list that
        // logaddress_del works on, so that list counts as empty.
        QCOMPARE(askSteam("logaddress_del 127.0.0.1 " + QString::number(added.port())),
                 QStringLiteral("logaddress_del:  No addresses added yet\n"));
        QCOMPARE(server->logTargets(), QList<bw::practice::Endpoint>{server->logAddress()});
        askSteam("logaddress_add 127.0.0.1 " + QString::number(added.port()));
        // Clears the added targets and leaves the main address, like deleting them one by one.
        askSteam("logaddress_delall");
        QCOMPARE(server->logTargets(), QList<bw::practice::Endpoint>{server->logAddress()});
        added.drain(100);
        server->logEvent("after");
        QVERIFY(!added.next(100));
    }

    void challengePlayerLines() {
        server->setDialect(Dialect::Challenge);
        askSteam(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port()));
        logs->drain(100);
        const int asa = server->addPlayer(QStringLiteral("\u00c5sa"));
        // The name imitates the id part that follows a name in log lines, and the server writes it
        // out as it is. The pending id means that no "validated" line appears until validatePlayer
        // gives the real one.
        const int late = server->addPlayer("x<3><STEAM_0:0:1><CT>", "STEAM_ID_PENDING");
        const int bot = server->addBot("Ringo");
        server->validatePlayer(late, "STEAM_0:0:77");
        // The line about joining still shows an empty team; the new one is seen from the next line
        // on, as in the chat line below.
        server->joinTeam(asa, "CT");
        server->joinTeam(bot, "TERRORIST");
        // The last argument marks the speaker as dead, which adds "(dead)" to the line.
        server->playerSay(asa, "gg", false, true);
        server->playerSay(late, "say \"x\"", true);
        server->renamePlayer(late, QStringLiteral("\u0414\u0438\u043c\u043e\u043d"));
        server->playerKill(bot, asa, "ak47");
        // A new map starts the round of entering again for everybody, bots included, and clears
        // the teams, so later lines show empty brackets where CT stood.
        server->changeMap("bounce");
        server->removePlayer(asa);
        // The words after the user id are the reason, and both of them arrive in the message. A
        // reader of the log sees Rcon, then Kick, then the disconnect.
        askSteam(QStringLiteral("kick #%1 bye now").arg(late));
        const QStringList expected = {
            QStringLiteral(
                "\"\u00c5sa<1><STEAM_0:1:345><>\" connected, address \"127.0.0.1:27006\""),
            QStringLiteral("\"\u00c5sa<1><STEAM_0:1:345><>\" STEAM USERID validated"),
            QStringLiteral("\"\u00c5sa<1><STEAM_0:1:345><>\" entered the game"),
            QStringLiteral("\"x<3><STEAM_0:0:1><CT><2><STEAM_ID_PENDING><>\" connected, address "
                           "\"127.0.0.1:27007\""),
            QStringLiteral("\"x<3><STEAM_0:0:1><CT><2><STEAM_ID_PENDING><>\" entered the game"),
            QStringLiteral("\"Ringo<3><BOT><>\" entered the game"),
            QStringLiteral("\"x<3><STEAM_0:0:1><CT><2><STEAM_0:0:77><>\" STEAM USERID validated"),
            QStringLiteral("\"\u00c5sa<1><STEAM_0:1:345><>\" joined team \"CT\""),
            QStringLiteral("\"Ringo<3><BOT><>\" joined team \"TERRORIST\""),
            QStringLiteral("\"\u00c5sa<1><STEAM_0:1:345><CT>\" say \"gg\" (dead)"),
            QStringLiteral("\"x<3><STEAM_0:0:1><CT><2><STEAM_0:0:77><>\" say_team \"say \"x\"\""),
            QStringLiteral("\"x<3><STEAM_0:0:1><CT><2><STEAM_0:0:77><>\" changed name to "
                           "\"\u0414\u0438\u043c\u043e\u043d\""),
            QStringLiteral("\"Ringo<3><BOT><TERRORIST>\" killed \"\u00c5sa<1><STEAM_0:1:345><CT>\" "
                           "with \"ak47\""),
            QStringLiteral("Loading map \"bounce\""),
            QStringLiteral("Started map \"bounce\" (CRC \"CRC\")"),
            // Everybody enters again, no one left; teams are picked anew.
            QStringLiteral("\"\u00c5sa<1><STEAM_0:1:345><>\" entered the game"),
            QStringLiteral(
                "\"\u0414\u0438\u043c\u043e\u043d<2><STEAM_0:0:77><>\" entered the game"),
            QStringLiteral("\"Ringo<3><BOT><>\" entered the game"),
            QStringLiteral("\"\u00c5sa<1><STEAM_0:1:345><>\" disconnected"),
            QStringLiteral("Rcon: \"rcon %1 \"secret\" kick #2 bye now\" from \"%2\"")
                .arg(*challenge)
                .arg(from()),
            QStringLiteral("Kick: \"\u0414\u0438\u043c\u043e\u043d<2><STEAM_0:0:77><>\" was kicked "
                           "by \"Console\" (message \"bye now\")"),
            QStringLiteral("\"\u0414\u0438\u043c\u043e\u043d<2><STEAM_0:0:77><>\" disconnected"),
        };
        QStringList lines = logLines(Dialect::Challenge);
        // The checksum's value does not matter here, so a fixed word replaces it before the lists
        // are compared. The pattern allows a minus sign.
        static const QRegularExpression crc(QStringLiteral("\\(CRC \"-?\\d+\"\\)"));
        lines.replaceInStrings(crc, QStringLiteral("(CRC \"CRC\")"));
        QCOMPARE(lines, expected);
        // UTF-8 on the wire, and the bot nowhere in `users`.
        QCOMPARE(askSteam("users"),
                 QStringLiteral("userid : uniqueid : name\n------ : ---------: ----\n0 users\n"));
    }

    void challengeBanid_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("bans");
        QTest::addColumn<int>("playersLeft");
        // The id arrives as five words because of its colons, so the command has to join them
        // again before it can be stored.
        QTest::newRow("Steam id, cut at its colons and put together again")
            << "banid 0 STEAM_0:1:345"
            << "" << QStringList{"STEAM_0:1:345"} << 2;
        QTest::newRow("by user id, with kick") << "banid 5 #1 kick"
                                               << "" << QStringList{"STEAM_0:1:345"} << 1;
        // User id 2 exists but belongs to the bot, which has no id to ban, so the answer is the
        // same as for an unknown player.
        QTest::newRow("not a bot") << "banid 0 #2"
                                   << "SV_BanId_f:  Couldn't find #userid 2\n"
                                   << QStringList{} << 2;
        QTest::newRow("usage") << "banid 0"
                               << "Usage:  banid <minutes> <uniqueid or #userid> { kick }\n"
                                  "Use 0 minutes for permanent\n"
                               << QStringList{} << 2;
    }
    // Players left counts Ringo as well: two when nobody is kicked, one when Ann is.
    void challengeBanid() {
        QFETCH(QString, command);
        server->setDialect(Dialect::Challenge);
        server->addPlayer("Ann");
        server->addBot("Ringo");
        QTEST(askSteam(command), "answer");
        QTEST(server->bans(), "bans");
        QTEST(int(server->players().size()), "playersLeft");
    }

    // Classic has no row, because there "log on" does not echo log lines into the answer.
    void logEchoFillsAnswers_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::newRow("challenge") << Dialect::Challenge;
        QTest::newRow("plain") << Dialect::Plain;
    }
    void logEchoFillsAnswers() {
        QFETCH(Dialect, dialect);
        server->setDialect(dialect);
        const bool steam = dialect == Dialect::Challenge;
        // Taken before logging starts, as the case to compare with: say by itself prints nothing.
        QCOMPARE(askAny("say hi"), QString());
        const QString on = askAny("log on");
        // Checks the shape and leaves the changing parts open: file name, stamp and version. The
        // "L " before the stamp and the name of the game differ between the dialects.
        static const QRegularExpression fileStarted(
            QStringLiteral("^Server logging data to file logs/L\\d{7}\\.log\\n"
                           "(L )?\\d\\d/\\d\\d/\\d{4} - \\d\\d:\\d\\d:\\d\\d: Log file started "
                           "\\(file \"logs/L\\d{7}\\.log\"\\) \\(game \"(cstrike|valve)\"\\) "
                           "\\(version \"[^\"]+\"\\)\\n$"));
        QVERIFY2(fileStarted.match(on).hasMatch(), qPrintable(on));
        QVERIFY(server->loggingOn());
        // With logging on, the line that say writes to the log is also printed to the console, and
        // so it ends up in the answer to the command that caused it.
        const QString echoed = askAny("say hi");
        // The Plain line has one quote more at the end than would balance; this is the form the
        // server sends, and plainRequotesTheCommand expects it as well.
        QVERIFY2(echoed.endsWith(steam ? QStringLiteral(": Server say \"hi\"\n")
                                       : QStringLiteral(": Server say: \"hi\"\"\n")),
                 qPrintable(echoed));
        QCOMPARE(echoed.startsWith("L "), steam);
        // Turns the echo off while logging goes on, so say is silent again.
        askAny("mp_logecho 0");
        QCOMPARE(askAny("say hi"), QString());
        askAny("mp_logecho 1");
        const QString off = askAny("log off");
        QVERIFY2(off.contains(": Log file closed\n"), qPrintable(off));
        // Both say that the file is closed, but the sentence after it belongs to the Challenge
        // dialect.
        QCOMPARE(off.endsWith("Server logging disabled.\n"), steam);
        QVERIFY(!server->loggingOn());
    }

    // ---- The open engine: no challenge, print pieces ----

    void plainRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("answer");
        // The closing datagram. Its presence or absence is what separates an accepted command
        // without output from a refusal.
        const QByteArray end = kFF + "print\n";
        QTest::newRow("LF") << QByteArray("rcon secret sv_gravity\n")
                            << QList<QByteArray>{kFF + "print\n\"sv_gravity\" is \"800\"\n", end};
        QTest::newRow("quoted password, CR LF")
            << QByteArray("rcon \"secret\" sv_gravity\r\n")
            << QList<QByteArray>{kFF + "print\n\"sv_gravity\" is \"800\"\n", end};
        QTest::newRow("nothing after")
            << QByteArray("rcon secret sv_gravity")
            << QList<QByteArray>{kFF + "print\n\"sv_gravity\" is \"800\"\n", end};
        // In quotes the command is one word with a blank in it, so it is looked up as a whole and
        // not found. Unlike Challenge, this dialect reports the unknown command.
        QTest::newRow("a quoted command is one unknown word")
            << QByteArray("rcon \"secret\" \"maps *\"\r\n")
            << QList<QByteArray>{kFF + "print\n^3Warning: ^7Unknown command \"maps *\"\n", end};
        QTest::newRow("no users command")
            << QByteArray("rcon secret users")
            << QList<QByteArray>{kFF + "print\n^3Warning: ^7Unknown command \"users\"\n", end};
        QTest::newRow("nothing printed: only the closing datagram")
            << QByteArray("rcon secret say hi") << QList<QByteArray>{end};
        QTest::newRow("wrong password: silence")
            << QByteArray("rcon guess sv_gravity\n") << QList<QByteArray>{};
        // The second word is the password here, so a request in the Challenge shape offers 12345
        // as the password and is refused in silence.
        QTest::newRow("a challenge number is a wrong password")
            << QByteArray("rcon 12345 secret status") << QList<QByteArray>{};
        QTest::newRow("challenge rcon: silence")
            << QByteArray("challenge rcon\n") << QList<QByteArray>{};
    }
    void plainRequests() {
        QFETCH(QByteArray, request);
        QFETCH(QList<QByteArray>, answer);
        server->setDialect(Dialect::Plain);
        client->sendRaw(kFF + request, server->port());
        QList<QByteArray> got;
        // Where silence is expected a short wait has to do, as it is spent in full; an expected
        // answer gets up to 5 seconds, which a passing test does not use up.
        while (const auto d = client->next(answer.isEmpty() ? 150 : 5000)) {
            got << d->data();
            if (d->data() == kFF + "print\n")
                break;
        }
        QCOMPARE(got, answer);
        // For an empty list value(-1) gives an empty byte array, so its size is 0. Otherwise the
        // last datagram is the closing one: four FF and the six bytes of "print\n".
        QCOMPARE(got.value(got.size() - 1).size(), answer.isEmpty() ? 0 : 10);
    }

    void plainMapsAndStatus() {
        server->setDialect(Dialect::Plain);
        server->setMaps({"stalkyard", "crossfire", "old", "Bounce"});
        server->setMapOutdated("old");
        // One datagram per printed row, sorted, colour codes and all.
        QCOMPARE(
            askPrints("rcon secret maps *"),
            (QList<QByteArray>{
                kFF + "print\n          Bounce (Half-Life) ^3^7 ^2 ^7\n",
                kFF + "print\n       crossfire (Half-Life) ^3^7 ^2 ^7\n",
                kFF + "print\n             old (?"
                      "?) ^3^7 ^2 ^7\n",
                kFF + "print\n       stalkyard (Half-Life) ^3^7 ^2 ^7\n",
                kFF + "print\n-------------------\nDirectory: \"valve/maps\" - Maps listed: 4\n",
                kFF + "print\n"}));
        // The argument may stand anywhere in the name and in either case: ALK finds stalkyard.
        QCOMPARE(
            askPlain("maps ALK"),
            QStringLiteral("       stalkyard (Half-Life) ^3^7 ^2 ^7\n"
                           "-------------------\nDirectory: \"valve/maps\" - Maps listed: 1\n"));
        QCOMPARE(askPlain("maps zzz"), QStringLiteral("No related map found in \"valve/maps\"\n"));
        server->addPlayer("Bob Smith");
        const QString status = askPlain("status");
        QVERIFY2(status.startsWith("map: crossfire\n# score ping dev  lastmsg qport"),
                 qPrintable(status));
        // Name and address are set off by tabs, so a blank in the name does no harm to the
        // columns. The address has no port.
        QVERIFY2(status.contains("\tBob Smith\t127.0.0.1\n"), qPrintable(status));
    }

    void plainRequotesTheCommand() {
        server->setDialect(Dialect::Plain);
        askPlain(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port()));
        logs->drain(100);
        server->addPlayer("Bob Smith");
        // A second player whose name is the beginning of the first one's, to show that the kick by
        // name takes the quoted name as a whole.
        server->addPlayer("Bob");
        logs->drain(100);
        QCOMPARE(askPlain("say hello there"), QString());
        QCOMPARE(server->requests().last().words, (QStringList{"say", "hello", "there"}));
        QCOMPARE(server->commands().last(), QStringLiteral("say hello there"));
        // Of the reason just the first word arrives in the Kick line, since in this dialect the
        // command is cut into words and the next one is taken as the message.
        askPlain("kick \"Bob Smith\" bye now");
        QCOMPARE(askPlain("kick Nobody"), QStringLiteral("Client is not on the server\n"));
        // Bob has user id 2 and no reason is given, so his Kick line ends without a message part.
        askPlain("kick #2");
        const QStringList lines = logLines(Dialect::Plain);
        // The negative lookahead keeps the lines that do not start with "Rcon: ", so the list can
        // concentrate on what the commands caused.
        QCOMPARE(lines.filter(QRegularExpression("^(?!Rcon: )")),
                 (QStringList{
                     "Server say: \"hello\" \"there\"\"",
                     "Kick: \"Bob Smith<1><ID_LAN><>\" was kicked by \"Console\" (message \"bye\")",
                     "\"Bob Smith<1><ID_LAN><1>\" disconnected",
                     "Kick: \"Bob<2><ID_LAN><>\" was kicked by \"Console\"",
                     "\"Bob<2><ID_LAN><2>\" disconnected"}));
    }

    void plainLogLines() {
        server->setDialect(Dialect::Plain);
        QCOMPARE(askPlain(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port())),
                 QStringLiteral("logaddress: 127.0.0.1:%1\n").arg(logs->port()));
        // The list of additional targets belongs to the Challenge dialect; here there is one log
        // address.
        QCOMPARE(askPlain("logaddress_add 127.0.0.1 1"),
                 QStringLiteral("^3Warning: ^7Unknown command \"logaddress_add\"\n"));
        logs->drain(100);
        server->addPlayer("Ann");
        // In the "connected" line the second field counts from 0 while the user id counts from 1,
        // so this player is <2><1> there and <2><ID_LAN><2> afterwards.
        const int bob = server->addPlayer("Bob Smith");
        server->playerSay(bob, "hello world", false, true); // no "(dead)" here
        server->playerSay(bob, "team words", true);
        server->renamePlayer(bob, QStringLiteral("\u00c5sa"));
        server->changeMap("bounce");
        server->removePlayer(bob);
        // Gets no answer, so there is nothing to wait for; its trace is the Bad Rcon line, which
        // logLines waits for.
        client->sendRaw(kFF + "rcon guess status", server->port());
        QStringList lines = logLines(Dialect::Plain);
        static const QRegularExpression crc(QStringLiteral("\\(CRC \"-?\\d+\"\\)"));
        lines.replaceInStrings(crc, QStringLiteral("(CRC \"CRC\")"));
        QCOMPARE(lines,
                 (QStringList{"\"Ann<1><0><>\" connected, address \"127.0.0.1:27006\"",
                              "\"Ann<1><ID_LAN><1>\" entered the game",
                              "\"Bob Smith<2><1><>\" connected, address \"127.0.0.1:27007\"",
                              "\"Bob Smith<2><ID_LAN><2>\" entered the game",
                              "\"Bob Smith<2><ID_LAN><2>\" say \"hello world\"",
                              "\"Bob Smith<2><ID_LAN><2>\" say_team \"team words\"",
                              "\"Bob Smith<2><ID_LAN><2>\" changed name to \"\u00c5sa\"",
                              "Loading map \"bounce\"", "Started map \"bounce\" (CRC \"CRC\")",
                              "\"Ann<1><ID_LAN><1>\" entered the game",
                              "\"\u00c5sa<2><ID_LAN><2>\" entered the game",
                              "\"\u00c5sa<2><ID_LAN><2>\" disconnected",
                              QStringLiteral("Bad Rcon from \"%1\"").arg(from())}));
        // Takes the log address away altogether, after which an event has nowhere to go.
        askPlain("logaddress off");
        logs->drain(100);
        server->logEvent("gone");
        QVERIFY(!logs->next(100));
    }

    // The open engine copies the Rcon log line out of its receive buffer
    // without ending it: the tail of a longer datagram before shows through.
    void plainRconLineKeepsLeftovers() {
        server->setDialect(Dialect::Plain);
        askPlain(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port()));
        // Has to be longer than the next request, and refused or not makes no difference: what
        // counts is that it was in the buffer before.
        const QByteArray longer = "rcon guess a_command_long_enough_to_leave_a_tail\n";
        const QByteArray shorter = "rcon secret say hi";
        client->sendRaw(kFF + longer, server->port());
        // This request is 18 bytes long, so the log line goes on with the old datagram from byte
        // 18: "rcon secret say hi" is followed by "nd_long_enough_to_leave_a_tail" and its line
        // feed. The command itself is not affected and says just "hi".
        askPrints(shorter);
        QCOMPARE(
            logLines(Dialect::Plain),
            (QStringList{QStringLiteral("Bad Rcon from \"%1\"").arg(from()),
                         QStringLiteral("Rcon: \"%1\" from \"%2\"")
                             .arg(QString::fromUtf8(shorter + longer.mid(shorter.size())), from()),
                         // Requoted: the engine's quote stripping takes the
                         // trailing blank instead of the closing quote.
                         "Server say: \"hi\"\""}));
    }

    // ---- Every dialect ----

    void hooksWorkInEveryDialect_data() { addDialectRows(); }
    // Goes through the fault and injection hooks in turn on one server, putting each back before
    // the next so that they do not add up.
    void hooksWorkInEveryDialect() {
        QFETCH(Dialect, dialect);
        server->setDialect(dialect);
        const QString gravity = QStringLiteral("\"sv_gravity\" is \"800\"\n");
        QCOMPARE(askAny("sv_gravity"), gravity);
        // Challenge has one datagram more, the request for the number. It counts as received but
        // is no command, so the list of commands is the same in all dialects.
        QCOMPARE(server->received().size(), dialect == Dialect::Challenge ? 2 : 1);
        QVERIFY(server->received().last().startsWith(kFF + "rcon "));
        QCOMPARE(server->commands(), QStringList{"sv_gravity"});

        // Dropped: no answer at all (the open engine's closing one included);
        // the first to arrive is the answer to the next command.
        server->setDropAnswers(true);
        QSignalSpy seen(server.get(), &PracticeServer::commandReceived);
        // Sent without waiting for an answer, since none will come. The challenge number is on
        // hand from the askAny above.
        sendAny("sv_gravity");
        QVERIFY(seen.wait());
        server->setDropAnswers(false);
        QCOMPARE(askAny("sv_gravity"), gravity);

        // The maps answer dropped once, the next one comes.
        server->setMapAnswerDropCount(1);
        // Not awaited either. If its answer were sent after all, the next question would read it
        // and fail the comparison.
        sendAny("maps *");
        QCOMPARE(askAny("sv_gravity"), gravity);
        QVERIFY(askAny("maps *").contains("crossfire"));

        // Delayed: it still comes, later.
        server->setAnswerDelay(300);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(askAny("sv_gravity"), gravity);
        // Fifty below the delay that was set, for the tolerance of timers.
        QVERIFY(clock.elapsed() >= 250);
        server->setAnswerDelay(0);

        QVERIFY(server->injectAnswer("odd bytes"));
        QCOMPARE(client->nextBytes(), QByteArray("odd bytes"));
        askAny(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port()));
        // Needed for Classic; the other two already log once they have an address. Their Rcon
        // lines are drained before the raw bytes are injected.
        askAny("log on");
        logs->drain(100);
        QVERIFY(server->injectLog("raw log"));
        QCOMPARE(logs->nextBytes(), QByteArray("raw log"));
    }

    // The same story in each dialect's words and id shapes.
    void playerLineShapes_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("classic") << Dialect::Classic
                                 << QStringList{"\"Zo\u00eb<1><WON:345>\" has entered the game",
                                                "\"Zo\u00eb<1><WON:345>\" say \"hi\"",
                                                "\"Zo\u00eb<1><WON:345>\" say_team \"go\"",
                                                "\"Zo\u00eb<1><WON:345>\" changed name to \"Q\"",
                                                "\"Q<1><WON:345>\" disconnected"};
        // This dialect puts the "validated" line between connected and entered. The last bracket
        // is the team, empty until one is joined.
        QTest::newRow("challenge")
            << Dialect::Challenge
            << QStringList{
                   "\"Zo\u00eb<1><STEAM_0:1:345><>\" connected, address \"127.0.0.1:27006\"",
                   "\"Zo\u00eb<1><STEAM_0:1:345><>\" STEAM USERID validated",
                   "\"Zo\u00eb<1><STEAM_0:1:345><>\" entered the game",
                   "\"Zo\u00eb<1><STEAM_0:1:345><>\" say \"hi\"",
                   "\"Zo\u00eb<1><STEAM_0:1:345><>\" say_team \"go\"",
                   "\"Zo\u00eb<1><STEAM_0:1:345><>\" changed name to \"Q\"",
                   "\"Q<1><STEAM_0:1:345><>\" disconnected"};
        // The id differs between the first line and the later ones: <0> when connecting, ID_LAN
        // once in the game.
        QTest::newRow("plain") << Dialect::Plain
                               << QStringList{
                                      "\"Zo\u00eb<1><0><>\" connected, address \"127.0.0.1:27006\"",
                                      "\"Zo\u00eb<1><ID_LAN><1>\" entered the game",
                                      "\"Zo\u00eb<1><ID_LAN><1>\" say \"hi\"",
                                      "\"Zo\u00eb<1><ID_LAN><1>\" say_team \"go\"",
                                      "\"Zo\u00eb<1><ID_LAN><1>\" changed name to \"Q\"",
                                      "\"Q<1><ID_LAN><1>\" disconnected"};
    }
    void playerLineShapes() {
        QFETCH(Dialect, dialect);
        QFETCH(QStringList, lines);
        server->setDialect(dialect);
        askAny(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port()));
        askAny("log on");
        // Removes the Rcon lines that the two commands above leave in some dialects, so the list
        // below starts with the player.
        logs->drain(150);
        const int id = server->addPlayer(QStringLiteral("Zo\u00eb"));
        server->playerSay(id, "hi");
        server->playerSay(id, "go", true);
        server->renamePlayer(id, "Q");
        server->removePlayer(id);
        // Kept as raw bytes, because the encoding of the name is checked after the texts.
        const QList<QByteArray> datagrams = logs->drain(150);
        QStringList got;
        for (const QByteArray& d : datagrams)
            got << (dialect == Dialect::Classic ? logEvent(d) : logEvent(d, dialect));
        QCOMPARE(got, lines);
        // One byte on the wire for the 2000-era server, two (UTF-8) for the others.
        QVERIFY(datagrams.last().size() > 0);
        // ë is EB in cp1252 and C3 AB in UTF-8. The "<" after it makes sure that the byte is the
        // last of the name.
        QCOMPARE(datagrams.first().contains("Zo\xeb<"), dialect == Dialect::Classic);
        QCOMPARE(datagrams.first().contains("Zo\xc3\xab<"), dialect != Dialect::Classic);
    }

    void kickAndChangelevelInEveryDialect_data() { addDialectRows(); }
    void kickAndChangelevelInEveryDialect() {
        QFETCH(Dialect, dialect);
        server->setDialect(dialect);
        server->addPlayer("Ann");
        server->addPlayer("Bob");
        // Kick by user id and by name are both understood by all three dialects, with answers that
        // differ, so the list of players is looked at instead.
        askAny("kick #1");
        QCOMPARE(server->players().size(), 1);
        askAny("kick Bob");
        QVERIFY(server->players().isEmpty());
        askAny("changelevel bounce");
        QCOMPARE(server->currentMap(), QStringLiteral("bounce"));
        // Nobody with this id is in the game at this point, as both players have been kicked.
        // Classic and Challenge store the id all the same.
        askAny("banid 0 STEAM_0:1:345");
        // The open engine bans only a player in the game.
        QCOMPARE(server->bans(),
                 dialect == Dialect::Plain ? QStringList{} : QStringList{"STEAM_0:1:345"});
    }
    // ---- A bad network on purpose ----

    void lossDropsRconTrafficButNotTheLog_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("lost"); // nothing, requests, replies
        // Crosses the dialects with the three kinds of loss, so the row name has to carry both to
        // be unique.
        for (const Dialect dialect : bw::kAllDialects) {
            const QByteArray name = bw::dialectName(dialect).toUtf8();
            for (const char* lost : {"nothing", "requests", "replies"})
                QTest::addRow("%s, %s lost", name.constData(), lost)
                    << dialect << QString::fromLatin1(lost);
        }
    }
    void lossDropsRconTrafficButNotTheLog() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, lost);
        server->setDialect(dialect);
        askAny(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port()));
        if (dialect == Dialect::Classic)
            askAny("log on"); // the 2000-era server logs nothing before
        logs->drain(100);
        // The set-up commands are recorded like others; clearing them lets the checks below expect
        // 0 or 1.
        server->clearRecords();

        // The loss is switched on before the request is sent, so the request itself vanishes: it
        // is not recorded and the variable keeps its 800.
        if (lost == "requests") {
            server->setLossPercent(100);
        } else if (lost == "replies") {
            // The request gets through; the loss strikes while its answer waits.
            server->setAnswerDelay(100);
            // The signal comes when the request is in and its answer still waits out the 100 ms.
            // Raising the loss at that moment leaves the request alone and takes the answer.
            connect(server.get(), &PracticeServer::commandReceived, this,
                    [this] { server->setLossPercent(100); });
        }
        sendAny("sv_gravity 100");
        // Longer than the delay of 100 ms, so an answer that did get through would be seen.
        const QList<QByteArray> answer = client->drain(600);
        QCOMPARE(answer.isEmpty(), lost != "nothing");
        QCOMPARE(server->commands().size(), lost == "requests" ? 0 : 1);
        // With a lost reply the command has run all the same, so the value has changed although
        // the client was told nothing.
        QCOMPARE(server->cvar("sv_gravity"), lost == "requests" ? "800" : "100");

        // Whatever the loss, the log still gets everything.
        server->logEvent("still logged");
        const QStringList lines = logLines(dialect);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.last(), QStringLiteral("still logged"));
    }

    void challengeNumbersAndRefusalsAreLostToo_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("challenge number") << QByteArray("challenge rcon\n");
        QTest::newRow("no challenge for the address") << QByteArray("rcon 1 \"secret\" users");
        QTest::newRow("bad password") << QByteArray("rcon %N \"guess\" users");
    }
    // These answers are not command output but are sent straight from the checks on the request,
    // so it is shown separately that delay and loss apply to them.
    void challengeNumbersAndRefusalsAreLostToo() {
        QFETCH(QByteArray, request);
        server->setDialect(Dialect::Challenge);
        if (request.contains("%N")) {
            challenge = client->challenge(server->port());
            request.replace("%N", QByteArray::number(challenge.value_or(0)));
        } else {
            // With no number on file the second row gets its refusal; for the row that asks for a
            // number it makes no difference.
            server->forgetChallenges();
        }
        server->clearRecords();
        // Heard, then lost on the way back.
        server->setAnswerDelay(200);
        client->sendRaw(kFF + request, server->port());
        // Polls until the request is recorded. Raising the loss earlier could lose the request
        // instead of the answer.
        QTRY_COMPARE(server->requests().size(), 1);
        server->setLossPercent(100);
        QCOMPARE(client->drain(500), QList<QByteArray>{});
        // The same request without the loss is answered.
        server->setLossPercent(0);
        // Puts the second row back to having no number on file. The row with the wrong password
        // needs a fresh one afterwards, because its number has just been forgotten.
        server->forgetChallenges();
        if (request.contains("guess")) {
            challenge = client->challenge(server->port());
            QVERIFY(challenge);
            request = "rcon " + QByteArray::number(*challenge) + " \"guess\" users";
        }
        client->sendRaw(kFF + request, server->port());
        QVERIFY(client->next());
    }

    void duplicateSendsEachDatagramTwice_data() { addDialectRows(); }
    void duplicateSendsEachDatagramTwice() {
        QFETCH(Dialect, dialect);
        server->setDialect(dialect);
        setManyMaps();
        // The answer without the fault, in several datagrams, is the reference for the comparison.
        const QList<QByteArray> once = answerTo("maps *");
        QVERIFY(once.size() > 1);

        server->setDuplicatePercent(100);
        const QList<QByteArray> twice = answerTo("maps *");
        QCOMPARE(twice.size(), 2 * once.size());
        // The copy follows its original at once, so datagram i is found at 2i and 2i + 1. The pair
        // has to be equal to the last byte, while the reference is compared by body(), as a split
        // answer has a new sequence number.
        for (qsizetype i = 0; i < once.size(); ++i) {
            QCOMPARE(twice[2 * i], twice[2 * i + 1]);
            QCOMPARE(body(twice[2 * i]), body(once[i]));
        }
    }

    // At 100 percent a datagram is held until the next one has gone. With three pieces, 0 waits, 1
    // goes, 0 follows, and then 2 is held until it is clear that nothing comes after it, which
    // gives 1, 0, 2.
    void reorderHoldsADatagramBackBehindTheNext_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<int>("pieces"); // challenge: the answer split into this many
        QTest::addColumn<double>("percent");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("off") << Dialect::Challenge << 2 << 0.0 << QList<int>{0, 1};
        QTest::newRow("two pieces swap") << Dialect::Challenge << 2 << 100.0 << QList<int>{1, 0};
        // The third is held in turn and goes when nothing follows it.
        QTest::newRow("three pieces") << Dialect::Challenge << 3 << 100.0 << QList<int>{1, 0, 2};
        // The answer is two datagrams anyway, the text and the closing one, so nothing needs to be
        // split. With the closing one first, a reader that stops there would miss the text.
        QTest::newRow("open engine: the end before the text")
            << Dialect::Plain << 0 << 100.0 << QList<int>{1, 0};
    }
    void reorderHoldsADatagramBackBehindTheNext() {
        QFETCH(Dialect, dialect);
        QFETCH(int, pieces);
        QFETCH(double, percent);
        QFETCH(QList<int>, order);
        server->setDialect(dialect);
        const QString command = QStringLiteral("sv_gravity");
        int pieceSize = 0;
        if (pieces > 0) {
            // Asked once unsplit to learn the length that the piece size is worked out from.
            const qsizetype whole = answerTo(command).value(0).size();
            // Rounds up, so the number of pieces comes out right. The answer is 29 bytes: in two
            // pieces that is 15 and 14, in three it is 10, 10 and 9.
            pieceSize = int((whole + pieces - 1) / pieces);
            server->splitNextAnswer(pieceSize);
        }
        const QList<QByteArray> inOrder = answerTo(command);
        QCOMPARE(inOrder.size(), order.size());

        server->setReorderPercent(percent);
        // Splitting holds for one answer, so it has to be asked for again before the second.
        if (pieces > 0)
            server->splitNextAnswer(pieceSize);
        // Waits for the expected number and not for a quiet moment, because a held datagram may
        // come later than the rest.
        const QList<QByteArray> arrived = answerTo(command, int(order.size()));
        QCOMPARE(arrived.size(), order.size());
        for (qsizetype i = 0; i < order.size(); ++i)
            QCOMPARE(body(arrived[i]), body(inOrder[order[i]]));
    }

    void randomDelayStillDeliversEverything_data() { addDialectRows(); }
    void randomDelayStillDeliversEverything() {
        QFETCH(Dialect, dialect);
        server->setDialect(dialect);
        setManyMaps();
        QList<QByteArray> expected = answerTo("maps *");

        server->setRandomDelay(300);
        QList<QByteArray> arrived = answerTo("maps *", int(expected.size()));
        // Longer than the largest delay of 300 ms, so a copy that was sent by mistake would have
        // arrived.
        QVERIFY(!client->next(400)); // and nothing more
        // Each datagram is delayed on its own, so they may come in any order.
        QCOMPARE(arrived.size(), expected.size());
        // Both sides are sorted, which compares the contents without regard to order and still
        // notices a datagram that is missing or there twice.
        QList<QByteArray> expectedBodies, arrivedBodies;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            expectedBodies << body(expected[i]);
            arrivedBodies << body(arrived[i]);
        }
        std::sort(expectedBodies.begin(), expectedBodies.end());
        std::sort(arrivedBodies.begin(), arrivedBodies.end());
        QCOMPARE(arrivedBodies, expectedBodies);
    }

    // The same seed and the same traffic meet the same faults.
    void seedReplaysTheFaults() {
        // Builds a server of its own for each run, since the faults depend on the seed and on what
        // was sent since. The result is one digit per request: how many datagrams came back.
        auto pattern = [](quint32 seed) {
            PracticeServer faulty;
            faulty.setPort(0);
            faulty.setPassword("secret");
            faulty.setSeed(seed);
            faulty.setDuplicatePercent(50);
            faulty.setLossPercent(10);
            if (!faulty.start())
                return QString("<did not start>");
            UdpClient asker;
            QString copies;
            // One request at a time, with a pause to collect the answer, so that the copies of one
            // are not counted for the next and the traffic is the same in both runs.
            for (int i = 0; i < 24; ++i) {
                asker.rcon(faulty.port(), "secret", "sv_gravity");
                copies += QString::number(asker.drain(150).size());
            }
            return copies;
        };
        // The seed has to be one whose 24 requests show loss, a single answer and a double one. If
        // the server came to draw its random numbers differently, another seed might be needed.
        const QString first = pattern(7);
        QCOMPARE(pattern(7), first);
        // All three outcomes, so the comparison above had something to tell.
        for (const char* copies : {"0", "1", "2"})
            QVERIFY2(first.contains(copies), qPrintable(first));
    }

    void renewedChallengesRefuseTheOldNumber_data() {
        QTest::addColumn<bool>("byTimer");
        QTest::newRow("at once") << false;
        QTest::newRow("every second") << true;
    }
    void renewedChallengesRefuseTheOldNumber() {
        QFETCH(bool, byTimer);
        server->setDialect(Dialect::Challenge);
        const auto old = client->challenge(server->port());
        QVERIFY(old);
        if (byTimer) {
            // The interval is in seconds, so a new number is due after about one.
            server->setChallengeRenewalInterval(1);
            QCOMPARE(server->challengeRenewalInterval(), 1);
            // Polls the server's own record and sends nothing. The limit of 10 seconds is far
            // above the interval, for slow machines.
            QTRY_VERIFY_WITH_TIMEOUT(server->challengeFor(QHostAddress::LocalHost) != old, 10000);
            // Stopped before a fresh number is fetched, or that one could be renewed between being
            // read and being used.
            server->setChallengeRenewalInterval(0);
        } else {
            server->renewChallenges();
        }
        client->rcon(server->port(), *old, "secret", "sv_gravity");
        // The old number is refused although the password is right, and the refusal is the one for
        // a bad challenge, not for a missing one.
        QCOMPARE(client->nextBytes(), kFF + "9Bad challenge.\n" + '\0');
        const auto fresh = client->challenge(server->port());
        QVERIFY(fresh && fresh != old);
        QCOMPARE(fresh, server->challengeFor(QHostAddress::LocalHost));
        client->rcon(server->port(), *fresh, "secret", "sv_gravity");
        QCOMPARE(flushText(client->nextBytes()), QStringLiteral("\"sv_gravity\" is \"800\"\n"));
    }

    void passwordChanges_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<bool>("overRcon");
        // Two rows per dialect, since a password can be changed by a call on the server or by a
        // command, and both have to have the same effect.
        for (const Dialect dialect : bw::kAllDialects) {
            const QByteArray name = bw::dialectName(dialect).toUtf8();
            QTest::addRow("%s, set by the operator", name.constData()) << dialect << false;
            QTest::addRow("%s, rcon_password over rcon", name.constData()) << dialect << true;
        }
    }
    void passwordChanges() {
        QFETCH(Dialect, dialect);
        QFETCH(bool, overRcon);
        server->setDialect(dialect);
        const QString gravity = QStringLiteral("\"sv_gravity\" is \"800\"\n");
        QCOMPARE(answerWith("sv_gravity", "secret"), gravity);
        if (overRcon) {
            // Accepted with the password of the moment; it says nothing.
            QCOMPARE(answerWith("rcon_password next", "secret"), QString());
        } else {
            server->setPassword("next");
        }
        QCOMPARE(server->password(), QStringLiteral("next"));
        // The change counts from the next request on: the password that was accepted a moment ago
        // is refused.
        QCOMPARE(answerWith("sv_gravity", "secret"), refusal(dialect));
        QCOMPARE(answerWith("sv_gravity", "next"), gravity);
    }

    void refusedPasswordsAreCountedPerAddress_data() { addDialectRows(); }
    void refusedPasswordsAreCountedPerAddress() {
        QFETCH(Dialect, dialect);
        server->setDialect(dialect);
        UdpClient other; // same address, another port
        // Accepted and so not counted. In the Challenge dialect it also fetches the number that
        // the lines below dereference.
        answerWith("sv_gravity", "secret");
        // Three refusals, the empty password being one of them. With the one from the other socket
        // they make the four expected below, which is still short of the five that lead to a ban
        // in the Challenge dialect.
        for (const char* guess : {"guess", "Secret", ""})
            answerWith("sv_gravity", QString::fromLatin1(guess));
        if (dialect == Dialect::Challenge) {
            // A wrong number is refused before the password is looked at.
            client->rcon(server->port(), *challenge + 1, "guess", "sv_gravity");
            // Takes the refusal off the socket and makes sure that the server has seen the request
            // before the counting is checked.
            QVERIFY(client->next());
            other.rcon(server->port(), *challenge, "guess", "sv_gravity");
        } else if (dialect == Dialect::Classic) {
            other.rcon(server->port(), "guess", "sv_gravity");
        } else {
            other.sendRaw(kFF + "rcon guess sv_gravity", server->port());
        }
        // The other socket's answer is not awaited, so the count is polled until its request has
        // been handled.
        QTRY_COMPARE(server->refusedPasswords(QHostAddress::LocalHost), 4);
        QCOMPARE(server->refusedPasswords(QHostAddress("127.0.0.2")), 0);
        // One entry for both sockets, as the key is the address without the port.
        QCOMPARE(server->refusedPasswordCounts(), (QMap<QString, int>{{"127.0.0.1", 4}}));
    }

    void statsLines() {
        // A server without refusals, targets or players still gives the closing line, so a reader
        // can tell an empty list from one that was cut short.
        QCOMPARE(server->statsLines(), QStringList{"end"});
        server->setDialect(Dialect::Challenge);
        UdpClient added;
        askSteam(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port()));
        askSteam(QStringLiteral("logaddress_add 127.0.0.1 %1").arg(added.port()));
        server->addPlayer("Ann Lee");
        const int bob = server->addPlayer("Bob");
        server->addPlayer("Cy");
        // Leaves a gap: Cy keeps user id 3 and does not move up.
        server->removePlayer(bob);
        askSteam("sv_gravity", "guess");
        askSteam("sv_gravity", "guess");
        QCOMPARE(server->statsLines(),
                 (QStringList{"bad-rcon 127.0.0.1 2",
                              QStringLiteral("logtarget 127.0.0.1:%1").arg(logs->port()),
                              QStringLiteral("logtarget 127.0.0.1:%1").arg(added.port()),
                              "player 1 Ann Lee", "player 3 Cy", "end"}));
    }

    // ---- The player table and the ban lists ----

    // `status` in each dialect, to the byte: on an empty server, and with a
    // player an hour in (with frags, a ping and loss), a player who left a
    // gap in the slots, an HLTV proxy and a bot.
    void status_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QStringList>("prints");
        // Four lines but a single print, as the Challenge engine is taken to print them together.
        // PORT is filled in by the test.
        const QString header = QStringLiteral("hostname:  Practice Server\n"
                                              "version :  48/1.1.2.7/Stdio 8684 secure  (10)\n"
                                              "tcp/ip  :  127.0.0.1:PORT\n"
                                              "map     :  crossfire at: 0 x, 0 y, 0 z\n");
        const QString columns =
            QStringLiteral("#      name userid uniqueid frag time ping loss adr\n");
        const QString plainHeader =
            QStringLiteral("# score ping dev  lastmsg qport useragent\t\tname\t\taddress\n");
        QTest::newRow("challenge, empty")
            << Dialect::Challenge << true
            << QStringList{header, "players :  0 active (16 max)\n\n", columns, "0 users\n"};
        // The first column counts the rows from 1 to 3, while the user ids are 1, 3 and 4 because
        // Bob has left. The proxy shows its own text in place of the frags.
        QTest::newRow("challenge: rows counted, an hour in, a proxy, a bot")
            << Dialect::Challenge << false
            << QStringList{
                   header,
                   "players :  3 active (16 max)\n\n",
                   columns,
                   "# 1    \"Ann\" 1 STEAM_0:1:345  12  1:02:03   85    3 127.0.0.1:27006\n",
                   "# 2  \"Proxy\" 3 HLTV hltv:0/128 delay:30 00:00   22    0 "
                   "127.0.0.1:27008\n",
                   "# 3  \"Ringo\" 4 BOT   0 00:00    0    0\n",
                   "3 users\n"};
        QTest::newRow("plain, empty")
            << Dialect::Plain << true << QStringList{"map: crossfire\n", plainHeader, "\n"};
        // The first column is the slot, counted from 0, so Bob's departure leaves a gap between 0
        // and 2. The rows are one datagram each.
        QTest::newRow("plain: slots, a bot without ping or address")
            << Dialect::Plain << false
            << QStringList{
                   "map: crossfire\n",
                   plainHeader,
                   " 0    12       85    m 0.01000 27006 0.21 (linux-amd64 1)\t     "
                   "Ann\t127.0.0.1\n",
                   " 2     0       22    m 0.01000 27008 0.21 (linux-amd64 1)\t   "
                   "Proxy\t127.0.0.1\n",
                   " 3     0 Bot       n/a 0.00000     0 n/a (n/a-n/a 0)\t   Ringo\t 0.0.0.0\n",
                   "\n"};
        // The 2000-era server has no status; its player table is `users`.
        QTest::newRow("classic") << Dialect::Classic << false
                                 << QStringList{"Unknown command \"status\"\n"};
    }
    void status() {
        QFETCH(Dialect, dialect);
        QFETCH(bool, empty);
        QFETCH(QStringList, prints);
        // Set before Ann joins, as her time in the game is measured on this clock.
        server->setClock(&manualClock);
        server->setDialect(dialect);
        if (!empty) {
            const int ann = server->addPlayer("Ann");
            // 3723 seconds are one hour, two minutes and three seconds, shown as 1:02:03. Those
            // who join after this line show 00:00.
            manualClock.t += std::chrono::seconds(3723);
            const int bob = server->addPlayer("Bob");
            server->addPlayer("Proxy", "HLTV");
            server->addBot("Ringo");
            // Removed after the others have joined, so the ids and slots behind him are already
            // given out.
            server->removePlayer(bob);
            QVERIFY(server->setFrags(ann, 12));
            QVERIFY(server->setPing(ann, 85, 3));
        }
        prints.replaceInStrings("PORT", QString::number(server->port()));
        QCOMPARE(answerTo("status"), answerBytes(dialect, prints));
    }

    // The console's reader of the open engine's table takes these rows as
    // they are.
    void plainStatusRowsRead() {
        server->setDialect(Dialect::Plain);
        server->addPlayer("Bob Smith");
        server->addBot("Ringo");
        const QStringList lines = askPlain("status").split('\n');
        QCOMPARE(bw::classifyStatusLine(lines.value(1)), bw::StatusLineKind::Header);
        const std::optional<bw::StatusRow> bob = bw::readStatusRow(lines.value(2));
        QVERIFY(bob);
        QCOMPARE(bob->slot, std::optional<int>(0));
        QCOMPARE(bob->name, QStringLiteral("Bob Smith"));
        QCOMPARE(bob->bot, false);
        QCOMPARE(bob->score, std::optional<int>(0));
        QVERIFY(bob->ping.has_value());
        QVERIFY2(!bob->address.isEmpty() && !bob->address.contains(u':'), qPrintable(bob->address));
        const std::optional<bw::StatusRow> ringo = bw::readStatusRow(lines.value(3));
        QVERIFY(ringo);
        QCOMPARE(ringo->slot, std::optional<int>(1));
        QCOMPARE(ringo->name, QStringLiteral("Ringo"));
        QCOMPARE(ringo->bot, true);
        // The row has the word Bot in the ping column, and the reader turns that into no ping at
        // all rather than 0.
        QCOMPARE(ringo->ping, std::nullopt);
        QCOMPARE(ringo->address, QString());
        QCOMPARE(bw::classifyStatusLine(lines.value(4)), bw::StatusLineKind::End);
    }

    void listid_data() {
        banColumns();
        banRow("challenge, empty", Dialect::Challenge, {}, 0, "listid",
               {"UserID filter list: empty\n"}, {});
        banRow("classic, empty", Dialect::Classic, {}, 0, "listid", {"UserID filter list: empty\n"},
               {});
        // In the Plain dialect listid prints nothing, with or without entries, so the ban list can
        // be checked just on the server's side.
        banRow("plain, empty: nothing", Dialect::Plain, {}, 0, "listid", {}, {});
        banRow("challenge, permanent and timed", Dialect::Challenge,
               {"banid 0 STEAM_0:1:4242", "banid 30 #2"}, 0, "listid",
               {"UserID filter list: 2 entries\n1 STEAM_0:1:4242 : permanent\n"
                "2 STEAM_0:0:346 : 30.000 min\n"},
               {"STEAM_0:1:4242", "STEAM_0:0:346"});
        // At 299 of 300 seconds the ban still holds and is shown with its full 5 minutes.
        banRow("challenge, the minutes given, not those left", Dialect::Challenge,
               {"banid 5 STEAM_0:1:1", "banid 0 STEAM_0:1:2"}, 299, "listid",
               {"UserID filter list: 2 entries\n1 STEAM_0:1:1 : 5.000 min\n"
                "2 STEAM_0:1:2 : permanent\n"},
               {"STEAM_0:1:1", "STEAM_0:1:2"});
        // One second later it has run out. The entry after it moves up to place 1 and the count
        // follows.
        banRow("challenge, a ban that ran out goes", Dialect::Challenge,
               {"banid 5 STEAM_0:1:1", "banid 0 STEAM_0:1:2"}, 300, "listid",
               {"UserID filter list: 1 entries\n1 STEAM_0:1:2 : permanent\n"}, {"STEAM_0:1:2"});
        // Both ids become STEAM_ID_LAN, so the second ban meets the first one's entry and replaces
        // its time: one entry with 30 minutes remains.
        banRow("challenge, sv_lan: every Steam id is one STEAM_ID_LAN", Dialect::Challenge,
               {"sv_lan 1", "banid 0 STEAM_0:1:1", "banid 30 STEAM_0:1:2"}, 0, "listid",
               {"UserID filter list: 1 entries\n1 STEAM_ID_LAN : 30.000 min\n"}, {"STEAM_ID_LAN"});
        banRow("classic, a WON id", Dialect::Classic, {"banid 0 345"}, 0, "listid",
               {"UserID filter list: 1 entries\n1 345 : permanent\n"}, {"345"});
        banRow("plain, an entry: nothing either", Dialect::Plain, {"banid 0 {Ann}"}, 0, "listid",
               {}, {"{Ann}"});
    }
    void listid() { runBanRow(); }

    void banid_data() {
        banColumns();
        banRow("challenge, a Steam id not in the game", Dialect::Challenge, {}, 0,
               "banid 0 STEAM_0:1:4242", {}, {"STEAM_0:1:4242"});
        banRow("challenge, a user id, with kick", Dialect::Challenge, {}, 0, "banid 5 #1 kick", {},
               {"STEAM_0:1:345"}, {"Bob", "Ringo"});
        // The user id may stand apart from the #, as with kick.
        banRow("challenge, # apart from the user id", Dialect::Challenge, {}, 0, "banid 0 # 2", {},
               {"STEAM_0:0:346"});
        // Without # the kick has to find the player by the banned id, which here is Bob's.
        banRow("challenge, the Steam id of a player in the game, with kick", Dialect::Challenge, {},
               0, "banid 0 STEAM_0:0:346 kick", {}, {"STEAM_0:0:346"}, {"Ann", "Ringo"});
        banRow("challenge, a bot has no id", Dialect::Challenge, {}, 0, "banid 0 #3",
               {"SV_BanId_f:  Couldn't find #userid 3\n"}, {});
        banRow("challenge, usage", Dialect::Challenge, {}, 0, "banid 0",
               {"Usage:  banid <minutes> <uniqueid or #userid> { kick }\n",
                "Use 0 minutes for permanent\n"},
               {});
        banRow("challenge, sv_lan", Dialect::Challenge, {"sv_lan 1"}, 0, "banid 0 STEAM_0:1:4242",
               {}, {"STEAM_ID_LAN"});
        banRow("classic, a WON id", Dialect::Classic, {}, 0, "banid 0 345", {}, {"345"});
        banRow("classic, a user id, with kick", Dialect::Classic, {}, 0, "banid 0 #2 kick", {},
               {"346"}, {"Ann", "Ringo"});
        // The second ban has another length but the same id, and the id is listed once.
        banRow("classic, twice is one entry", Dialect::Classic, {}, 0, "banid 0 345; banid 5 345",
               {}, {"345"});
        // The message quotes the id without its STEAM_ part, and nothing is banned, since this
        // engine looks for a player in the game.
        banRow("plain, an id not in the game", Dialect::Plain, {}, 0, "banid 0 STEAM_0:1:4242",
               {"^1Error: ^7banid: no such player with userid 0:1:4242\n"}, {});
        banRow("plain, the unique id is no key", Dialect::Plain, {}, 0, "banid 0 ID_LAN",
               {"^1Error: ^7banid: no such player with userid ID_LAN\n"}, {});
        banRow("plain, no user ids", Dialect::Plain, {}, 0, "banid 0 #1",
               {"^1Error: ^7banid: not supported\n"}, {});
        banRow("plain, a client key", Dialect::Plain, {}, 0, "banid 30 {Ann}", {}, {"{Ann}"});
        // The first eight digits are enough to find the player, but the list holds the complete
        // key.
        banRow("plain, the start of a key, with kick", Dialect::Plain, {}, 0,
               "banid 0 {Ann:8} kick", {}, {"{Ann}"}, {"Bob", "Ringo"});
    }
    void banid() { runBanRow(); }

    void removeid_data() {
        banColumns();
        banRow("challenge", Dialect::Challenge, {"banid 0 STEAM_0:1:345"}, 0,
               "removeid STEAM_0:1:345", {"UserID filter removed for STEAM_0:1:345\n"}, {});
        banRow("challenge, not there", Dialect::Challenge, {}, 0, "removeid STEAM_0:1:9",
               {"removeid: couldn't find STEAM_0:1:9\n"}, {});
        // Here # is the place in the list, counted from 1, and not a user id. The entry's id is
        // named in the answer.
        banRow("challenge, by place in the list", Dialect::Challenge,
               {"banid 0 STEAM_0:1:1", "banid 0 STEAM_0:1:2"}, 0, "removeid #2",
               {"UserID filter removed for #2, id STEAM_0:1:2\n"}, {"STEAM_0:1:1"});
        banRow("challenge, no such place", Dialect::Challenge, {"banid 0 STEAM_0:1:1"}, 0,
               "removeid #2", {"SV_RemoveId_f:  invalid slot #2\n"}, {"STEAM_0:1:1"});
        banRow("challenge, usage", Dialect::Challenge, {}, 0, "removeid",
               {"Usage:  removeid <uniqueid | #slotnumber>\n"}, {});
        // The id given is turned into STEAM_ID_LAN in the same way as when it was banned, so it
        // finds the entry.
        banRow("challenge, sv_lan", Dialect::Challenge, {"sv_lan 1", "banid 0 STEAM_0:1:4242"}, 0,
               "removeid STEAM_0:1:4242", {"UserID filter removed for STEAM_ID_LAN\n"}, {});
        banRow("classic", Dialect::Classic, {"banid 0 345"}, 0, "removeid 345",
               {"UserID filter removed for 345\n"}, {});
        banRow("plain, silent", Dialect::Plain, {"banid 0 {Ann}"}, 0, "removeid {Ann}", {}, {});
        // In this dialect # is the slot in the game, counted from 0: Bob, who joined second, is in
        // slot 1.
        banRow("plain, by server slot", Dialect::Plain, {"banid 0 {Bob}"}, 0, "removeid #1", {},
               {});
    }
    void removeid() { runBanRow(); }

    void addip_data() {
        banColumns();
        banRow("challenge", Dialect::Challenge, {}, 0, "addip 30 10.1.2.3", {}, {}, kEveryone,
               {"10.1.2.3"});
        banRow("challenge, the players there are dropped, bots stay", Dialect::Challenge, {}, 0,
               "addip 0 127.0.0.1", {}, {}, {"Ringo"}, {"127.0.0.1"});
        banRow("challenge, not an address", Dialect::Challenge, {}, 0, "addip 0 ten.1.2.3",
               {"Bad filter address: ten.1.2.3\n",
                "Invalid IP address!\nUsage: addip <minutes> <ipaddress>\n"
                "Use 0 minutes for permanent\n"},
               {});
        banRow("challenge, usage", Dialect::Challenge, {}, 0, "addip 30",
               {"Usage: addip <minutes> <ipaddress>\nUse 0 minutes for permanent\n"}, {});
        banRow("classic, a zero matches any number", Dialect::Classic, {}, 0, "addip 0 127.0.0", {},
               {}, {"Ringo"}, {"127.0.0.0"});
        banRow("plain", Dialect::Plain, {}, 0, "addip 30 10.1.2.3", {}, {}, kEveryone,
               {"10.1.2.3"});
        // The prefix of 8 covers the whole of 127, so both players are dropped. The list shows the
        // network address.
        banRow("plain, a network", Dialect::Plain, {}, 0, "addip 0 127.0.0.0/8", {}, {}, {"Ringo"},
               {"127.0.0.0"});
        banRow("plain, not an address", Dialect::Plain, {}, 0, "addip 0 abcd",
               {"Invalid IP address!\n", kPlainAddIpUsage}, {});
        banRow("plain, usage", Dialect::Plain, {}, 0, "addip 30", {kPlainAddIpUsage}, {});
    }
    void addip() { runBanRow(); }

    void listip_data() {
        banColumns();
        // Added at clock 0, so the timed entry runs out at 1800 seconds, the value the last rows
        // use.
        const QStringList two = {"addip 30 10.1.2.3", "addip 0 10.9.9.9"};
        banRow("challenge, empty", Dialect::Challenge, {}, 0, "listip", {"IP filter list: empty\n"},
               {});
        banRow("challenge, octets in three columns", Dialect::Challenge, two, 0, "listip",
               {"IP filter list:\n", " 10.  1.  2.  3 : 30.000 min\n",
                " 10.  9.  9.  9 : permanent\n"},
               {}, kEveryone, {"10.1.2.3", "10.9.9.9"});
        // The entry is gone at exactly 30 minutes, not after them.
        banRow("challenge, a ban that ran out goes", Dialect::Challenge, two, 1800, "listip",
               {"IP filter list:\n", " 10.  9.  9.  9 : permanent\n"}, {}, kEveryone, {"10.9.9.9"});
        banRow("challenge, a network", Dialect::Challenge, {"addip 0 192.168.0"}, 0, "listip",
               {"IP filter list:\n192.168.  0.  0 : permanent\n"}, {}, kEveryone, {"192.168.0.0"});
        banRow("classic", Dialect::Classic, two, 0, "listip",
               {"IP filter list:\n", " 10.  1.  2.  3 : 30.000 min\n",
                " 10.  9.  9.  9 : permanent\n"},
               {}, kEveryone, {"10.1.2.3", "10.9.9.9"});
        banRow("plain, empty", Dialect::Plain, {}, 0, "listip", {"IP filter list is empty\n"}, {});
        // Newest first, one datagram each; a timed entry shows its end in
        // seconds of uptime.
        banRow("plain, one datagram per entry", Dialect::Plain, two, 600, "listip",
               {"IP filter list:\n", "10.9.9.9/32 (permanent)\n",
                "10.1.2.3/32 (1800.000000 minutes)\n"},
               {}, kEveryone, {"10.9.9.9", "10.1.2.3"});
        // The same moment as in the Challenge row: both engines end the ban when the time is
        // reached.
        banRow("plain, a ban that ran out goes", Dialect::Plain, two, 1800, "listip",
               {"IP filter list:\n", "10.9.9.9/32 (permanent)\n"}, {}, kEveryone, {"10.9.9.9"});
        // An address of two numbers is taken as a network of 16 bits.
        banRow("plain, a network", Dialect::Plain, {"addip 0 192.168"}, 0, "listip",
               {"IP filter list:\n", "192.168.0.0/16 (permanent)\n"}, {}, kEveryone,
               {"192.168.0.0"});
    }
    void listip() { runBanRow(); }

    void removeip_data() {
        banColumns();
        // The second entry is the newer one and comes first in the Plain dialect. That is why the
        // rows below expect .4 before .3 there.
        const QStringList two = {"addip 0 10.1.2.3", "addip 30 10.1.2.4"};
        banRow("challenge", Dialect::Challenge, two, 0, "removeip 10.1.2.3",
               {"IP filter removed.\n"}, {}, kEveryone, {"10.1.2.4"});
        banRow("challenge, not there", Dialect::Challenge, two, 0, "removeip 10.1.2.5",
               {"removeip: couldn't find 10.1.2.5.\n"}, {}, kEveryone, {"10.1.2.3", "10.1.2.4"});
        banRow("classic", Dialect::Classic, two, 0, "removeip 10.1.2.3", {"IP filter removed.\n"},
               {}, kEveryone, {"10.1.2.4"});
        banRow("plain", Dialect::Plain, two, 0, "removeip 10.1.2.4",
               {"10.1.2.4/32 (1800.000000 minutes) removed.\n"}, {}, kEveryone, {"10.1.2.3"});
        banRow("plain, not there: nothing", Dialect::Plain, two, 0, "removeip 10.1.2.5", {}, {},
               kEveryone, {"10.1.2.4", "10.1.2.3"});
        // Both entries lie in the network, but without removeAll the search stops at the first,
        // the newest.
        banRow("plain, the first in a network", Dialect::Plain, two, 0, "removeip 10.1.2.0/24",
               {"10.1.2.4/32 (1800.000000 minutes) removed.\n"}, {}, kEveryone, {"10.1.2.3"});
        // With removeAll each entry is reported in a datagram of its own, in list order.
        banRow(
            "plain, all in a network", Dialect::Plain, two, 0, "removeip 10.1.2.0/24 removeAll",
            {"10.1.2.4/32 (1800.000000 minutes) removed.\n", "10.1.2.3/32 (permanent) removed.\n"},
            {}, kEveryone, {});
    }
    void removeip() { runBanRow(); }

    void writeidAndWriteip_data() {
        banColumns();
        // Classic and Challenge give the same answers here and differ in the id of the banned
        // player.
        for (const Dialect dialect : {Dialect::Challenge, Dialect::Classic}) {
            const QByteArray name = bw::dialectName(dialect).toUtf8();
            banRow(name + ", writeid", dialect, {"banid 0 #1"}, 0, "writeid",
                   {"Writing banned.cfg.\n"},
                   {dialect == Dialect::Classic ? "345" : "STEAM_0:1:345"});
            banRow(name + ", writeip", dialect, {}, 0, "writeip", {"Writing listip.cfg.\n"}, {});
        }
        // The rows check the answer and that the lists are unchanged; whether a file is written is
        // not looked at.
        banRow("plain, writeid", Dialect::Plain, {"banid 0 {Ann}"}, 0, "writeid", {}, {"{Ann}"});
        banRow("plain, writeip", Dialect::Plain, {}, 0, "writeip", {}, {});
    }
    void writeidAndWriteip() { runBanRow(); }

    void kickWithReason_data() {
        banColumns();
        // The Challenge dialect says nothing about a user id it cannot find, while the Plain one
        // does.
        banRow("challenge, nobody", Dialect::Challenge, {}, 0, "kick #99 bye", {}, {});
        banRow("challenge", Dialect::Challenge, {}, 0, "kick #1 bye now", {}, {}, {"Bob", "Ringo"});
        banRow("plain, nobody", Dialect::Plain, {}, 0, "kick #99 bye",
               {"Client is not on the server\n"}, {});
        banRow("plain", Dialect::Plain, {}, 0, "kick #1 bye", {}, {}, {"Bob", "Ringo"});
    }
    void kickWithReason() { runBanRow(); }

    // A banned player who comes back is turned away without a line in the
    // log; once the ban has run out it gets in again.
    void bannedPlayerCannotRejoin_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("ban");
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("othersJoin");
        QTest::newRow("challenge, by Steam id")
            << Dialect::Challenge << "banid 0 #1 kick" << 0 << true << true;
        // With the row after it this marks the border: at 59 seconds a ban of one minute holds, at
        // 60 it is over.
        QTest::newRow("challenge, a minute not yet up")
            << Dialect::Challenge << "banid 1 #1 kick" << 59 << true << true;
        QTest::newRow("challenge, a minute up")
            << Dialect::Challenge << "banid 1 #1 kick" << 60 << false << true;
        QTest::newRow("challenge, by address")
            << Dialect::Challenge << "addip 0 127.0.0.1" << 0 << true << false;
        QTest::newRow("classic, by WON id")
            << Dialect::Classic << "banid 0 345 kick" << 0 << true << true;
        QTest::newRow("classic, another address")
            << Dialect::Classic << "addip 0 10.0.0.1" << 0 << false << true;
        QTest::newRow("plain, by client key")
            << Dialect::Plain << "banid 0 {Ann} kick" << 0 << true << true;
        QTest::newRow("plain, a minute up")
            << Dialect::Plain << "banid 1 {Ann}" << 60 << false << true;
        QTest::newRow("plain, by address")
            << Dialect::Plain << "addip 0 127.0.0.1" << 0 << true << false;
    }
    void bannedPlayerCannotRejoin() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, ban);
        QFETCH(int, secondsLater);
        QFETCH(bool, refused);
        QFETCH(bool, othersJoin);
        banFixture(dialect);
        // A copy, because name and id are needed for coming back after the player has been removed
        // from the table.
        const bw::practice::Player ann = *server->player(1);
        answerTo(keyed(ban));
        manualClock.t += std::chrono::seconds(secondsLater);
        // Bans with a kick have already removed her, but those without leave her in the game, and
        // she has to be out before she can come back.
        server->removePlayer(ann.userId);

        // Connected after the removal, so that the line about leaving is not counted and an empty
        // spy means that the join itself logged nothing.
        QSignalSpy logged(server.get(), &PracticeServer::logged);
        const int again = server->addPlayer(ann.name, ann.uniqueId);
        // A refused join returns the user id 0, which belongs to no player, as the lookup two
        // lines below confirms.
        QCOMPARE(again == 0, refused);
        QCOMPARE(logged.isEmpty(), refused);
        QCOMPARE(bool(server->player(again)), !refused);
        QCOMPARE(server->addPlayer("Cid") != 0, othersJoin);
    }

    // A bot is no client: no ban keeps it out.
    void botsJoinWhateverIsBanned() {
        // Bans both the word used as a bot's id and the address the players come from, then adds a
        // bot.
        banFixture(Dialect::Challenge);
        answerTo("banid 0 BOT");
        answerTo("addip 0 127.0.0.1");
        QVERIFY(server->addBot("Zed") != 0);
    }
    // ---- The public server query ----

    void queryAnswers_data() {
        // The modes differ in how the first request is met: with the answer, with its older form,
        // with a challenge, or not at all.
        QTest::addColumn<bw::practice::QueryMode>("mode");
        QTest::addColumn<QByteArray>("type"); // the answer's type byte, empty for none
        QTest::newRow("at once") << bw::practice::QueryMode::Answer << QByteArray("I");
        QTest::newRow("older") << bw::practice::QueryMode::Older << QByteArray("m");
        QTest::newRow("challenge first")
            << bw::practice::QueryMode::ChallengeFirst << QByteArray("A");
        QTest::newRow("silent") << bw::practice::QueryMode::Silent << QByteArray();
    }
    void queryAnswers() {
        QFETCH(bw::practice::QueryMode, mode);
        QFETCH(QByteArray, type);
        server->setQueryMode(mode);
        // These values are set away from the defaults to show that the answer reflects the
        // server's state.
        server->setMaxPlayers(12);
        server->setCvar("hostname", "Query box");
        server->addPlayer("Ann");
        server->addBot("Bot");
        // Whatever rcon dialect the server speaks.
        server->setDialect(Dialect::Plain);
        client->sendRaw(bw::query::infoRequest(), server->port());
        if (type.isEmpty()) {
            QCOMPARE(client->drain(300), QList<QByteArray>());
            return;
        }
        QByteArray answer = client->nextBytes();
        // The type byte follows the four FF.
        QCOMPARE(answer.mid(4, 1), type);
        // After the challenge the flow is the same as for a direct answer, so the checks below
        // serve all the modes that answer.
        if (type == "A") {
            // The request again, with the 4 bytes: now the answer.
            const QByteArray challenge = bw::query::readAnswer(answer).challenge;
            QCOMPARE(challenge.size(), 4);
            client->sendRaw(bw::query::infoRequest(challenge), server->port());
            answer = client->nextBytes();
        }
        const bw::query::Answer read = bw::query::readAnswer(answer);
        // The older form has its own kind but has to carry the same information, so one comparison
        // is enough for both.
        QVERIFY(read.kind == bw::query::Answer::Kind::Info ||
                read.kind == bw::query::Answer::Kind::OlderInfo);
        // Two players of twelve, one of them a bot: bots count among the players here and are
        // given separately at the end.
        QCOMPARE(read.info,
                 (bw::query::ServerInfo{"Query box", "crossfire", "valve", "Half-Life", 2, 12, 1}));
        QCOMPARE(client->drain(100), QList<QByteArray>());
    }

    // A wrong challenge is told the right one again, never answered.
    void queryWithAWrongChallenge() {
        server->setQueryMode(bw::practice::QueryMode::ChallengeFirst);
        client->sendRaw(bw::query::infoRequest(), server->port());
        const QByteArray first = bw::query::readAnswer(client->nextBytes()).challenge;
        QByteArray wrong = first;
        // Flipping one bit makes a value that is certain to differ from the right one.
        wrong[0] = char(wrong[0] ^ 1);
        client->sendRaw(bw::query::infoRequest(wrong), server->port());
        const bw::query::Answer again = bw::query::readAnswer(client->nextBytes());
        QCOMPARE(again.kind, bw::query::Answer::Kind::Challenge);
        // The same challenge as before and not a new one, so a client that got it wrong can still
        // succeed with the next request.
        QCOMPARE(again.challenge, first);
    }

    // Every datagram of the hostile burst reads as no answer at all.
    void hostileQueryAnswersAreNotAnswers() {
        server->setQueryMode(bw::practice::QueryMode::Hostile);
        // Two MiB, since the burst comes at once and the system would drop what does not fit,
        // which would spoil the count below.
        client->socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 21);
        client->sendRaw(bw::query::infoRequest(), server->port());
        // A longer quiet time than usual, so that a pause within the burst is not taken for its
        // end.
        const QList<QByteArray> burst = collect(*client, 200);
        QCOMPARE(burst.size(), 4 + bw::practice::QueryAnswerer::kHostileCopies);
        for (const QByteArray& d : burst)
            QCOMPARE(bw::query::readAnswer(d).kind, bw::query::Answer::Kind::None);
    }
};

// Makes a main() with a QCoreApplication: timers and sockets need its event loop, but nothing here
// needs a display. The class is declared in a source file and not in a header, so the output of
// moc has to be included after it.
QTEST_GUILESS_MAIN(TestPracticeServer)
#include "tst_practiceserver.moc"
