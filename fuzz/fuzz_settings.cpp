// The settings file: any text a person or another program leaves in it must
// load, and what loads must survive being written back; any value the
// program writes must read back byte for byte, after the file is closed and
// opened again.
//
// The first input byte picks the mode:
//   even: the rest is the file as it stands on disk. Every key the program
//         uses is read; each value read is written to a fresh file and must
//         read back the same; and writing one more key into the loaded file
//         must leave every value read before as it was.
//   odd:  the rest is values separated by byte 01, written under the
//         program's keys: decoded as UTF-8 when bit 1 is clear (any character
//         but a lone surrogate, which no typed text holds), as UTF-16 when it
//         is set (any code unit at all, as an escape in the file can give).
//
// Files go to a private temporary folder. QSettings keeps every file it has
// seen in a cache of its own and reads it again only when its size or time
// stamp changed, so each file is given a time stamp never used before
// whenever it must be read from disk: after this harness wrote it, and
// before it is opened a second time. Two names serve every input, which
// keeps that cache from growing (a growing cache would look like a leak on
// every input).
#include "fuzzcheck.h"
#include "platform/qtsettingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removed when the fuzzer ends normally; a crash leaves it for a look. In
// memory where the system offers it: every write ends in a sync to disk.
struct TempFolder {
    TempFolder() {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        QByteArray templ = base.toLocal8Bit() + "/bellwick-fuzz-settings-XXXXXX";
        FUZZ_CHECK(::mkdtemp(templ.data()) != nullptr);
        path = QString::fromLocal8Bit(templ);
    }
    ~TempFolder() { QDir(path).removeRecursively(); }
    QString path;
};

const QString& folder() {
    static const TempFolder dir;
    return dir.path;
}

QString pathFor(const char* name) {
    return folder() + u'/' + QLatin1String(name);
}

// Makes QSettings read the file again on its next open.
void restamp(const QString& path) {
    static time_t stamp = 1000000000;
    const timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    FUZZ_CHECK(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    restamp(path);
    return true;
}

// The keys the address book uses, the count key's '#' among them.
const QStringList& keys() {
    static const QStringList k = [] {
        QStringList out{QStringLiteral("#"), QStringLiteral("K")};
        for (const char* letter : {"A", "B", "C", "D"})
            for (int n = 1; n <= 3; ++n)
                out << QString::fromLatin1(letter) + QString::number(n);
        return out;
    }();
    return k;
}

struct Reading {
    bool present = false;
    QString value;
    bool operator==(const Reading&) const = default;
};

QList<Reading> readAll(const bw::QtSettingsStore& store) {
    QList<Reading> out;
    for (const QString& key : keys()) {
        const bool present = store.contains(key);
        const QString value = store.read(key, QStringLiteral("\x01missing"));
        FUZZ_CHECK(present || value == QStringLiteral("\x01missing"));
        out.append({present, present ? value : QString()});
    }
    return out;
}

void roundTrip(const QList<QPair<QString, QString>>& values) {
    const QString path = pathFor("values.ini");
    FUZZ_CHECK(writeFile(path, {}));
    {
        bw::QtSettingsStore store(path);
        for (const auto& [key, value] : values)
            store.write(key, value);
        // Read back before the file is written, from the store's own map...
        for (const auto& [key, value] : values)
            FUZZ_CHECK_SAME(store.read(key, {}), value);
    }
    restamp(path);
    {
        // ...and from the file.
        bw::QtSettingsStore store(path);
        for (const auto& [key, value] : values) {
            FUZZ_CHECK(store.contains(key));
            FUZZ_CHECK_SAME(store.read(key, {}), value);
        }
    }
}

void loadFile(const QByteArray& file) {
    const QString path = pathFor("file.ini");
    FUZZ_CHECK(writeFile(path, file));
    QList<Reading> before;
    {
        bw::QtSettingsStore store(path);
        before = readAll(store);
        store.write(QStringLiteral("zz"), QStringLiteral("added"));
    }
    restamp(path);
    {
        bw::QtSettingsStore store(path);
        FUZZ_CHECK(readAll(store) == before);
        FUZZ_CHECK(store.read(QStringLiteral("zz"), {}) == QStringLiteral("added"));
    }

    QList<QPair<QString, QString>> values;
    for (qsizetype i = 0; i < keys().size(); ++i)
        if (before[i].present)
            values.append({keys()[i], before[i].value});
    if (!values.isEmpty())
        roundTrip(values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest = bw::fuzz::bytes(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        loadFile(rest);
        return 0;
    }
    const bool utf16 = data[0] & 2;
    QList<QPair<QString, QString>> values;
    const QList<QByteArray> parts = rest.split('\x01');
    for (qsizetype i = 0; i < parts.size() && i < keys().size(); ++i) {
        const QByteArray& b = parts[i];
        values.append({keys()[(i + data[0] / 4) % keys().size()],
                       utf16 ? QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2)
                             : QString::fromUtf8(b)});
    }
    roundTrip(values);
    return 0;
}
