#include "session/passwordguard.h"

#include <QTest>

using bw::PasswordGuard;
using Bar = PasswordGuard::Bar;

namespace {

const QHostAddress kServer(QStringLiteral("10.0.0.5"));

} // namespace

class TestPasswordGuard : public QObject {
    Q_OBJECT
private slots:
    // A server is its address and port, whatever name reached it: two book
    // entries of one server, or its name and its address, share its
    // refusals. Another server, or another password, is not barred by them.
    void bar_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Bar>("bar");
        QTest::newRow("the same") << "10.0.0.5"
                                  << "10.0.0.5" << quint16(27015) << "old-pw" << Bar::Refused;
        QTest::newRow("by a host name") << "game.example"
                                        << "10.0.0.5" << quint16(27015) << "old-pw" << Bar::Refused;
        QTest::newRow("through an IPv6 socket")
            << "game.example"
            << "::ffff:10.0.0.5" << quint16(27015) << "old-pw" << Bar::Refused;
        QTest::newRow("another port") << "10.0.0.5"
                                      << "10.0.0.5" << quint16(27016) << "old-pw" << Bar::None;
        QTest::newRow("another server, same name")
            << "game.example"
            << "10.0.0.6" << quint16(27015) << "old-pw" << Bar::None;
        QTest::newRow("another password") << "10.0.0.5"
                                          << "10.0.0.5" << quint16(27015) << "new-pw" << Bar::None;
        QTest::newRow("the password in capitals")
            << "10.0.0.5"
            << "10.0.0.5" << quint16(27015) << "OLD-PW" << Bar::None;
    }
    void bar() {
        QFETCH(QString, host);
        QFETCH(QString, address);
        QFETCH(quint16, port);
        QFETCH(QString, password);
        PasswordGuard guard;
        guard.refused(kServer, 27015, "old-pw");
        QTEST(guard.bar(host, QHostAddress(address), port, password), "bar");
    }

    // Every password a server refused stays refused: a, then b, then a
    // again does not send a a second time.
    void everyRefusalStays() {
        PasswordGuard guard;
        guard.refused(kServer, 1, "a");
        guard.refused(kServer, 1, "b");
        QCOMPARE(guard.bar("h", kServer, 1, "a"), Bar::Refused);
        QCOMPARE(guard.bar("h", kServer, 1, "b"), Bar::Refused);
        QCOMPARE(guard.bar("h", kServer, 1, "c"), Bar::None);
        // An answer to another password does not lift a refusal.
        guard.accepted(kServer, 1, "c");
        QCOMPARE(guard.bar("h", kServer, 1, "a"), Bar::Refused);
    }

    // Giving the password again, under any of the server's names, lifts a
    // bar that silence set, for every sender; it never lifts a refusal, nor
    // a silence that came after it.
    void givenAgain_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("givenFor");
        QTest::addColumn<Bar>("after");
        QTest::newRow("silence, given for that name") << false << "game.example" << Bar::None;
        QTest::newRow("silence, given for its address") << false << "10.0.0.5" << Bar::None;
        QTest::newRow("silence, given for another server")
            << false << "other.example" << Bar::Unanswered;
        QTest::newRow("refusal") << true << "game.example" << Bar::Refused;
    }
    void givenAgain() {
        QFETCH(bool, refused);
        QFETCH(QString, givenFor);
        PasswordGuard guard;
        if (refused)
            guard.refused(kServer, 27015, "pw");
        else
            guard.unanswered(kServer, 27015, "pw");
        QCOMPARE(guard.bar("game.example", kServer, 27015, "pw"),
                 refused ? Bar::Refused : Bar::Unanswered);
        guard.givenAgain(givenFor, " 27015");
        QTEST(guard.bar("game.example", kServer, 27015, "pw"), "after");
        // Lifted once, it is lifted for a sender under any name.
        QTEST(guard.bar("localhost", kServer, 27015, "pw"), "after");
    }

    void silenceAfterGivenAgainBarsAgain() {
        PasswordGuard guard;
        guard.unanswered(kServer, 1, "pw");
        guard.givenAgain("h", "1");
        QCOMPARE(guard.bar("h", kServer, 1, "pw"), Bar::None);
        guard.unanswered(kServer, 1, "pw");
        QCOMPARE(guard.bar("h", kServer, 1, "pw"), Bar::Unanswered);
        // An answer that was only late clears the silence.
        guard.accepted(kServer, 1, "pw");
        QCOMPARE(guard.bar("h", kServer, 1, "pw"), Bar::None);
    }
};

QTEST_GUILESS_MAIN(TestPasswordGuard)
#include "tst_passwordguard.moc"
