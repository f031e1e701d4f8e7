#include "addressbook/bookstore.h"

#include "wire/dialect.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {

const QString kCountKey = QStringLiteral("#");
const QString kKKey = QStringLiteral("K");

QString rowKey(char16_t letter, int n) {
    return QChar(letter) + QString::number(n);
}

} // namespace

BookStore::BookStore(SettingsStore& store, SecretProtector& protector, Random& random, Clock& clock)
    : store_(store), protector_(protector), random_(random), clock_(clock) {}

int BookStore::storedCount() const {
    const QString text = store_.read(kCountKey, QStringLiteral("0")).trimmed();
    if (text.isEmpty())
        return 0;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return 0;
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    // Digits only, so a failed conversion can only mean an overflow.
    if (!ok)
        return kMaxRows;
    return static_cast<int>(std::min<qulonglong>(n, kMaxRows));
}

QList<ServerEntry> BookStore::load() {
    QList<ServerEntry> entries;
    const int count = storedCount();
    for (int n = 1; n <= count; ++n) {
        ServerEntry e;
        e.name = store_.read(rowKey(u'A', n), kDefaultName);
        e.address = store_.read(rowKey(u'B', n), kDefaultAddress);
        e.port = store_.read(rowKey(u'C', n), kDefaultPort);
        e.sessionLog = store_.read(rowKey(u'L', n), QString()) == u"1";
        const QString stored = store_.read(rowKey(u'D', n), kDefaultPassword);
        // Values written before passwords were sealed, or by hand, are the
        // password itself; a sealed one that does not open is not.
        const SecretProtector::Opened opened = openStored(stored);
        if (opened.state == SecretProtector::Opened::State::Locked)
            e.unopenedPassword = UnopenedSecret{stored, opened.reason};
        else
            e.password = opened.text;
        const QString protocol = store_.read(rowKey(u'E', n), QString()).trimmed().toLower();
        if (dialectFromName(protocol))
            e.dialect = protocol;
        e.groups = groupsFromText(store_.read(rowKey(u'G', n), QString()));
        const QString secret = store_.read(rowKey(u'F', n), QString());
        if (!secret.isEmpty()) {
            // A secret that does not open gives the entry no secret for now,
            // but it is kept as stored: the right key file brings it back.
            const SecretProtector::Opened open = openStored(secret);
            if (open.state == SecretProtector::Opened::State::Locked)
                e.unopenedLogSecret = UnopenedSecret{secret, open.reason};
            else
                e.logSecret = open.text;
        }
        entries << e;
    }
    return entries;
}

SecretProtector::Opened BookStore::openStored(const QString& stored) {
    if (stored == kUnsealedMark)
        return {SecretProtector::Opened::State::Locked,
                {},
                QStringLiteral("it was never stored, as there was no key to seal it with when "
                               "the book was saved")};
    return protector_.open(stored);
}

UnsealedSecrets BookStore::save(const QList<ServerEntry>& entries, int K) {
    const int stored = storedCount();
    for (int n = 1; n <= stored; ++n) {
        for (const char16_t letter : {u'A', u'B', u'C', u'D', u'E', u'F'})
            store_.remove(rowKey(letter, n));
        // Only rows that had their session log on, or groups, carry the key.
        for (const char16_t letter : {u'L', u'G'})
            if (store_.contains(rowKey(letter, n)))
                store_.remove(rowKey(letter, n));
    }

    UnsealedSecrets unsealed;
    const auto unopenedOf = [](const std::optional<UnopenedSecret>& secret) {
        return secret ? &*secret : nullptr;
    };
    const int rows = static_cast<int>(entries.size());
    store_.write(kCountKey, QString::number(rows));
    store_.write(kKKey, QString::number(K));
    for (int p = 0; p < rows; ++p) {
        const ServerEntry& e = entries.at(p);
        const int n = p + 1;
        store_.write(rowKey(u'A', n), e.name);
        store_.write(rowKey(u'B', n), e.address);
        store_.write(rowKey(u'C', n), e.port);
        bool sealed = true;
        store_.write(rowKey(u'D', n),
                     storedSecret(e.password, unopenedOf(e.unopenedPassword), sealed));
        if (!sealed)
            unsealed.passwords << p;
        // An entry that finds its dialect at connect time has no E.
        if (!e.dialect.isEmpty())
            store_.write(rowKey(u'E', n), e.dialect);
        // An entry without a log secret has no F at all.
        if (!e.logSecret.isEmpty() || e.unopenedLogSecret) {
            store_.write(rowKey(u'F', n),
                         storedSecret(e.logSecret, unopenedOf(e.unopenedLogSecret), sealed));
            if (!sealed)
                unsealed.logSecrets << p;
        }
        if (e.sessionLog)
            store_.write(rowKey(u'L', n), QStringLiteral("1"));
        const QStringList groups = groupsFromText(e.groups.join(u','));
        if (!groups.isEmpty())
            store_.write(rowKey(u'G', n), groups.join(u','));
    }
    store_.sync();
    if (!unsealed.isEmpty())
        unsealed.reason = protector_.sealingProblem();
    return unsealed;
}

QString BookStore::storedSecret(const QString& plain, const UnopenedSecret* unopened,
                                bool& sealed) {
    sealed = true;
    if (unopened && plain.isEmpty())
        return unopened->stored;
    if (std::optional<QString> protectedText = protector_.protect(plain))
        return *protectedText;
    // No key to seal with. An empty secret loses nothing as it stands.
    if (plain.isEmpty())
        return QString();
    // Keep what is stored rather than lose it to a new secret that cannot be
    // kept; where nothing was, a mark that asks for it again. Never the
    // secret in clear, never an empty one in its place.
    sealed = false;
    return unopened ? unopened->stored : kUnsealedMark;
}

QStringList BookStore::groupsFromText(const QString& text) {
    QStringList groups;
    for (const QStringView part : QStringView(text).split(u',')) {
        const QString name = part.trimmed().left(kMaxGroupName).trimmed().toString();
        if (name.isEmpty() || groups.contains(name, Qt::CaseInsensitive))
            continue;
        groups << name;
        if (groups.size() == kMaxGroups)
            break;
    }
    return groups;
}

int BookStore::randomK() {
    const double seconds = clock_.secondsSinceMidnight();
    // Milliseconds, so two saves within one second still differ.
    random_.seed(static_cast<std::uint32_t>(std::llround(std::max(0.0, seconds) * 1000.0)));
    const double r = random_.next();
    return std::clamp(static_cast<int>(std::floor(r * 255.0)), 0, 254);
}

} // namespace bw
