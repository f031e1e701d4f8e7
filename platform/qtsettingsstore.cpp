#include "platform/qtsettingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

const QString kSection = QStringLiteral("Bellwick");

QString sectionKey(const QString& key) {
    return kSection + u'/' + key;
}

// A missing directory is made for the owner alone; one that exists is left
// as the user set it up (it is usually ~/.config itself or shared with
// other programs of the same vendor).
void makePrivateDirFor(const QString& filePath) {
    const QString dir = QFileInfo(filePath).absolutePath();
    if (QFileInfo::exists(dir))
        return;
    const QString parent = QFileInfo(dir).absolutePath();
    QDir().mkpath(parent);
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
}

// QSettings would create the file with the umask's permissions; create it
// first with owner-only rights, and tighten a file that is already there.
void makePrivateFile(const QString& filePath) {
    const QByteArray native = QFile::encodeName(filePath);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

void tightenFile(const QString& filePath) {
    ::chmod(QFile::encodeName(filePath).constData(), 0600);
}

} // namespace

QString QtSettingsStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Marrowvale/Marrowvale.ini");
}

QtSettingsStore::QtSettingsStore() : QtSettingsStore(defaultFilePath()) {}

QtSettingsStore::QtSettingsStore(const QString& filePath) : path_(filePath) {
    makePrivateDirFor(path_);
    makePrivateFile(path_);
    settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

QtSettingsStore::~QtSettingsStore() {
    sync();
}

bool QtSettingsStore::contains(const QString& key) const {
    return settings_->contains(sectionKey(key));
}

QString QtSettingsStore::read(const QString& key, const QString& fallback) const {
    const QString full = sectionKey(key);
    if (!settings_->contains(full))
        return fallback;
    const QVariant v = settings_->value(full);
    // An unquoted value with commas, put there by hand, comes back as a list;
    // it was one text in the file and stays one text here.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void QtSettingsStore::write(const QString& key, const QString& value) {
    settings_->setValue(sectionKey(key), value);
}

void QtSettingsStore::remove(const QString& key) {
    settings_->remove(sectionKey(key));
}

void QtSettingsStore::sync() {
    settings_->sync();
    // The atomic rewrite keeps the old file's rights, but a file that was
    // replaced behind our back must not stay readable by others.
    tightenFile(path_);
}

} // namespace bw
