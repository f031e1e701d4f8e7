#include "session/refusals.h"

#include <QTest>

using bw::Refusals;

class TestRefusals : public QObject {
    Q_OBJECT
private slots:
    // One refused password per server, whatever case its host is typed in
    // and however its port is padded; another server, or another password,
    // is not barred by it.
    void admit_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("the same") << "game.example"
                                  << "27015"
                                  << "old-pw" << false;
        QTest::newRow("host in capitals, port padded") << " GAME.example"
                                                       << "027015 "
                                                       << "old-pw" << false;
        QTest::newRow("another port") << "game.example"
                                      << "27016"
                                      << "old-pw" << true;
        QTest::newRow("another host") << "10.0.0.5"
                                      << "27015"
                                      << "old-pw" << true;
        QTest::newRow("another password") << "game.example"
                                          << "27015"
                                          << "new-pw" << true;
        QTest::newRow("the password in capitals") << "game.example"
                                                  << "27015"
                                                  << "OLD-PW" << true;
    }
    void admit() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(bool, admitted);
        Refusals refusals;
        refusals.note("game.example", "27015", "old-pw");
        QCOMPARE(refusals.admit(host, port, password), admitted);
    }

    // A new password clears the refusal: going back to the old one is then
    // the operator's new choice, and it is tried once more.
    void newPasswordClears() {
        Refusals refusals;
        refusals.note("h", "1", "old-pw");
        QVERIFY(!refusals.admit("h", "1", "old-pw"));
        QVERIFY(refusals.admit("h", "1", "new-pw"));
        QVERIFY(refusals.isEmpty());
        QVERIFY(refusals.admit("h", "1", "old-pw"));
    }

    // Giving the password again lifts a bar that silence set, not a refusal:
    // only another password clears what the server said no to.
    void givenAgain_data() {
        QTest::addColumn<Refusals::Why>("why");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("silence") << Refusals::Why::Unanswered << true;
        QTest::newRow("refusal") << Refusals::Why::Refused << false;
    }
    void givenAgain() {
        QFETCH(Refusals::Why, why);
        QFETCH(bool, admitted);
        Refusals refusals;
        refusals.note("h", "1", "pw", why);
        QCOMPARE(refusals.why("h", "1"), why);
        QVERIFY(!refusals.admit("h", "1", "pw"));
        refusals.givenAgain("h", "1");
        QCOMPARE(refusals.admit("h", "1", "pw"), admitted);
    }
};

QTEST_GUILESS_MAIN(TestRefusals)
#include "tst_refusals.moc"
