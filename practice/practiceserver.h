#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QUdpSocket;

namespace bw::practice {

// A UDP peer: address and port. A null address means "none known yet".
struct Endpoint {
    QHostAddress address;
    quint16 port = 0;

    bool isValid() const { return !address.isNull() && port != 0; }
    QString toString() const { return address.toString() + ':' + QString::number(port); }
    friend bool operator==(const Endpoint& a, const Endpoint& b) {
        return a.address == b.address && a.port == b.port;
    }
};

struct Player {
    int userId = 0;
    QString uniqueId;
    QString name;

    // How the server's log names a player: "Ann<12><WON:345>".
    QString logName() const;
};

// What an rcon datagram carries once its framing is taken off.
struct RconRequest {
    QString password;
    QString command;
};

// A stand-in GoldSrc dedicated server on loopback: it answers rcon commands
// and copies its event log to a log address, as a real server does, and lets a
// test (or a person at the keyboard) script players and misbehave on purpose.
// Everything runs on the thread that owns it.
class PracticeServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kDefaultPort = 27015;
    // Text per answer datagram; longer answers are split at line ends, as the
    // engine does to stay below the usual path MTU.
    static constexpr int kMaxAnswerText = 1400;

    explicit PracticeServer(QObject* parent = nullptr);
    ~PracticeServer() override;

    // Port 0 asks the system for a free one; port() then tells which.
    void setPort(quint16 port);
    bool start();
    void stop();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;

    // An empty password refuses every rcon command, as a server without
    // rcon_password does.
    void setPassword(const QString& password);
    QString password() const;
    void setMaps(const QStringList& maps);
    QStringList maps() const;
    QString currentMap() const;

    // Players. An empty uniqueId is given the next number. Returns the user id.
    int addPlayer(const QString& name, const QString& uniqueId = {});
    bool removePlayer(int userId);
    bool playerSay(int userId, const QString& text, bool team = false);
    QList<Player> players() const;
    std::optional<Player> player(int userId) const;

    // Raw bytes, unframed, to the last rcon client / to the log address (or to
    // the given one). False when there is nowhere to send them.
    bool injectAnswer(const QByteArray& raw);
    bool injectLog(const QByteArray& raw);
    bool injectLog(const QByteArray& raw, const QHostAddress& address, quint16 port);

    // Writes one event to the log (when logging is on and an address is known)
    // with the server's date prefix; `logged` fires either way.
    void logEvent(const QString& event);

    // Misbehaviour on request.
    void setAnswerDelay(int ms);
    void setDropAnswers(bool drop);
    void setMapAnswerDropCount(int count);

    // What arrived. Recording can be switched off for long runs.
    void setRecording(bool on);
    QList<QByteArray> received() const;
    QStringList commands() const;
    void clearRecords();

    Endpoint logAddress() const;
    Endpoint lastClient() const;
    bool loggingOn() const;
    QStringList bans() const;

    // Takes apart FF FF FF FF rcon "password" "command" [CR LF]. The command is
    // everything between the quote after the password and the last quote, so
    // commands holding quotes of their own survive.
    static std::optional<RconRequest> parseRequest(const QByteArray& datagram);
    // FF FF FF FF 'l' text NUL, one datagram per piece of at most maxText bytes.
    static QList<QByteArray> frameAnswer(const QByteArray& text, int maxText = kMaxAnswerText);

signals:
    // Every well-formed rcon command, also one with a wrong password.
    void commandReceived(const QString& command);
    // Every log event, whether or not it could be sent anywhere.
    void logged(const QString& event);
    void playersChanged();

private:
    void readPending();
    void handleDatagram(const QByteArray& data, const Endpoint& from);
    QString execute(const QString& command, bool* isMaps);
    QString runOne(const QString& command, bool* isMaps);
    QString cmdUsers() const;
    QString cmdMaps(const QString& args) const;
    QString cmdLogaddress(const QString& args);
    QString cmdLog(const QString& args);
    QString cmdSay(const QString& args);
    QString cmdChangelevel(const QString& args);
    QString cmdKick(const QString& args);
    QString cmdBanid(const QString& args);
    QString cmdCvar(const QString& name, const QString& args);
    void answer(const QString& text, const Endpoint& to, bool isMaps);
    bool send(const QByteArray& datagram, const Endpoint& to);
    int findPlayer(int userId) const;

    QUdpSocket* socket_ = nullptr;
    quint16 wantedPort_ = kDefaultPort;
    QString error_;
    QString password_;
    QStringList maps_;
    QString currentMap_;
    QList<Player> players_;
    int nextUserId_ = 1;
    quint32 nextUniqueId_ = 345;
    QMap<QString, QString> cvars_;

    Endpoint logAddress_;
    Endpoint lastClient_;
    bool loggingOn_ = false;
    QStringList bans_;

    int answerDelay_ = 0;
    bool dropAnswers_ = false;
    int mapDropsLeft_ = 0;

    bool recording_ = true;
    QList<QByteArray> received_;
    QStringList commands_;
};

} // namespace bw::practice
