#include "session/secrets.h"

#include "wire/commandline.h"
#include "wire/logevent.h"

#include <algorithm>

namespace bw {

namespace {

// The parts of a line the server runs one after another: ';' ends a command
// except inside double quotes.
QList<QStringView> commandParts(QStringView line) {
    QList<QStringView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u';' && !quoted) {
            parts << line.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << line.sliced(start);
    return parts;
}

bool isBlankChar(QChar c) {
    return c == u' ' || c == u'\t';
}

// The first word of `text` and where the text after it starts; a word in
// double quotes is its inside.
QString firstWord(QStringView text, qsizetype& end) {
    qsizetype i = 0;
    while (i < text.size() && isBlankChar(text[i]))
        ++i;
    if (i < text.size() && text[i] == u'"') {
        const qsizetype close = text.indexOf(u'"', i + 1);
        end = close < 0 ? text.size() : close + 1;
        return text.sliced(i + 1, (close < 0 ? text.size() : close) - i - 1).toString();
    }
    qsizetype j = i;
    while (j < text.size() && !isBlankChar(text[j]))
        ++j;
    end = j;
    return text.sliced(i, j - i).toString();
}

const QStringList& secretNames() {
    static const QStringList names = {QStringLiteral("rcon_password"),
                                      QStringLiteral("sv_logsecret")};
    return names;
}

// Every value `line` may give a secret variable: as written, and as each
// dialect's server reads it.
QList<SecretSetting> everySetting(QStringView line) {
    QList<SecretSetting> all = SecretRegistry::settingsIn(line, true);
    all += SecretRegistry::settingsIn(line, false);
    for (const Dialect d : kAllDialects)
        all += SecretRegistry::serverSettings(d, line).settings;
    return all;
}

} // namespace

void SecretRegistry::add(const QString& secret) {
    if (!secret.isEmpty() && !secrets_.contains(secret)) {
        secrets_.append(secret);
        // The longest first, so that a secret inside another is not masked
        // in a way that leaves the rest of the longer one showing.
        std::stable_sort(secrets_.begin(), secrets_.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
    }
}

void SecretRegistry::addSettingsIn(QStringView line) {
    for (const SecretSetting& s : everySetting(line))
        add(s.value);
}

QString SecretRegistry::mask(const QString& text) const {
    QString out = text;
    if (out.contains(QStringLiteral("Rcon")))
        out = hideRconPassword(out, secrets_);
    for (const QString& secret : secrets_) {
        if (secret.size() >= kShortestMasked && out.contains(secret))
            out = hideSecret(out, secret);
    }
    return out;
}

bool SecretRegistry::keepsOnDisk(QStringView line) const {
    if (!everySetting(line).isEmpty())
        return false;
    return std::none_of(secrets_.begin(), secrets_.end(),
                        [line](const QString& s) { return line.contains(s); });
}

QList<SecretSetting> SecretRegistry::settingsIn(QStringView line, bool everyPart) {
    QList<SecretSetting> found;
    for (const QStringView part : everyPart ? commandParts(line) : QList<QStringView>{line}) {
        qsizetype end = 0;
        const QString name = firstWord(part, end);
        SecretSetting::Kind kind;
        if (name.compare(u"rcon_password", Qt::CaseInsensitive) == 0)
            kind = SecretSetting::Kind::RconPassword;
        else if (name.compare(u"sv_logsecret", Qt::CaseInsensitive) == 0)
            kind = SecretSetting::Kind::LogSecret;
        else
            continue;
        qsizetype valueEnd = 0;
        const QStringView rest = part.sliced(end);
        const QString value = firstWord(rest, valueEnd);
        // The bare name asks for the value; it sets nothing.
        if (value.isEmpty() && rest.trimmed().isEmpty())
            continue;
        found << SecretSetting{kind, value};
    }
    return found;
}

SecretRegistry::ServerSettings SecretRegistry::serverSettings(std::optional<Dialect> dialect,
                                                              QStringView line) {
    const VariableReading read = readVariables(dialect, line, secretNames());
    ServerSettings out;
    out.problem = read.problem;
    for (const VariableValue& v : read.values) {
        const auto kind = v.name == secretNames().first() ? SecretSetting::Kind::RconPassword
                                                          : SecretSetting::Kind::LogSecret;
        out.settings << SecretSetting{kind, v.value};
    }
    return out;
}

} // namespace bw
