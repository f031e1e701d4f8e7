/*
 * Pins down how console commands are read and written for three engine dialects. The first table
 * shows the words each dialect makes of a command, the second what those words leave in the
 * watched variables and which warning goes with it, and the third how a composed text must be
 * written, or why it is refused, to arrive whole. The tables lean on each other: a character that
 * splits a word in the first is what calls for quotes or a refusal in the third. Rows name the
 * dialects as text, and reasons are matched by a piece of their wording, so rewording a message
 * can fail a row.
 */
#include "wire/commandline.h"

#include <QTest>

using namespace bw;

namespace {

// A misspelt name in a row makes value() throw, so the row cannot pass by running under some other
// dialect.
Dialect dialectNamed(const QString& name) {
    return dialectFromName(name).value();
}

// Each command as its words joined by '|'; "none" when it cannot be known.
QStringList shown(const std::optional<QList<CommandWords>>& commands) {
    // No answer must stay distinct from an answer without commands, which gives an empty list.
    if (!commands)
        return {QStringLiteral("none")};
    QStringList out;
    for (const CommandWords& words : *commands) {
        QStringList texts;
        // Only the text is compared, so a quoted word and a bare one look the same here.
        for (const CommandWord& w : words)
            texts << w.text;
        // An empty word still shows, as nothing after a bar: "rcon_password|" is two words.
        out << texts.join(u'|');
    }
    return out;
}

// Only these names are reported by readVariables; setting any other variable gives no value.
const QStringList kSecrets = {QStringLiteral("rcon_password"), QStringLiteral("sv_logsecret")};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // The commands and words each dialect's engine makes of a request.
    void readCommand_data() {
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("commands");
        // Each bracket becomes a word of its own, so the map name arrives as four words instead of
        // one.
        QTest::newRow("2000-era splits brackets off")
            << "classic"
            << "changelevel fy_pool(1)" << QStringList{"changelevel|fy_pool|(|1|)"};
        QTest::newRow("Steam-era splits brackets off")
            << "challenge"
            << "changelevel fy_pool(1)" << QStringList{"changelevel|fy_pool|(|1|)"};
        QTest::newRow("open engine keeps brackets in the word")
            << "plain"
            << "changelevel fy_pool(1)" << QStringList{"changelevel|fy_pool(1)"};
        // The three words typed arrive as seven, which is why ids have a role of their own in
        // commandArgument.
        QTest::newRow("Steam-era cuts an id at its colons")
            << "challenge"
            << "banid 0 STEAM_0:1:345" << QStringList{"banid|0|STEAM_0|:|1|:|345"};
        QTest::newRow("open engine keeps the colons")
            << "plain"
            << "banid 0 STEAM_0:1:345" << QStringList{"banid|0|STEAM_0:1:345"};
        // Brackets and colons stay inside a word in this dialect, but apostrophe and comma still
        // become words of their own.
        QTest::newRow("open engine splits at apostrophe and comma")
            << "plain"
            << "kick Bob's,x" << QStringList{"kick|Bob|'|s|,|x"};
        // The semicolon ends the first command and is dropped, so the second part can set a
        // variable.
        QTest::newRow("2000-era runs every part")
            << "classic"
            << "say hi; rcon_password x" << QStringList{"say|hi", "rcon_password|x"};
        // The semicolon is an ordinary character here: it stays on "hi;" and the rest are further
        // words of say.
        QTest::newRow("Steam-era runs one command")
            << "challenge"
            << "say hi; rcon_password x" << QStringList{"say|hi;|rcon_password|x"};
        QTest::newRow("quoted words") << "challenge"
                                      << "say \"a b\" c" << QStringList{"say|a b|c"};
        // A request in this dialect cannot carry a quote, so what the server would read cannot be
        // known and the result is an empty optional.
        QTest::newRow("a quote inside the 2000-era command") << "classic"
                                                             << "say \"a\"" << QStringList{"none"};
        QTest::newRow("comment") << "challenge"
                                 << "sv_logsecret 123 // x" << QStringList{"sv_logsecret|123"};
        // Without the C++ escapes the command is x "ab\" and the backslash does not protect the
        // quote: the word ends there and keeps the backslash.
        QTest::newRow("Steam-era keeps a backslash before the closing quote")
            << "challenge"
            << "x \"ab\\\"" << QStringList{"x|ab\\"};
        // It reads backslash-quote inside quotes as a quote, then quotes the
        // word again and reads it once more: the quote ends it there.
        QTest::newRow("open engine's second reading cuts a word holding a quote")
            << "plain"
            << "x \"a\\\"b\"" << QStringList{"x|a|b\""};
        // The euro sign in front only vanishes, but inside x€y it separates two words.
        QTest::newRow("2000-era reads non-ASCII as blanks")
            << "classic" << u"rcon_password €uro x€y"_qs << QStringList{"rcon_password|uro|x|y"};
        QTest::newRow("Steam-era keeps non-ASCII")
            << "challenge" << u"rcon_password €uro"_qs << QStringList{u"rcon_password|€uro"_qs};
        // The same input in the open engine: the leading sign is lost, while x€y stays whole
        // because the word has already begun.
        QTest::newRow("open engine drops non-ASCII only before a word")
            << "plain" << u"rcon_password €uro x€y"_qs << QStringList{u"rcon_password|uro|x€y"_qs};
        // Inside quotes the word begins at the quote, so the leading sign is kept; this is what
        // makes quoting a remedy further down.
        QTest::newRow("open engine keeps non-ASCII in quotes")
            << "plain" << u"rcon_password \"€uro\""_qs << QStringList{u"rcon_password|€uro"_qs};
        QTest::newRow("blanks and tabs before") << "challenge"
                                                << " \t users \t" << QStringList{"users"};
        // Nothing after the line feed is read, neither as more words nor as a second command.
        QTest::newRow("stops at a line end") << "challenge"
                                             << "status\nquit" << QStringList{"status"};
        QTest::newRow("empty quotes are an empty word")
            << "plain"
            << "rcon_password \"\"" << QStringList{"rcon_password|"};
        // Both sides of the semicolon are blank and give no command, so the list is empty, not
        // "none".
        QTest::newRow("no words") << "classic"
                                  << " ; " << QStringList{};
    }
    // The slot hides the function of the same name, hence the bw:: in the call.
    void readCommand() {
        QFETCH(QString, dialect);
        QFETCH(QString, command);
        QTEST(shown(bw::readCommand(dialectNamed(dialect), command)), "commands");
    }

    // What a typed line gives rcon_password and sv_logsecret on each server,
    // and whether that is the value as it was written. "problem" is a piece
    // of the reason given, or empty when there is none.
    void readVariables_data() {
        // Each value is written as name=value. An empty list means that no watched variable is
        // set, which differs from "rcon_password=", a variable set to nothing.
        QTest::addColumn<QString>("dialect"); // "unknown" while it is not known
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("problem");
        // Where the colon splits, the words are rcon_password, ab, : and cdefg. The value is the
        // first word after the name, so "ab" is set and the rest is lost.
        const QString colon = "rcon_password ab:cdefg";
        QTest::newRow("colon, 2000-era")
            << "classic" << colon << QStringList{"rcon_password=ab"} << "split the value at ':'";
        // The advice to use quotes is part of the expected text; the quoted row for this dialect
        // shows that following it works.
        QTest::newRow("colon, Steam-era")
            << "challenge" << colon << QStringList{"rcon_password=ab"}
            << "split the value at ':'; put the value in double quotes";
        QTest::newRow("colon, open engine")
            << "plain" << colon << QStringList{"rcon_password=ab:cdefg"} << "";
        const QString quotedColon = "rcon_password \"ab:cdefg\"";
        // Quotes are no way out here: the request cannot carry them, so there is a problem and no
        // value at all.
        QTest::newRow("quoted colon, 2000-era")
            << "classic" << quotedColon << QStringList{} << "cannot carry a '\"'";
        QTest::newRow("quoted colon, Steam-era")
            << "challenge" << quotedColon << QStringList{"rcon_password=ab:cdefg"} << "";
        QTest::newRow("quoted colon, open engine")
            << "plain" << quotedColon << QStringList{"rcon_password=ab:cdefg"} << "";
        // The value stops at the semicolon and b would run as a command, so the reading comes with
        // a problem.
        QTest::newRow("semicolon, 2000-era")
            << "classic"
            << "rcon_password a;b" << QStringList{"rcon_password=a"} << "what follows ';'";
        // The semicolon does not end a command in this dialect, so the value is kept as written
        // and nothing is reported.
        QTest::newRow("semicolon, Steam-era")
            << "challenge"
            << "rcon_password a;b" << QStringList{"rcon_password=a;b"} << "";
        QTest::newRow("semicolon, open engine")
            << "plain"
            << "rcon_password a;b" << QStringList{"rcon_password=a;b"} << "";
        QTest::newRow("quoted semicolon, 2000-era")
            << "classic"
            << "rcon_password \"a;b\"" << QStringList{} << "cannot carry a '\"'";
        QTest::newRow("quoted semicolon, Steam-era")
            << "challenge"
            << "rcon_password \"a;b\"" << QStringList{"rcon_password=a;b"} << "";
        // The semicolon is followed by a blank and another command, and no problem is expected, in
        // contrast to "a;b" above.
        QTest::newRow("semicolon ending the command, 2000-era")
            << "classic"
            << "rcon_password x; status" << QStringList{"rcon_password=x"} << "";
        // The dialect goes into the row name so that a failure tells which of the three it was.
        for (const QString d : {"classic", "challenge", "plain"})
            QTest::newRow(qPrintable("comment after the value, " + d))
                << d << "sv_logsecret 123 // x" << QStringList{"sv_logsecret=123"} << "";
        QTest::newRow("comma, Steam-era")
            << "challenge"
            << "rcon_password a,b" << QStringList{"rcon_password=a"} << "at ','";
        QTest::newRow("comma, open engine")
            << "plain"
            << "rcon_password a,b" << QStringList{"rcon_password=a"} << "at ','";
        // The opening bracket is itself the first word after the name, so it alone becomes the
        // value.
        QTest::newRow("brackets, Steam-era")
            << "challenge"
            << "rcon_password (1)" << QStringList{"rcon_password=("} << "at '('";
        QTest::newRow("brackets, open engine")
            << "plain"
            << "rcon_password (1)" << QStringList{"rcon_password=(1)"} << "";
        // The reason ends in what the requests cannot do, since quoting is not open to this
        // dialect as a remedy.
        QTest::newRow("euro, 2000-era")
            << "classic" << u"rcon_password €uro"_qs << QStringList{"rcon_password=uro"}
            << "outside ASCII as a blank, and its requests cannot";
        QTest::newRow("euro, Steam-era") << "challenge" << u"rcon_password €uro"_qs
                                         << QStringList{u"rcon_password=€uro"_qs} << "";
        // Only the leading sign is lost, so the value is shortened and not split; the next row
        // follows the advice given here and keeps it.
        QTest::newRow("euro, open engine")
            << "plain" << u"rcon_password €uro"_qs << QStringList{"rcon_password=uro"}
            << "drop the characters outside ASCII that start the value; put the value in";
        QTest::newRow("quoted euro, open engine") << "plain" << u"rcon_password \"€uro\""_qs
                                                  << QStringList{u"rcon_password=€uro"_qs} << "";
        // The omega has no code in Windows-1252, so a question mark takes its place in the value,
        // and the reason has to mention it.
        QTest::newRow("no Windows-1252 form, 2000-era")
            << "classic" << u"rcon_password Ωmega"_qs << QStringList{"rcon_password=?mega"}
            << "'?'";
        for (const QString d : {"classic", "challenge", "plain"})
            QTest::newRow(qPrintable("blanks and tabs, " + d))
                << d << " \trcon_password \t n3w " << QStringList{"rcon_password=n3w"} << "";
        // The name is matched without regard to case and reported in the spelling of kSecrets.
        QTest::newRow("any case of the name")
            << "challenge"
            << "RCON_Password n3w" << QStringList{"rcon_password=n3w"} << "";
        // Quotes around the name are gone before it is compared.
        QTest::newRow("name in quotes")
            << "challenge"
            << "\"rcon_password\" n3w" << QStringList{"rcon_password=n3w"} << "";
        // The quotes make a single word of it, "rcon_password n3w", which is not the name of a
        // variable, so nothing is set.
        QTest::newRow("name and value in one pair of quotes")
            << "challenge"
            << "\"rcon_password n3w\"" << QStringList{} << "";
        // A name without a value changes nothing. This holds in every dialect, so it is no problem
        // even while the dialect is unknown.
        for (const QString d : {"classic", "challenge", "plain", "unknown"})
            QTest::newRow(qPrintable("the name alone asks, " + d))
                << d << "rcon_password" << QStringList{} << "";
        // The comment is removed first, which leaves the name alone as in the rows before.
        QTest::newRow("comment where the value would be")
            << "challenge"
            << "rcon_password //x" << QStringList{} << "";
        // An empty quoted word is still a value: the variable is set to nothing, and the result
        // must say so.
        QTest::newRow("set to empty")
            << "challenge"
            << "rcon_password \"\"" << QStringList{"rcon_password="} << "";
        // Values come back in the order of the commands, one for each part that sets a watched
        // variable.
        QTest::newRow("several parts, 2000-era")
            << "classic"
            << "say hi; rcon_password x; sv_logsecret 7"
            << QStringList{"rcon_password=x", "sv_logsecret=7"} << "";
        // The whole line is one say command here, so rcon_password is only a word of the message.
        QTest::newRow("several parts, Steam-era")
            << "challenge"
            << "say hi; rcon_password x" << QStringList{} << "";
        QTest::newRow("several parts, open engine")
            << "plain"
            << "say hi; rcon_password x" << QStringList{} << "";
        // Some dialects would set the variable and others would only say it, so the value is given
        // together with a problem instead of being passed over.
        QTest::newRow("several parts, dialect not known")
            << "unknown"
            << "say hi; rcon_password x" << QStringList{"rcon_password=x"} << "not known yet";
        // The value holds nothing that the dialects read differently, so no warning is due.
        QTest::newRow("plain value, dialect not known")
            << "unknown"
            << "rcon_password n3w" << QStringList{"rcon_password=n3w"} << "";
        // The shortened reading is reported although the open engine would keep the whole value;
        // the problem marks it as uncertain.
        QTest::newRow("colon, dialect not known")
            << "unknown" << colon << QStringList{"rcon_password=ab"} << "at ':'";
        QTest::newRow("other variable") << "challenge"
                                        << "sv_password x" << QStringList{} << "";
    }
    void readVariables() {
        QFETCH(QString, dialect);
        QFETCH(QString, line);
        QFETCH(QStringList, values);
        QFETCH(QString, problem);
        // "unknown" has to be caught before dialectNamed, which would throw on a name that is no
        // dialect.
        const std::optional<Dialect> d =
            dialect == u"unknown" ? std::nullopt : std::optional(dialectNamed(dialect));
        const VariableReading read = bw::readVariables(d, line, kSecrets);
        QStringList got;
        for (const VariableValue& v : read.values)
            got << v.name + u'=' + v.value;
        // The full list is compared, so a value too many fails as well as one missing.
        QCOMPARE(got, values);
        // The empty case needs its own check: any string contains the empty one, so contains()
        // would let an unexpected problem pass.
        if (problem.isEmpty())
            QVERIFY2(read.problem.isEmpty(), qPrintable(read.problem));
        else
            QVERIFY2(read.problem.contains(problem), qPrintable(read.problem));
    }

    // The one rule by which a composed text goes into a command, per
    // dialect: each column is what is written, or '!' and a piece of the
    // reason it is refused.
    void commandArgument_data() {
        // The role travels as an int, which needs no meta-type declaration, and is turned back
        // into ArgumentRole in the test.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("classic");
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<QString>("plain");
        const int word = int(ArgumentRole::Word);
        // The shared refusal for the 2000-era column: a text that the server would cut cannot be
        // sent, as there are no quotes to hold it together.
        const QString split = "!would be split by this server, whose requests cannot quote it";
        QTest::newRow("plain word") << word << "de_dust2"
                                    << "de_dust2"
                                    << "de_dust2"
                                    << "de_dust2";
        // The # needs no quotes in any dialect.
        QTest::newRow("user id") << word << "#12"
                                 << "#12"
                                 << "#12"
                                 << "#12";
        // The open engine would read this as one word anyway, yet it is expected in quotes there
        // too, so the rule is stricter than the reader.
        QTest::newRow("brackets") << word << "fy_pool(1)" << split << "\"fy_pool(1)\""
                                  << "\"fy_pool(1)\"";
        QTest::newRow("colon") << word << "ab:cd" << split << "\"ab:cd\""
                               << "\"ab:cd\"";
        QTest::newRow("apostrophe") << word << "Bob's" << split << "\"Bob's\""
                                    << "\"Bob's\"";
        QTest::newRow("comma") << word << "a,b" << split << "\"a,b\""
                               << "\"a,b\"";
        QTest::newRow("brace") << word << "{x" << split << "\"{x\""
                               << "\"{x\"";
        QTest::newRow("blanks") << word << "Bob Smith" << split << "\"Bob Smith\""
                                << "\"Bob Smith\"";
        // Refused in all three, although two of the dialects read a;b as one word.
        QTest::newRow("semicolon") << word << "a;b"
                                   << "!holds ;"
                                   << "!holds ;"
                                   << "!holds ;";
        // Unquoted, the text would be read as a comment and the argument would be missing.
        QTest::newRow("comment start") << word << "//x" << split << "\"//x\""
                                       << "\"//x\"";
        // Inside a word the slashes do not stop the 2000-era form from being written bare; the
        // other two dialects put it in quotes.
        QTest::newRow("double slash inside") << word << "a//b"
                                             << "a//b"
                                             << "\"a//b\""
                                             << "\"a//b\"";
        // No dialect is given an escaped form of a quote; the text is refused instead.
        QTest::newRow("quote") << word << "Bo\"b"
                               << "!holds \""
                               << "!holds \""
                               << "!holds \"";
        // The blank makes quotes necessary, which puts the backslash right before the closing one.
        // The Steam-era reader keeps it there, as the readCommand row for it shows, while the open
        // engine would take the pair as a quote.
        QTest::newRow("trailing backslash, quotes needed")
            << word << "a b\\" << split << "\"a b\\\""
            << "!cannot be quoted";
        // The open engine quotes every word again, and reads the backslash
        // before its own closing quote as a quote.
        QTest::newRow("trailing backslash, one word") << word << "ab\\"
                                                      << "ab\\"
                                                      << "ab\\"
                                                      << "!cannot be quoted";
        // Control characters are refused outright; quoting is not tried.
        QTest::newRow("tab") << word << "a\tb"
                             << "!holds TAB"
                             << "!holds TAB"
                             << "!holds TAB";
        QTest::newRow("line feed") << word << "a\nb"
                                   << "!holds LF"
                                   << "!holds LF"
                                   << "!holds LF";
        // The 2000-era server would read the é as a blank and lose it, so the word is refused
        // there. Elsewhere it stands after the first letter and survives without quotes.
        QTest::newRow("non-ASCII inside")
            << word << u"café"_qs << split << u"café"_qs << u"café"_qs;
        // Now the é comes first, where the open engine would drop it, so that dialect alone adds
        // quotes.
        QTest::newRow("non-ASCII first")
            << word << u"élan"_qs << split << u"élan"_qs << u"\"élan\""_qs;
        // The missing Windows-1252 form is reported ahead of the split, as it is a different
        // reason for the refusal.
        QTest::newRow("no Windows-1252 form")
            << word << u"Ωmega"_qs << "!holds a character this server's text cannot carry"
            << u"Ωmega"_qs << u"\"Ωmega\""_qs;

        // A message may arrive as several words, so brackets, commas and blanks are no reason to
        // refuse or quote it in the first two dialects; the open engine gets the whole text in one
        // pair of quotes.
        const int text = int(ArgumentRole::Text);
        const QString warning = "Changing map to: fy_pool(1), please stand by. . .";
        QTest::newRow("message") << text << warning << warning << warning << "\"" + warning + "\"";
        // A single plain word needs no quotes even in the open engine.
        QTest::newRow("one-word reason") << text << "bye"
                                         << "bye"
                                         << "bye"
                                         << "bye";
        // Being a message does not lift the ban on the semicolon.
        QTest::newRow("message with a semicolon") << text << "a;b"
                                                  << "!holds ;"
                                                  << "!holds ;"
                                                  << "!holds ;";
        // Only the open engine would need quotes here, so only there does the final backslash lead
        // to a refusal.
        QTest::newRow("message ending in a backslash") << text << "bye now\\"
                                                       << "bye now\\"
                                                       << "bye now\\"
                                                       << "!cannot be quoted";

        // An id is written bare even where the colons split it, whereas the same colons in the
        // Word role lead to quotes or a refusal.
        const int id = int(ArgumentRole::SplitId);
        QTest::newRow("Steam id") << id << "STEAM_0:1:345"
                                  << "STEAM_0:1:345"
                                  << "STEAM_0:1:345"
                                  << "STEAM_0:1:345";
        // A blank would break the id at a place other than its colons, and since an id is never
        // quoted in these rows it is refused.
        QTest::newRow("id with a blank") << id << "STEAM_0:1 345"
                                         << "!holds a blank"
                                         << "!holds a blank"
                                         << "!holds a blank";
        QTest::newRow("id with a bracket") << id << "STEAM_0:1:3(4)"
                                           << "!holds ("
                                           << "!holds ("
                                           << "!holds (";
        // An empty id would leave no word in the command, so it is refused rather than written as
        // nothing.
        QTest::newRow("empty id") << id << ""
                                  << "!is empty"
                                  << "!is empty"
                                  << "!is empty";
        QTest::newRow("id with a semicolon") << id << "STEAM_0;quit"
                                             << "!holds ;"
                                             << "!holds ;"
                                             << "!holds ;";
    }
    void commandArgument() {
        QFETCH(int, role);
        QFETCH(QString, text);
        QFETCH(QString, classic);
        QFETCH(QString, challenge);
        QFETCH(QString, plain);
        // The columns are paired with their dialects here, so one row checks all three and the
        // order of the columns matters only in this list.
        const QList<std::pair<Dialect, QString>> wanted = {
            {Dialect::Classic, classic}, {Dialect::Challenge, challenge}, {Dialect::Plain, plain}};
        for (const auto& [d, want] : wanted) {
            const Argument got = bw::commandArgument(d, text, ArgumentRole(role));
            // The dialect goes in front of each message, because one row covers three and a
            // failure would not show which it was.
            const QString where = dialectName(d) + QStringLiteral(": ");
            if (want.startsWith(u'!')) {
                // Nothing written is the expected case here, so the message cannot simply
                // dereference the optional.
                QVERIFY2(!got.written, qPrintable(where + got.written.value_or(QString())));
                // mid(1) takes off the '!' mark, which is not part of the reason.
                QVERIFY2(got.problem.contains(want.mid(1)), qPrintable(where + got.problem));
            } else {
                // A failed check leaves the function, so the dereference below is reached only
                // with a written text.
                QVERIFY2(got.written, qPrintable(where + got.problem));
                QCOMPARE(*got.written, want);
            }
        }
    }
};

// The tests need no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
