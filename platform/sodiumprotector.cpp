/*
 * Seals texts with libsodium's secretbox under one key kept in a file, and opens them again. A
 * sealed value is a prefix followed by the base64 of nonce, MAC and ciphertext. The key is fetched
 * on first need: protect() and open() both go through haveKey(), but open() never lets it create a
 * key. loadKey() and createKey() report through missing_ and problem_ and fill key_; once ready_
 * is set, haveKey() no longer looks at the file. Nothing here locks these members.
 */
#include "platform/sodiumprotector.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

// The secretbox calls take the key as a bare pointer without a length, so a differing size must
// stop the build.
static_assert(SodiumProtector::kKeyBytes == crypto_secretbox_KEYBYTES);

namespace {

// Marks the sealed form. With another prefix, open() would take values sealed earlier for plain
// text.
const QString kPrefix = QStringLiteral("bw1:");
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacBytes = crypto_secretbox_MACBYTES;

// sodium_init() returns 1 when the library was already started, hence >= 0. The static keeps the
// first result, a failure included, for the whole process.
bool sodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Results are not checked: if the folder could not be made, createKey() fails at its temporary
// file and reports that.
void makePrivateDirFor(const QString& filePath) {
    const QString dir = QFileInfo(filePath).absolutePath();
    if (QFileInfo::exists(dir))
        return;
    QDir().mkpath(QFileInfo(dir).absolutePath());
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
}

bool readAll(int fd, unsigned char* into, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, into + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the file ended early, so one that shrank after the size check is not taken for a
        // key.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* from, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // A write may take less than asked: if 20 of 32 bytes went out, the next starts at from +
        // 20 and asks for 12.
        const ssize_t put = ::write(fd, from + done, n - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// So that a key just put in place is still there after a power loss.
void syncFolderOf(const QString& filePath) {
    const QByteArray dir = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString SodiumProtector::defaultKeyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Marrowvale/bellwick.key");
}

SodiumProtector::SodiumProtector() : SodiumProtector(defaultKeyFilePath()) {}

SodiumProtector::SodiumProtector(const QString& keyFilePath) : path_(keyFilePath) {}

SodiumProtector::~SodiumProtector() {
    // Unlike a plain memset, this is not optimised away just before the array dies.
    sodium_memzero(key_.data(), key_.size());
}

// Not a mere query: it makes the key file when there is none.
bool SodiumProtector::hasKey() {
    return haveKey(true);
}

// Failure is not remembered, so a later call tries the file again. loadKey() has to run before
// missing_ is tested, since it sets it; a damaged or unreadable file leaves it false and no new
// key is made.
bool SodiumProtector::haveKey(bool mayCreate) {
    if (ready_)
        return true;
    if (!sodiumReady()) {
        problem_ = QStringLiteral("the sealing library could not be started");
        return false;
    }
    // A key file that is there is used only if it is exactly a key; one is
    // made only where there is none. If another process makes it meanwhile,
    // its key wins.
    ready_ = loadKey() || (mayCreate && missing_ && createKey());
    return ready_;
}

bool SodiumProtector::loadKey() {
    const QByteArray native = QFile::encodeName(path_);
    // With O_NOFOLLOW a symbolic link at this path fails to open and is reported as unreadable.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Copied at once, because building the message may change errno.
        const int error = errno;
        missing_ = error == ENOENT;
        problem_ = missing_ ? QStringLiteral("the key file %1 is missing").arg(path_)
                            : QStringLiteral("the key file %1 cannot be read (%2)")
                                  .arg(path_, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    missing_ = false;
    // fstat asks about the opened file itself, so the checks hold for what is read even if the
    // path is replaced meanwhile.
    struct stat st {};
    bool ok = false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem_ = QStringLiteral("the key file %1 is not a plain file").arg(path_);
    } else if (st.st_size != static_cast<off_t>(key_.size())) {
        problem_ = QStringLiteral("the key file %1 is damaged: it holds %2 bytes, a key has %3")
                       .arg(path_)
                       .arg(st.st_size)
                       .arg(key_.size());
    } else if (!readAll(fd, key_.data(), key_.size())) {
        problem_ = QStringLiteral("the key file %1 cannot be read").arg(path_);
    } else {
        ok = true;
        problem_.clear();
        // Tests the group and other bits: 0644 & 077 is 044, so the file is narrowed; 0600 gives 0
        // and is left alone.
        if ((st.st_mode & 077) != 0)
            ::fchmod(fd, 0600);
    }
    ::close(fd);
    if (!ok)
        sodium_memzero(key_.data(), key_.size());
    return ok;
}

bool SodiumProtector::createKey() {
    makePrivateDirFor(path_);
    // The key is written whole under a name of its own in the same folder and
    // only then put in place, so the key file is either absent or a whole
    // key, whenever the program stops.
    QByteArray temp = QFile::encodeName(path_) + ".XXXXXX";
    // mkostemp overwrites the X's in temp, which from here on holds the real name for the rename
    // and the unlink.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        problem_ = QStringLiteral("no key file could be made at %1 (%2)")
                       .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    crypto_secretbox_keygen(key_.data());
    const QByteArray native = QFile::encodeName(path_);
    int error = 0;
    bool placed = false;
    // fsync comes before the rename; otherwise a power loss could leave the final name on an
    // incomplete key.
    bool written =
        ::fchmod(fd, 0600) == 0 && writeAll(fd, key_.data(), key_.size()) && ::fsync(fd) == 0;
    // Saved before close() and unlink() can overwrite errno.
    if (!written)
        error = errno;
    ::close(fd);
    if (written) {
        // Never over a file that is there, whatever it holds: if another
        // process made the key meanwhile, its key wins.
        placed = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, native.constData(),
                             RENAME_NOREPLACE) == 0;
        if (placed) {
            syncFolderOf(path_);
            problem_.clear();
            return true;
        }
        error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without that rename: a hard link is as exclusive.
            placed = ::link(temp.constData(), native.constData()) == 0;
            // After a link both names lead to one file, and the unlink below removes just the
            // temporary one.
            error = placed ? 0 : errno;
        }
    }
    ::unlink(temp.constData());
    if (placed) {
        syncFolderOf(path_);
        problem_.clear();
        return true;
    }
    // This key reached no file; anything sealed with it could not be opened after a restart.
    sodium_memzero(key_.data(), key_.size());
    if (error == EEXIST)
        return loadKey();
    problem_ = QStringLiteral("no key file could be made at %1 (%2)")
                   .arg(path_, QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

QString SodiumProtector::sealingProblem() const {
    return ready_ ? QString() : problem_;
}

std::optional<QString> SodiumProtector::protect(const QString& plain) {
    if (!hasKey())
        return std::nullopt;
    QByteArray message = plain.toUtf8();
    // For "abc" this is 24 + 16 + 3 = 43 bytes, which become 60 base64 characters after the
    // prefix.
    QByteArray sealed(static_cast<qsizetype>(kNonceBytes + kMacBytes) + message.size(),
                      Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A nonce must not repeat under one key; a fresh random one also makes equal texts seal
    // differently.
    randombytes_buf(out, kNonceBytes);
    crypto_secretbox_easy(out + kNonceBytes,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), out, key_.data());
    sodium_memzero(message.data(), static_cast<std::size_t>(message.size()));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

SecretProtector::Opened SodiumProtector::open(const QString& stored) {
    using State = Opened::State;
    if (!stored.startsWith(kPrefix))
        return {State::NotSealed, stored, {}};
    const Opened damaged{State::Locked, {}, QStringLiteral("the stored value is damaged")};
    const QString body = stored.mid(kPrefix.size());
    // Anything outside plain base64 is damage; Latin-1 conversion would
    // otherwise fold such characters into '?' and hide it.
    for (const QChar c : body)
        if (c.unicode() > 0x7f)
            return damaged;
    // Without the abort option, decoding would skip illegal characters silently.
    const auto decoded =
        QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return damaged;
    const QByteArray& sealed = decoded.decoded;
    // An empty text seals to exactly 40 bytes, so less is damage; the check also keeps the
    // unsigned subtractions below from wrapping.
    if (static_cast<std::size_t>(sealed.size()) < kNonceBytes + kMacBytes)
        return damaged;
    // A key made now could not open anything sealed before.
    if (!haveKey(false))
        return {State::Locked, {}, problem_};
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // Counts the MAC too: 43 sealed bytes give 19 here and a message of 3.
    const std::size_t cipherLen = static_cast<std::size_t>(sealed.size()) - kNonceBytes;
    QByteArray message(static_cast<qsizetype>(cipherLen - kMacBytes), Qt::Uninitialized);
    // The MAC is verified first, and a wrong key fails just like altered data, so the reason names
    // both.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                   in + kNonceBytes, cipherLen, in, key_.data()) != 0)
        return {State::Locked,
                {},
                QStringLiteral("it was sealed with another key than the one in %1, or altered")
                    .arg(path_)};
    // A decoder object, because QString::fromUtf8 would replace invalid bytes without reporting
    // them.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString plain = utf8.decode(message);
    // Wiped before the error check, so both ways out leave no decrypted bytes in this buffer.
    sodium_memzero(message.data(), static_cast<std::size_t>(message.size()));
    if (utf8.hasError())
        return damaged;
    return {State::Open, plain, {}};
}

} // namespace bw
