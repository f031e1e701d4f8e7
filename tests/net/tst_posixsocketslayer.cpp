#include "net/modip.h"
#include "net/socketslayer.h"

#include <QtTest>

using bw::PosixSocketsLayer;

namespace {

// What the program would show and whether it would end.
class SeenDialogs final : public bw::Dialogs {
public:
    void message(const QString& text, Closed closed) override {
        shown << text;
        if (closed)
            closed();
    }
    void information(const QString& text, Closed closed) override { message(text, closed); }
    void ask(const QString& text, Answered answered) override {
        shown << text;
        if (answered)
            answered(false);
    }
    QStringList shown;
};

class SeenEnd final : public bw::ProcessControl {
public:
    void endNow(int code) override { codes << code; }
    QList<int> codes;
};

} // namespace

// Runs against this machine's own sockets layer; needs no network beyond loopback.
class TestPosixSocketsLayer : public QObject {
    Q_OBJECT

private slots:
    void programAcceptsStartupAndCleanup();
    void hostNameIsThere();
    void localhostResolvesWithoutDuplicates();
    void routeTowardsLoopbackIsLoopback();
};

// POSIX sockets need no start-up or clean-up, so all this layer can get wrong
// there is what the program checks: both succeed and the version granted is
// one the program accepts. Asked through the program's own checks, which end
// it otherwise, so a layer granting less and a check asking for more than
// this layer gives both fail here.
void TestPosixSocketsLayer::programAcceptsStartupAndCleanup() {
    PosixSocketsLayer layer;
    SeenDialogs dialogs;
    SeenEnd end;
    bw::ModIP modip(layer, dialogs, end);
    QVERIFY(modip.startsockets());
    QVERIFY(modip.stopsockets());
    QCOMPARE(dialogs.shown, QStringList());
    QCOMPARE(end.codes, QList<int>());
}

void TestPosixSocketsLayer::hostNameIsThere() {
    PosixSocketsLayer layer;
    QByteArray name;
    QCOMPARE(layer.gethostname(name), 0);
    QVERIFY(!name.isEmpty());
    QVERIFY(!name.contains('\0'));
}

void TestPosixSocketsLayer::localhostResolvesWithoutDuplicates() {
    PosixSocketsLayer layer;
    const auto addresses = layer.gethostbyname("localhost");
    QVERIFY(addresses.has_value());
    const QByteArray loopback("\x7f\x00\x00\x01", 4);
    QVERIFY(addresses->contains(loopback));
    // getaddrinfo repeats an address once per protocol unless filtered.
    for (const QByteArray& address : *addresses) {
        QCOMPARE(address.size(), 4);
        QCOMPARE(addresses->count(address), 1);
    }
}

void TestPosixSocketsLayer::routeTowardsLoopbackIsLoopback() {
    PosixSocketsLayer layer;
    const auto local = layer.localAddressTowards(QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(local.has_value());
    QCOMPARE(*local, QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(!layer.localAddressTowards(QHostAddress()).has_value());
}

QTEST_GUILESS_MAIN(TestPosixSocketsLayer)
#include "tst_posixsocketslayer.moc"
