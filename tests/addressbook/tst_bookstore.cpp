#include "addressbook/bookstore.h"
#include "platform/doubles/doubles.h"
#include "platform/doubles/fakeprotector.h"
#include "platform/qtsettingsstore.h"
#include "platform/sodiumprotector.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using bw::BookStore;
using bw::ServerEntry;
using Book = QList<ServerEntry>;

namespace {

Book rows(int count) {
    Book b;
    for (int i = 1; i <= count; ++i) {
        ServerEntry e;
        e.name = QStringLiteral("Server %1").arg(i);
        e.address = QStringLiteral("10.0.0.%1").arg(i);
        e.port = QStringLiteral("2701%1").arg(i);
        e.password = QStringLiteral("secret-%1 pw").arg(i);
        b << e;
    }
    return b;
}

// One field of every entry, in the book's order.
QStringList column(const Book& book, QString ServerEntry::*field) {
    QStringList values;
    for (const ServerEntry& e : book)
        values << e.*field;
    return values;
}

// The places of the entries that have `has`.
QList<int> rowsWith(const Book& book, bool (*has)(const ServerEntry&)) {
    QList<int> rows;
    for (int i = 0; i < book.size(); ++i)
        if (has(book.at(i)))
            rows << i;
    return rows;
}

bool passwordUnopened(const ServerEntry& e) {
    return e.unopenedPassword.has_value();
}
bool logSecretUnopened(const ServerEntry& e) {
    return e.unopenedLogSecret.has_value();
}
bool keepsSessionLog(const ServerEntry& e) {
    return e.sessionLog;
}
bool inAnyGroup(const ServerEntry& e) {
    return !e.groups.isEmpty();
}

// What a stored secret that did not open held, or nothing when it opened.
bw::UnopenedSecret unopened(const std::optional<bw::UnopenedSecret>& secret) {
    return secret.value_or(bw::UnopenedSecret{});
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList rowKeys(int from, int to) {
    QStringList keys;
    for (int n = from; n <= to; ++n)
        for (const char* letter : {"A", "B", "C", "D"})
            keys << QLatin1String(letter) + QString::number(n);
    return keys;
}

} // namespace

// The real file store and the real sealing, in a temporary home.
class TestBookStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<bw::QtSettingsStore> settings_;
    std::unique_ptr<bw::SodiumProtector> protector_;
    bw::test::ScriptedRandom random_;
    bw::test::ManualClock clock_;
    std::unique_ptr<BookStore> store_;

    QString iniPath() const { return dir_->filePath("Marrowvale/Marrowvale.ini"); }
    QByteArray iniBytes() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Book load() { return store_->load(); }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        settings_ = std::make_unique<bw::QtSettingsStore>(iniPath());
        protector_ = std::make_unique<bw::SodiumProtector>(dir_->filePath("Marrowvale/k.key"));
        store_ = std::make_unique<BookStore>(*settings_, *protector_, random_, clock_);
    }
    void cleanup() {
        store_.reset();
        settings_.reset();
        protector_.reset();
        dir_.reset();
    }

    void emptySectionLoadsEmptyAndSavesCountZero() {
        QCOMPARE(load(), Book{});
        random_.push(0.5);
        store_->save(Book{}, store_->randomK());
        QCOMPARE(settings_->read("#", "x"), QString("0"));
        QCOMPARE(settings_->read("K", "x"), QString("127"));
        for (const QString& key : rowKeys(1, 1))
            QVERIFY(!settings_->contains(key));
        QCOMPARE(load(), Book{});
    }

    void saveThenLoadGivesTheSameBook() {
        const Book book = rows(3);
        store_->save(book, 9);
        QCOMPARE(load(), book);
        QCOMPARE(settings_->read("A2", {}), QString("Server 2"));
        QCOMPARE(settings_->read("C3", {}), QString("27013"));
    }

    // The dialect and the log secret of a row come back as saved; the secret
    // is sealed like the password, and an older file without them loads with
    // every row finding its dialect at connect time.
    void protocolAndLogSecret() {
        Book book = rows(3);
        book[0].dialect = "challenge";
        book[2].dialect = "plain";
        book[0].logSecret = "4242";
        store_->save(book, 9);
        QCOMPARE(load(), book);
        QCOMPARE(settings_->read("E1", {}), QString("challenge"));
        QVERIFY(!settings_->contains("E2"));
        QVERIFY(!settings_->contains("F2"));
        QVERIFY(settings_->read("F1", {}).startsWith("bw1:"));
        QVERIFY(!iniBytes().contains("4242"));

        // Written by hand, or by an older writer: unknown dialects are none,
        // and a secret that does not open is no secret.
        settings_->write("E2", "Quake");
        settings_->write("E3", " Classic ");
        settings_->write("F3", "bw1:not-sealed-at-all");
        const Book read = load();
        QCOMPARE(read[1].dialect, QString());
        QCOMPARE(read[2].dialect, QString("classic"));
        QVERIFY(read[2].logSecret.isEmpty());
        QCOMPARE(unopened(read[2].unopenedLogSecret).stored, QString("bw1:not-sealed-at-all"));

        // Fewer rows: the old rows' E and F go with them.
        store_->save(rows(1), 10);
        QVERIFY(!settings_->contains("E3"));
        QVERIFY(!settings_->contains("F3"));
    }

    void fiveRowsSavedAsThree() {
        store_->save(rows(5), 1);
        Book three = rows(5);
        three.removeAt(4);
        three.removeAt(1);
        store_->save(three, 2);
        QCOMPARE(settings_->read("#", {}), QString("3"));
        for (const QString& key : rowKeys(4, 5))
            QVERIFY2(!settings_->contains(key), qPrintable(key));
        QCOMPARE(load(), three);
        QVERIFY(!iniBytes().contains("A5="));
    }

    void countTwoWithOnlyA1() {
        settings_->write("#", "2");
        settings_->write("A1", "Home");
        const Book b = load();
        QCOMPARE(column(b, &ServerEntry::name), QStringList({"Home", "ARSE"}));
        QCOMPARE(column(b, &ServerEntry::address),
                 QStringList({"123.123.123.123", "123.123.123.123"}));
        QCOMPARE(column(b, &ServerEntry::port), QStringList({"27015", "27015"}));
        QCOMPARE(column(b, &ServerEntry::password), QStringList({"PASS", "PASS"}));
    }

    void emptyTextsRoundTripAsEmpty() {
        const Book b = {ServerEntry{}};
        store_->save(b, 32);
        QCOMPARE(load(), b);
    }

    // Plain values are the password as it stands; a value in the sealed form
    // that does not open is not a password, and is kept for the save.
    void valuesOfAnEarlierWriter_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("plain password") << "hunter2"
                                        << "hunter2";
        QTest::newRow("present but empty") << ""
                                           << "";
        QTest::newRow("with spaces") << "my pass word"
                                     << "my pass word";
        QTest::newRow("prefix inside") << "pw bw1:AAAA"
                                       << "pw bw1:AAAA";
        QTest::newRow("sealed form, damaged") << "bw1:AAAA"
                                              << "";
    }
    void valuesOfAnEarlierWriter() {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        settings_->write("#", "1");
        settings_->write("D1", stored);
        const Book book = load();
        QCOMPARE(column(book, &ServerEntry::password), QStringList{loaded});
        QCOMPARE(book[0].unopenedPassword.has_value(), loaded != stored);
        store_->save(book, 32);
        if (loaded != stored)
            QCOMPARE(settings_->read("D1", {}), stored);
        QCOMPARE(column(load(), &ServerEntry::password), QStringList{loaded});
    }

    void countThatIsNotAWholeNumber_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("rows");
        QTest::newRow("word") << "three" << 0;
        QTest::newRow("negative") << "-2" << 0;
        QTest::newRow("fraction") << "1.5" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("plus sign") << "+2" << 0;
        QTest::newRow("surrounding spaces") << " 2 " << 2;
        QTest::newRow("leading zero") << "02" << 2;
    }
    void countThatIsNotAWholeNumber() {
        QFETCH(QString, count);
        QFETCH(int, rows);
        settings_->write("#", count);
        QCOMPARE(store_->storedCount(), rows);
        QCOMPARE(load().size(), rows);
    }

    void hugeCountIsCapped() {
        settings_->write("#", "99999999999999999999999");
        QCOMPARE(store_->storedCount(), BookStore::kMaxRows);
        settings_->write("#", "4000000000");
        QCOMPARE(store_->storedCount(), BookStore::kMaxRows);
    }

    void twoSavesInARowDifferOnlyInK() {
        const Book book = rows(2);
        random_.push(0.1);
        random_.push(0.9);
        store_->save(book, store_->randomK());
        QMap<QString, QString> first;
        for (const QString& key : rowKeys(1, 2))
            first[key] = settings_->read(key, {});
        const QString firstK = settings_->read("K", {});

        clock_.midnightSeconds = 61.25;
        store_->save(book, store_->randomK());
        QCOMPARE(settings_->read("K", {}), QString("229"));
        QCOMPARE(firstK, QString("25"));
        for (const QString& key : rowKeys(1, 2)) {
            QVERIFY(settings_->contains(key));
            // The sealed password carries a fresh nonce, so compare what it opens to.
            if (key.startsWith(u'D'))
                QCOMPARE(protector_->open(settings_->read(key, {})), protector_->open(first[key]));
            else
                QCOMPARE(settings_->read(key, {}), first[key]);
        }
        QCOMPARE(load(), book);
    }

    void connectWritesK32() {
        store_->save(rows(1), 32);
        QCOMPARE(settings_->read("K", {}), QString("32"));
        QVERIFY(iniBytes().contains("K=32"));
    }

    void fileHoldsNoPasswordInClear() {
        Book b = rows(2);
        b[0].password = "Sup3rSecretRcon";
        b[1].password = "another one";
        store_->save(b, 3);
        const QByteArray bytes = iniBytes();
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains("Sup3rSecretRcon"));
        QVERIFY(!bytes.contains("another one"));
        // QSettings may quote the value; either way it is the sealed form.
        const QRegularExpression sealedD1(QStringLiteral("\\nD1=\"?bw1:"));
        QVERIFY2(sealedD1.match(QString::fromLatin1(bytes)).hasMatch(), bytes.constData());
    }

    // The next start after the key file went wrong: the passwords sealed under
    // the old key must survive load and the save that Connect makes, so that
    // restoring the right key file brings them back.
    void passwordThatDoesNotOpenIsKeptAsStored_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("key file replaced") << "replaced";
        QTest::newRow("key file damaged") << "damaged";
        QTest::newRow("key file missing") << "missing";
        QTest::newRow("stored value altered") << "altered";
    }
    void passwordThatDoesNotOpenIsKeptAsStored() {
        QFETCH(QString, damage);
        Book book = rows(2);
        book[0].password = "first pw";
        book[1].password = "second pw";
        store_->save(book, 1);
        const QString keyPath = dir_->filePath("Marrowvale/k.key");
        const QByteArray goodKey = fileBytes(keyPath);
        QCOMPARE(goodKey.size(), qsizetype(bw::SodiumProtector::kKeyBytes));

        if (damage == "replaced")
            QVERIFY(writeBytes(keyPath, QByteArray(32, 'x')));
        else if (damage == "damaged")
            QVERIFY(writeBytes(keyPath, goodKey.left(5)));
        else if (damage == "missing")
            QVERIFY(QFile::remove(keyPath));
        else {
            QString d1 = settings_->read("D1", {});
            d1[10] = d1[10] == u'A' ? u'B' : u'A';
            settings_->write("D1", d1);
        }
        const QString d1 = settings_->read("D1", {});
        const QString d2 = settings_->read("D2", {});
        const QByteArray keyNow = fileBytes(keyPath);
        const bool keyLost = damage != "altered";

        // The next start, with whatever key file there is now.
        bw::SodiumProtector protector(keyPath);
        BookStore next(*settings_, protector, random_, clock_);
        Book loaded = next.load();
        QCOMPARE(column(loaded, &ServerEntry::name), column(book, &ServerEntry::name));
        QCOMPARE(column(loaded, &ServerEntry::password),
                 keyLost ? QStringList({"", ""}) : QStringList({"", "second pw"}));
        QCOMPARE(rowsWith(loaded, passwordUnopened),
                 keyLost ? QList<int>({0, 1}) : QList<int>({0}));
        QCOMPARE(unopened(loaded[0].unopenedPassword).stored, d1);
        const QString why = damage == "replaced"  ? "sealed with another key"
                            : damage == "damaged" ? "damaged: it holds 5 bytes"
                            : damage == "missing" ? "missing"
                                                  : "or altered";
        QVERIFY2(unopened(loaded[0].unopenedPassword).reason.contains(why),
                 qPrintable(unopened(loaded[0].unopenedPassword).reason));

        next.save(loaded, 32);
        QCOMPARE(settings_->read("D1", {}), d1);
        QVERIFY(iniBytes().contains(("\nD1=" + d1 + "\n").toLatin1()));
        if (keyLost)
            QCOMPARE(settings_->read("D2", {}), d2);
        if (damage != "missing")
            QCOMPARE(fileBytes(keyPath), keyNow);

        if (damage == "damaged") {
            // A password typed while no key can seal it is not kept, and
            // neither it nor a new key takes the place of what is stored.
            loaded[0].password = "typed";
            next.save(loaded, 32);
            QCOMPARE(settings_->read("D1", {}), d1);
            QCOMPARE(fileBytes(keyPath), keyNow);
        }

        if (keyLost) {
            QVERIFY(writeBytes(keyPath, goodKey));
            bw::SodiumProtector restored(keyPath);
            BookStore again(*settings_, restored, random_, clock_);
            const Book back = again.load();
            QCOMPARE(column(back, &ServerEntry::password), column(book, &ServerEntry::password));
        }
    }

    // The log secret as the password: sealed under a key that is not the one
    // at hand now, it is kept as stored through load and save, and comes
    // back with the right key file; a secret typed anew replaces it.
    void logSecretThatDoesNotOpenIsKeptAsStored_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("book from another key") << "replaced";
        QTest::newRow("key file damaged") << "damaged";
        QTest::newRow("key file missing") << "missing";
    }
    void logSecretThatDoesNotOpenIsKeptAsStored() {
        QFETCH(QString, damage);
        Book book = rows(2);
        book[0].logSecret = "first secret";
        book[1].logSecret = "second secret";
        store_->save(book, 1);
        const QString keyPath = dir_->filePath("Marrowvale/k.key");
        const QByteArray goodKey = fileBytes(keyPath);
        if (damage == "replaced")
            QVERIFY(writeBytes(keyPath, QByteArray(32, 'x')));
        else if (damage == "damaged")
            QVERIFY(writeBytes(keyPath, goodKey.left(5)));
        else
            QVERIFY(QFile::remove(keyPath));
        const QString f1 = settings_->read("F1", {});
        const QString f2 = settings_->read("F2", {});

        bw::SodiumProtector protector(keyPath);
        BookStore next(*settings_, protector, random_, clock_);
        Book loaded = next.load();
        QCOMPARE(column(loaded, &ServerEntry::logSecret), QStringList({"", ""}));
        QCOMPARE(rowsWith(loaded, logSecretUnopened), QList<int>({0, 1}));
        QCOMPARE(unopened(loaded[0].unopenedLogSecret).stored, f1);
        QVERIFY(!unopened(loaded[0].unopenedLogSecret).reason.isEmpty());

        // Saved unchanged, also by a save that seals new passwords.
        loaded[0].password = "typed one";
        loaded[1].password = "typed two";
        next.save(loaded, 32);
        QCOMPARE(settings_->read("F1", {}), f1);
        QCOMPARE(settings_->read("F2", {}), f2);

        if (damage == "replaced") {
            // The key at hand seals: a secret typed for a row takes its place.
            loaded[1].logSecret = "typed secret";
            next.save(loaded, 32);
            QCOMPARE(settings_->read("F1", {}), f1);
            QCOMPARE(protector.open(settings_->read("F2", {})).text, QString("typed secret"));
            return;
        }
        QVERIFY(writeBytes(keyPath, goodKey));
        bw::SodiumProtector restored(keyPath);
        BookStore again(*settings_, restored, random_, clock_);
        const Book back = again.load();
        QCOMPARE(column(back, &ServerEntry::logSecret), column(book, &ServerEntry::logSecret));
        QVERIFY(rowsWith(back, logSecretUnopened).isEmpty());
    }

    // A key file left empty (the program stopped between making it and
    // writing the key) is no key: a password typed then is neither stored
    // empty nor in clear, the save says so, and the next load asks for it.
    void emptyKeyFileSealsNothing() {
        const QString keyPath = dir_->filePath("Marrowvale/k.key");
        QVERIFY(QDir().mkpath(dir_->filePath("Marrowvale")));
        QVERIFY(writeBytes(keyPath, {}));
        Book book = rows(1);
        book[0].password = "Sup3rSecretRcon";
        book[0].logSecret = "L0gSecret";
        const bw::UnsealedSecrets unsealed = store_->save(book, 32);
        QCOMPARE(unsealed.passwords, QList<int>{0});
        QCOMPARE(unsealed.logSecrets, QList<int>{0});
        QVERIFY2(unsealed.reason.contains("damaged: it holds 0 bytes"),
                 qPrintable(unsealed.reason));

        QCOMPARE(settings_->read("D1", {}), BookStore::kUnsealedMark);
        QCOMPARE(settings_->read("F1", {}), BookStore::kUnsealedMark);
        QVERIFY(!iniBytes().contains("Sup3rSecretRcon"));
        QVERIFY(!iniBytes().contains("L0gSecret"));
        QCOMPARE(fileBytes(keyPath), QByteArray());

        const Book loaded = load();
        QCOMPARE(column(loaded, &ServerEntry::password), QStringList{""});
        QVERIFY2(unopened(loaded[0].unopenedPassword).reason.contains("never stored"),
                 qPrintable(unopened(loaded[0].unopenedPassword).reason));
        QVERIFY(loaded[0].unopenedLogSecret.has_value());
        QVERIFY(loaded[0].logSecret.isEmpty());
    }

    void fileIsPrivateAndKeepsTheCountKey() {
        store_->save(rows(3), 7);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(iniPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        const QByteArray bytes = iniBytes();
        QVERIFY(bytes.startsWith("[Bellwick]"));
        QVERIFY2(bytes.contains("\n%23=3"), bytes.constData());

        // A store opened afresh on the same file (as on the next start).
        settings_.reset();
        bw::QtSettingsStore again(iniPath());
        bw::SodiumProtector protector(dir_->filePath("Marrowvale/k.key"));
        BookStore reopened(again, protector, random_, clock_);
        QCOMPARE(reopened.load(), rows(3));
    }
};

// Step order of the save, seen through the in-memory store.
class TestBookStoreOrder : public QObject {
    Q_OBJECT

private slots:
    void saveDeletesStoredRowsThenWrites() {
        bw::test::MemorySettingsStore settings;
        bw::test::FakeProtector protector;
        bw::test::ScriptedRandom random;
        bw::test::ManualClock clock;
        BookStore store(settings, protector, random, clock);

        settings.values["#"] = "2";
        settings.values["A7"] = "stale beyond the count";
        store.save(rows(1), 11);
        QStringList removed;
        for (int n = 1; n <= 2; ++n)
            for (const char* letter : {"A", "B", "C", "D", "E", "F"})
                removed << QLatin1String(letter) + QString::number(n);
        QCOMPARE(settings.removed, removed);
        QCOMPARE(settings.values.value("#"), QString("1"));
        QCOMPARE(settings.values.value("K"), QString("11"));
        QCOMPARE(settings.values.value("D1"), QString("sealed:secret-1 pw"));
        QCOMPARE(settings.values.value("A7"), QString("stale beyond the count"));
        QVERIFY(!settings.values.contains("A2"));
    }

    // The session log of a row is an L key beside it, written only when on:
    // a book without any stays as an older version wrote it.
    void sessionLogKeys() {
        bw::test::MemorySettingsStore settings;
        bw::test::FakeProtector protector;
        bw::test::ScriptedRandom random;
        bw::test::ManualClock clock;
        BookStore store(settings, protector, random, clock);

        store.save(rows(3), 1);
        QVERIFY(!settings.values.contains("L1") && !settings.values.contains("L3"));
        Book b = rows(3);
        b[0].sessionLog = true;
        b[2].sessionLog = true;
        store.save(b, 2);
        QCOMPARE(settings.values.value("L1"), QString("1"));
        QVERIFY(!settings.values.contains("L2"));
        QCOMPARE(settings.values.value("L3"), QString("1"));
        QCOMPARE(store.load(), b);

        b[0].sessionLog = false;
        b[1].sessionLog = true;
        b[2].sessionLog = false;
        store.save(b, 3);
        QVERIFY(!settings.values.contains("L1") && !settings.values.contains("L3"));
        QCOMPARE(settings.values.value("L2"), QString("1"));
        // Anything but "1" is off.
        settings.values["L1"] = "yes";
        QCOMPARE(rowsWith(store.load(), keepsSessionLog), QList<int>{1});
    }

    // Groups go under G, only for rows in any; the keys an older reader
    // knows are the same with or without them, and a file without G loads
    // with no groups.
    void groupKeys() {
        bw::test::MemorySettingsStore settings;
        bw::test::FakeProtector protector;
        bw::test::ScriptedRandom random;
        bw::test::ManualClock clock;
        BookStore store(settings, protector, random, clock);

        store.save(rows(3), 1);
        const QMap<QString, QString> withoutGroups = settings.values;
        Book b = rows(3);
        b[0].groups = {"Clan", "EU"};
        b[2].groups = {"EU"};
        store.save(b, 1);
        QCOMPARE(settings.values.value("G1"), QString("Clan,EU"));
        QVERIFY(!settings.values.contains("G2"));
        QCOMPARE(settings.values.value("G3"), QString("EU"));
        QMap<QString, QString> oldKeys = settings.values;
        oldKeys.remove("G1");
        oldKeys.remove("G3");
        QCOMPARE(oldKeys, withoutGroups);
        QCOMPARE(store.load(), b);

        // A row that leaves its groups loses the key; one removed row takes
        // its groups with it rather than passing them to the next.
        b[0].groups.clear();
        b[1].groups = {"US"};
        b[2].groups.clear();
        store.save(b, 1);
        QVERIFY(!settings.values.contains("G1") && !settings.values.contains("G3"));
        Book two = rows(2);
        store.save(two, 1);
        QCOMPARE(rowsWith(store.load(), inAnyGroup), QList<int>{});
    }

    // Every part of a row under its key, exactly as stored: the file a save
    // writes, and the same file once more after a load and a save, so the
    // book never changes the keys or values an earlier version reads.
    void everyPartOfARowUnderItsKey() {
        bw::test::MemorySettingsStore settings;
        bw::test::FakeProtector protector;
        bw::test::ScriptedRandom random;
        bw::test::ManualClock clock;
        BookStore store(settings, protector, random, clock);

        Book b(3);
        b[0].name = "Main";
        b[0].address = "1.2.3.4";
        b[0].port = "27015";
        b[0].password = "pw";
        b[0].dialect = "plain";
        b[0].logSecret = "s";
        b[0].sessionLog = true;
        b[0].groups = {"EU", "Clan"};
        b[1].name = "Locked";
        b[1].address = "host";
        b[1].unopenedPassword = bw::UnopenedSecret{"sealed:x", "damaged"};
        b[1].unopenedLogSecret = bw::UnopenedSecret{"sealed:y", "damaged"};
        b[1].sessionLog = true;
        b[2].name = "Bare";
        b[2].address = "10.0.0.3";
        b[2].port = "27016";
        QVERIFY(store.save(b, 5).isEmpty());
        const QMap<QString, QString> expected = {
            {"#", "3"},      {"K", "5"},          {"A1", "Main"},     {"B1", "1.2.3.4"},
            {"C1", "27015"}, {"D1", "sealed:pw"}, {"E1", "plain"},    {"F1", "sealed:s"},
            {"L1", "1"},     {"G1", "EU,Clan"},   {"A2", "Locked"},   {"B2", "host"},
            {"C2", ""},      {"D2", "sealed:x"},  {"F2", "sealed:y"}, {"L2", "1"},
            {"A3", "Bare"},  {"B3", "10.0.0.3"},  {"C3", "27016"},    {"D3", "sealed:"}};
        QCOMPARE(settings.values, expected);

        const Book loaded = store.load();
        QCOMPARE(column(loaded, &ServerEntry::name), column(b, &ServerEntry::name));
        QCOMPARE(column(loaded, &ServerEntry::password), QStringList({"pw", "x", ""}));
        QCOMPARE(column(loaded, &ServerEntry::dialect), QStringList({"plain", "", ""}));
        QCOMPARE(column(loaded, &ServerEntry::logSecret), QStringList({"s", "y", ""}));
        QCOMPARE(rowsWith(loaded, keepsSessionLog), QList<int>({0, 1}));
        QCOMPARE(loaded[0].groups, b[0].groups);
        QCOMPARE(rowsWith(loaded, inAnyGroup), QList<int>{0});
        store.save(loaded, 5);
        QCOMPARE(settings.values, expected);
    }

    void groupsFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one") << "Clan" << QStringList{"Clan"};
        QTest::newRow("trimmed, empties dropped") << " Clan , ,EU,," << QStringList{"Clan", "EU"};
        QTest::newRow("repeats ignoring case") << "EU,eu,Clan,EU" << QStringList{"EU", "Clan"};
        QTest::newRow("long name cut") << QString(100, u'g') << QStringList{QString(64, u'g')};
        QStringList many;
        QStringList first32;
        for (int i = 0; i < 40; ++i) {
            many << QString::number(i);
            if (i < 32)
                first32 << QString::number(i);
        }
        QTest::newRow("at most 32") << many.join(u',') << first32;
    }
    void groupsFromText() {
        QFETCH(QString, text);
        QFETCH(QStringList, groups);
        QCOMPARE(BookStore::groupsFromText(text), groups);
    }

    // A row given a new password while there is no key to seal it: the
    // stored value stays rather than an empty one; a row that had none
    // stored gets a mark that loads as not opened, never the password in
    // clear nor an empty one. The save names both rows.
    void newPasswordThatCannotBeSealed() {
        bw::test::MemorySettingsStore settings;
        bw::test::FakeProtector protector;
        bw::test::ScriptedRandom random;
        bw::test::ManualClock clock;
        BookStore store(settings, protector, random, clock);
        protector.lockedReason = "no key";
        protector.canSeal = false;
        settings.values = {{"#", "1"}, {"D1", "sealed:old"}};
        Book book = store.load();
        QCOMPARE(column(book, &ServerEntry::password), QStringList{""});
        book[0].password = "typed";
        ServerEntry added;
        added.name = "Added";
        added.password = "also typed";
        ServerEntry empty;
        empty.name = "Empty";
        book << added << empty;
        const bw::UnsealedSecrets unsealed = store.save(book, 32);
        QCOMPARE(settings.values.value("D1"), QString("sealed:old"));
        QCOMPARE(settings.values.value("D2"), BookStore::kUnsealedMark);
        // An empty password loses nothing: it stays empty, and is no failure.
        QCOMPARE(settings.values.value("D3"), QString());
        QCOMPARE(unsealed.passwords, QList<int>({0, 1}));
        QVERIFY(unsealed.logSecrets.isEmpty());
        QCOMPARE(unsealed.reason, QString("there is no key"));

        const Book reloaded = store.load();
        QCOMPARE(column(reloaded, &ServerEntry::password), QStringList({"", "", ""}));
        QCOMPARE(rowsWith(reloaded, passwordUnopened), QList<int>({0, 1}));
        QCOMPARE(unopened(reloaded[1].unopenedPassword).stored, BookStore::kUnsealedMark);

        protector.canSeal = true;
        QVERIFY(store.save(book, 32).isEmpty());
        QCOMPARE(settings.values.value("D1"), QString("sealed:typed"));
        QCOMPARE(settings.values.value("D2"), QString("sealed:also typed"));
    }

    // The same for log secrets: a new one that cannot be sealed keeps what
    // was stored, or leaves the mark; a row without a secret has no F.
    void newLogSecretThatCannotBeSealed() {
        bw::test::MemorySettingsStore settings;
        bw::test::FakeProtector protector;
        bw::test::ScriptedRandom random;
        bw::test::ManualClock clock;
        BookStore store(settings, protector, random, clock);
        protector.lockedReason = "no key";
        protector.canSeal = false;
        settings.values = {{"#", "3"}, {"F1", "sealed:old"}};
        Book book = store.load();
        QCOMPARE(rowsWith(book, logSecretUnopened), QList<int>{0});
        book[0].logSecret = "typed";
        book[1].logSecret = "new";
        const bw::UnsealedSecrets unsealed = store.save(book, 32);
        QCOMPARE(settings.values.value("F1"), QString("sealed:old"));
        QCOMPARE(settings.values.value("F2"), BookStore::kUnsealedMark);
        QVERIFY(!settings.values.contains("F3"));
        QCOMPARE(unsealed.logSecrets, QList<int>({0, 1}));

        protector.canSeal = true;
        protector.lockedReason.clear();
        QVERIFY(store.save(book, 32).isEmpty());
        QCOMPARE(settings.values.value("F1"), QString("sealed:typed"));
        QCOMPARE(settings.values.value("F2"), QString("sealed:new"));
    }

    void randomK_data() {
        QTest::addColumn<double>("draw");
        QTest::addColumn<int>("k");
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("just below one step") << 0.0039 << 0;
        QTest::newRow("half") << 0.5 << 127;
        QTest::newRow("top") << 0.99999 << 254;
        QTest::newRow("generator at its bound") << 1.0 << 254;
    }
    void randomK() {
        QFETCH(double, draw);
        QFETCH(int, k);
        bw::test::MemorySettingsStore settings;
        bw::test::FakeProtector protector;
        bw::test::ScriptedRandom random({draw});
        bw::test::ManualClock clock;
        clock.midnightSeconds = 45296.789;
        BookStore store(settings, protector, random, clock);
        QCOMPARE(store.randomK(), k);
        QCOMPARE(random.seeds, std::vector<std::uint32_t>{45296789u});
        QCOMPARE(random.drawn, 1);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestBookStore t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestBookStoreOrder t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_bookstore.moc"
