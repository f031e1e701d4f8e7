/*
 * Feeds server log lines to the functions that read them and compares the results with tables:
 * player blocks, whole events, Rcon lines, and the masking of passwords. One problem runs through
 * the tables: names, messages and passwords may hold quotes, brackets and even whole fake log
 * lines, all unescaped, so the rows fix which marker ends a field. Small builders make the
 * expected values, each slot ending in _data supplies rows to its namesake, and cutLines alone
 * loops over its own input.
 */
#include "wire/logevent.h"

#include <QTest>

using namespace bw;

// QTest::addColumn and QFETCH carry these types through Qt's meta-type system, which needs them
// declared. The macro specialises a Qt template, so it has to stand outside any namespace and name
// the types in full.
Q_DECLARE_METATYPE(bw::PlayerBlock)
Q_DECLARE_METATYPE(bw::LogEvent)

namespace {

// Builds the expected block by position: shape, name, user id, unique id, team. All but the shape
// are strings, so a changed field order in PlayerBlock would still compile here and put values in
// the wrong fields.
PlayerBlock full(const QString& name, const QString& uid, const QString& id, const QString& team) {
    return {PlayerBlockShape::Full, name, uid, id, team};
}
// The 2000-era pair has no team bracket, so the team stays empty. The id is given without its tag:
// <WON:345> is expected as "345".
PlayerBlock won(const QString& name, const QString& uid, const QString& id) {
    return {PlayerBlockShape::WonId, name, uid, id, {}};
}
PlayerBlock uidOnly(const QString& name, const QString& uid) {
    return {PlayerBlockShape::UserId, name, uid, {}, {}};
}
// Stands for quoted text that fits no known block. The whole text between the quotes becomes the
// name, brackets included, so nothing of an odd line is lost.
PlayerBlock nameOnly(const QString& name) {
    return {PlayerBlockShape::NameOnly, name, {}, {}, {}};
}

// Leaves every field but kind and player at its default. Since classify compares the other fields
// too, a parser that fills in a message or address where none belongs fails the row.
LogEvent happened(LogEventKind kind, const PlayerBlock& p) {
    LogEvent e;
    e.kind = kind;
    e.player = p;
    return e;
}
LogEvent said(LogEventKind kind, const PlayerBlock& p, const QString& message, bool dead = false) {
    LogEvent e = happened(kind, p);
    e.message = message;
    e.dead = dead;
    return e;
}

} // namespace

class TestLogEvent : public QObject {
    Q_OBJECT
private slots:
    // The rows show that a block is read from its end: the closing brackets decide the shape, and
    // what stands before them is the name, whatever it holds. Quotes around the text are required
    // and are not part of the name.
    void block_data() {
        QTest::addColumn<QString>("quoted");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<PlayerBlock>("block");
        QTest::newRow("steam") << "\"Ann<2><STEAM_0:1:345><CT>\"" << true
                               << full("Ann", "2", "STEAM_0:1:345", "CT");
        QTest::newRow("2001 standard, numeric won id")
            << "\"Ann<12><1290334><12>\"" << true << full("Ann", "12", "1290334", "12");
        QTest::newRow("empty team")
            << "\"Ann<2><STEAM_ID_PENDING><>\"" << true << full("Ann", "2", "STEAM_ID_PENDING", "");
        QTest::newRow("bot") << "\"[BOT] Max<5><BOT><TERRORIST>\"" << true
                             << full("[BOT] Max", "5", "BOT", "TERRORIST");
        QTest::newRow("open engine slot")
            << "\"Bob Smith<1><0><>\"" << true << full("Bob Smith", "1", "0", "");
        QTest::newRow("negative uid") << "\"world<-1><><>\"" << true << full("world", "-1", "", "");
        // Seven characters or words in brackets could mislead a reader starting at the left. Only
        // the last three count: user id 4, STEAM_0:1:9 and T. The first three,
        // <3><STEAM_0:0:1><CT>, stay in the name.
        QTest::newRow("name looks like a block")
            << "\"x<3><STEAM_0:0:1><CT><4><STEAM_0:1:9><T>\"" << true
            << full("x<3><STEAM_0:0:1><CT>", "4", "STEAM_0:1:9", "T");
        QTest::newRow("name with angle brackets and colon")
            << "\"<<a>:b>c<7><VALVE_0:1:2><>\"" << true << full("<<a>:b>c", "7", "VALVE_0:1:2", "");
        // The inner quotes belong to the name, so the block has to end at the last quote and not
        // at the first one after the opening.
        QTest::newRow("name with quote from a bot")
            << "\"say \"hi\"<8><BOT><>\"" << true << full("say \"hi\"", "8", "BOT", "");
        QTest::newRow("non-ascii and trailing blanks")
            << u"\"Zoë 日本  <9><STEAM_0:0:5><CT>\""_qs << true
            << full(u"Zoë 日本  "_qs, "9", "STEAM_0:0:5", "CT");
        QTest::newRow("2000-era pair") << "\"Ann<12><WON:345>\"" << true << won("Ann", "12", "345");
        // Three closing brackets could also be taken for a full block with name "a" and user id 1.
        // The WON tag in the last one decides for the pair: name "a<1>", user id 2, id 3.
        QTest::newRow("2000-era pair after a name ending in a number bracket")
            << "\"a<1><2><WON:3>\"" << true << won("a<1>", "2", "3");
        QTest::newRow("earliest, uid only") << "\"Gordon<2>\"" << true << uidOnly("Gordon", "2");
        // Only a tagged second bracket makes the 2000-era pair: a bare one is
        // no id that kick or ban could use (a bare number is the earliest
        // shape, the user id alone).
        QTest::newRow("bare empty second bracket")
            << "\"Ann<8><>\"" << true << nameOnly("Ann<8><>");
        QTest::newRow("bare Steam id in the second bracket")
            << "\"Ann<12><STEAM_0:1:345>\"" << true << nameOnly("Ann<12><STEAM_0:1:345>");
        // The last bracket alone is taken as the user id, 345, and <12> falls back into the name.
        // Reading 12 as the user id and 345 as a unique id would look natural but is ruled out.
        QTest::newRow("bare number in the second bracket")
            << "\"Ann<12><345>\"" << true << uidOnly("Ann<12>", "345");

        QTest::newRow("no id") << "\"Bob\"" << true << nameOnly("Bob");
        QTest::newRow("team bracket not closed")
            << "\"Ann<2><X><CT\"" << true << nameOnly("Ann<2><X><CT");
        // One bad part spoils the shape as a whole: with "x" where the number belongs, the id and
        // team are not picked out either, and the text stays together as a name.
        QTest::newRow("uid not a number")
            << "\"Ann<x><STEAM_0:1:2><CT>\"" << true << nameOnly("Ann<x><STEAM_0:1:2><CT>");
        QTest::newRow("empty quotes") << "\"\"" << true << nameOnly("");
        // Ids past what the engine prints are unknown: kick # and banid would
        // name another player once the server's atoi wrapped them.
        QTest::newRow("uid at the largest int") << "\"Ann<2147483647><STEAM_0:1:2><CT>\"" << true
                                                << full("Ann", "2147483647", "STEAM_0:1:2", "CT");
        // An id out of range is emptied, but the shape, name and other fields are kept. 2147483647
        // in the row above passes, while 2147483648 gives an empty user id next to an intact Steam
        // id and team.
        QTest::newRow("uid one past an int") << "\"Ann<2147483648><STEAM_0:1:2><CT>\"" << true
                                             << full("Ann", "", "STEAM_0:1:2", "CT");
        QTest::newRow("uid one below an int") << "\"Ann<-2147483649><STEAM_0:1:2><CT>\"" << true
                                              << full("Ann", "", "STEAM_0:1:2", "CT");
        // The numeric unique id has its own limit, that of an unsigned 32-bit number. 4294967295
        // is kept although it is too large for a user id; one more and the field is empty.
        QTest::newRow("numeric won id one past 32 bits")
            << "\"Ann<12><4294967296><12>\"" << true << full("Ann", "12", "", "12");
        QTest::newRow("numeric won id at 32 bits")
            << "\"Ann<12><4294967295><12>\"" << true << full("Ann", "12", "4294967295", "12");
        QTest::newRow("2000-era pair past range")
            << "\"Ann<99999999999><WON:99999999999>\"" << true << won("Ann", "", "");
        // Forty digits overflow 64-bit integers as well, so a failed conversion has to count as
        // out of range and not as text that fails to match the shape.
        QTest::newRow("earliest, huge uid")
            << "\"Gordon<" + QString(40, u'9') + ">\"" << true << uidOnly("Gordon", "");
        QTest::newRow("no quotes") << "Ann<2><BOT><CT>" << false << PlayerBlock{};
        // A single quote character cannot serve as both the opening and the closing one. Text of
        // length 1 must be turned away before the inside is cut out, whose length would be
        // negative.
        QTest::newRow("one quote") << "\"" << false << PlayerBlock{};
        QTest::newRow("empty") << "" << false << PlayerBlock{};
    }
    void block() {
        QFETCH(QString, quoted);
        QFETCH(bool, parsed);
        QFETCH(PlayerBlock, block);
        const auto b = parsePlayerBlock(quoted);
        // This check guards the dereference below: on a mismatch QCOMPARE ends the slot, so *b is
        // reached only when a block was expected and found.
        QCOMPARE(b.has_value(), parsed);
        if (parsed)
            QCOMPARE(*b, block);
    }

    // Each row pairs a raw line with the complete event expected from it. Lines may carry a stamp,
    // with or without "log" before it, or none at all, and the result must be the same.
    void classify_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<LogEvent>("expected");
        using K = LogEventKind;
        const PlayerBlock ann = full("Ann", "2", "STEAM_0:1:345", "CT");

        // Joining.
        QTest::newRow("cs entered, stamped")
            << "L 01/02/2024 - 10:00:00: \"Ann<2><STEAM_0:1:345><>\" entered the game"
            << happened(K::Entered, full("Ann", "2", "STEAM_0:1:345", ""));
        QTest::newRow("open engine entered, uid as team")
            << "\"Bob Smith<1><ID_LAN><1>\" entered the game"
            << happened(K::Entered, full("Bob Smith", "1", "ID_LAN", "1"));
        QTest::newRow("2000-era has entered")
            << "log L 12/31/2000 - 23:59:59: \"Ann<12><WON:345>\" has entered the game"
            << happened(K::Entered, won("Ann", "12", "345"));
        // The name holds the word that marks another event. The event has to be read from the text
        // after the closing quote of the block, or this join would count as a leave.
        QTest::newRow("name ends like an event")
            << "\"Bob disconnected<3><STEAM_0:0:7><>\" entered the game"
            << happened(K::Entered, full("Bob disconnected", "3", "STEAM_0:0:7", ""));
        // The text after the block must match to the last character. One extra blank turns the
        // join into Other, but the player is still reported. The next row shows that case matters
        // in the same way.
        QTest::newRow("entered with a trailing blank is no join")
            << "\"Ann<2><STEAM_0:1:345><>\" entered the game "
            << happened(K::Other, full("Ann", "2", "STEAM_0:1:345", ""));
        QTest::newRow("capital H is no join") << "\"Ann<12><WON:345>\" Has entered the game"
                                              << happened(K::Other, won("Ann", "12", "345"));
        {
            LogEvent e = happened(K::Connected, full("Ann", "2", "STEAM_ID_PENDING", ""));
            // The address is kept as text with its port and without its quotes. The loopback row
            // further down has no port at all, so nothing may rely on a host and port form.
            e.address = "10.0.0.5:27005";
            QTest::newRow("connected")
                << "\"Ann<2><STEAM_ID_PENDING><>\" connected, address \"10.0.0.5:27005\"" << e;
        }
        {
            LogEvent e = happened(K::Connected, full("Bob Smith", "1", "0", ""));
            e.address = "127.0.0.1:40001";
            QTest::newRow("open engine connected, slot in the id")
                << "\"Bob Smith<1><0><>\" connected, address \"127.0.0.1:40001\"" << e;
        }
        {
            LogEvent e = happened(K::Connected, won("Ann", "12", "345"));
            e.address = "loopback";
            QTest::newRow("2000-era connected") << "\"Ann<12><WON:345>\" connected, address "
                                                   "\"loopback\""
                                                << e;
        }
        QTest::newRow("validated") << "\"Ann<2><STEAM_0:1:345><>\" STEAM USERID validated"
                                   << happened(K::Validated, full("Ann", "2", "STEAM_0:1:345", ""));

        // The server's map line.
        {
            // A map line names no player, so only kind and map are set and the player stays at its
            // default.
            LogEvent e;
            e.kind = K::MapStarted;
            e.map = "crossfire";
            QTest::newRow("map started, with CRC")
                << "L 05/01/2026 - 10:00:00: Started map \"crossfire\" (CRC \"-1\")" << e;
            QTest::newRow("map started, 2000-era")
                << "log L 12/31/2000 - 23:59:59: Started map \"crossfire\"" << e;
            // The event is changed and used again. That does not disturb the rows above, since the
            // test table stores a copy of each value as it is added.
            e.map = "fy_pool(1)";
            QTest::newRow("map started, punctuation kept")
                << "Started map \"fy_pool(1)\" (CRC \"7\")" << e;
        }
        // A map name needs its closing quote and at least one character; otherwise the line yields
        // a plain default event. Chat is treated more gently: a say line cut before its closing
        // quote still gives its message.
        QTest::newRow("map started, no closing quote") << "Started map \"crossfire" << LogEvent{};
        QTest::newRow("map started, empty name") << "Started map \"\"" << LogEvent{};
        QTest::newRow("map started, not at the start")
            << "Server: Started map \"crossfire\"" << LogEvent{};
        // Here the map text is only what a player typed. The line opens with a player block, so it
        // must stay chat, or any player could feign a map change.
        QTest::newRow("chat of a map line")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \"Started map \"fake\" (CRC \"1\")\""
            << said(K::Say, ann, "Started map \"fake\" (CRC \"1\")");

        // Leaving.
        QTest::newRow("disconnected with team")
            << "\"Ann<2><STEAM_0:1:345><CT>\" disconnected" << happened(K::Disconnected, ann);
        QTest::newRow("disconnected, never picked a team")
            << "\"Ann<2><STEAM_0:1:345><>\" disconnected"
            << happened(K::Disconnected, full("Ann", "2", "STEAM_0:1:345", ""));
        QTest::newRow("disconnected, no id block")
            << "\"Bob\" disconnected" << happened(K::Disconnected, nameOnly("Bob"));
        QTest::newRow("disconnected, earliest")
            << "\"Gordon<2>\" disconnected" << happened(K::Disconnected, uidOnly("Gordon", "2"));
        {
            // The block follows the "Kick: " opening here instead of starting the line. The player
            // is the one removed, and the name in quotes after "was kicked by" goes to kicker as
            // plain text, with no block parsed from it.
            LogEvent e = happened(K::Kicked, full("Bob Smith", "1", "ID_LAN", ""));
            e.kicker = "Console";
            e.message = "bye";
            QTest::newRow("kicked with message")
                << "Kick: \"Bob Smith<1><ID_LAN><>\" was kicked by \"Console\" (message \"bye\")"
                << e;
        }
        {
            LogEvent e = happened(K::Kicked, full("Ann", "2", "STEAM_0:1:345", ""));
            e.kicker = "Admin Joe";
            QTest::newRow("kicked without message")
                << "L 01/02/2024 - 10:00:00: Kick: \"Ann<2><STEAM_0:1:345><>\" was kicked by "
                   "\"Admin Joe\""
                << e;
        }
        {
            LogEvent e = happened(K::Kicked, full("Ann", "2", "BOT", ""));
            e.kicker = "Console";
            // The message starts after the first (message " and ends before the closing quote and
            // bracket at the very end of the line. The inner (message "x") is part of the text, so
            // a search for the last marker would return only x.
            e.message = "a \"quoted\" (message \"x\")";
            QTest::newRow("kick message with quotes")
                << "Kick: \"Ann<2><BOT><>\" was kicked by \"Console\" (message \"a \"quoted\" "
                   "(message \"x\")\")"
                << e;
        }

        // Names and teams.
        {
            LogEvent e = happened(K::NameChanged, ann);
            e.newName = "Ann <3> : \"x\"";
            QTest::newRow("changed name")
                << "\"Ann<2><STEAM_0:1:345><CT>\" changed name to \"Ann <3> : \"x\"\"" << e;
        }
        {
            LogEvent e = happened(K::NameChanged, full("x", "2", "STEAM_0:1:345", "CT"));
            // Both places reading changed name to have a valid block in front of them, so a block
            // alone cannot settle the split. The first one counts: the player is x with user id 2,
            // and all that follows up to the last quote is the new name.
            e.newName = "y<3><STEAM_0:0:1><T>\" changed name to \"z";
            QTest::newRow("new name holds the marker and a block")
                << "\"x<2><STEAM_0:1:345><CT>\" changed name to \"y<3><STEAM_0:0:1><T>\" changed "
                   "name to \"z\""
                << e;
        }
        {
            // player.team holds the team from the block, the one before the change, which is empty
            // for a first pick. The team joined goes to newTeam only.
            LogEvent e = happened(K::JoinedTeam, full("Ann", "2", "STEAM_0:1:345", ""));
            e.newTeam = "CT";
            QTest::newRow("joined team") << "\"Ann<2><STEAM_0:1:345><>\" joined team \"CT\"" << e;
        }
        {
            LogEvent e = happened(K::JoinedTeam, ann);
            e.newTeam = "TERRORIST";
            // The (auto) after the closing quote is a remark by the server. The team ends at its
            // quote, so newTeam is TERRORIST without the remark.
            QTest::newRow("joined team, auto")
                << "\"Ann<2><STEAM_0:1:345><CT>\" joined team \"TERRORIST\" (auto)" << e;
        }

        // Talking.
        QTest::newRow("say") << "\"Ann<2><STEAM_0:1:345><CT>\" say \"hello world\""
                             << said(K::Say, ann, "hello world");
        QTest::newRow("say, dead")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \"gg\" (dead)" << said(K::Say, ann, "gg", true);
        QTest::newRow("say_team, dead")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say_team \"rush b\" (dead)"
            << said(K::SayTeam, ann, "rush b", true);
        // The line ends in a quote, so (dead) lies inside the message and the flag stays false.
        // The engine's own mark comes after the closing quote. In the next row both are present:
        // the last one sets the flag, the typed one stays in the message.
        QTest::newRow("typed (dead) while alive")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \"hi\" (dead)\""
            << said(K::Say, ann, "hi\" (dead)");
        QTest::newRow("typed (dead) while dead")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \"hi\" (dead)\" (dead)"
            << said(K::Say, ann, "hi\" (dead)", true);
        QTest::newRow("empty message")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \"\"" << said(K::Say, ann, "");
        QTest::newRow("blank message")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \" \"" << said(K::Say, ann, " ");
        // Chat can hold the very marker that separates block and message. The split is at the
        // first say after the block, which leaves x" say "y as the message; splitting at the last
        // would lose the start.
        QTest::newRow("message holds say pattern")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \"x\" say \"y\""
            << said(K::Say, ann, "x\" say \"y");
        // The message is itself a well-formed leave line. It must not be classified on its own, or
        // a player could make others seem to disconnect by typing.
        QTest::newRow("message holds a fake log line")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \"\"Eve<3><STEAM_0:0:1><T>\" disconnected\""
            << said(K::Say, ann, "\"Eve<3><STEAM_0:0:1><T>\" disconnected");
        QTest::newRow("message holds a block and a say")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say_team \"x<3><STEAM_0:0:1><CT>\" say \"y\""
            << said(K::SayTeam, ann, "x<3><STEAM_0:0:1><CT>\" say \"y");
        // The word say appears in the name before the real marker. It does not follow a closing
        // quote, so it cannot start the message.
        QTest::newRow("name holds say")
            << "\"I say hi<4><STEAM_0:0:2><T>\" say \"yo\""
            << said(K::Say, full("I say hi", "4", "STEAM_0:0:2", "T"), "yo");
        // In deathmatch the team bracket repeats the user id. It is reported as it stands, here
        // "12", and is not cleared or compared with the id.
        QTest::newRow("deathmatch, uid as team")
            << "\"Ann<12><1290334><12>\" say \"hi\""
            << said(K::Say, full("Ann", "12", "1290334", "12"), "hi");
        QTest::newRow("2000-era say")
            << "\"Gordon<2>\" say \"hi\"" << said(K::Say, uidOnly("Gordon", "2"), "hi");
        // A line cut short keeps what arrived: the message is "hel" and the kind is still Say.
        QTest::newRow("cut line, no closing quote")
            << "\"Ann<2><STEAM_0:1:345><CT>\" say \"hel" << said(K::Say, ann, "hel");
        QTest::newRow("utf-8 message") << u"\"Ann<2><STEAM_0:1:345><CT>\" say \"Grüße 日本\""_qs
                                       << said(K::Say, ann, u"Grüße 日本"_qs);

        // Not player events.
        QTest::newRow("kill") << "\"Ann<2><STEAM_0:1:345><CT>\" killed \"Eve<3><BOT><T>\" with "
                                 "\"ak47\""
                              << happened(K::Other, ann);
        QTest::newRow("server say") << "Server say \"hi\"" << LogEvent{};
        QTest::newRow("rcon line")
            << "Rcon: \"rcon 1 \"pw\" status\" from \"1.2.3.4:5\"" << LogEvent{};
        QTest::newRow("empty") << "" << LogEvent{};
        QTest::newRow("only a quote") << "\"" << LogEvent{};
        // The block by itself is valid, but with nothing after it no event took place, so not even
        // the player is reported.
        QTest::newRow("quoted text, nothing after") << "\"Ann<2><BOT><CT>\"" << LogEvent{};
        QTest::newRow("kick without block") << "Kick: nobody" << LogEvent{};
    }
    void classify() {
        QFETCH(QString, line);
        QFETCH(LogEvent, expected);
        const LogEvent e = classifyLogEvent(line);
        // Both enums are compared as int, which lets Qt Test print the two numbers on a mismatch.
        // Fields are checked one at a time so that a failure points at the field, not just at the
        // event.
        QCOMPARE(int(e.kind), int(expected.kind));
        QCOMPARE(e.player.name, expected.player.name);
        QCOMPARE(int(e.player.shape), int(expected.player.shape));
        QCOMPARE(e.player.userId, expected.player.userId);
        QCOMPARE(e.player.uniqueId, expected.player.uniqueId);
        QCOMPARE(e.player.team, expected.player.team);
        QCOMPARE(e.newName, expected.newName);
        QCOMPARE(e.newTeam, expected.newTeam);
        QCOMPARE(e.address, expected.address);
        QCOMPARE(e.kicker, expected.kicker);
        QCOMPARE(e.message, expected.message);
        QCOMPARE(e.dead, expected.dead);
    }

    // Any tail of a real line, cut anywhere, classifies without reading past it.
    void cutLines() {
        const QString lines[] = {
            "Kick: \"Bob Smith<1><ID_LAN><>\" was kicked by \"Console\" (message \"bye\")",
            "\"Ann<2><STEAM_0:1:345><CT>\" say_team \"x<3><STEAM_0:0:1><CT>\" say \"y\" (dead)",
            "\"Ann<2><STEAM_ID_PENDING><>\" connected, address \"10.0.0.5:27005\"",
            "\"a<1><2><WON:3>\" changed name to \"b\""};
        for (const QString& line : lines) {
            // n runs from 0 up to and including the full length, so the empty text and the whole
            // line are tried as well as each cut between them.
            for (qsizetype n = 0; n <= line.size(); ++n) {
                const LogEvent e = classifyLogEvent(QStringView(line).first(n));
                // A view has no terminator, and the rest of the line still lies in memory behind
                // it. Reading too far would therefore pick up real text instead of crashing; a
                // name longer than the n characters passed in would give that away.
                QVERIFY(e.player.name.size() <= n);
            }
        }
    }

    void rconLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<RconLogLine>("expected");
        QTest::newRow("steam-era")
            << "L 01/02/2024 - 10:00:00: Rcon: \"rcon 2583649107 \"pw\" status\" from "
               "\"127.0.0.1:40000\""
            << true << RconLogLine{false, "rcon 2583649107 \"pw\" status", "127.0.0.1:40000"};
        QTest::newRow("bad rcon") << "Bad Rcon: \"rcon 7 \"wrong\" status\" from \"1.2.3.4:5\""
                                  << true
                                  << RconLogLine{true, "rcon 7 \"wrong\" status", "1.2.3.4:5"};
        // Without a from part the request runs to the end of the line. The last quote is kept,
        // since it belongs to "status" and is not the one that would close the request.
        QTest::newRow("classic request broken by its CR LF")
            << "Rcon: \"rcon \"pw\" \"status\"" << true
            << RconLogLine{false, "rcon \"pw\" \"status\"", ""};
        // The request is split from the sender at the last from marker. The earlier one sits in
        // the request, and splitting there would cut the request short and spoil the address.
        QTest::newRow("request holds the from marker")
            << "Rcon: \"rcon 1 \"pw\" say \" from \"x\" from \"1.2.3.4:5\"" << true
            << RconLogLine{false, "rcon 1 \"pw\" say \" from \"x", "1.2.3.4:5"};
        // The short form has an address but no request, so a caller must expect an empty request
        // even when a line was recognised.
        QTest::newRow("open engine short form") << "Bad Rcon from \"127.0.0.1:40000\"" << true
                                                << RconLogLine{true, "", "127.0.0.1:40000"};
        QTest::newRow("not rcon") << "Server say \"Rcon: x\"" << false << RconLogLine{};
        QTest::newRow("bare opening") << "Rcon: \"" << true << RconLogLine{false, "", ""};
    }
    void rconLine() {
        QFETCH(QString, line);
        QFETCH(bool, recognised);
        QFETCH(RconLogLine, expected);
        const auto r = parseRconLogLine(line);
        QCOMPARE(r.has_value(), recognised);
        // For lines that are not Rcon lines the expected value is only a filler, and r holds
        // nothing to read.
        if (recognised) {
            QCOMPARE(r->bad, expected.bad);
            QCOMPARE(r->request, expected.request);
            QCOMPARE(r->from, expected.from);
        }
    }

    void hideSecret_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("quoted form") << "Rcon: \"rcon 7 \"s3cret\" status\" from \"1.2.3.4:5\""
                                     << "s3cret"
                                     << "Rcon: \"rcon 7 \"***\" status\" from \"1.2.3.4:5\"";
        QTest::newRow("unquoted form") << "Rcon: \"rcon s3cret status\" from \"1.2.3.4:5\""
                                       << "s3cret"
                                       << "Rcon: \"rcon *** status\" from \"1.2.3.4:5\"";
        // Each hit becomes three stars whatever its length, so the mask does not give away how
        // long the secret is. Two hits side by side give six stars.
        QTest::newRow("every occurrence") << "s3cret say s3cret s3crets3cret"
                                          << "s3cret"
                                          << "*** say *** ******";
        QTest::newRow("secret with blanks") << "rcon \"my pw\" x"
                                            << "my pw"
                                            << "rcon \"***\" x";
        QTest::newRow("absent") << "nothing here"
                                << "s3cret"
                                << "nothing here";
        // An empty string can be found at every position of a text, so without its own case an
        // empty secret would scatter stars through the line.
        QTest::newRow("empty secret masks nothing") << "abc"
                                                    << ""
                                                    << "abc";
        QTest::newRow("case counts") << "S3CRET"
                                     << "s3cret"
                                     << "S3CRET";
        // The search goes from left to right and carries on after each hit. In "aaa" the first two
        // letters are masked, and the single "a" left over no longer matches "aa".
        QTest::newRow("overlapping") << "aaa"
                                     << "aa"
                                     << "***a";
    }
    void hideSecret() {
        QFETCH(QString, line);
        QFETCH(QString, secret);
        QFETCH(QString, hidden);
        // The bw:: is needed although the namespace is already in use: inside the class the plain
        // name finds this slot, which takes no arguments. The same goes for hideRconPassword and
        // rconRequestPassword below.
        QCOMPARE(bw::hideSecret(line, secret), hidden);
    }

    // Unlike hideSecret, this function is not told the password. It has to find it by its place in
    // the request: after the word rcon and, if there is one, the challenge number. The rest of the
    // line has to come back unchanged.
    void hideRconPassword_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("challenge form")
            << "L 01/02/2024 - 10:00:00: Bad Rcon: \"rcon 2583649107 \"wrong\" status\" from "
               "\"1.2.3.4:5\""
            << "L 01/02/2024 - 10:00:00: Bad Rcon: \"rcon 2583649107 \"***\" status\" from "
               "\"1.2.3.4:5\"";
        QTest::newRow("classic form") << "Rcon: \"rcon \"pw\" \"status\"\r"
                                      << "Rcon: \"rcon \"***\" \"status\"\r";
        QTest::newRow("bare password") << "Rcon: \"rcon pw status\" from \"1.2.3.4:5\""
                                       << "Rcon: \"rcon *** status\" from \"1.2.3.4:5\"";
        QTest::newRow("password with blanks")
            << "Rcon: \"rcon 5 \"my pw\" status\" from \"1.2.3.4:5\""
            << "Rcon: \"rcon 5 \"***\" status\" from \"1.2.3.4:5\"";
        // With no closing quote the password runs to the end of the line, so everything after the
        // opening quote is masked.
        QTest::newRow("unclosed quoted password") << "Rcon: \"rcon 5 \"my pw"
                                                  << "Rcon: \"rcon 5 \"***";
        QTest::newRow("empty password stays empty")
            << "Rcon: \"rcon 5 \"\" status\" from \"1.2.3.4:5\""
            << "Rcon: \"rcon 5 \"\" status\" from \"1.2.3.4:5\"";
        QTest::newRow("request of one word") << "Rcon: \"rcon\" from \"1.2.3.4:5\""
                                             << "Rcon: \"rcon\" from \"1.2.3.4:5\"";
        QTest::newRow("open engine short form") << "Bad Rcon from \"1.2.3.4:5\""
                                                << "Bad Rcon from \"1.2.3.4:5\"";
        // The chat message looks like a request, but the line does not open as an Rcon line, so it
        // is left alone.
        QTest::newRow("not rcon") << "\"Ann<2><BOT><CT>\" say \"rcon 1 \"x\" y\""
                                  << "\"Ann<2><BOT><CT>\" say \"rcon 1 \"x\" y\"";
    }
    void hideRconPassword() {
        QFETCH(QString, line);
        QFETCH(QString, hidden);
        QCOMPARE(bw::hideRconPassword(line), hidden);
    }

    // The Rcon lines of every dialect as its engine logs them: the password
    // word is masked whole where the logged request holds one, and nothing
    // else is.
    void rconLineShapes_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("password"); // rconRequestPassword of the request
        const QString stamp = QStringLiteral("L 01/02/2024 - 10:00:00: ");
        const QString from = QStringLiteral(" from \"1.2.3.4:5\"");
        const auto same = [](const QString& line) { return line; };

        // The 2000-era engine logs the command alone, and a bad password
        // without the request.
        for (const char* command :
             {"log on", "maps *", "say hello \xe2\x82\xac ?", "status", "kick #2 bye now",
              "rcon_password newpw", "rcon_password", "rconx pw status"}) {
            // These requests do not begin with the separate word rcon, so there is no password
            // place in them. "rconx pw status" shows that matching the first four letters is not
            // enough: its second word must not be masked.
            const QString line = stamp + "Rcon: \"" + QString::fromUtf8(command) + "\"" + from;
            QTest::addRow("2000-era: %s", command) << line << same(line) << QString();
        }
        QTest::newRow("2000-era: bad") << "Bad Rcon from \"1.2.3.4:5\""
                                       << "Bad Rcon from \"1.2.3.4:5\"" << QString();

        // The Steam-era engine logs the request whole, challenge first.
        QTest::newRow("Steam-era: quoted")
            << stamp + "Rcon: \"rcon 12345 \"pw\" status\"" + from
            << stamp + "Rcon: \"rcon 12345 \"***\" status\"" + from << "pw";
        QTest::newRow("Steam-era: bad, bare")
            << stamp + "Bad Rcon: \"rcon 12345 wrong status\"" + from
            << stamp + "Bad Rcon: \"rcon 12345 *** status\"" + from << "wrong";
        QTest::newRow("Steam-era: bad, quoted")
            << stamp + "Bad Rcon: \"rcon 12345 \"wrong\" status\"" + from
            << stamp + "Bad Rcon: \"rcon 12345 \"***\" status\"" + from << "wrong";
        // The first quote after the opening one is followed by "s", so it does not close the
        // password. The one before the blank does, which gives pa"ss.
        QTest::newRow("Steam-era: a quote inside the password")
            << "Rcon: \"rcon 12345 \"pa\"ss\" status\"" + from
            << "Rcon: \"rcon 12345 \"***\" status\"" + from << "pa\"ss";
        QTest::newRow("Steam-era: password ending in a quote")
            << "Rcon: \"rcon 12345 \"pw\"\" status\"" + from
            << "Rcon: \"rcon 12345 \"***\" status\"" + from << "pw\"";
        // After the opening quote come three more, and only the third of them has a blank behind
        // it. The two before it are the password. The quotes around "hi" come later and must not
        // stretch the mask into the command.
        QTest::newRow("Steam-era: password of quotes")
            << "Rcon: \"rcon 12345 \"\"\"\" say \"hi\" there\"" + from
            << "Rcon: \"rcon 12345 \"***\" say \"hi\" there\"" + from << "\"\"";
        QTest::newRow("Steam-era: quoted command after a quote in the password")
            << "Rcon: \"rcon 12345 \"a\"b\" say \"hi\" there\"" + from
            << "Rcon: \"rcon 12345 \"***\" say \"hi\" there\"" + from << "a\"b";
        // A password that does not start with a quote ends at the blank, and a quote in its middle
        // is an ordinary character.
        QTest::newRow("Steam-era: bare password with a quote")
            << "Bad Rcon: \"rcon 12345 pa\"ss status\"" + from
            << "Bad Rcon: \"rcon 12345 *** status\"" + from << "pa\"ss";
        QTest::newRow("Steam-era: broken by the request's line feed")
            << stamp + "Rcon: \"rcon 12345 \"pa\"ss\" status"
            << stamp + "Rcon: \"rcon 12345 \"***\" status"
            << "pa\"ss";
        // The only inner quote is followed by "s" and nothing closes the password later, so the
        // rest of the line counts as password. Stopping at that quote would leave "ss" readable.
        QTest::newRow("Steam-era: password cut by the line feed") << "Rcon: \"rcon 12345 \"pa\"ss"
                                                                  << "Rcon: \"rcon 12345 \"***"
                                                                  << "pa\"ss";

        // The open engine logs the request out of its receive buffer, where
        // an earlier, longer datagram may have left bytes behind.
        QTest::newRow("open engine: bare")
            << "Rcon: \"rcon pw status\"" + from << "Rcon: \"rcon *** status\"" + from << "pw";
        QTest::newRow("open engine: quoted") << "Rcon: \"rcon \"pw\" status\"" + from
                                             << "Rcon: \"rcon \"***\" status\"" + from << "pw";
        // Stale bytes follow the command directly, turning "status" into "statusevel" and adding
        // quotes. They come after the password, so they have no effect on the mask and stay in the
        // line as logged.
        QTest::newRow("open engine: leftover bytes")
            << "03/14/2024 - 21:07:55: Rcon: \"rcon \"pw\" statusevel \"crossfire\"\"" + from
            << "03/14/2024 - 21:07:55: Rcon: \"rcon \"***\" statusevel \"crossfire\"\"" + from
            << "pw";
        QTest::newRow("open engine: leftover line feed, first half")
            << "Rcon: \"rcon \"p\"w\" status"
            << "Rcon: \"rcon \"***\" status"
            << "p\"w";
        // A line feed among the leftover bytes splits one log entry into two lines. This second
        // half has lost its Rcon opening and is not recognised; the password was in the first
        // half, which the row above covers.
        QTest::newRow("open engine: leftover line feed, second half")
            << "level crossfire\"" + from << "level crossfire\"" + from << QString();
        QTest::newRow("open engine: a quote inside the password")
            << "Rcon: \"rcon \"pa\"ss\" status\"" + from << "Rcon: \"rcon \"***\" status\"" + from
            << "pa\"ss";
        QTest::newRow("open engine: the 2000-era request") << "Rcon: \"rcon \"pw\" \"status\"\r"
                                                           << "Rcon: \"rcon \"***\" \"status\"\r"
                                                           << "pw";
        QTest::newRow("open engine: bad") << "Bad Rcon from \"1.2.3.4:5\""
                                          << "Bad Rcon from \"1.2.3.4:5\"" << QString();
        // A tab separates words just as a blank does, and it is kept as a tab in the masked line.
        QTest::newRow("open engine: tab after rcon")
            << "Rcon: \"rcon\tpw status\"" + from << "Rcon: \"rcon\t*** status\"" + from << "pw";
    }
    void rconLineShapes() {
        QFETCH(QString, line);
        QFETCH(QString, hidden);
        QFETCH(QString, password);
        QCOMPARE(bw::hideRconPassword(line), hidden);
        const std::optional<RconLogLine> r = parseRconLogLine(line);
        // Runs the same line through both paths, so masking and password lookup must agree on
        // where the password lies. A line that is not recognised passes an empty request, which
        // has no password. A null QString equals an empty one here.
        QCOMPARE(bw::rconRequestPassword(r ? r->request : QString()), password);
    }

    // The password a refused request carried, so the client can tell its own
    // password's refusal from an older one's.
    void requestPassword_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("password");
        QTest::newRow("challenge form") << "rcon 2583649107 \"pw\" status"
                                        << "pw";
        QTest::newRow("classic form") << "rcon \"pw\" \"status\""
                                      << "pw";
        QTest::newRow("bare") << "rcon pw status"
                              << "pw";
        QTest::newRow("blanks inside the quotes") << "rcon 5 \"my pw\" status"
                                                  << "my pw";
        QTest::newRow("unclosed quote") << "rcon 5 \"my pw"
                                        << "my pw";
        // A bare number after rcon cannot be told from a challenge by its look. With another word
        // behind it, it is taken as the challenge, so 1234 is skipped and "status" is returned.
        QTest::newRow("a number first is taken for the challenge") << "rcon 1234 status"
                                                                   << "status";
        QTest::newRow("no password") << "rcon" << QString();
        // Empty quotes give the same result as no password at all, so a caller cannot tell the two
        // apart.
        QTest::newRow("empty quotes") << "rcon 5 \"\" status" << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void requestPassword() {
        QFETCH(QString, request);
        QFETCH(QString, password);
        QCOMPARE(bw::rconRequestPassword(request), password);
    }
};

QTEST_GUILESS_MAIN(TestLogEvent)
#include "tst_logevent.moc"
