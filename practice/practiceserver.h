#pragma once

#include "platform/clock.h"
#include "practice/dialect.h"
#include "practice/queryanswerer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTimer;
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
    // As `users` prints it: a WON number (classic), STEAM_0:1:345,
    // STEAM_ID_LAN, STEAM_ID_PENDING, VALVE_0:1:2, HLTV (challenge), ID_LAN
    // (plain). Bots: BOT (challenge), ID_BOT (plain), 0 (classic).
    QString uniqueId;
    QString name;
    // The team in the log's fourth bracket (challenge): "", CT, TERRORIST,
    // SPECTATOR.
    QString team;
    bool bot = false;
    // Zero-based server slot; the open engine prints it where the others put
    // the id, in the "connected" line.
    int slot = 0;
    // The port of the player's own (made-up) address on 127.0.0.1; 0 for a
    // bot, which has no address.
    quint16 clientPort = 0;
    int frags = 0;
    // What `status` shows of the connection; a bot has neither.
    int ping = 0;
    int loss = 0;
    // An HLTV proxy (the Steam-era unique id HLTV): the Steam-era `status`
    // shows its spectators, slots and delay where a player has frags.
    bool proxy = false;
    // The open engine's key for the client (the "uuid" its banid matches and
    // its id filter keeps): 32 hex digits, the same for a player who comes
    // back under the same name.
    QString clientKey;
    // When the player joined, on the server's clock (for `status`).
    Clock::ms joinedAt{0};

    // "127.0.0.1:<clientPort>", or empty for a bot.
    QString address() const;

    // How the 2000-era log names a player: "Ann<12><WON:345>".
    QString logName() const;
    // How the dialect's game code names a player in its log lines:
    // "Ann<12><STEAM_0:1:345><CT>" (challenge), "Ann<12><ID_LAN><12>" (plain,
    // where the game library prints the user id in the team slot).
    QString logName(Dialect dialect) const;
};

// One entry of the user-id filter that banid fills and listid shows.
struct IdBan {
    // The id as the filter keeps it: a unique id (Steam-era, 2000-era) or a
    // client key (open engine).
    QString id;
    // As given; 0 is permanent.
    double minutes = 0;
    // When the entry runs out, on the server's clock (unless permanent).
    Clock::ms expires{0};
    bool permanent() const { return minutes == 0; }
};

// One entry of the IP filter that addip fills and listip shows: an address
// matches when its bits under the mask equal `address`.
struct AddressBan {
    // The octets as given, first octet highest: 10.1.2.3 is 0x0a010203.
    quint32 address = 0;
    quint32 mask = 0xffffffffu;
    double minutes = 0;
    Clock::ms expires{0};
    bool permanent() const { return minutes == 0; }
    bool matches(const QHostAddress& host) const;
};

// What a 2000-era rcon datagram carries once its framing is taken off.
struct RconRequest {
    QString password;
    QString command;
};

// One request as the server understood it, for tests to look at.
struct ReceivedRequest {
    enum class Kind { Rcon, ChallengeRequest };
    Kind kind = Kind::Rcon;
    Endpoint from;
    // The challenge number as sent (challenge dialect), else empty.
    QString challenge;
    QString password;
    // The command as the client spelled it: for classic the text inside the
    // quotes, for the others everything after the password.
    QString command;
    // The words the engine actually runs: the Steam-era engine's tokens of the
    // command; for the open engine the words it quotes one by one.
    QStringList words;
};

// A stand-in GoldSrc dedicated server on loopback: it answers rcon commands
// and copies its event log to its log addresses, as a real server does, in one
// of three dialects, and lets a test (or a person at the keyboard) script
// players and misbehave on purpose. Everything runs on the thread that owns it.
class PracticeServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kDefaultPort = 27015;
    // Text per classic answer datagram; longer answers are split at line
    // ends, as the engine does to stay below the usual path MTU.
    static constexpr int kMaxAnswerText = 1400;
    // The Steam-era engine bans an address after this many bad passwords
    // within kRconFailureWindow (sv_rcon_minfailures, sv_rcon_minfailuretime).
    static constexpr int kRconFailures = 5;
    static constexpr Clock::ms kRconFailureWindow{30000};

    explicit PracticeServer(QObject* parent = nullptr);
    ~PracticeServer() override;

    // Classic unless told otherwise. Switching keeps players, maps and cvars
    // but forgets challenges, failures and address bans.
    void setDialect(Dialect dialect);
    Dialect dialect() const;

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
    // An outdated map is listed apart by the Steam-era `maps` ("OUTDATED:")
    // and as "??" by the open engine.
    void setMapOutdated(const QString& map, bool outdated = true);
    // A map change as `changelevel` makes it; false for a map not on the list.
    bool changeMap(const QString& map);

    // Server variables as the console reads and sets them (hostname,
    // sv_gravity, sv_logsecret, mp_logecho, ...). Unknown names read empty.
    // How the public server query on the game port is answered (at once
    // unless told otherwise), and the slot count it tells.
    void setQueryMode(QueryMode mode);
    QueryMode queryMode() const;
    void setMaxPlayers(int maxPlayers);
    // What the query answer says: the hostname, the map, the players (bots
    // counted among them, as the engine does) and the slots.
    query::ServerInfo queryInfo() const;

    QString cvar(const QString& name) const;
    void setCvar(const QString& name, const QString& value);
    // sv_logsecret: non-zero makes the Steam-era engine frame the lines for
    // logaddress_add targets as FF FF FF FF S<secret>L ... instead of "log L".
    void setLogSecret(const QString& secret);

    // Players. An empty uniqueId is given the dialect's next id; on the
    // Steam-era engine the id HLTV makes a proxy. Returns the user id, or 0
    // when the server refuses the player: its unique id (its client key on
    // the open engine) or its address 127.0.0.1 is banned, and nothing is
    // logged. Joining logs "connected" (challenge, plain), "STEAM USERID
    // validated" (challenge, a STEAM_x:y:z id) and "entered the game". A
    // player gets a ping of its own and no frags; its connected time counts
    // on the server's clock.
    int addPlayer(const QString& name, const QString& uniqueId = {});
    // A fake client: "entered the game" only, never listed by `users`.
    int addBot(const QString& name);
    bool removePlayer(int userId);
    // A STEAM_ID_PENDING player validated: takes the new id (or the next one)
    // and logs "STEAM USERID validated" with it.
    bool validatePlayer(int userId, const QString& uniqueId = {});
    bool renamePlayer(int userId, const QString& newName);
    bool joinTeam(int userId, const QString& team);
    // `dead` adds the Steam-era game's " (dead)" after the message.
    bool playerSay(int userId, const QString& text, bool team = false, bool dead = false);
    // killer == victim logs a suicide (and costs a frag).
    bool playerKill(int killerId, int victimId, const QString& weapon);
    // What `status` shows; false for no such player.
    bool setFrags(int userId, int frags);
    bool setPing(int userId, int ping, int loss = 0);
    QList<Player> players() const;
    std::optional<Player> player(int userId) const;

    // Raw bytes, unframed, to the last rcon client / to the log address (or to
    // the given one). False when there is nowhere to send them.
    bool injectAnswer(const QByteArray& raw);
    bool injectLog(const QByteArray& raw);
    bool injectLog(const QByteArray& raw, const QHostAddress& address, quint16 port);

    // Writes one event to the log with the server's date prefix, framed for
    // the dialect, to every log target (classic: only while logging is on);
    // `logged` fires either way.
    void logEvent(const QString& event);

    // Misbehaviour on request. Delay and drop apply to every reply (challenge
    // numbers and refusals too); the map drops only to `maps` answers.
    void setAnswerDelay(int ms);
    void setDropAnswers(bool drop);
    void setMapAnswerDropCount(int count);
    // The next answer (challenge dialect) goes out as split packets with
    // pieces of at most `pieceSize` bytes, however short it is.
    void splitNextAnswer(int pieceSize = kSplitPiece);

    // A bad network between the server and its rcon clients, each a chance in
    // percent (0 to 100, clamped) drawn afresh for every datagram. Log
    // datagrams and injected bytes go out untouched.
    // Loss: a request that arrives is ignored as if it never came; a reply
    // (answer, challenge number, refusal) is not sent.
    void setLossPercent(double percent);
    // The next `count` requests that arrive are lost, whatever the chances.
    void loseNextRequests(int count) { loseNext_ = count; }
    double lossPercent() const;
    // A reply datagram that is sent goes out twice.
    void setDuplicatePercent(double percent);
    double duplicatePercent() const;
    // Each reply datagram (each copy of a duplicate too) leaves after its own
    // delay, drawn evenly from [0, maxMs] milliseconds, so a long answer can
    // also arrive out of order. 0 sends at once.
    void setRandomDelay(int maxMs);
    int randomDelay() const;
    // A reply datagram is held back and sent right after the next one that
    // leaves, or after kReorderHoldMs when none follows.
    void setReorderPercent(double percent);
    double reorderPercent() const;
    static constexpr int kReorderHoldMs = 100;
    // Seeds the generator behind challenge numbers and every fault above, so a
    // seed replays the same run of faults for the same traffic. Unseeded, a
    // server draws from the system's secure source.
    void setSeed(quint32 seed);

    // Challenge dialect. The number handed to an address stays the same for
    // the run; renewing gives every address on file a new one (an old number
    // then gets "Bad challenge."), forgetting drops them all ("No challenge
    // for your address.").
    std::optional<quint32> challengeFor(const QHostAddress& address) const;
    void renewChallenges();
    void forgetChallenges();
    // Renews the challenges every `seconds` (0: never), so that a client
    // holding on to its number meets "Bad challenge." now and then; the period
    // starts again with each call.
    void setChallengeRenewalInterval(int seconds);
    int challengeRenewalInterval() const;
    // With false, a right password is refused with "No privilege." and the
    // address is banned, as for an address missing from the rcon user list.
    void setRconPrivileged(bool privileged);
    // The addresses in the IP filter that have not run out: those given to
    // addip and, on the Steam-era engine, those banned for rcon failures
    // (there every packet from them is answered with "You have been banned
    // from this server."). A player from a filtered address cannot join.
    QList<QHostAddress> bannedAddresses() const;
    // Takes every entry that matches the address out of the IP filter and
    // forgets its rcon failures.
    void unbanAddress(const QHostAddress& address);
    // The clock that times rcon failures, bans and connected times; the
    // server's own when null. The server's uptime (which the open engine's
    // listip prints) counts from this call.
    void setClock(const Clock* clock);

    // Requests refused for their password, per sender address (any port):
    // every one the server logs as "Bad Rcon", in any dialect. A request
    // refused for its challenge number never had its password looked at and
    // does not count. Kept across dialect changes and clearRecords().
    int refusedPasswords(const QHostAddress& address) const;
    QMap<QString, int> refusedPasswordCounts() const;
    // The server's state as lines a script can read, in this order:
    // "bad-rcon <address> <count>" per address with refusals (by address),
    // "logtarget <address>:<port>" per log target (as logTargets() lists them),
    // "player <userid> <name>" per player (in joining order), then "end".
    QStringList statsLines() const;

    // What arrived. Recording can be switched off for long runs.
    void setRecording(bool on);
    QList<QByteArray> received() const;
    QStringList commands() const;
    QList<ReceivedRequest> requests() const;
    void clearRecords();

    // The `logaddress` target.
    Endpoint logAddress() const;
    // Every place log lines go: the `logaddress` target first, then the
    // `logaddress_add` ones.
    QList<Endpoint> logTargets() const;
    Endpoint lastClient() const;
    bool loggingOn() const;
    // The ids in the user-id filter that have not run out, as listid names
    // them (on the Steam-era engine with sv_lan set every Steam id is
    // STEAM_ID_LAN).
    QStringList bans() const;
    // The entries of the two filters that have not run out, in the order
    // listid and listip show them.
    QList<IdBan> idBans() const;
    QList<AddressBan> addressBans() const;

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
    struct Failures {
        QList<Clock::ms> times;
        bool reject = false;
    };
    // The command being run, as the engine's command functions see it.
    struct Args {
        QStringList words;
        QString rest;
        int count() const { return int(words.size()); }
        QString at(int i) const { return i < words.size() ? words[i] : QString(); }
    };

    void readPending();
    void handleDatagram(const QByteArray& data, const Endpoint& from);
    void handleQuery(const QByteArray& data, const Endpoint& from);
    void handleClassic(const QByteArray& data, const Endpoint& from);
    void handleChallenge(const QByteArray& data, const Endpoint& from);
    void handlePlain(const QByteArray& data, const Endpoint& from);
    void record(ReceivedRequest request);

    // Classic commands: text in, text out.
    QString execute(const QString& command, bool* isMaps);
    QString runOne(const QString& command, bool* isMaps);
    QString cmdUsers() const;
    QString cmdMaps(const QString& args) const;
    QString cmdLogaddress(const QString& args);
    QString cmdLog(const QString& args);
    QString cmdSay(const QString& args);
    QString cmdChangelevel(const QString& args);
    QString cmdKick(const QString& args);
    // A ban list command on the 2000-era server, which answers as the
    // Steam-era one.
    QString cmdBanList(const QString& command);
    QString cmdCvar(const QString& name, const QString& args);
    // "cvarlist" and "cmdlist" in the engines' layout, for every dialect.
    QString cvarList() const;
    QString cmdList() const;

    // Steam-era and open-engine commands print into the redirect buffer.
    void runEngineCommand(const Args& args, bool* isMaps);
    void print(const QString& text);
    void engineUsers();
    void engineMaps(const Args& args);
    void engineStatus();
    void engineLogaddress(const Args& args);
    void engineLogaddressAdd(const Args& args);
    void engineLogaddressDel(const Args& args);
    void engineLog(const Args& args);
    void engineSay(const Args& args);
    void engineChangelevel(const Args& args);
    void engineKick(const Args& args);

    // The ban lists (banlists.cpp). runBanCommand is true when `verb` is one
    // of banid, removeid, listid, writeid, addip, removeip, listip, writeip.
    bool runBanCommand(const QString& verb, const Args& args);
    void banId(const Args& args);
    void listIds();
    void removeId(const Args& args);
    void addIp(const Args& args);
    void listIps();
    void removeIp(const Args& args);
    void plainBanId(const Args& args);
    void plainRemoveId(const Args& args);
    void plainAddIp(const Args& args);
    void plainListIps(const Args& args);
    void plainRemoveIp(const Args& args);
    // Takes out the entries that have run out.
    void dropExpiredBans();
    // How the id filter names an id: on the Steam-era engine with sv_lan set
    // every Steam id is STEAM_ID_LAN (and every Valve id VALVE_ID_LAN).
    QString filterName(const QString& id) const;
    bool idBanned(const Player& p) const;
    bool addressBanned(const QHostAddress& address) const;
    // Drops every player (not a bot) whose address the entry matches.
    void dropPlayersMatching(const AddressBan& ban);
    Clock::ms banExpiry(double minutes) const;
    // Seconds since the server started, on its clock (the open engine's
    // host.realtime).
    double uptime(Clock::ms at) const;
    bool engineCvar(const Args& args);
    std::optional<Endpoint> resolveLogAddress(const QString& host, const QString& port,
                                              const QString& command);

    void answer(const QString& text, const Endpoint& to, bool isMaps);
    void reply(const QList<QByteArray>& datagrams, const Endpoint& to, bool isMaps = false);
    // One reply datagram through the network's faults: lost, doubled,
    // delayed, held back.
    void transmit(const QByteArray& datagram, const Endpoint& to);
    void leave(const QByteArray& datagram, const Endpoint& to);
    void releaseHeld();
    bool chance(double percent);
    void countRefusedPassword(const Endpoint& from);
    bool send(const QByteArray& datagram, const Endpoint& to);
    void sendLog(const QString& event);
    int findPlayer(int userId) const;
    QString nextUniqueId(bool bot);
    int freeSlot() const;
    QString connectLine(const Player& p) const;
    void dropPlayer(int index);
    void logMapChange(const QString& map);
    void openLogFile();
    void closeLogFile();
    bool addFailure(const Endpoint& from);
    quint32 newChallenge();
    Clock::ms now() const;

    QUdpSocket* socket_ = nullptr;
    Dialect dialect_ = Dialect::Classic;
    quint16 wantedPort_ = kDefaultPort;
    QString error_;
    QString password_;
    QStringList maps_;
    QSet<QString> outdatedMaps_;
    QString currentMap_;
    QList<Player> players_;
    int nextUserId_ = 1;
    quint32 nextUniqueId_ = 345;
    QMap<QString, QString> cvars_;

    Endpoint logAddress_;
    QList<Endpoint> addedLogs_;
    Endpoint lastClient_;
    bool loggingOn_ = false;
    bool logFileOpen_ = false;
    int logFiles_ = 0;
    QList<IdBan> idBans_;
    QList<AddressBan> addressBans_;

    QueryAnswerer query_;
    int maxPlayers_ = 16;
    QMap<QString, quint32> challenges_;
    QRandomGenerator random_{QRandomGenerator::securelySeeded()};
    QMap<QString, Failures> failures_;
    bool privileged_ = true;
    qint32 splitSequence_ = 1;
    int forcedSplit_ = 0;
    std::unique_ptr<Clock> ownClock_;
    const Clock* clock_ = nullptr;
    Clock::ms startedAt_{0};
    // The open engine's receive buffer: a datagram overwrites only its own
    // length of it, and the Rcon log line reads it up to the first NUL.
    QByteArray plainBuffer_;

    // Where print() goes while a Steam-era or open-engine command runs.
    QList<QByteArray>* redirect_ = nullptr;

    int answerDelay_ = 0;
    bool dropAnswers_ = false;
    int loseNext_ = 0;
    int mapDropsLeft_ = 0;

    // Faults draw from a generator of their own, so the challenge numbers
    // handed out do not shift which datagrams are hit.
    QRandomGenerator faultRandom_{QRandomGenerator::securelySeeded()};
    double lossPercent_ = 0;
    double duplicatePercent_ = 0;
    int randomDelay_ = 0;
    double reorderPercent_ = 0;
    // The datagram held back for reordering, if any, and the timer that lets
    // it go when no other follows.
    struct Held {
        QByteArray datagram;
        Endpoint to;
    };
    std::optional<Held> held_;
    QTimer* holdTimer_ = nullptr;
    QTimer* renewalTimer_ = nullptr;
    QMap<QString, int> refusedPasswords_;

    bool recording_ = true;
    QList<QByteArray> received_;
    QStringList commands_;
    QList<ReceivedRequest> requests_;
};

} // namespace bw::practice
