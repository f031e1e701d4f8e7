#pragma once

#include "wire/dialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace bw {

// A value a typed line gives to one of the server's secret variables.
struct SecretSetting {
    enum class Kind { RconPassword, LogSecret };
    Kind kind;
    QString value;
    friend bool operator==(const SecretSetting&, const SecretSetting&) = default;
};

// Every secret one console (or one run of bellwick-rcon) knows: the password
// it connects with, the server's log secret, and every value the operator
// gives rcon_password or sv_logsecret. Whatever shows text (the panes, the
// session log, a saved pane, the command-line tool's output) masks it here,
// on the text as the server sent it, before any prefix is put in front; and
// the history file keeps no line that holds one or sets one.
class SecretRegistry {
public:
    // Secrets shorter than this are masked only inside the server's own
    // "Rcon:" log lines, so that masking a one-letter password cannot garble
    // every other line.
    static constexpr int kShortestMasked = 3;

    // Remembered for as long as the registry lives; empty texts are ignored.
    void add(const QString& secret);
    // Adds every value `line` may give rcon_password or sv_logsecret: as
    // it is written (settingsIn, in every part or as one command), and as the
    // server of each dialect reads it (serverSettings), which may be a piece
    // of the value written.
    void addSettingsIn(QStringView line);
    const QStringList& secrets() const { return secrets_; }

    // `text` as it may be shown: the password word of an rcon request the
    // server's "Rcon:" and "Bad Rcon:" log lines repeat becomes "***",
    // whatever it is (a wrong or near-miss password included, and whole
    // whatever quotes it holds), and every secret long enough becomes "***"
    // everywhere. A logged request without a password word (the 2000-era
    // engine logs the command alone) keeps its words.
    QString mask(const QString& text) const;
    // Whether `line` may be written to a file that outlives the program:
    // false when it holds any secret, of any length, or sets one.
    bool keepsOnDisk(QStringView line) const;

    // The values a typed line gives rcon_password and sv_logsecret as it
    // reads to the operator: in every part of it a server may run as a
    // command of its own (parts split at ';' outside quotes), the first word
    // after the variable's name, or the text inside its quotes. With
    // `everyPart` false, as one command: its first word alone names the
    // variable. What a server makes of the line is serverSettings.
    static QList<SecretSetting> settingsIn(QStringView line, bool everyPart = true);

    // What a server of `dialect` (none while it is not known) will hold in
    // rcon_password and sv_logsecret once it has run `line`, read as it reads
    // the bytes that go on the wire (wire/commandline.h). `problem` says why
    // a value it will hold is not the value as written, or cannot be known;
    // it is empty when each is.
    struct ServerSettings {
        QList<SecretSetting> settings;
        QString problem;
    };
    static ServerSettings serverSettings(std::optional<Dialect> dialect, QStringView line);

private:
    QStringList secrets_;
};

} // namespace bw
