#include "session/doubles/recordingoutput.h"
#include "session/maskingoutput.h"
#include "session/secrets.h"

#include <QTest>

using namespace bw;

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    // The values a typed line sets, in every part the server runs, quoted or
    // not, as the server reads them.
    void settingsIn_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("values"); // "p:value" or "s:value"
        QTest::newRow("bare") << "rcon_password n3wpass" << QStringList{"p:n3wpass"};
        QTest::newRow("any case") << "RCON_PASSWORD n3wpass" << QStringList{"p:n3wpass"};
        QTest::newRow("quoted with a blank")
            << "rcon_password \"new one\"" << QStringList{"p:new one"};
        QTest::newRow("second part")
            << "echo hi; rcon_password n3wpass" << QStringList{"p:n3wpass"};
        QTest::newRow("no blank after the semicolon")
            << "echo hi;sv_logsecret 42" << QStringList{"s:42"};
        QTest::newRow("both") << "sv_logsecret 7;rcon_password x" << QStringList{"s:7", "p:x"};
        QTest::newRow("only the first word counts")
            << "rcon_password my pass" << QStringList{"p:my"};
        QTest::newRow("semicolon inside quotes is no new part")
            << "say \"a; rcon_password x\"" << QStringList{};
        QTest::newRow("asking for the value sets nothing") << "rcon_password" << QStringList{};
        QTest::newRow("set to empty") << "rcon_password \"\"" << QStringList{"p:"};
        QTest::newRow("other variable") << "sv_password secret" << QStringList{};
        QTest::newRow("name inside another word") << "xrcon_password x" << QStringList{};
    }
    void settingsIn() {
        QFETCH(QString, line);
        QStringList got;
        for (const SecretSetting& s : SecretRegistry::settingsIn(line))
            got << (s.kind == SecretSetting::Kind::RconPassword ? "p:" : "s:") + s.value;
        QTEST(got, "values");
    }

    // A server that runs the line as one command: its first word alone names
    // the variable, and ';' is part of the value.
    void settingsInOneCommand_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("a later part is an argument")
            << "echo hi; rcon_password n3wpass" << QStringList{};
        QTest::newRow("first") << "rcon_password n3wpass" << QStringList{"p:n3wpass"};
        QTest::newRow("the semicolon is in the word")
            << "rcon_password n3w;pass" << QStringList{"p:n3w;pass"};
    }
    void settingsInOneCommand() {
        QFETCH(QString, line);
        QStringList got;
        for (const SecretSetting& s : SecretRegistry::settingsIn(line, false))
            got << (s.kind == SecretSetting::Kind::RconPassword ? "p:" : "s:") + s.value;
        QTEST(got, "values");
    }

    // Every value a server of any dialect may take from a typed line is a
    // secret, besides the value as written: the pieces a server cuts the
    // written value into, and the whole of what another server takes.
    void addSettingsInEveryReading_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("semicolon: a part, or inside the value")
            << "rcon_password abc;defgh" << QStringList{"abc", "abc;defgh"};
        QTest::newRow("colon: split, or kept")
            << "rcon_password ab:cdefg" << QStringList{"ab", "ab:cdefg"};
        QTest::newRow("non-ASCII first: dropped, or kept")
            << u"sv_logsecret €uro"_qs << QStringList{"uro", u"€uro"_qs};
        QTest::newRow("quoted") << "rcon_password \"a b\"" << QStringList{"a b"};
        QTest::newRow("a later part, on a server that runs every part")
            << "say hi; rcon_password xyz" << QStringList{"xyz"};
        QTest::newRow("a bracket right after the name") << "rcon_password(1)" << QStringList{"("};
    }
    void addSettingsInEveryReading() {
        QFETCH(QString, line);
        QFETCH(QStringList, secrets);
        SecretRegistry registry;
        registry.addSettingsIn(line);
        QStringList got = registry.secrets();
        got.sort();
        secrets.sort();
        QCOMPARE(got, secrets);
    }

    // A value a server reads out of a line is masked whole in the echo of
    // that line, not only the piece the line seems to set.
    void echoOfANewPasswordMasked() {
        SecretRegistry registry;
        registry.addSettingsIn(QStringLiteral("rcon_password abc;defgh"));
        QCOMPARE(registry.mask(QStringLiteral("rcon_password abc;defgh")),
                 QStringLiteral("rcon_password ***"));
    }

    // Masking: the password word of the server's Rcon lines whatever it is,
    // every long enough secret everywhere, short ones nowhere else.
    void mask_data() {
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString rcon = QStringLiteral(
            "L 12/17/2026 - 10:00:00: Rcon: \"rcon 123 \"%1\" status\" from \"127.0.0.1:5\"");
        QTest::newRow("one-letter password in an Rcon line")
            << QStringList{"x"} << rcon.arg("x") << rcon.arg("***");
        QTest::newRow("near-miss password in a Bad Rcon line")
            << QStringList{"hunter2"}
            << "L 12/17/2026 - 10:00:00: Bad Rcon: \"rcon 123 \"hunter3\" status\" from "
               "\"127.0.0.1:5\""
            << "L 12/17/2026 - 10:00:00: Bad Rcon: \"rcon 123 \"***\" status\" from "
               "\"127.0.0.1:5\"";
        QTest::newRow("short secret elsewhere stays") << QStringList{"ab"} << "about a cab"
                                                      << "about a cab";
        QTest::newRow("long secret anywhere") << QStringList{"n3wpass"} << "echo n3wpass!"
                                              << "echo ***!";
        QTest::newRow("the longer of two nested secrets first")
            << QStringList{"pass", "password1"} << "x password1"
            << "x ***";
        // The 2000-era engine logs the command alone: no word of it is a
        // password, even one that equals a short one.
        const QString classic =
            QStringLiteral("L 12/17/2026 - 10:00:00: Rcon: \"%1\" from \"127.0.0.1:5\"");
        QTest::newRow("2000-era command keeps its words")
            << QStringList{"pw"} << classic.arg(u"say hello \u20ac ?"_qs)
            << classic.arg(u"say hello \u20ac ?"_qs);
        QTest::newRow("2000-era command holding a short password")
            << QStringList{"on"} << classic.arg("log on") << classic.arg("log on");
        QTest::newRow("2000-era command holding a long password")
            << QStringList{"hunter2"} << classic.arg("say hunter2") << classic.arg("say ***");
        // A password that holds quotes is masked whole.
        QTest::newRow("password holding a quote and a blank")
            << QStringList{"my\" pw"} << rcon.arg("my\" pw") << rcon.arg("***");
        QTest::newRow("short password of a quote and a blank")
            << QStringList{"\" "} << rcon.arg("\" ") << rcon.arg("***");
        QTest::newRow("near miss holding a quote")
            << QStringList{"hunter2"} << rcon.arg("hun\"ter3") << rcon.arg("***");
    }
    void mask() {
        QFETCH(QStringList, secrets);
        QFETCH(QString, text);
        SecretRegistry registry;
        for (const QString& s : secrets)
            registry.add(s);
        QTEST(registry.mask(text), "shown");
    }

    // What the session reports is masked as the server wrote it: its Rcon
    // line is recognised, and a chat line's name and message are masked too.
    void outputIsMasked() {
        SecretRegistry registry;
        registry.add("pw");
        registry.add("hunter2");
        test::RecordingOutput inner;
        MaskingOutput output(inner, registry);
        output.line(LineKind::LogLine,
                    "L 12/17/2026 - 10:00:00: Rcon: \"rcon 1 \"pw\" users\" from \"127.0.0.1:5\"");
        output.chat({"hunter2", "my password is hunter2", true, false});
        QCOMPARE(inner.lines.size(), size_t(1));
        QCOMPARE(inner.lines[0].kind, LineKind::LogLine);
        QCOMPARE(inner.lines[0].text, QStringLiteral("L 12/17/2026 - 10:00:00: Rcon: \"rcon 1 "
                                                     "\"***\" users\" from \"127.0.0.1:5\""));
        QCOMPARE(inner.chats.size(), size_t(1));
        QCOMPARE(inner.chats[0], (ChatLine{"***", "my password is ***", true, false}));
    }

    // No line that holds or sets a secret may outlive the program.
    void keepsOnDisk_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ordinary") << "users" << true;
        QTest::newRow("holds a one-letter secret") << "say x" << false;
        QTest::newRow("sets the password") << "rcon_password other" << false;
        QTest::newRow("sets it in a later part") << "echo hi; rcon_password other" << false;
        QTest::newRow("sets the log secret") << "sv_logsecret 99" << false;
        QTest::newRow("sets it as the Steam-era server reads the line")
            << "rcon_password(1)" << false;
    }
    void keepsOnDisk() {
        QFETCH(QString, line);
        SecretRegistry registry;
        registry.add("x");
        QTEST(registry.keepsOnDisk(line), "kept");
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
