// Sealed values as the address book stores them. Any stored text must open
// to one of the three answers without crashing: not sealed (the text itself),
// open, or locked with a reason. A value sealed here opens to the secret it
// sealed, and no change to its text opens to anything else.
//
// The key lives where the class looks for it, under XDG_CONFIG_HOME, which
// points at a private temporary folder holding a fixed key, so the seeds can
// carry values sealed under it. Beside it: a protector whose key file is
// missing and one whose key file is damaged.
//
// The first input byte picks the mode:
//   bits 0-1 = 0: the rest is stored text (UTF-8), opened by all three
//   bits 0-1 = 1: the same with "bw1:" put in front
//   bits 0-1 = 2: the rest is stored text as UTF-16, any code unit at all
//   bits 0-1 = 3: the rest, after two bytes, is a secret: it is sealed and
//                 opened, then one character of the sealed text (the first
//                 byte picks where, the second what) is changed and opened
#include "fuzzcheck.h"
#include "platform/sodiumprotector.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using State = bw::SecretProtector::Opened::State;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

struct Protectors {
    Protectors() {
        QByteArray templ = QDir::tempPath().toLocal8Bit() + "/bellwick-fuzz-sealed-XXXXXX";
        FUZZ_CHECK(::mkdtemp(templ.data()) != nullptr);
        dir = QString::fromLocal8Bit(templ);
        FUZZ_CHECK(::setenv("XDG_CONFIG_HOME", templ.constData(), 1) == 0);
        FUZZ_CHECK(QDir(dir).mkdir(QStringLiteral("Marrowvale")));
        QByteArray key;
        for (int i = 0; i < int(bw::SodiumProtector::kKeyBytes); ++i)
            key.append(char(i * 7 + 1));
        FUZZ_CHECK(writeFile(dir + QStringLiteral("/Marrowvale/bellwick.key"), key));
        FUZZ_CHECK(writeFile(dir + QStringLiteral("/short.key"), key.left(5)));

        keyed = std::make_unique<bw::SodiumProtector>();
        // Never the user's own key, whatever the environment held.
        FUZZ_CHECK(keyed->keyFilePath() == dir + QStringLiteral("/Marrowvale/bellwick.key"));
        FUZZ_CHECK(keyed->hasKey());
        missing = std::make_unique<bw::SodiumProtector>(dir + QStringLiteral("/none.key"));
        damaged = std::make_unique<bw::SodiumProtector>(dir + QStringLiteral("/short.key"));
    }
    // Removed when the fuzzer ends normally; a crash leaves it for a look.
    ~Protectors() { QDir(dir).removeRecursively(); }

    QString dir;
    std::unique_ptr<bw::SodiumProtector> keyed;
    std::unique_ptr<bw::SodiumProtector> missing;
    std::unique_ptr<bw::SodiumProtector> damaged;
};

Protectors& protectors() {
    static Protectors p;
    return p;
}

void checkOpened(const QString& stored, const bw::SecretProtector::Opened& o, bool keyed) {
    if (!stored.startsWith(QStringLiteral("bw1:"))) {
        FUZZ_CHECK(o.state == State::NotSealed && o.text == stored && o.reason.isEmpty());
        return;
    }
    FUZZ_CHECK(o.state != State::NotSealed);
    if (o.state == State::Locked) {
        FUZZ_CHECK(o.text.isEmpty() && !o.reason.isEmpty());
        return;
    }
    // Opening needs the key; without one nothing opens.
    FUZZ_CHECK(keyed && o.reason.isEmpty());
}

void openAll(const QString& stored) {
    Protectors& p = protectors();
    const auto opened = p.keyed->open(stored);
    checkOpened(stored, opened, true);
    FUZZ_CHECK(p.keyed->open(stored) == opened);
    checkOpened(stored, p.missing->open(stored), false);
    checkOpened(stored, p.damaged->open(stored), false);
    // Opening alone never makes a key.
    FUZZ_CHECK(!QFile::exists(p.dir + QStringLiteral("/none.key")));
}

void sealAndTamper(uchar where, uchar what, const QString& secret) {
    Protectors& p = protectors();
    const auto sealed = p.keyed->protect(secret);
    FUZZ_CHECK(sealed.has_value());
    FUZZ_CHECK(sealed->startsWith(QStringLiteral("bw1:")));
    const auto opened = p.keyed->open(*sealed);
    FUZZ_CHECK(opened.state == State::Open && opened.text == secret && opened.reason.isEmpty());
    checkOpened(*sealed, p.missing->open(*sealed), false);

    QString changed = *sealed;
    static const char kSwaps[] = "AZaz09+/=!- \n\x7f";
    const QChar with = what < sizeof kSwaps - 1 ? QChar(kSwaps[what]) : QChar(char16_t(what));
    changed[where % changed.size()] = with;
    const auto tampered = p.keyed->open(changed);
    checkOpened(changed, tampered, true);
    // A change base64 does not see (the spare bits of the last character)
    // may still open, but only to the same secret.
    if (tampered.state == State::Open)
        FUZZ_CHECK(tampered.text == secret);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest = bw::fuzz::bytes(data + 1, size - 1);
    switch (data[0] & 3) {
    case 0:
        openAll(QString::fromUtf8(rest));
        break;
    case 1:
        openAll(QStringLiteral("bw1:") + QString::fromUtf8(rest));
        break;
    case 2:
        openAll(QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2));
        break;
    case 3:
        if (rest.size() >= 2)
            sealAndTamper(uchar(rest[0]), uchar(rest[1]), QString::fromUtf8(rest.mid(2)));
        break;
    }
    return 0;
}
