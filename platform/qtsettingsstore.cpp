#include "platform/qtsettingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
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

// Qt's own INI reading takes an unquoted value with a comma for a list, ends a
// value at a ';' and drops escapes it does not know, so a name typed into the
// file as "abc,def" or "C:\maps" came back changed. The file is therefore read
// and written here: the format below keeps each value as the text that stands
// after the '=', and read() and write() turn that into the stored text and
// back. What is written is what Qt's INI writing produces, so a file from an
// earlier version reads the same and ordinary values stay readable by it.

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

uint digitValue(QChar c) {
    const char16_t u = c.unicode();
    return u <= u'9' ? u - u'0' : (u | 0x20) - u'a' + 10;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Keys and section names: letters, digits, '_', '-' and '.' as they are, '/'
// as '\', anything else as %XX or %UXXXX ("#" is "%23").
QString escapedKey(QStringView key) {
    QString out;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u == u'/')
            out += u'\\';
        else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                 u == u'_' || u == u'-' || u == u'.')
            out += c;
        else if (u <= 0xff)
            out += u'%' + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else
            out += QStringLiteral("%U") + QString::number(u, 16).toUpper().rightJustified(4, u'0');
    }
    return out;
}

QString unescapedKey(QStringView key) {
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        if (c == u'\\') {
            out += u'/';
            continue;
        }
        if (c == u'%') {
            const bool wide = i + 1 < key.size() && key[i + 1] == u'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            bool ok = first + digits <= key.size();
            uint code = 0;
            for (qsizetype j = first; ok && j < first + digits; ++j) {
                ok = isHexDigit(key[j]);
                code = code * 16 + digitValue(key[j]);
            }
            if (ok) {
                out += QChar(char16_t(code));
                i = first + digits - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

const QString kNulWrapOpen = QStringLiteral("@String(");

// A stored text as it stands in the file: quoted when it holds ',', ';' or
// '=' or begins or ends with a space; backslash escapes for quotes,
// backslashes, control characters and unpaired surrogates; a leading '@'
// doubled, or the whole in "@String(...)" when it holds a NUL.
QString fileText(const QString& text) {
    const QString value = text.contains(QChar(0)) ? kNulWrapOpen + text + u')'
                          : text.startsWith(u'@') ? u'@' + text
                                                  : text;
    QString out;
    bool quote = false;
    // After a \x or \0 escape a hex digit would read as part of it.
    bool escapeHexDigit = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const char16_t u = c.unicode();
        if (u == u',' || u == u';' || u == u'=')
            quote = true;
        if (escapeHexDigit && isHexDigit(c)) {
            out += QStringLiteral("\\x") + QString::number(u, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (u) {
        case u'\0':
            out += QStringLiteral("\\0");
            escapeHexDigit = true;
            break;
        case u'\a':
            out += QStringLiteral("\\a");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\v':
            out += QStringLiteral("\\v");
            break;
        case u'"':
        case u'\\':
            out += u'\\';
            out += c;
            break;
        default: {
            // A surrogate without its partner (a \x escape typed into the
            // file can make one) has no UTF-8 form and would be saved as '?';
            // as an escape it reads back as it was.
            const bool lone =
                c.isHighSurrogate()
                    ? !(i + 1 < value.size() && value[i + 1].isLowSurrogate())
                    : c.isLowSurrogate() && !(i > 0 && value[i - 1].isHighSurrogate());
            if (u <= 0x1f || lone) {
                out += QStringLiteral("\\x") + QString::number(u, 16);
                escapeHexDigit = true;
            } else {
                out += c;
            }
        }
        }
    }
    if (quote || out.startsWith(u' ') || out.endsWith(u' '))
        return u'"' + out + u'"';
    return out;
}

// The escapes Qt writes are read back; any other backslash is the person's
// own text (a Windows path typed into the file keeps its backslashes).
QString unescaped(QStringView v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c != u'\\' || i + 1 == v.size()) {
            out += c;
            continue;
        }
        const QChar e = v[i + 1];
        static constexpr char16_t kSimple[][2] = {{u'a', u'\a'}, {u'b', u'\b'}, {u'f', u'\f'},
                                                  {u'n', u'\n'}, {u'r', u'\r'}, {u't', u'\t'},
                                                  {u'v', u'\v'}, {u'"', u'"'},  {u'\'', u'\''},
                                                  {u'?', u'?'},  {u'\\', u'\\'}};
        bool done = false;
        for (const auto& [name, code] : kSimple) {
            if (e == name) {
                out += QChar(code);
                ++i;
                done = true;
                break;
            }
        }
        if (done)
            continue;
        const bool hex = e == u'x';
        const bool octal = e >= u'0' && e <= u'7';
        if (hex || octal) {
            qsizetype j = hex ? i + 2 : i + 1;
            const qsizetype limit = j + (hex ? 4 : 3);
            uint code = 0;
            while (j < v.size() && j < limit &&
                   (hex ? isHexDigit(v[j]) : (v[j] >= u'0' && v[j] <= u'7'))) {
                code = code * (hex ? 16 : 8) + digitValue(v[j]);
                ++j;
            }
            if (j > (hex ? i + 2 : i + 1)) {
                out += QChar(char16_t(code));
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The text stored under a key, from what follows its '=' in the file.
QString storedText(QStringView raw) {
    qsizetype from = 0;
    qsizetype to = raw.size();
    while (from < to && isBlank(raw[from]))
        ++from;
    while (to > from && isBlank(raw[to - 1]))
        --to;
    QStringView v = raw.mid(from, to - from);
    // Quotes count only around the whole value, as Qt writes them; quotes
    // inside a typed value are part of it.
    if (v.size() >= 2 && v.front() == u'"') {
        qsizetype close = 1;
        while (close < v.size() && v[close] != u'"')
            close += v[close] == u'\\' ? 2 : 1;
        if (close == v.size() - 1)
            v = v.mid(1, v.size() - 2);
    }
    QString text = unescaped(v);
    if (text.startsWith(QStringLiteral("@@")))
        text.remove(0, 1);
    else if (text.startsWith(kNulWrapOpen) && text.endsWith(u')'))
        text = text.mid(kNulWrapOpen.size(), text.size() - kNulWrapOpen.size() - 1);
    return text;
}

// QSettings looks keys up without empty parts ("/a//b/" is "a/b") and hands
// them back to the writer that way, so a key read with them would mean
// something else once the file is saved again.
QString withoutEmptyParts(const QString& key) {
    if (!key.startsWith(u'/') && !key.endsWith(u'/') && !key.contains(QStringLiteral("//")))
        return key;
    return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

// The file's lines into "section/key" and the value's text as it stands.
bool readIni(QIODevice& device, QSettings::SettingsMap& map) {
    QByteArray bytes = device.readAll();
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QString section;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView head = line.trimmed();
        if (head.isEmpty() || head.startsWith(u';') || head.startsWith(u'#'))
            continue;
        if (head.startsWith(u'[')) {
            const qsizetype close = head.indexOf(u']');
            if (close < 0)
                continue;
            const QStringView name = head.mid(1, close - 1).trimmed();
            // Keys outside any section are written under [General]; a
            // section really called General is written as [%General].
            section = name == u"General"    ? QString()
                      : name == u"%General" ? QStringLiteral("General")
                                            : unescapedKey(name);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = withoutEmptyParts(unescapedKey(line.left(eq).trimmed()));
        if (key.isEmpty())
            continue;
        map.insert(withoutEmptyParts(section.isEmpty() ? key : section + u'/' + key),
                   line.mid(eq + 1).toString());
    }
    return true;
}

bool writeIni(QIODevice& device, const QSettings::SettingsMap& map) {
    QMap<QString, QString> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QStringView key =
            slash < 0 ? QStringView(it.key()) : QStringView(it.key()).mid(slash + 1);
        // The value's text goes back as it was read, and reading takes one CR
        // off a line's end (a file saved with CR LF), so a text that itself
        // ends in CR gets a CR of its own to lose: otherwise every save would
        // shorten it.
        const QString raw = it.value().toString();
        sections[section] += escapedKey(key) + u'=' + raw +
                             (raw.endsWith(u'\r') ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    }
    QString out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!out.isEmpty())
            out += u'\n';
        const QString name = it.key().isEmpty()       ? QStringLiteral("General")
                             : it.key() == u"General" ? QStringLiteral("%General")
                                                      : escapedKey(it.key());
        out += u'[' + name + QStringLiteral("]\n") + it.value();
    }
    const QByteArray bytes = out.toUtf8();
    return device.write(bytes) == bytes.size();
}

QSettings::Format textIniFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readIni, writeIni, Qt::CaseSensitive);
    return format;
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
    settings_ = std::make_unique<QSettings>(path_, textIniFormat());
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
    return storedText(settings_->value(full).toString());
}

void QtSettingsStore::write(const QString& key, const QString& value) {
    settings_->setValue(sectionKey(key), fileText(value));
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
