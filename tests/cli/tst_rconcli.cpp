// bellwick-rcon as a script runs it: the executable against practice servers
// of every dialect living in this process, so this event loop must keep
// running while the child does (every wait below is a QTRY).

#include "addressbook/bookstore.h"
#include "platform/clock.h"
#include "platform/qtsettingsstore.h"
#include "platform/random.h"
#include "platform/sodiumprotector.h"
#include "practice/practiceserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

using bw::practice::Dialect;
using bw::practice::PracticeServer;

// The test tables below keep dialects in typed QTest columns, which carry them as meta types. The
// macro has to stand outside any namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(bw::Dialect)

namespace {

// Tests search the program's output and its command line for this exact text. It must stay
// distinct from anything the servers print on their own, or those searches would report a leak
// that is not there.
const QString kPassword = QStringLiteral("sekret-pw");
// Four 0xff bytes go in front of each raw answer a test builds by hand for injectAnswer().
const QByteArray kHeader(4, '\xff');

// One run of the executable. The environment holds no password and points
// XDG_CONFIG_HOME at the test's own directory, so no real address book is
// ever read.
class Cli {
public:
    // The parent's environment is taken over whole, so the child still finds its libraries. A
    // password exported in the developer's shell is removed, or the rows that expect "no password"
    // would depend on who runs them.
    explicit Cli(const QString& configHome) {
        env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("BELLWICK_RCON_PASSWORD"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    }

    // The environment is copied into the process here, so a test has to finish changing env before
    // this call. Closing the write channel gives the child an end of input after the given bytes.
    // With no input it sees the end at once, where a run that reads its commands from standard
    // input would otherwise wait for more.
    void start(const QStringList& args, const QByteArray& input = {}) {
        process.setProgram(QStringLiteral(RCON_EXECUTABLE));
        process.setArguments(args);
        process.setProcessEnvironment(env);
        process.start();
        process.write(input);
        process.closeWriteChannel();
    }
    // Also true before start(), so waiting on it means something only afterwards.
    bool ended() const { return process.state() == QProcess::NotRunning; }
    // A crash leaves no meaningful exit code. It becomes -1, which no row expects, so a crashed
    // run cannot pass for an ordinary ending.
    int exitCode() const {
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Reading takes the bytes out of the process, so they are gathered in a member and the whole
    // text so far is returned. A check can call this, and transcript() can call it again for the
    // failure message, without losing anything.
    QByteArray out() { return out_ += process.readAllStandardOutput(); }
    QByteArray err() { return err_ += process.readAllStandardError(); }
    // For failure messages.
    QByteArray transcript() { return "stdout:\n" + out() + "stderr:\n" + err(); }

    // Public so that a test can put the password in between construction and start(), or hand one
    // run's environment to the next.
    QProcessEnvironment env;
    QProcess process;

private:
    QByteArray out_, err_;
};

// A macro and not a function: on failure QTRY_VERIFY returns from the function it stands in, and
// that has to be the test itself. It handles events while it waits, which is what lets the
// practice servers answer the child. After 30 seconds a hanging child fails the test.
#define RUN_TO_END(cli) QTRY_VERIFY_WITH_TIMEOUT((cli).ended(), 30000)

// A started practice server with the password and the two maps the expected answers are written
// for. Changing the maps here means changing mapsAnswer() too. The public member lets a test alter
// its behaviour after the start.
struct Server {
    explicit Server(Dialect dialect) {
        server.setDialect(dialect);
        // Port 0 lets the system pick a free port, so several servers can run side by side. The
        // number is known only after start(), through server.port().
        server.setPort(0);
        server.setPassword(kPassword);
        server.setMaps({QStringLiteral("crossfire"), QString::fromUtf8("zoë")});
        // A QVERIFY in a constructor would leave only the constructor, and the test would go on
        // with a dead server. Ending the whole run is the clear way out.
        if (!server.start())
            qFatal("practice server did not start");
    }
    // The options that reach this server, with `more` behind them. Options and command words may
    // both go in `more`, as long as the words come last.
    QStringList at(const QStringList& more = {}) const {
        return QStringList{"--host", "127.0.0.1", "--port", QString::number(server.port())} + more;
    }
    // Requests that carried `password` as the password.
    int attemptsWith(const QString& password) const {
        int n = 0;
        // The comparison yields 0 or 1 and is added up. Requests of any other kind are left out,
        // so what the program sends to find a dialect or prepare a login does not count as a try
        // with the password.
        for (const auto& r : server.requests())
            n += r.kind == bw::practice::ReceivedRequest::Kind::Rcon && r.password == password;
        return n;
    }
    PracticeServer server;
};

// An address book entry with only what a connection needs.
bw::ServerEntry entry(const QString& name, const QString& address, const QString& port,
                      const QString& password) {
    // Dialect and groups keep their defaults here; severalServers() fills them in afterwards for
    // the entries that need them.
    bw::ServerEntry e;
    e.name = name;
    e.address = address;
    e.port = port;
    e.password = password;
    return e;
}

// The system hands out a free port, and the socket gives it back when the function returns.
// Nothing holds the port after that, so another process could in principle take it before the test
// uses it.
quint16 portNobodyListensOn() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// What `maps *` answers in each dialect, as the server prints it.
QByteArray mapsAnswer(Dialect dialect) {
    // The cases spell out the two maps Server sets, crossfire and zoë, in the layout of each
    // dialect. There is no default, so a compiler that checks enum switches can point here when a
    // dialect is added.
    switch (dialect) {
    case Dialect::Classic:
        // The bytes c3 ab are ë in UTF-8. A hex escape swallows every hex digit that follows it,
        // so the character after \xab must not be one; here it is a dot.
        return "\nDir:  valve\n-------------\n(fs) maps/crossfire.bsp\n(fs) maps/zo\xc3\xab.bsp\n";
    case Dialect::Challenge:
        return "-------------\ncrossfire.bsp\nzo\xc3\xab.bsp\n";
    case Dialect::Plain:
        // Colour codes removed, the trailing blanks they stood between kept.
        return "       crossfire (Half-Life)   \n"
               "             zo\xc3\xab (Half-Life)   \n"
               "-------------------\n"
               "Directory: \"valve/maps\" - Maps listed: 2\n";
    }
    return {};
}

} // namespace

// The tests share nothing but the temporary directory, which is new for each row. A typical one
// starts practice servers in this process, points a Cli at them, waits with RUN_TO_END, then
// compares the exit code, both output streams and what the servers recorded. A wait that blocks
// this thread would also stop the servers, and the child would see silence where an answer was
// due.
class TestRconCli : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    // The child gets this directory as XDG_CONFIG_HOME, so an address book written to Marrowvale
    // below it is the one the program finds.
    QString home() const { return home_->path(); }

    // A file holding `content`, in the test's directory.
    QString writeFile(const QString& name, const QByteArray& content) {
        // The file is closed, and so written out, when the function returns; the child can read it
        // as soon as the caller has the path. A failure ends the run, since a QVERIFY here could
        // not stop the calling test.
        const QString path = home() + u'/' + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // QTest calls this before every test function and before each row of its table, so an address
    // book or key written for one row is gone in the next. The _data functions run earlier and
    // cannot use home().
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
    }
    void cleanup() { home_.reset(); }

    // The answer as the server sent it, in every dialect, found or named;
    // the command's words reach the server as separate words either way.
    void answersInEveryDialect_data() {
        // An empty option leaves --dialect out, and the program has to find the dialect itself. A
        // splitPieces of 0 leaves the answer in one piece.
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("splitPieces");
        QTest::newRow("classic, found") << Dialect::Classic << "" << 0;
        QTest::newRow("classic, named") << Dialect::Classic << "classic" << 0;
        QTest::newRow("challenge, found") << Dialect::Challenge << "" << 0;
        QTest::newRow("challenge, named") << Dialect::Challenge << "challenge" << 0;
        QTest::newRow("challenge, split answer") << Dialect::Challenge << "challenge" << 16;
        QTest::newRow("plain, found") << Dialect::Plain << "" << 0;
        QTest::newRow("plain, named") << Dialect::Plain << "plain" << 0;
        QTest::newRow("plain, named in capitals") << Dialect::Plain << "PLAIN" << 0;
    }
    void answersInEveryDialect() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, option);
        QFETCH(int, splitPieces);
        Server s(dialect);
        if (splitPieces)
            s.server.splitNextAnswer(splitPieces);
        Cli cli(home());
        cli.env.insert("BELLWICK_RCON_PASSWORD", kPassword);
        QStringList args = s.at();
        if (!option.isEmpty())
            args << "--dialect" << option;
        // The two words are separate arguments, and QProcess starts the program without a shell,
        // so the star arrives as a star and is not expanded to file names.
        cli.start(args << "maps"
                       << "*");
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == 0, cli.transcript());
        QCOMPARE(cli.out(), mapsAnswer(dialect));
        // A dialect the program found is announced on standard error; a named one leaves that
        // stream empty. Standard output holds the bare answer in both cases, so a script can use
        // it as it is.
        if (option.isEmpty()) {
            const QString name = bw::dialectName(dialect);
            QVERIFY2(cli.err().contains("speaks " + name.toUtf8() + " rcon"), cli.transcript());
        } else {
            QCOMPARE(cli.err(), QByteArray());
        }
        QCOMPARE(s.server.requests().last().words, (QStringList{"maps", "*"}));
        // Finding the dialect may take several requests, but the command itself must run once. A
        // command that changes something on a server would otherwise take effect twice.
        QCOMPARE(s.server.commands().filter("maps").size(), 1);
    }

    // Each way a run can end, and that a refused or unanswered password is
    // never sent again.
    void exitCodes_data() {
        // `misbehaviour` is a word exitCodes() turns into server settings: "drop", "unprivileged"
        // or "absent", with empty for a server that behaves. An empty `said` demands that standard
        // error is empty too. `attempts` is how many requests may carry the row's password.
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("misbehaviour");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<int>("attempts");

        const QByteArray refused = "the server refused the password (Bad rcon_password.)";
        const QByteArray silent = "does not answer a wrong password: check the password";
        QTest::newRow("classic, wrong password") << Dialect::Classic << QStringList() << "not-it"
                                                 << "" << 2 << refused << 1;
        QTest::newRow("challenge, wrong password")
            << Dialect::Challenge << QStringList{"--dialect", "challenge"} << "not-it"
            << "" << 2 << refused << 1;
        QTest::newRow("challenge found, wrong password")
            << Dialect::Challenge << QStringList() << "not-it"
            << "" << 2 << refused << 1;
        QTest::newRow("challenge, no privilege")
            << Dialect::Challenge << QStringList() << kPassword << "unprivileged" << 2
            << QByteArray("(Bad rcon_password. No privilege.)") << 1;
        // Exit 3 and not 2: this server says nothing to a wrong password, so all the program knows
        // is that no answer came. The message has to name the password as the likely cause.
        QTest::newRow("plain, wrong password: silence")
            << Dialect::Plain << QStringList{"--dialect", "plain"} << "not-it"
            << "" << 3 << silent << 1;
        QTest::newRow("plain found, wrong password: silence")
            << Dialect::Plain << QStringList() << "not-it"
            << "" << 3 << silent << 1;
        QTest::newRow("classic, answers dropped")
            << Dialect::Classic << QStringList() << kPassword << "drop" << 3
            << QByteArray("no answer from 127.0.0.1:") << 1;
        // An empty answer is still an answer, so this is exit 0 and not the silence of exit 3. The
        // dialect is named so that no line about finding it appears, and standard error can be
        // checked for being empty.
        QTest::newRow("challenge, unknown command: empty answer")
            << Dialect::Challenge << QStringList{"--dialect", "challenge"} << kPassword << "" << 0
            << QByteArray() << 1;
        // This machine is told at once that nothing listens: no password to blame.
        QTest::newRow("nobody listens")
            << Dialect::Classic << QStringList() << kPassword << "absent" << 3
            << QByteArray("nothing listens at 127.0.0.1:") << 0;
    }
    void exitCodes() {
        QFETCH(Dialect, dialect);
        QFETCH(QStringList, options);
        QFETCH(QString, password);
        QFETCH(QString, misbehaviour);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        QFETCH(int, attempts);
        Server s(dialect);
        s.server.setDropAnswers(misbehaviour == "drop");
        s.server.setRconPrivileged(misbehaviour != "unprivileged");
        QStringList args = s.at(options);
        // The row needs a port without a listener, so the arguments are built anew around one; the
        // options of the row are kept.
        if (misbehaviour == "absent") {
            s.server.stop();
            args = QStringList{"--host", "127.0.0.1", "--port",
                               QString::number(portNobodyListensOn())} +
                   options;
        }
        Cli cli(home());
        cli.env.insert("BELLWICK_RCON_PASSWORD", password);
        // The short timeout keeps the rows with a silent server well inside the limit of
        // RUN_TO_END.
        cli.start(args << "--timeout"
                       << "1"
                       << "nosuchcommand");
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == exitCode, cli.transcript());
        QCOMPARE(cli.out(), QByteArray());
        if (said.isEmpty())
            QCOMPARE(cli.err(), QByteArray());
        else
            QVERIFY2(cli.err().contains(said), cli.transcript());
        QCOMPARE(s.attemptsWith(password), attempts);
    }

    // A banned address hears the ban for anything it sends: a refusal too.
    void banIsARefusal() {
        Server s(Dialect::Challenge);
        s.server.setRconPrivileged(false);
        Cli first(home());
        first.env.insert("BELLWICK_RCON_PASSWORD", kPassword);
        // Without the privilege the right password is refused as well, and this one refusal is
        // enough for the server to ban the address. The second run builds on that ban.
        first.start(s.at({"--dialect", "challenge", "status"}));
        RUN_TO_END(first);
        QVERIFY2(first.exitCode() == 2, first.transcript());
        QCOMPARE(s.server.bannedAddresses().size(), 1);

        // With the privilege back and the same password, the ban is the only reason left for a
        // refusal. The second run names no dialect, so the ban also has to be recognised while the
        // program is still finding out what the server speaks.
        s.server.setRconPrivileged(true);
        Cli again(home());
        again.env = first.env;
        again.start(s.at({"status"}));
        RUN_TO_END(again);
        QVERIFY2(again.exitCode() == 2, again.transcript());
        QVERIFY2(again.err().contains("(You have been banned from this server.)"),
                 again.transcript());
        QCOMPARE(again.out(), QByteArray());
    }

    // Several commands go out one at a time, each only after the previous
    // answer came back, and their answers print in order.
    void commandsInTurn_data() {
        QTest::addColumn<QStringList>("commandArgs");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("-e repeated")
            << QStringList{"-e", "maps *", "-e", "nosuchcommand", "--execute", "users"}
            << QByteArray();
        // The input has a line ending in CR LF, an empty line, a line of blanks and a last line
        // without an end. Three commands must come out of it: the blank lines are skipped, the CR
        // is not part of "maps *", and "users" is not lost.
        QTest::newRow("standard input")
            << QStringList() << QByteArray("maps *\r\n\n   \nnosuchcommand\nusers");
    }
    void commandsInTurn() {
        QFETCH(QStringList, commandArgs);
        QFETCH(QByteArray, input);
        Server s(Dialect::Challenge);
        s.server.addPlayer(QString::fromUtf8("Åsa"));
        // The delay makes the order visible. Commands sent without waiting would arrive almost
        // together, while a client that waits leaves at least these 150 ms between two arrivals.
        const int delay = 150;
        s.server.setAnswerDelay(delay);
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        // The lambda writes to locals, yet its context object outlives this function. That works
        // because the sender is a local as well, and the connection ends with it.
        connect(&s.server, &PracticeServer::commandReceived, this,
                [&] { arrivals << clock.elapsed(); });
        Cli cli(home());
        cli.env.insert("BELLWICK_RCON_PASSWORD", kPassword);
        cli.start(s.at({"--dialect", "challenge"}) + commandArgs, input);
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == 0, cli.transcript());
        QCOMPARE(s.server.commands(), (QStringList{"maps *", "nosuchcommand", "users"}));
        // The unknown command in the middle has an empty answer and adds nothing, not even a blank
        // line, so the player list follows the map list directly. The bytes c3 85 are Å in UTF-8.
        QCOMPARE(cli.out(), mapsAnswer(Dialect::Challenge) + "userid : uniqueid : name\n"
                                                             "------ : ---------: ----\n"
                                                             "     1 : STEAM_0:1:345 : \xc3\x85sa\n"
                                                             "1 users\n");
        // The next command cannot leave before the delayed answer has come.
        QCOMPARE(arrivals.size(), 3);
        QVERIFY(arrivals[1] - arrivals[0] >= delay);
        QVERIFY(arrivals[2] - arrivals[1] >= delay);
    }

    // The open engine closes an answer with an empty print; when its output
    // does not end in a line end, the last piece carries text instead and no
    // empty one follows. The unfinished line is still printed, once.
    void plainAnswerEndingInsideALine() {
        Server s(Dialect::Plain);
        // The server's own answers are held back, so the two injected pieces are all the program
        // gets for a command.
        s.server.setDropAnswers(true);
        connect(&s.server, &PracticeServer::commandReceived, this, [&] {
            s.server.injectAnswer(kHeader + "print\n^3Warning: ^7first\nsec");
            s.server.injectAnswer(kHeader + "print\nond");
        });
        Cli cli(home());
        cli.env.insert("BELLWICK_RCON_PASSWORD", kPassword);
        cli.start(s.at({"--dialect", "plain", "-e", "one", "-e", "two"}));
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == 0, cli.transcript());
        // The pieces "first\nsec" and "ond" join to "first\nsecond", without the ^3 and ^7 colour
        // codes. The program adds the missing line end, so the second command's "Warning" starts
        // on a line of its own and does not stick to "second".
        QCOMPARE(cli.out(), QByteArray("Warning: first\nsecond\nWarning: first\nsecond\n"));
    }

    // The password is not in the command line other users can read, nor in
    // anything printed, not even where the server echoes its own "Rcon:" log
    // line with the request into the answer.
    void passwordNeverShown_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("password file") << true;
        QTest::newRow("environment") << false;
    }
    void passwordNeverShown() {
        QFETCH(bool, fromFile);
        Server s(Dialect::Challenge);
        const int delay = 400;
        s.server.setAnswerDelay(delay);
        // The injected answer waits as long as the server's own, so the two come close together
        // and the program can take both as the answer to one command. The password stands in it
        // twice, once inside the quotes of a log line and once in running text, so masking only
        // the quoted form would not be enough.
        connect(&s.server, &PracticeServer::commandReceived, this, [&] {
            QTimer::singleShot(delay, &s.server, [&] {
                s.server.injectAnswer(kHeader + "lL 01/02/2024 - 10:00:00: Rcon: \"rcon 1234 \"" +
                                      kPassword.toUtf8() +
                                      "\" status\" from \"127.0.0.1:4000\"\n"
                                      "hostname is " +
                                      kPassword.toUtf8() + " today\n" + '\0' + '\0');
            });
        });
        Cli cli(home());
        QStringList args = s.at({"--dialect", "challenge"});
        // Only the first line of the file is the password, without its CR LF. Were the CR or the
        // second line taken along, the server would refuse it and the exit code would not be 0.
        if (fromFile)
            args << "--password-file" << writeFile("pw", kPassword.toUtf8() + "\r\nnot this\n");
        else
            cli.env.insert("BELLWICK_RCON_PASSWORD", kPassword);
        QByteArray cmdline;
        // Connected before start(), or the signal could be missed. The lambda blocks the event
        // loop on purpose while it polls.
        connect(&cli.process, &QProcess::started, this, [&] {
            // "started" can come before the child has become the program:
            // until then its command line is a copy of this test's. It cannot
            // end meanwhile, since its server answers only from this loop.
            QElapsedTimer waited;
            waited.start();
            // The option --dialect marks the child's own command line. After five seconds the loop
            // gives up, and the check for that option below fails the test.
            while (!cmdline.contains("--dialect") && waited.elapsed() < 5000) {
                QFile f(QStringLiteral("/proc/%1/cmdline").arg(cli.process.processId()));
                if (f.open(QIODevice::ReadOnly))
                    cmdline = f.readAll();
                if (!cmdline.contains("--dialect"))
                    QThread::msleep(1);
            }
        });
        cli.start(args << "status");
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == 0, cli.transcript());
        // This has to hold first: an empty command line would pass the next check without proving
        // anything.
        QVERIFY(cmdline.contains("--dialect"));
        QVERIFY(!cmdline.contains(kPassword.toUtf8()));
        const QByteArray out = cli.out();
        // Only the password is replaced. The number before it and the command behind it stay
        // readable, so the log line keeps its use.
        QVERIFY2(out.contains("Rcon: \"rcon 1234 \"***\" status\" from"), out);
        QVERIFY2(out.contains("hostname is *** today\n"), out);
        QVERIFY2(out.contains("hostname:"), out); // the server's own answer is there too
        QVERIFY(!out.contains(kPassword.toUtf8()));
        QVERIFY(!cli.err().contains(kPassword.toUtf8()));
    }

    // Commands that never reach a server: exit 1, a reason, nothing sent.
    void badUsage_data() {
        // In the rows that are about something else, passwordInEnvironment is true, so that a
        // missing password cannot be the reason for the failure. The host "h" is just a filler,
        // since these runs must end before anything is sent.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("passwordInEnvironment");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("said");

        const QByteArray refusedOption = "--password is refused: other users of this machine can "
                                         "read a program's command line";
        QTest::newRow("no server") << QStringList{"status"} << true << QByteArray()
                                   << QByteArray("either --server or --host");
        QTest::newRow("--password") << QStringList{"--host", "h", "--password", "hunter22", "st"}
                                    << false << QByteArray() << refusedOption;
        QTest::newRow("--password=") << QStringList{"--host", "h", "--password=hunter22", "st"}
                                     << false << QByteArray() << refusedOption;
        // Even without a value the option must bring the explanation why it is refused, and not a
        // complaint about a missing value, which would invite the user to add one.
        QTest::newRow("--password without value")
            << QStringList{"--host", "h", "--password"} << false << QByteArray() << refusedOption;
        QTest::newRow("server and host")
            << QStringList{"--server", "a", "--host", "h", "st"} << true << QByteArray()
            << QByteArray("either --server or --host");
        // The file "f" need not exist: the clash of the two options has to be reported before
        // anyone tries to read it.
        QTest::newRow("password file with server")
            << QStringList{"--server", "a", "--password-file", "f", "st"} << false << QByteArray()
            << QByteArray("go with --host");
        QTest::newRow("-e and words") << QStringList{"--host", "h", "-e", "status", "users"} << true
                                      << QByteArray() << QByteArray("not both");
        // 65536 is one more than the largest port a 16-bit number can hold.
        QTest::newRow("port too large") << QStringList{"--host", "h", "--port", "65536", "st"}
                                        << true << QByteArray() << QByteArray("from 1 to 65535");
        QTest::newRow("unknown dialect")
            << QStringList{"--host", "h", "--dialect", "new", "st"} << true << QByteArray()
            << QByteArray("auto, classic, challenge, plain");
        QTest::newRow("zero timeout") << QStringList{"--host", "h", "--timeout", "0", "st"} << true
                                      << QByteArray() << QByteArray("--timeout");
        QTest::newRow("unknown option") << QStringList{"--host", "h", "--verbose", "st"} << true
                                        << QByteArray() << QByteArray("verbose");
        QTest::newRow("no password") << QStringList{"--host", "h", "st"} << false << QByteArray()
                                     << QByteArray("no password");
        QTest::newRow("password file missing")
            << QStringList{"--host", "h", "--password-file", "/nonexistent/pw", "st"} << false
            << QByteArray() << QByteArray("cannot read the password file /nonexistent/pw");
        // "@empty" stands for a path that is not known yet: this table is filled before init() has
        // made the directory. badUsage() puts the real path in.
        QTest::newRow("password file empty")
            << QStringList{"--host", "h", "--password-file", "@empty", "st"} << false
            << QByteArray() << QByteArray("is empty");
        QTest::newRow("nothing on standard input")
            << QStringList{"--host", "h"} << true << QByteArray("\n  \r\n")
            << QByteArray("no command given");
        QTest::newRow("empty -e") << QStringList{"--host", "h", "-e", " "} << true << QByteArray()
                                  << QByteArray("a command is empty");
        QTest::newRow("line end in a command") << QStringList{"--host", "h", "-e", "status\nquit"}
                                               << true << QByteArray() << QByteArray("line end");
        QTest::newRow("no address book")
            << QStringList{"--server", "Main", "st"} << false << QByteArray()
            << QByteArray("there is no address book at ");
    }
    void badUsage() {
        QFETCH(QStringList, args);
        QFETCH(bool, passwordInEnvironment);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, said);
        // The first line of this file is empty and the second is not. It must count as empty all
        // the same, because only the first line is the password. The file is written for every
        // row, though one row uses it.
        args.replaceInStrings("@empty", writeFile("empty", "\nsecond line\n"));
        Cli cli(home());
        if (passwordInEnvironment)
            cli.env.insert("BELLWICK_RCON_PASSWORD", kPassword);
        cli.start(args, input);
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == 1, cli.transcript());
        QCOMPARE(cli.out(), QByteArray());
        QVERIFY2(cli.err().startsWith("bellwick-rcon: "), cli.transcript());
        QVERIFY2(cli.err().contains(said), cli.transcript());
        // The rows with --password carry "hunter22". An error message that quoted the offending
        // argument would put the password on the screen or into a script's log.
        QVERIFY(!cli.err().contains("hunter22"));
        // A lookup leaves no address book behind.
        QVERIFY(!QFile::exists(home() + "/Marrowvale/Marrowvale.ini"));
    }

    void helpGoesToStandardOutput() {
        Cli cli(home());
        cli.start({"--help"});
        RUN_TO_END(cli);
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY2(cli.out().startsWith("Usage: bellwick-rcon --server NAME"), cli.transcript());
        QVERIFY(cli.out().contains(
            "\n  3  no answer came within the timeout, or nothing listens there\n"));
        QCOMPARE(cli.err(), QByteArray());
    }

    // --quiet keeps the answers and the status back, never an error.
    void quiet_data() {
        // No dialect is named in quiet(), so without --quiet the line about the dialect found
        // would appear. The "answered" row therefore checks that status lines are held back, the
        // "refused" row that the error still comes through.
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("answered") << kPassword << 0 << QByteArray();
        QTest::newRow("refused") << "not-it" << 2
                                 << QByteArray("bellwick-rcon: the server refused the password "
                                               "(Bad rcon_password.)\n");
    }
    void quiet() {
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        Server s(Dialect::Challenge);
        Cli cli(home());
        cli.env.insert("BELLWICK_RCON_PASSWORD", password);
        cli.start(s.at({"--quiet", "maps", "*"}));
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == exitCode, cli.transcript());
        QCOMPARE(cli.out(), QByteArray());
        // The whole stream is compared, not searched, so one extra status line is enough to fail.
        QCOMPARE(cli.err(), said);
    }

    // An address book entry by name, its password opened with the user's
    // key under XDG_CONFIG_HOME; the book is only read.
    void addressBookEntry_data() {
        // The rows name entries of the book that addressBookEntry() writes. Exit 1 is for an entry
        // that cannot be used, before anything is sent; exit 2 means the server itself said no.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("entry") << "Main server" << 0 << QByteArray();
        QTest::newRow("no such entry")
            << "Nobody" << 1 << QByteArray("the address book has no entry named \"Nobody\"");
        QTest::newRow("two of that name")
            << "Twin" << 1 << QByteArray("the address book has 2 entries named \"Twin\"");
        QTest::newRow("password sealed with another key")
            << "Locked" << 1 << QByteArray("the password of \"Locked\" does not open: ");
        QTest::newRow("wrong password in the book")
            << "Stale" << 2 << QByteArray("the server refused the password");
    }
    void addressBookEntry() {
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        Server s(Dialect::Challenge);
        const QString dir = home() + "/Marrowvale";
        const QString port = QString::number(s.server.port());
        {
            // The inner scope closes the store before the child runs, so test and program do not
            // have the file open at the same time.
            bw::QtSettingsStore settings(dir + "/Marrowvale.ini");
            bw::SodiumProtector protector(dir + "/bellwick.key");
            bw::StdRandom random;
            bw::SystemClock clock;
            bw::BookStore store(settings, protector, random, clock);
            // The two Twins are alike in every field, and still the name must be turned down as
            // ambiguous. Locked is fourth in the list, which matters for the key written below.
            const QList<bw::ServerEntry> book = {entry("Main server", "127.0.0.1", port, kPassword),
                                                 entry("Twin", "127.0.0.1", port, kPassword),
                                                 entry("Twin", "127.0.0.1", port, kPassword),
                                                 entry("Locked", "127.0.0.1", port, kPassword),
                                                 entry("Stale", "127.0.0.1", port, "not-it")};
            store.save(book, 7);
            bw::SodiumProtector other(home() + "/other.key");
            // D4 holds the password of the fourth entry, Locked. The text sealed here is the right
            // one, but with a different key file, so opening it must fail. It has to come after
            // save(), which writes the entries and would replace it.
            settings.write("D4", *other.protect(kPassword));
            settings.sync();
        }
        // The bytes of the file are kept and compared after the run, so any write to the book
        // would show, even one that only reorders its lines.
        QFile book(dir + "/Marrowvale.ini");
        QVERIFY(book.open(QIODevice::ReadOnly));
        const QByteArray before = book.readAll();
        book.close();

        Cli cli(home());
        cli.start({"--server", name, "--dialect", "challenge", "maps *"});
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == exitCode, cli.transcript());
        QVERIFY2(cli.err().contains(said), cli.transcript());
        if (exitCode == 0)
            QCOMPARE(cli.out(), mapsAnswer(Dialect::Challenge));
        else
            QCOMPARE(cli.out(), QByteArray());
        QVERIFY(!cli.err().contains(kPassword.toUtf8()));
        QVERIFY(book.open(QIODevice::ReadOnly));
        QCOMPARE(book.readAll(), before);
    }

    // Several servers from the book, by name and by group, at once: every
    // line under its server's name, each server's lines together, each
    // server once, and the exit code the worst of theirs.
    void severalServers_data() {
        // `answered` lists the entries whose answers must be printed, and no others may be. `said`
        // is a text standard error must contain; empty means that no error is expected.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("answered");
        QTest::addColumn<QByteArray>("said");

        const QByteArray none;
        QTest::newRow("two by name, every dialect's answer")
            << QStringList{"--server", "Alpha", "--server", "Gamma"} << 0
            << QStringList{"Alpha", "Gamma"} << none;
        QTest::newRow("a group") << QStringList{"--group", "EU"} << 0
                                 << QStringList{"Alpha", "Beta"} << none;
        // Beta is picked three times, through its group and twice by name, and must be asked once.
        // The group is written "eu" here and "EU" in the row before, and both must match.
        QTest::newRow("a group and a name in it: once")
            << QStringList{"--group", "eu", "--server", "Beta", "--server", "Beta"} << 0
            << QStringList{"Alpha", "Beta"} << none;
        // Wrong and Beta point at the same server with different passwords, so one is refused
        // while the other is answered. The refusal must not keep the good answers from being
        // printed.
        QTest::newRow("one refused")
            << QStringList{"--group", "us", "--server", "Wrong"} << 2
            << QStringList{"Beta", "Gamma"}
            << QByteArray("bellwick-rcon: Wrong: the server refused the password "
                          "(Bad rcon_password.)\n");
        QTest::newRow("one silent")
            << QStringList{"--server", "Alpha", "--server", "Mute"} << 3 << QStringList{"Alpha"}
            << QByteArray("bellwick-rcon: Mute: no answer from 127.0.0.1:");
        // Wrong alone would end with 2 and Down with 3; the higher number is what the script gets.
        QTest::newRow("refused and down: the worst wins")
            << QStringList{"--server", "Wrong", "--server", "Down"} << 3 << QStringList()
            << QByteArray("bellwick-rcon: Down: nothing listens at 127.0.0.1:");
        // Alpha exists and could answer, but `answered` is empty: one bad selection ends the run
        // before any server is asked.
        QTest::newRow("a group nobody is in")
            << QStringList{"--server", "Alpha", "--group", "nobody"} << 1 << QStringList()
            << QByteArray("bellwick-rcon: no address book entry is in the group \"nobody\"\n");
        QTest::newRow("a name nobody has")
            << QStringList{"--server", "Alpha", "--server", "Nobody"} << 1 << QStringList()
            << QByteArray("the address book has no entry named \"Nobody\"");
        QTest::newRow("--group with --host")
            << QStringList{"--group", "eu", "--host", "127.0.0.1"} << 1 << QStringList()
            << QByteArray("either --server or --host");
    }
    void severalServers() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, answered);
        QFETCH(QByteArray, said);
        Server classic(Dialect::Classic);
        Server challenge(Dialect::Challenge);
        Server plain(Dialect::Plain);
        Server mute(Dialect::Classic);
        mute.server.setDropAnswers(true);
        const QString wrong = "not-it";
        {
            const QString dir = home() + "/Marrowvale";
            bw::QtSettingsStore settings(dir + "/Marrowvale.ini");
            bw::SodiumProtector protector(dir + "/bellwick.key");
            bw::StdRandom random;
            bw::SystemClock clock;
            bw::BookStore store(settings, protector, random, clock);
            const auto port = [](const Server& s) { return QString::number(s.server.port()); };
            QList<bw::ServerEntry> book = {
                entry("Alpha", "127.0.0.1", port(classic), kPassword),
                entry("Beta", "127.0.0.1", port(challenge), kPassword),
                entry("Gamma", "127.0.0.1", port(plain), kPassword),
                entry("Wrong", "127.0.0.1", port(challenge), wrong),
                entry("Mute", "127.0.0.1", port(mute), kPassword),
                entry("Down", "127.0.0.1", QString::number(portNobodyListensOn()), kPassword)};
            // The command line names no dialect, so these two come from the book. The other
            // entries leave theirs open, which is why lines with " speaks " may turn up on
            // standard error.
            book[0].dialect = "classic";
            book[2].dialect = "plain";
            book[0].groups = {"eu"};
            book[1].groups = {"eu", "us"};
            book[2].groups = {"us"};
            store.save(book, 7);
        }
        Cli cli(home());
        cli.start(args << "--timeout"
                       << "1"
                       << "maps"
                       << "*");
        RUN_TO_END(cli);
        QVERIFY2(cli.exitCode() == exitCode, cli.transcript());
        // A server whose dialect was found says so, as one server does.
        for (const QByteArray& line : cli.err().split('\n')) {
            // With no error expected, only the lines about found dialects are allowed. Otherwise
            // each line has to be a message of the program itself or the hint that starts with
            // "Try ".
            if (said.isEmpty())
                QVERIFY2(line.isEmpty() || line.contains(" speaks "), cli.transcript());
            else
                QVERIFY2(line.isEmpty() || line.startsWith("bellwick-rcon: ") ||
                             line.startsWith("Try "),
                         cli.transcript());
        }
        QVERIFY2(cli.err().contains(said), cli.transcript());

        // Each answered server's share is its answer, whole, under its name;
        // no server's lines are split by another's.
        QStringList order;
        // `order` takes a name when its block of lines begins. With lines from Alpha, Alpha, Beta,
        // Alpha the fourth differs from the last name, Beta, but Alpha is already in the list, so
        // the check fails: its lines were split.
        for (const QByteArray& line : cli.out().split('\n')) {
            if (line.isEmpty())
                continue;
            // The first ": " ends the name, so "Gamma: Directory: ..." gives Gamma. A line without
            // a server name in front yields nothing that is in `answered` and fails.
            const QString name = QString::fromUtf8(line.left(line.indexOf(": ")));
            QVERIFY2(answered.contains(name), cli.transcript());
            if (order.isEmpty() || order.last() != name) {
                QVERIFY2(!order.contains(name), cli.transcript());
                order << name;
            }
        }
        // Compared as sets, since the servers are asked at once and may finish in any order. A
        // server that printed nothing shows up here as missing.
        QCOMPARE(QSet<QString>(order.cbegin(), order.cend()),
                 QSet<QString>(answered.cbegin(), answered.cend()));
        // The plain answer has lines that begin and end in blanks, so it shows whether the prefix
        // leaves the text untouched. The expected share is one unbroken block, its empty lines
        // left out.
        if (answered.contains("Gamma")) {
            QByteArray share;
            for (const QByteArray& line : mapsAnswer(Dialect::Plain).split('\n')) {
                if (!line.isEmpty())
                    share += "Gamma: " + line + '\n';
            }
            QVERIFY2(cli.out().contains(share), cli.transcript());
        }
        // The wrong password went out once, and a name given twice asked once.
        QVERIFY(challenge.attemptsWith(wrong) <= 1);
        QVERIFY(challenge.server.commands().filter("maps").size() <= 1);
        QVERIFY(!cli.out().contains(kPassword.toUtf8()) && !cli.err().contains(kPassword.toUtf8()));
    }
};

// The program under test has no windows, so a core application is enough. It supplies the event
// loop that QProcess and the servers' sockets depend on, and the tests run without a display.
QTEST_GUILESS_MAIN(TestRconCli)
#include "tst_rconcli.moc"
