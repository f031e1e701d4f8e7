/*
 * Runs a small game server on a loopback UDP socket that speaks one of three rcon dialects, with
 * players, bots, maps and cvars kept in memory. Incoming datagrams pass from readPending to
 * handleDatagram, which gives queries to the query answerer and hands the rest to the current
 * dialect's handler. A handler records the request, checks it, logs it, runs the command and
 * passes framed datagrams to reply. From there transmit and leave apply the simulated loss,
 * duplication, delay and reordering before send writes to the socket. Log lines take another path:
 * logEvent calls send directly, so those faults never touch them.
 */
#include "practice/practiceserver.h"

#include "wire/cp1252.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <limits>

namespace bw::practice {

namespace {

// The length is given explicitly. parseRequest and the two newer handlers ignore an rcon datagram
// that does not begin with these four bytes.
const QByteArray kHeader("\xff\xff\xff\xff", 4);

// The cvars a console usually pokes at, with stock values. Only these are
// known to the 2000-era server; anything else is an unknown command there.
const QList<QPair<QString, QString>> kCvars = {
    {"hostname", "Practice Server"},
    {"mp_footsteps", "1"},
    {"mp_fraglimit", "0"},
    {"mp_friendlyfire", "0"},
    {"mp_teamplay", "0"},
    {"mp_timelimit", "30"},
    {"sv_aim", "0"},
    {"sv_friction", "4"},
    {"sv_gravity", "800"},
    {"sv_maxspeed", "320"},
    {"sv_password", ""},
    {"tfc_clanbattle", "0"},
    {"tfc_clanbattle_ceasefire", "0"},
    {"tfc_clanbattle_prematch", "0"},
};

// The logging cvars of the newer engines.
const QList<QPair<QString, QString>> kEngineCvars = {
    {"mp_logecho", "1"},
    {"sv_lan", "0"},
    {"sv_logbans", "0"},
    {"sv_logsecret", "0"},
};

// The comparison is case-sensitive and the names above are lower case, so callers must pass a
// lower-case name; runOne does this with its verb, and the keys of cvars_ are lower case too.
bool isClassicCvar(const QString& name) {
    for (const auto& cvar : kCvars) {
        if (cvar.first == name)
            return true;
    }
    return false;
}

// Line ends are left out on purpose of this test: parseRequest strips them only from the tail, so
// one in the middle of a datagram does not separate words.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A value typed with quotes around it means the text inside them.
QString unquote(QString text) {
    text = text.trimmed();
    // The size check keeps a lone quote mark from counting as both the opening and the closing
    // one. Only one pair is removed, so inner quotes survive.
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// The engine runs "a; b" as two commands; a separator inside quotes is text.
QStringList splitCommands(const QString& line) {
    // For example, say "a;b"; users gives the parts say "a;b" and users, the second with its
    // leading blank. Quote marks stay in the parts because unquote needs them later, and an
    // unclosed quote turns the rest of the line into one part.
    QStringList parts;
    QString current;
    bool quoted = false;
    for (QChar c : line) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ';' || c == '\n')) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last part has no separator behind it. An empty line therefore gives one empty part,
    // which runOne answers with nothing.
    parts << current;
    return parts;
}

// C atoi: leading blanks, a sign, digits; whatever follows is ignored.
qint64 atoi(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    qint64 value = 0;
    // Stopping once the value reaches 2^40 keeps the next multiplication by ten far inside qint64,
    // however many digits a client sends. Text without digits gives 0.
    while (i < text.size() && text[i].isDigit() && value < (qint64(1) << 40))
        value = value * 10 + text[i++].digitValue();
    return negative ? -value : value;
}

QString stamp() {
    // Local time, for example 12/16/2000 - 14:05:09. Each dialect's log line starts with this
    // form, so log readers depend on the fixed width.
    return QDateTime::currentDateTime().toString("MM/dd/yyyy - HH:mm:ss");
}

} // namespace

QString Player::logName() const {
    // One pass: a name holding "%2" must come out as typed.
    return QStringLiteral("%1<%2><WON:%3>").arg(name, QString::number(userId), uniqueId);
}

// A player Joe with user id 3 gives Joe<3><WON:1001> in Classic, Joe<3><STEAM_0:1:1001><blue> in
// Challenge and Joe<3><ID_LAN><3> in Plain, where the user id stands in the last field as well.
// The one multi-argument call keeps a percent sign in a name from being replaced.
QString Player::logName(Dialect dialect) const {
    switch (dialect) {
    case Dialect::Classic:
        return logName();
    case Dialect::Challenge:
        return QStringLiteral("%1<%2><%3><%4>").arg(name, QString::number(userId), uniqueId, team);
    case Dialect::Plain:
        return QStringLiteral("%1<%2><%3><%2>").arg(name, QString::number(userId), uniqueId);
    }
    return {};
}

QString Player::address() const {
    // A bot has no client behind it, so callers must expect an empty string here.
    return bot ? QString() : QStringLiteral("127.0.0.1:%1").arg(clientPort);
}

// The server begins on its own clock, and setClock can swap in another. The Plain receive buffer
// starts out filled with NULs, so there is an end mark behind the first datagram that lands in it.
PracticeServer::PracticeServer(QObject* parent)
    : QObject(parent), ownClock_(std::make_unique<SystemClock>()), clock_(ownClock_.get()),
      plainBuffer_(4096, '\0') {
    startedAt_ = clock_->now();
    // Both tables go into the same map whatever the dialect is. Classic hides the engine cvars
    // later by asking isClassicCvar, which is why switching dialect needs no change here.
    for (const auto& [name, value] : kCvars)
        cvars_.insert(name, value);
    for (const auto& [name, value] : kEngineCvars)
        cvars_.insert(name, value);
    holdTimer_ = new QTimer(this);
    // Single-shot because leave holds at most one datagram at a time and starts the timer anew for
    // each one it holds.
    holdTimer_->setSingleShot(true);
    holdTimer_->setInterval(kReorderHoldMs);
    connect(holdTimer_, &QTimer::timeout, this, &PracticeServer::releaseHeld);
    renewalTimer_ = new QTimer(this);
    connect(renewalTimer_, &QTimer::timeout, this, &PracticeServer::renewChallenges);
}

PracticeServer::~PracticeServer() = default;

// Challenge numbers, failure counts and address bans belong to the rcon exchange of one dialect,
// so a switch starts them afresh. Players, cvars and log targets stay as they are.
void PracticeServer::setDialect(Dialect dialect) {
    dialect_ = dialect;
    challenges_.clear();
    failures_.clear();
    addressBans_.clear();
}

Dialect PracticeServer::dialect() const {
    return dialect_;
}

// Takes effect at the next start; a socket already bound keeps its port. With 0 the system picks a
// free port, which port() then reports.
void PracticeServer::setPort(quint16 port) {
    wantedPort_ = port;
}

bool PracticeServer::start() {
    // Starting a running server closes the old socket first, so a repeated call rebinds instead of
    // clashing with itself.
    stop();
    socket_ = new QUdpSocket(this);
    // No address sharing: a second server on a busy port must fail to start
    // rather than silently split the traffic with the first.
    if (!socket_->bind(QHostAddress::LocalHost, wantedPort_, QAbstractSocket::DontShareAddress)) {
        // The message has to be copied before the socket that owns it is deleted. Setting the
        // pointer to null afterwards is what makes isListening report the failure.
        error_ = socket_->errorString();
        delete socket_;
        socket_ = nullptr;
        return false;
    }
    error_.clear();
    connect(socket_, &QUdpSocket::readyRead, this, &PracticeServer::readPending);
    return true;
}

void PracticeServer::stop() {
    // What the network still held dies with the socket.
    holdTimer_->stop();
    // Dropping the held datagram here also means that a later start cannot send it from the new
    // socket.
    held_.reset();
    delete socket_;
    // A null socket_ is the one sign of a stopped server: send, port and readPending all test it.
    // Delayed answers whose timer fires while the server is stopped are refused by send.
    socket_ = nullptr;
}

bool PracticeServer::isListening() const {
    return socket_ != nullptr;
}

quint16 PracticeServer::port() const {
    return socket_ ? socket_->localPort() : 0;
}

QString PracticeServer::errorString() const {
    return error_;
}

void PracticeServer::setPassword(const QString& password) {
    password_ = password;
}

QString PracticeServer::password() const {
    return password_;
}

// The first map becomes current only when none was set before. A current map that is absent from
// the new list stays current, and nothing is logged.
void PracticeServer::setMaps(const QStringList& maps) {
    maps_ = maps;
    if (currentMap_.isEmpty() && !maps_.isEmpty())
        currentMap_ = maps_.first();
}

QStringList PracticeServer::maps() const {
    return maps_;
}

QString PracticeServer::currentMap() const {
    return currentMap_;
}

void PracticeServer::setMapOutdated(const QString& map, bool outdated) {
    // Names are stored in lower case, so an entry set as Crossfire can be cleared as crossfire.
    if (outdated)
        outdatedMaps_.insert(map.toLower());
    else
        outdatedMaps_.remove(map.toLower());
}

bool PracticeServer::changeMap(const QString& map) {
    for (const QString& known : maps_) {
        // The match ignores case but the list's own spelling is kept: asking for CROSSFIRE makes
        // crossfire current if that is how the list has it. An unknown name changes and logs
        // nothing.
        if (known.compare(map, Qt::CaseInsensitive) == 0) {
            currentMap_ = known;
            logMapChange(known);
            return true;
        }
    }
    return false;
}

QString PracticeServer::cvar(const QString& name) const {
    // The rcon password lives in password_ and not in cvars_, so it is read and written apart here
    // and in setCvar, and cvarList does not print it. An unknown name gives an empty string.
    if (name.compare("rcon_password", Qt::CaseInsensitive) == 0)
        return password_;
    return cvars_.value(name.toLower());
}

void PracticeServer::setCvar(const QString& name, const QString& value) {
    // The map's index operator adds a name it does not hold, so this can create cvars that neither
    // table lists.
    if (name.compare("rcon_password", Qt::CaseInsensitive) == 0)
        password_ = value;
    else
        cvars_[name.toLower()] = value;
}

void PracticeServer::setLogSecret(const QString& secret) {
    // logEvent reads this value as a number to decide whether to use it, so 0, an empty text or
    // plain letters leave the lines unmarked.
    setCvar(QStringLiteral("sv_logsecret"), secret);
}

// Gives the id a newcomer gets when none is supplied. Bots share one fixed id per dialect and
// Plain players share one too, so only the user id tells them apart; the counter moves for Classic
// and Challenge players alone.
QString PracticeServer::nextUniqueId(bool bot) {
    if (bot) {
        switch (dialect_) {
        case Dialect::Classic:
            return QStringLiteral("0"); // a WON id of 0 is a bot
        case Dialect::Challenge:
            return QStringLiteral("BOT");
        case Dialect::Plain:
            return QStringLiteral("ID_BOT");
        }
    }
    switch (dialect_) {
    case Dialect::Classic:
        return QString::number(nextUniqueId_++);
    case Dialect::Challenge: {
        const quint32 n = nextUniqueId_++;
        // The middle field is the number's lowest bit: 1001 gives STEAM_0:1:1001 and 1002 gives
        // STEAM_0:0:1002.
        return QStringLiteral("STEAM_0:%1:%2").arg(n % 2).arg(n);
    }
    case Dialect::Plain:
        return QStringLiteral("ID_LAN");
    }
    return {};
}

// Finds the smallest slot not in use, counting bots as well. With slots 0 and 2 taken it returns
// 1, so a slot left by one player is given to the next.
int PracticeServer::freeSlot() const {
    QSet<int> taken;
    for (const Player& p : players_)
        taken.insert(p.slot);
    int slot = 0;
    while (taken.contains(slot))
        ++slot;
    return slot;
}

QString PracticeServer::connectLine(const Player& p) const {
    // The engine's own line: the open engine prints the slot where the id goes.
    const QString id = dialect_ == Dialect::Plain ? QString::number(p.slot) : p.uniqueId;
    // The last pair of brackets is the team, still empty because a player connects before picking
    // one.
    return QStringLiteral("\"%1<%2><%3><>\" connected, address \"127.0.0.1:%4\"")
        .arg(p.name, QString::number(p.userId), id, QString::number(p.clientPort));
}

// Returns the new user id, or 0 when a ban turns the player away, in which case neither the list
// nor the log changes. The unique id and key are filled in first because the ban check looks at
// the player.
int PracticeServer::addPlayer(const QString& name, const QString& uniqueId) {
    Player p;
    p.uniqueId = uniqueId.isEmpty() ? nextUniqueId(false) : uniqueId;
    if (dialect_ == Dialect::Classic) {
        // Numbers handed out later must not repeat one given by hand.
        bool numeric = false;
        const quint32 given = uniqueId.toUInt(&numeric);
        // With the counter at 1000, a given id of 5000 moves it to 5001, while a given 900 leaves
        // it alone. The largest 32-bit value is skipped, since adding one would wrap the counter
        // to 0, the id Classic uses for bots.
        if (numeric && given >= nextUniqueId_ && given < std::numeric_limits<quint32>::max())
            nextUniqueId_ = given + 1;
    }
    p.name = name;
    p.proxy = dialect_ == Dialect::Challenge && p.uniqueId == QStringLiteral("HLTV");
    // The same machine sends the same key, so a player is known again by it.
    p.clientKey = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
    // A banned player is turned away before it gets a user id or a line in
    // the log.
    dropExpiredBans();
    if (idBanned(p) || addressBanned(QHostAddress(QHostAddress::LocalHost)))
        return 0;
    p.userId = nextUserId_++;
    p.slot = freeSlot();
    // Each player gets a made-up port from its user id, so user 3 has 27008. The ping starts at 20
    // plus the slot until setPing changes it.
    p.clientPort = quint16(27005 + p.userId);
    p.ping = 20 + p.slot;
    p.joinedAt = now();
    // The player joins the list before the first log line, so a listener on the logged signal can
    // already look it up.
    players_.append(p);
    switch (dialect_) {
    case Dialect::Classic:
        logEvent(QStringLiteral("\"%1\" has entered the game").arg(p.logName()));
        break;
    case Dialect::Challenge: {
        // The team field is written empty here by hand, because these lines are logged before any
        // team is chosen.
        const QString engineName =
            QStringLiteral("%1<%2><%3><>").arg(p.name, QString::number(p.userId), p.uniqueId);
        logEvent(connectLine(p));
        // Only a Steam ticket is validated; LAN, pending, Valve and proxy ids are not.
        static const QRegularExpression steamId(QStringLiteral("^STEAM_\\d+:\\d+:\\d+$"));
        if (steamId.match(p.uniqueId).hasMatch())
            logEvent(QStringLiteral("\"%1\" STEAM USERID validated").arg(engineName));
        logEvent(QStringLiteral("\"%1\" entered the game").arg(engineName));
        break;
    }
    case Dialect::Plain:
        logEvent(connectLine(p));
        logEvent(QStringLiteral("\"%1\" entered the game").arg(p.logName(dialect_)));
        break;
    }
    emit playersChanged();
    return p.userId;
}

// Bots skip the ban check and get no client port or ping. They do take a slot and a user id from
// the same sequences as players, so the two kinds never share either while both are present.
int PracticeServer::addBot(const QString& name) {
    Player p;
    p.userId = nextUserId_++;
    p.uniqueId = nextUniqueId(true);
    p.name = name;
    p.bot = true;
    p.slot = freeSlot();
    p.joinedAt = now();
    players_.append(p);
    // The engine logs no "connected" for a fake client; the game still sees
    // it enter.
    logEvent(dialect_ == Dialect::Classic
                 ? QStringLiteral("\"%1\" has entered the game").arg(p.logName())
                 : QStringLiteral("\"%1\" entered the game").arg(p.logName(dialect_)));
    emit playersChanged();
    return p.userId;
}

// Unlike renaming or joining a team, this sends no playersChanged, and neither does setPing.
// Callers that show scores have to refresh by themselves.
bool PracticeServer::setFrags(int userId, int frags) {
    const int i = findPlayer(userId);
    if (i < 0)
        return false;
    players_[i].frags = frags;
    return true;
}

bool PracticeServer::setPing(int userId, int ping, int loss) {
    const int i = findPlayer(userId);
    // A bot has no connection to measure, so it is refused in the same way as an unknown user id.
    if (i < 0 || players_[i].bot)
        return false;
    players_[i].ping = ping;
    players_[i].loss = loss;
    return true;
}

bool PracticeServer::removePlayer(int userId) {
    const int i = findPlayer(userId);
    if (i < 0)
        return false;
    dropPlayer(i);
    return true;
}

// The index must be valid, as returned by findPlayer. The player is taken out of the list first
// and the line is written from the copy, so listeners to either signal no longer find that player.
void PracticeServer::dropPlayer(int index) {
    const Player p = players_.takeAt(index);
    logEvent(QStringLiteral("\"%1\" disconnected").arg(p.logName(dialect_)));
    emit playersChanged();
}

bool PracticeServer::validatePlayer(int userId, const QString& uniqueId) {
    const int i = findPlayer(userId);
    if (i < 0)
        return false;
    Player& p = players_[i];
    // An empty id asks for the next one of the current dialect, just as addPlayer does. No ban is
    // checked here.
    p.uniqueId = uniqueId.isEmpty() ? nextUniqueId(false) : uniqueId;
    if (dialect_ == Dialect::Challenge)
        logEvent(QStringLiteral("\"%1<%2><%3><>\" STEAM USERID validated")
                     .arg(p.name, QString::number(p.userId), p.uniqueId));
    emit playersChanged();
    return true;
}

bool PracticeServer::renamePlayer(int userId, const QString& newName) {
    const int i = findPlayer(userId);
    if (i < 0)
        return false;
    // Logged before the name changes, because logName must still give the old name in front and
    // the new one goes in as the second argument.
    logEvent(QStringLiteral("\"%1\" changed name to \"%2\"")
                 .arg(players_[i].logName(dialect_), newName));
    players_[i].name = newName;
    emit playersChanged();
    return true;
}

bool PracticeServer::joinTeam(int userId, const QString& team) {
    const int i = findPlayer(userId);
    if (i < 0)
        return false;
    // Logged while the old team is still set, so in Challenge the fourth field shows the team
    // being left, empty on a first join.
    logEvent(QStringLiteral("\"%1\" joined team \"%2\"").arg(players_[i].logName(dialect_), team));
    players_[i].team = team;
    emit playersChanged();
    return true;
}

bool PracticeServer::playerSay(int userId, const QString& text, bool team, bool dead) {
    const int i = findPlayer(userId);
    if (i < 0)
        return false;
    // Only the Steam-era game marks what the dead say.
    const QString tail =
        dead && dialect_ == Dialect::Challenge ? QStringLiteral(" (dead)") : QString();
    // All four parts go in with one call, so a percent sign followed by a digit in the chat text
    // comes out as typed.
    logEvent(QStringLiteral("\"%1\" %2 \"%3\"%4")
                 .arg(players_[i].logName(dialect_),
                      team ? QStringLiteral("say_team") : QStringLiteral("say"), text, tail));
    return true;
}

bool PracticeServer::playerKill(int killerId, int victimId, const QString& weapon) {
    const int k = findPlayer(killerId);
    const int v = findPlayer(victimId);
    if (k < 0 || v < 0)
        return false;
    // Killing oneself costs a frag, and the count may fall below zero: 0 becomes -1. The victim's
    // score is untouched when the two differ.
    if (k == v) {
        --players_[k].frags;
        logEvent(QStringLiteral("\"%1\" committed suicide with \"%2\"")
                     .arg(players_[k].logName(dialect_), weapon));
        return true;
    }
    ++players_[k].frags;
    logEvent(QStringLiteral("\"%1\" killed \"%2\" with \"%3\"")
                 .arg(players_[k].logName(dialect_), players_[v].logName(dialect_), weapon));
    return true;
}

QList<Player> PracticeServer::players() const {
    return players_;
}

std::optional<Player> PracticeServer::player(int userId) const {
    const int i = findPlayer(userId);
    if (i < 0)
        return std::nullopt;
    return players_[i];
}

// Returns the position in players_, or -1. The position holds only until a player is added or
// removed, so look it up again after such a change.
int PracticeServer::findPlayer(int userId) const {
    for (int i = 0; i < players_.size(); ++i) {
        if (players_[i].userId == userId)
            return i;
    }
    return -1;
}

// Called by changeMap once the new map is current. Classic writes a single line, while the newer
// dialects go through the whole sequence, whose order log readers rely on.
void PracticeServer::logMapChange(const QString& map) {
    if (dialect_ == Dialect::Classic) {
        logEvent(QStringLiteral("Started map \"%1\"").arg(map));
        return;
    }
    // Every map gets its own log file, the server variables and a fresh
    // start for every player: the game puts them in again without any
    // "disconnected" between.
    if (loggingOn_)
        openLogFile();
    // This comes after openLogFile, so the loading line is the first map line of the new log.
    logEvent(QStringLiteral("Loading map \"%1\"").arg(map));
    if (loggingOn_) {
        logEvent(QStringLiteral("Server cvars start"));
        for (auto it = cvars_.cbegin(); it != cvars_.cend(); ++it) {
            if ((it.key().startsWith("mp_") && it.key() != "mp_logecho") ||
                it.key() == "sv_gravity" || it.key() == "sv_maxspeed")
                logEvent(QStringLiteral("Server cvar \"%1\" = \"%2\"").arg(it.key(), it.value()));
        }
        logEvent(QStringLiteral("Server cvars end"));
    }
    // Stands in for a real map checksum: a hash of the lower-case name with a fixed seed, so a map
    // gives the same number however its name is spelled. It is cut to 32 bits and read as signed,
    // so it can print negative.
    const qint32 crc = qint32(qHash(map.toLower(), 0x5eed) & 0xffffffffu);
    logEvent(QStringLiteral("Started map \"%1\" (CRC \"%2\")").arg(map).arg(crc));
    // Teams are picked again on the new map.
    for (Player& p : players_)
        p.team.clear();
    // Sorts a copy by slot and leaves players_ in joining order. If a latecomer took over slot 0,
    // it is last in players_ but first in these lines.
    QList<Player> order = players_;
    std::sort(order.begin(), order.end(),
              [](const Player& a, const Player& b) { return a.slot < b.slot; });
    for (const Player& p : order)
        logEvent(QStringLiteral("\"%1\" entered the game").arg(p.logName(dialect_)));
    emit playersChanged();
}

// Nothing is written to disk; only the lines and the file name are produced. The running number
// has three digits and goes from 999 back to 000.
void PracticeServer::openLogFile() {
    if (logFileOpen_)
        logEvent(QStringLiteral("Log file closed"));
    // Files are named by month, day and a running number: logs/L1216000.log.
    const QString file = QStringLiteral("logs/L%1%2.log")
                             .arg(QDate::currentDate().toString("MMdd"))
                             .arg(logFiles_++ % 1000, 3, 10, QChar('0'));
    logFileOpen_ = true;
    // The message goes only to the answer of the command being run, while the line logged after it
    // also goes to the log targets.
    print(QStringLiteral("Server logging data to file %1\n").arg(file));
    const bool steam = dialect_ == Dialect::Challenge;
    logEvent(
        QStringLiteral("Log file started (file \"%1\") (game \"%2\") (version \"%3\")")
            .arg(file, steam ? QStringLiteral("cstrike") : QStringLiteral("valve"),
                 steam ? QStringLiteral("48/1.1.2.7/Stdio/8684") : QStringLiteral("49/0.21/4529")));
}

// Does nothing when no file is open, so the closing line cannot appear twice for one file.
void PracticeServer::closeLogFile() {
    if (logFileOpen_)
        logEvent(QStringLiteral("Log file closed"));
    logFileOpen_ = false;
}

// Sends the bytes just as given to whoever sent the last rcon or challenge request, without
// framing, delay or simulated loss.
bool PracticeServer::injectAnswer(const QByteArray& raw) {
    return send(raw, lastClient_);
}

bool PracticeServer::injectLog(const QByteArray& raw) {
    bool sent = false;
    // The send stands on the left of the or on purpose: with the operands swapped, the first
    // success would stop sending to the remaining targets. The result is true if at least one
    // target was written to.
    for (const Endpoint& target : logTargets())
        sent = send(raw, target) || sent;
    return sent;
}

// The target need not be one that logTargets knows, so a log line can be aimed at a listener that
// never asked for it.
bool PracticeServer::injectLog(const QByteArray& raw, const QHostAddress& address, quint16 port) {
    return send(raw, Endpoint{address, port});
}

void PracticeServer::logEvent(const QString& event) {
    // The signal is sent for each event, even when logging is off or there is no target. The
    // dialects below decide only what goes over the network.
    emit logged(event);
    if (dialect_ == Dialect::Classic) {
        // Classic needs both logging on and a log address. The other two dialects send to their
        // targets without looking at the logging switch.
        if (!loggingOn_ || !logAddress_.isValid())
            return;
        // Classic encodes the text as cp1252, whereas the newer dialects below use UTF-8. A
        // listener has to decode by dialect, or accented names come out wrong.
        QByteArray datagram =
            kHeader + "log L " + stamp().toLatin1() + ": " + cp1252::encode(event);
        datagram += '\n';
        datagram += '\0';
        send(datagram, logAddress_);
        return;
    }
    const QString line = stamp() + QStringLiteral(": ") + event + '\n';
    const QByteArray text = line.toUtf8();
    if (dialect_ == Dialect::Challenge) {
        // The logaddress target always gets the plain framing; the secret only
        // marks the lines for logaddress_add targets.
        if (logAddress_.isValid())
            send(kHeader + "log L " + text + '\0', logAddress_);
        // The secret is read again for each line, so a change applies from the next event on. With
        // the value 12, an added target gets S12L before the time stamp, and with 0 it gets the
        // usual log L.
        const QString secret = cvar(QStringLiteral("sv_logsecret"));
        const bool useSecret = secret.toDouble() != 0.0;
        for (const Endpoint& target : addedLogs_) {
            send(useSecret ? kHeader + 'S' + secret.toUtf8() + "L " + text + '\0'
                           : kHeader + "log L " + text + '\0',
                 target);
        }
    } else if (logAddress_.isValid()) {
        // Plain has neither the L marker nor a closing NUL; the line ends at its newline.
        send(kHeader + "log " + text, logAddress_);
    }
    // With logging on, the engine echoes each line to its console, and so into
    // the answer of the command that caused it.
    if (loggingOn_ && cvar(QStringLiteral("mp_logecho")).toDouble() != 0.0)
        print(dialect_ == Dialect::Challenge ? QStringLiteral("L ") + line : line);
}

void PracticeServer::setAnswerDelay(int ms) {
    // A negative value counts as 0, which makes reply send at once without a timer.
    answerDelay_ = qMax(0, ms);
}

void PracticeServer::setDropAnswers(bool drop) {
    dropAnswers_ = drop;
}

// Counts whole answers to map listings and not single datagrams. Other answers pass and leave the
// count alone.
void PracticeServer::setMapAnswerDropCount(int count) {
    mapDropsLeft_ = qMax(0, count);
}

// Works once: handleChallenge cuts each flush of its next answer into pieces of this size, even
// short ones, and then clears the setting. The other dialects do not use it.
void PracticeServer::splitNextAnswer(int pieceSize) {
    forcedSplit_ = qMax(1, pieceSize);
}

// The same chance applies to incoming and outgoing datagrams. With 10 percent, a request and a
// one-datagram answer both get through with 0.9 x 0.9, so about 19 percent of such exchanges fail.
void PracticeServer::setLossPercent(double percent) {
    lossPercent_ = std::clamp(percent, 0.0, 100.0);
}

double PracticeServer::lossPercent() const {
    return lossPercent_;
}

void PracticeServer::setDuplicatePercent(double percent) {
    duplicatePercent_ = std::clamp(percent, 0.0, 100.0);
}

double PracticeServer::duplicatePercent() const {
    return duplicatePercent_;
}

// The upper bound is included, so 50 allows delays from 0 to 50 ms. It comes on top of the fixed
// answer delay.
void PracticeServer::setRandomDelay(int maxMs) {
    randomDelay_ = qMax(0, maxMs);
}

int PracticeServer::randomDelay() const {
    return randomDelay_;
}

void PracticeServer::setReorderPercent(double percent) {
    reorderPercent_ = std::clamp(percent, 0.0, 100.0);
    // Nothing stays held once reordering is off.
    if (reorderPercent_ == 0.0)
        releaseHeld();
}

double PracticeServer::reorderPercent() const {
    return reorderPercent_;
}

// One generator makes challenge numbers and the other decides faults. Keeping them apart means
// that drawing more challenges does not shift which datagrams are lost, delayed or swapped.
void PracticeServer::setSeed(quint32 seed) {
    random_.seed(seed);
    faultRandom_.seed(seed ^ 0x9e3779b9u);
}

void PracticeServer::setChallengeRenewalInterval(int seconds) {
    // A QTimer counts milliseconds in an int.
    seconds = std::clamp(seconds, 0, std::numeric_limits<int>::max() / 1000);
    if (seconds == 0)
        renewalTimer_->stop();
    else
        renewalTimer_->start(seconds * 1000);
}

int PracticeServer::challengeRenewalInterval() const {
    return renewalTimer_->isActive() ? renewalTimer_->interval() / 1000 : 0;
}

// Counts go by address without the port, so attempts from several ports of one machine add up. An
// address never refused gives 0.
int PracticeServer::refusedPasswords(const QHostAddress& address) const {
    return refusedPasswords_.value(address.toString());
}

QMap<QString, int> PracticeServer::refusedPasswordCounts() const {
    return refusedPasswords_;
}

void PracticeServer::countRefusedPassword(const Endpoint& from) {
    // The index operator starts a new address at 0, so the first refusal makes it 1.
    ++refusedPasswords_[from.address.toString()];
}

// Writes one record per line with the free text last, such as player 3 Joe, so a name with blanks
// can be read as the rest of the line. The closing end line tells a reader that the list is
// complete.
QStringList PracticeServer::statsLines() const {
    QStringList lines;
    for (auto it = refusedPasswords_.cbegin(); it != refusedPasswords_.cend(); ++it)
        lines << QStringLiteral("bad-rcon %1 %2").arg(it.key()).arg(it.value());
    for (const Endpoint& target : logTargets())
        lines << QStringLiteral("logtarget ") + target.toString();
    for (const Player& p : players_)
        lines << QStringLiteral("player %1 ").arg(p.userId) + p.name;
    lines << QStringLiteral("end");
    return lines;
}

// Gives nothing until that address has asked for a number, and again after forgetChallenges. It
// never creates one itself.
std::optional<quint32> PracticeServer::challengeFor(const QHostAddress& address) const {
    const auto it = challenges_.constFind(address.toString());
    if (it == challenges_.cend())
        return std::nullopt;
    return *it;
}

void PracticeServer::renewChallenges() {
    // The known addresses stay known but get a new number. Drawing again on a match makes sure
    // that the number a client still holds is refused as a bad challenge.
    for (auto it = challenges_.begin(); it != challenges_.end(); ++it) {
        quint32 fresh;
        do {
            fresh = newChallenge();
        } while (fresh == *it);
        *it = fresh;
    }
}

void PracticeServer::forgetChallenges() {
    // After this a client hears that there is no challenge for its address, a different refusal
    // from the one that follows a renewal.
    challenges_.clear();
}

quint32 PracticeServer::newChallenge() {
    // Never 0: that is what atoi makes of a password sent where the number
    // belongs.
    quint32 n = 0;
    while (n == 0)
        n = random_.generate();
    return n;
}

void PracticeServer::setRconPrivileged(bool privileged) {
    // When this is off, even the right password is refused in Challenge, and the address is banned
    // after that answer. The other dialects do not look at it.
    privileged_ = privileged;
}

void PracticeServer::setClock(const Clock* clock) {
    // The caller keeps ownership, so the clock must outlive its use here; null goes back to the
    // built-in one. The start time is read again because two clocks need not count from the same
    // point.
    clock_ = clock ? clock : ownClock_.get();
    startedAt_ = clock_->now();
}

Clock::ms PracticeServer::now() const {
    return clock_->now();
}

// Controls only what is stored. The commandReceived signal is sent either way, and turning
// recording off keeps what was stored until clearRecords.
void PracticeServer::setRecording(bool on) {
    recording_ = on;
}

QList<QByteArray> PracticeServer::received() const {
    return received_;
}

QStringList PracticeServer::commands() const {
    return commands_;
}

QList<ReceivedRequest> PracticeServer::requests() const {
    return requests_;
}

void PracticeServer::clearRecords() {
    received_.clear();
    commands_.clear();
    requests_.clear();
}

Endpoint PracticeServer::logAddress() const {
    return logAddress_;
}

QList<Endpoint> PracticeServer::logTargets() const {
    QList<Endpoint> targets;
    if (logAddress_.isValid())
        targets << logAddress_;
    // The single logaddress target comes first, followed by the added ones in their own order.
    return targets + addedLogs_;
}

Endpoint PracticeServer::lastClient() const {
    return lastClient_;
}

bool PracticeServer::loggingOn() const {
    return loggingOn_;
}

// Reads the Classic request form. For example, rcon "my pass" maps * gives the password my pass
// and the command maps *. An empty command is accepted, while a missing password or an unclosed
// quote gives nothing, and the caller then stays silent.
std::optional<RconRequest> PracticeServer::parseRequest(const QByteArray& datagram) {
    if (!datagram.startsWith(kHeader))
        return std::nullopt;
    QByteArray body = datagram.mid(kHeader.size());
    // Clients differ in what they put after the command: CR LF, LF, a NUL,
    // nothing at all.
    while (!body.isEmpty() && (body.back() == '\r' || body.back() == '\n' || body.back() == '\0' ||
                               isBlank(body.back())))
        body.chop(1);
    // The size check must come before the look at the fifth byte. Since the tail was stripped
    // above, a bare rcon has four bytes left and is refused, as is a longer word such as rconx.
    if (!body.startsWith("rcon") || body.size() < 5 || !isBlank(body[4]))
        return std::nullopt;

    qsizetype p = 5;
    while (p < body.size() && isBlank(body[p]))
        ++p;
    if (p >= body.size())
        return std::nullopt;

    QByteArray password;
    if (body[p] == '"') {
        const qsizetype close = body.indexOf('"', p + 1);
        if (close < 0)
            return std::nullopt;
        // Inside quotes the password may hold blanks and may even be empty. Without quotes it ends
        // at the first blank.
        password = body.mid(p + 1, close - p - 1);
        p = close + 1;
    } else {
        qsizetype end = p;
        while (end < body.size() && !isBlank(body[end]))
            ++end;
        password = body.mid(p, end - p);
        p = end;
    }
    while (p < body.size() && isBlank(body[p]))
        ++p;

    QByteArray command = body.mid(p);
    // Some clients quote the whole command. The closing quote is removed only if it is there, so a
    // command cut short before it still runs.
    if (command.startsWith('"')) {
        command.remove(0, 1);
        if (command.endsWith('"'))
            command.chop(1);
    }
    return RconRequest{cp1252::decode(password), cp1252::decode(command)};
}

// Packs whole lines into datagrams of at most maxText bytes of text; the header, the letter and
// the NUL come on top. With a limit of 10, three lines of 5 bytes give one piece with two lines
// and one with the third, because exactly 10 still fits.
QList<QByteArray> PracticeServer::frameAnswer(const QByteArray& text, int maxText) {
    maxText = qMax(1, maxText);
    QList<QByteArray> pieces;
    QByteArray piece;
    // Closing the piece also empties it, which the steps below depend on.
    auto flush = [&] {
        pieces << kHeader + 'l' + piece + '\0';
        piece.clear();
    };
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        // The newline stays with its line, so joining the pieces gives back the original text byte
        // for byte.
        end = end < 0 ? text.size() : end + 1;
        QByteArray line = text.mid(start, end - start);
        start = end;
        if (!piece.isEmpty() && piece.size() + line.size() > maxText)
            flush();
        // A single line longer than a datagram has to be cut inside the line.
        while (line.size() > maxText) {
            // Overwriting loses nothing: a line this long has already forced out any text waiting
            // in the piece.
            piece = line.left(maxText);
            line.remove(0, maxText);
            flush();
        }
        piece += line;
    }
    // An empty text still makes one empty datagram, so the client of a silent command learns that
    // it arrived.
    if (!piece.isEmpty() || pieces.isEmpty())
        flush();
    return pieces;
}

void PracticeServer::readPending() {
    // One signal may stand for several waiting datagrams, so the loop reads until none is left.
    // The socket is tested each round because a listener called during handling may have stopped
    // the server.
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram dg = socket_->receiveDatagram();
        if (!dg.isValid())
            break;
        // The counted losses go first and draw no random number, so they do not shift the seeded
        // faults.
        if (loseNext_ > 0) {
            --loseNext_;
            continue;
        }
        if (chance(lossPercent_))
            continue;
        handleDatagram(dg.data(), Endpoint{dg.senderAddress(), quint16(dg.senderPort())});
    }
}

void PracticeServer::handleDatagram(const QByteArray& data, const Endpoint& from) {
    // Keeps the raw bytes of everything that survived the simulated loss, including datagrams that
    // a handler then ignores.
    if (recording_)
        received_ << data;
    // The query is the engine's own, the same whatever rcon dialect it speaks.
    if (QueryAnswerer::isQuery(data)) {
        handleQuery(data, from);
        return;
    }
    switch (dialect_) {
    case Dialect::Classic:
        handleClassic(data, from);
        break;
    case Dialect::Challenge:
        handleChallenge(data, from);
        break;
    case Dialect::Plain:
        handlePlain(data, from);
        break;
    }
}

void PracticeServer::handleQuery(const QByteArray& data, const Endpoint& from) {
    // The answer includes this server's own address, so it must use the port really bound and not
    // the one asked for, which may be 0.
    const QByteArray own = QByteArrayLiteral("127.0.0.1:") + QByteArray::number(port());
    reply(query_.answer(data, from.address, queryInfo(), own), from, false);
}

void PracticeServer::setQueryMode(QueryMode mode) {
    query_.setMode(mode);
}

QueryMode PracticeServer::queryMode() const {
    return query_.mode();
}

void PracticeServer::setMaxPlayers(int maxPlayers) {
    maxPlayers_ = maxPlayers;
}

query::ServerInfo PracticeServer::queryInfo() const {
    query::ServerInfo info;
    info.name = cvar(QStringLiteral("hostname"));
    info.map = currentMap();
    info.folder = QStringLiteral("valve");
    info.game = QStringLiteral("Half-Life");
    // Bots are part of this total, and the next field tells how many of them there are.
    info.players = int(players_.size());
    info.bots = int(
        std::count_if(players_.cbegin(), players_.cend(), [](const Player& p) { return p.bot; }));
    info.maxPlayers = maxPlayers_;
    return info;
}

// The signal goes out before the recording check, so listeners hear of commands even with
// recording off. Challenge requests are stored in requests_ but are not commands. The request is
// taken by value so that it can be moved in at the end.
void PracticeServer::record(ReceivedRequest request) {
    if (request.kind == ReceivedRequest::Kind::Rcon)
        emit commandReceived(request.command);
    if (!recording_)
        return;
    if (request.kind == ReceivedRequest::Kind::Rcon)
        commands_ << request.command;
    requests_ << std::move(request);
}

// A malformed request is ignored without a record. A well-formed one is recorded before the
// password check, so refused attempts show up in the records too.
void PracticeServer::handleClassic(const QByteArray& data, const Endpoint& from) {
    const auto request = parseRequest(data);
    if (!request)
        return;
    lastClient_ = from;
    ReceivedRequest seen;
    seen.from = from;
    seen.password = request->password;
    seen.command = request->command;
    seen.words = request->command.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    record(seen);

    // With no password set, rcon is closed to everybody, even to a request that sends an empty
    // password.
    if (password_.isEmpty() || request->password != password_) {
        // The attempt is logged, the password tried never is.
        countRefusedPassword(from);
        logEvent(QStringLiteral("Bad Rcon from \"%1\"").arg(from.toString()));
        answer(QStringLiteral("Bad rcon_password.\n"), from, false);
        return;
    }
    // Logged before the command runs, so the lines the command causes come after the one that
    // names it.
    logEvent(QStringLiteral("Rcon: \"%1\" from \"%2\"").arg(request->command, from.toString()));
    bool isMaps = false;
    // The flag is set if any part of the command line was a map listing, so for users; maps * the
    // whole joined answer counts as one for the drop setting.
    const QString text = execute(request->command, &isMaps);
    answer(text, from, isMaps);
}

// The checks run in a fixed order that decides which refusal a client sees: banned address,
// missing words, no server password, earlier failures, wrong challenge, wrong password, missing
// privilege.
void PracticeServer::handleChallenge(const QByteArray& data, const Endpoint& from) {
    // A banned address hears nothing else, whatever it sends.
    dropExpiredBans();
    if (addressBanned(from.address)) {
        reply({kHeader + "lYou have been banned from this server.\n" + '\0'}, from);
        return;
    }
    if (!data.startsWith(kHeader))
        return;
    // The engine reads the packet as a C string.
    QByteArray body = data.mid(kHeader.size());
    // Bytes behind the first NUL take no part in parsing or logging, though the raw record still
    // has them.
    if (const qsizetype nul = body.indexOf('\0'); nul >= 0)
        body.truncate(nul);
    const QString text = QString::fromUtf8(body);
    const CommandLine line = tokenize(text, true);
    if (line.words.isEmpty())
        return;

    if (line.words[0].compare("challenge", Qt::CaseInsensitive) == 0) {
        // Any other form of the challenge request gets no answer and no record.
        if (line.words.size() != 2 || line.words[1].compare("rcon", Qt::CaseInsensitive) != 0)
            return;
        lastClient_ = from;
        ReceivedRequest seen;
        seen.kind = ReceivedRequest::Kind::ChallengeRequest;
        seen.from = from;
        seen.words = line.words;
        record(seen);
        const QString key = from.address.toString();
        // Asking again returns the same number until it is renewed or forgotten. The key has no
        // port, so clients on one machine share it.
        if (!challenges_.contains(key))
            challenges_.insert(key, newChallenge());
        reply({kHeader + "challenge rcon " + QByteArray::number(challenges_.value(key)) + "\n" +
               '\0'},
              from);
        return;
    }
    // This word must be in lower case, unlike the challenge request above.
    if (line.words[0] != "rcon")
        return;
    lastClient_ = from;

    // The command is the raw text after the third word, whatever it holds.
    QString command = skipWords(text, 3, true).value_or(QString());
    while (!command.isEmpty() && command.front().unicode() <= ' ')
        command.remove(0, 1);
    const CommandLine run = tokenize(command, true);
    while (command.endsWith('\n') || command.endsWith('\r'))
        command.chop(1);
    ReceivedRequest seen;
    seen.from = from;
    // A missing word reads as empty, so an incomplete request can be recorded before it is refused
    // below.
    seen.challenge = line.words.value(1);
    seen.password = line.words.value(2);
    seen.command = command;
    seen.words = run.words;
    record(seen);

    enum class Verdict { Ok, BadPassword, NoPassword, Banning, NoPrivilege };
    Verdict verdict = Verdict::Ok;
    // Failures count per address and port; the ban that follows is by address.
    const bool rejected = failures_.value(from.toString()).reject;
    if (line.words.size() < 3) {
        verdict = Verdict::BadPassword;
    } else if (password_.isEmpty()) {
        verdict = Verdict::NoPassword;
    } else if (rejected) {
        // This comes before the password test, so the right password no longer helps once the
        // limit is reached.
        verdict = Verdict::Banning;
    } else {
        const QString key = from.address.toString();
        // Only the leading digits count, so 42abc passes for 42. A word without digits reads as 0,
        // which newChallenge never hands out.
        if (!challenges_.contains(key) || quint32(atoi(line.words[1])) != challenges_.value(key)) {
            // A connection-reject packet, and the engine drops the request
            // before it logs or answers anything else.
            const QByteArray reason = challenges_.contains(key)
                                          ? QByteArray("Bad challenge.\n")
                                          : QByteArray("No challenge for your address.\n");
            reply({kHeader + '9' + reason + '\0'}, from);
            return;
        }
        if (line.words[2] != password_) {
            addFailure(from);
            verdict = Verdict::BadPassword;
        } else if (!privileged_) {
            verdict = Verdict::NoPrivilege;
        }
    }

    // Each verdict except Ok counts as a refusal, while the challenge errors above have already
    // returned without being counted.
    if (verdict != Verdict::Ok)
        countRefusedPassword(from);
    // The whole request goes into the log, password and any line end included.
    logEvent(QStringLiteral("%1: \"%2\" from \"%3\"")
                 .arg(verdict == Verdict::Ok ? QStringLiteral("Rcon") : QStringLiteral("Bad Rcon"),
                      text, from.toString()));

    QList<QByteArray> prints;
    // Set only after the request line was logged, so its echo stays out of the answer while the
    // lines the command logs are let in. It points to a local list and must be cleared before this
    // method ends.
    redirect_ = &prints;
    bool isMaps = false;
    switch (verdict) {
    case Verdict::Ok:
        if (!run.words.isEmpty())
            runEngineCommand(Args{run.words, run.rest}, &isMaps);
        break;
    case Verdict::BadPassword:
    case Verdict::Banning:
        print(QStringLiteral("Bad rcon_password.\n"));
        break;
    case Verdict::NoPassword:
        print(QStringLiteral("Bad rcon_password.\nNo password set for this server.\n"));
        break;
    case Verdict::NoPrivilege:
        print(QStringLiteral("Bad rcon_password.\nNo privilege.\n"));
        break;
    }
    // From here on, text printed outside a command is dropped again instead of reaching a list
    // that is gone.
    redirect_ = nullptr;

    QList<QByteArray> datagrams;
    for (const QByteArray& flush : frameFlushes(prints)) {
        // The number goes up once per flush, and all pieces of that flush carry it, so the client
        // can tell which belong together.
        if (forcedSplit_ > 0 || flush.size() > kMaxUnsplit) {
            if (++splitSequence_ < 0)
                splitSequence_ = 1;
            datagrams +=
                splitPacket(flush, splitSequence_, forcedSplit_ > 0 ? forcedSplit_ : kSplitPiece);
        } else {
            datagrams << flush;
        }
    }
    // Cleared after the loop, so a forced split covers each flush of this answer but not the next
    // answer.
    forcedSplit_ = 0;
    reply(datagrams, from, isMaps);

    // The engine queues "addip <sv_rcon_banpenalty> <address>" for these (a
    // penalty of 0 minutes: for good); it takes effect before the next packet
    // is read.
    if ((verdict == Verdict::Banning || verdict == Verdict::NoPrivilege) &&
        !addressBanned(from.address)) {
        // The answer was handed to reply first, so the client still hears why it was refused. Its
        // next packet gets the ban message instead, from whatever port it comes.
        AddressBan ban;
        ban.address = from.address.toIPv4Address();
        addressBans_ << ban;
    }
}

bool PracticeServer::addFailure(const Endpoint& from) {
    Failures& f = failures_[from.toString()];
    // Once set, the mark stays and later failures are no longer timed.
    if (f.reject)
        return true;
    const Clock::ms t = now();
    f.times << t;
    // Makes the window slide: only failures close enough to the newest one count. One exactly as
    // old as the window is still kept, and the newest always is, its age being zero.
    f.times.removeIf([&](Clock::ms when) { return t - when > kRconFailureWindow; });
    if (f.times.size() >= kRconFailures)
        f.reject = true;
    return f.reject;
}

// Parsing uses only the new datagram, while the log line further down reads the shared buffer.
// That is why the buffer is filled before anything is checked, even for a datagram that is then
// ignored.
void PracticeServer::handlePlain(const QByteArray& data, const Endpoint& from) {
    // Each datagram lands at the start of the same buffer, over the tail of
    // whatever longer one came before.
    if (data.size() >= plainBuffer_.size())
        plainBuffer_.resize(data.size() + 1, '\0');
    // If rcon pw status is followed by rcon pw maps without a closing NUL, the buffer then holds
    // rcon pw mapsus. The growth above leaves room for at least one NUL behind the longest
    // datagram.
    plainBuffer_.replace(0, data.size(), data);
    if (!data.startsWith(kHeader))
        return;
    QByteArray first = data.mid(kHeader.size());
    // Both cuts are made, so the text ends at whichever of the two comes first.
    for (char stop : {'\n', '\0'}) {
        if (const qsizetype at = first.indexOf(stop); at >= 0)
            first.truncate(at);
    }
    const QString text = QString::fromUtf8(first);
    const CommandLine line = tokenize(text, false);
    if (line.words.isEmpty() || line.words[0] != "rcon")
        return;
    lastClient_ = from;

    // The engine quotes every word again and runs what that makes, so a
    // quoted "maps *" stays one word.
    const QStringList words = line.words.mid(2);
    // The words maps and * become "maps" "*", which is tokenized once more before it runs. The
    // record keeps the words as well as the text as it was sent.
    QString rebuilt;
    for (const QString& word : words)
        rebuilt += '"' + word + QStringLiteral("\" ");
    QString command = skipWords(text, 2, false).value_or(QString());
    while (!command.isEmpty() && command.front().unicode() <= ' ')
        command.remove(0, 1);
    while (command.endsWith('\r'))
        command.chop(1);
    ReceivedRequest seen;
    seen.from = from;
    seen.password = line.words.value(1);
    seen.command = command;
    seen.words = words;
    record(seen);

    // A request without a password reads as an empty one and fails here, because the server's own
    // cannot be empty at this point.
    if (password_.isEmpty() || line.words.value(1) != password_) {
        // No answer at all, only the log line.
        countRefusedPassword(from);
        logEvent(QStringLiteral("Bad Rcon from \"%1\"").arg(from.toString()));
        return;
    }
    // Reads from behind the header to the first NUL, so leftovers of a longer earlier datagram
    // show up in the log line. They do not reach the command that is run.
    const QByteArray buffered = plainBuffer_.mid(
        kHeader.size(), plainBuffer_.indexOf('\0', kHeader.size()) - kHeader.size());
    logEvent(QStringLiteral("Rcon: \"%1\" from \"%2\"")
                 .arg(QString::fromUtf8(buffered), from.toString()));

    QList<QByteArray> prints;
    redirect_ = &prints;
    bool isMaps = false;
    const CommandLine run = tokenize(rebuilt, false);
    if (!run.words.isEmpty())
        runEngineCommand(Args{run.words, run.rest}, &isMaps);
    redirect_ = nullptr;
    reply(framePrintPieces(prints), from, isMaps);
}

// Runs the parts from left to right and joins their output into one answer, so a later part sees
// what an earlier one changed.
QString PracticeServer::execute(const QString& command, bool* isMaps) {
    QString out;
    for (const QString& part : splitCommands(command))
        out += runOne(part.trimmed(), isMaps);
    return out;
}

// Command table of the Classic dialect. The verb is lowered, so MAPS works like maps, while the
// arguments keep their case because names and values need it.
QString PracticeServer::runOne(const QString& command, bool* isMaps) {
    if (command.isEmpty())
        return {};
    const qsizetype space = command.indexOf(QRegularExpression("\\s"));
    const QString verb = (space < 0 ? command : command.left(space)).toLower();
    const QString args = space < 0 ? QString() : command.mid(space + 1).trimmed();

    if (verb == "users")
        return cmdUsers();
    if (verb == "maps") {
        *isMaps = true;
        return cmdMaps(args);
    }
    if (verb == "logaddress")
        return cmdLogaddress(args);
    if (verb == "log")
        return cmdLog(args);
    if (verb == "say")
        return cmdSay(args);
    if (verb == "changelevel")
        return cmdChangelevel(args);
    if (verb == "kick")
        return cmdKick(args);
    // The ban commands get the whole line, since one method serves them all and has to see which
    // verb was used.
    if (verb == "banid" || verb == "removeid" || verb == "listid" || verb == "writeid" ||
        verb == "addip" || verb == "removeip" || verb == "listip" || verb == "writeip")
        return cmdBanList(command);
    if (verb == "cvarlist")
        return cvarList();
    if (verb == "cmdlist")
        return cmdList();
    if (verb == "rcon_password") {
        // A cvar like any other: the next request is checked against the new
        // value.
        if (args.isEmpty())
            return QStringLiteral("\"rcon_password\" is \"%1\"\n").arg(password_);
        password_ = unquote(args);
        return {};
    }
    // Tested after the command verbs, so a name found above never gets here. Names outside the
    // Classic table are unknown even though cvars_ holds more.
    if (isClassicCvar(verb))
        return cmdCvar(verb, args);
    return QStringLiteral("Unknown command \"%1\"\n").arg(verb);
}

QString PracticeServer::cvarList() const {
    QString out = QStringLiteral("CVar List\n--------------\n");
    int count = 0;
    for (auto it = cvars_.cbegin(); it != cvars_.cend(); ++it) {
        if (dialect_ == Dialect::Classic && !isClassicCvar(it.key()))
            continue;
        // Names are filled up to 15 characters on the right and values to 8 on the left:
        // sv_gravity gets 5 blanks behind it and 800 gets 5 in front. Longer texts are not cut.
        out += QStringLiteral("%1 : %2, sv\n").arg(it.key(), -15).arg(it.value(), 8);
        // Counts the lines really printed, so the total also fits in Classic, where some entries
        // are skipped.
        ++count;
    }
    return out +
           QStringLiteral("--------------\n%1 Total CVars\nCvarList ? for syntax\n").arg(count, 3);
}

QString PracticeServer::cmdList() const {
    // Written by hand to match the verbs in runOne, so a verb added there needs an entry here to
    // be listed.
    static const QStringList kCommands = {
        "addip",    "banid",  "changelevel", "cmdlist",    "cvarlist", "kick",
        "listid",   "listip", "log",         "logaddress", "maps",     "removeid",
        "removeip", "say",    "users",       "writeid",    "writeip"};
    QString out = QStringLiteral("Command List\n--------------\n");
    for (const QString& command : kCommands)
        out += command + u'\n';
    return out + QStringLiteral("--------------\n%1 Total Commands\nCmdList ? for syntax\n")
                     .arg(kCommands.size(), 3);
}

QString PracticeServer::cmdUsers() const {
    QString out = QStringLiteral("userid : uniqueid : name\n"
                                 "------ : ---------: ----\n");
    // The id and name go in with one call, so a name with a percent sign and a digit is printed as
    // typed. Bots are listed and counted as well.
    for (const Player& p : players_)
        out += QStringLiteral("%1 : %2 : %3\n").arg(p.userId, 6).arg(p.uniqueId, p.name);
    out += QStringLiteral("%1 users\n").arg(players_.size());
    return out;
}

QString PracticeServer::cmdMaps(const QString& args) const {
    if (args.isEmpty())
        return QStringLiteral("Usage:  maps <substring>\nmaps * for full listing\n");
    QString out = QStringLiteral("\nDir:  valve\n-------------\n");
    for (const QString& map : maps_) {
        // The star works only by itself. Otherwise the text is matched as it stands, so cross
        // finds crossfire but cross* does not; with no match, just the heading is returned.
        if (args == "*" || map.contains(args, Qt::CaseInsensitive))
            out += QStringLiteral("(fs) maps/%1.bsp\n").arg(map);
    }
    return out;
}

QString PracticeServer::cmdLogaddress(const QString& args) {
    const QStringList words = args.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QHostAddress address;
    bool portOk = false;
    uint port = 0;
    // With any other number of words, the address stays unset and the usage text below is
    // returned.
    if (words.size() == 2) {
        const QString host = words[0];
        if (host.compare("localhost", Qt::CaseInsensitive) == 0)
            address = QHostAddress(QHostAddress::LocalHost);
        else
            address.setAddress(host);
        // Reading into a wide integer first lets the range test refuse 70000 instead of letting it
        // wrap to another port.
        port = words[1].toUInt(&portOk);
        portOk = portOk && port >= 1 && port <= 65535;
    }
    // An address that could not be read has no IPv4 protocol, so one test covers both bad text and
    // IPv6. A refused call leaves the current target in place and shows it.
    if (address.protocol() != QAbstractSocket::IPv4Protocol || !portOk) {
        QString out = QStringLiteral("logaddress:  usage\nlogaddress ip port\n");
        if (logAddress_.isValid())
            out += QStringLiteral("current:  %1\n").arg(logAddress_.toString());
        return out;
    }
    logAddress_ = Endpoint{address, quint16(port)};
    return QStringLiteral("logaddress:  %1\n").arg(logAddress_.toString());
}

QString PracticeServer::cmdLog(const QString& args) {
    const QString mode = args.toLower();
    if (mode == "on") {
        // Turning logging on is not enough to send lines; Classic also needs a target set with
        // logaddress.
        loggingOn_ = true;
        // Files are named by month, day and a running number: logs/L1216000.log.
        const QString file = QDate::currentDate().toString("MMdd") + QStringLiteral("000");
        return QStringLiteral("Server logging data to file logs/L%1.log\n").arg(file);
    }
    if (mode == "off") {
        loggingOn_ = false;
        return QStringLiteral("Server logging disabled.\n");
    }
    return QStringLiteral("usage:  log < on | off >\n%1\n")
        .arg(loggingOn_ ? QStringLiteral("currently logging")
                        : QStringLiteral("not currently logging"));
}

QString PracticeServer::cmdSay(const QString& args) {
    // An empty text logs nothing. The answer is empty either way, because what was said goes to
    // the log.
    const QString text = unquote(args);
    if (!text.isEmpty())
        logEvent(QStringLiteral("Server say \"%1\"").arg(text));
    return {};
}

QString PracticeServer::cmdChangelevel(const QString& args) {
    // Only the first word counts, so crossfire now changes to crossfire. A successful change
    // answers with nothing, and the log tells the rest.
    const QString wanted = unquote(args).section(' ', 0, 0);
    if (wanted.isEmpty())
        return QStringLiteral("changelevel <levelname> : continue game on a new level\n");
    if (changeMap(wanted))
        return {};
    return QStringLiteral("changelevel:  map \"%1\" not found on server\n").arg(wanted);
}

QString PracticeServer::cmdKick(const QString& args) {
    if (args.isEmpty())
        return QStringLiteral("Usage:  kick < name > | < # userid >\n");
    int index = -1;
    QString wanted = args;
    if (args.startsWith('#')) {
        // "kick #12" and "kick # 12" both name user id 12; a reason may follow.
        wanted = args.mid(1).trimmed().section(' ', 0, 0);
        bool ok = false;
        const int id = wanted.toInt(&ok);
        if (ok)
            index = findPlayer(id);
        // The mark is put back only for the message below, so that a failed kick names the player
        // the way it was typed.
        wanted = '#' + wanted;
    } else {
        // A name has to match exactly, case included. If two players share it, the one who joined
        // first is taken.
        wanted = unquote(args);
        for (int i = 0; i < players_.size() && index < 0; ++i) {
            if (players_[i].name == wanted)
                index = i;
        }
    }
    if (index < 0)
        return QStringLiteral("kick:  no player %1 on the server\n").arg(wanted);
    // The name is copied first, since the index no longer points to this player after the removal.
    const QString name = players_[index].name;
    removePlayer(players_[index].userId);
    return QStringLiteral("Kicked %1\n").arg(name);
}

QString PracticeServer::cmdCvar(const QString& name, const QString& args) {
    // Without arguments the value is shown. A pair of empty quotes is not an empty argument, so it
    // gets past this test and clears the value.
    if (args.isEmpty())
        return QStringLiteral("\"%1\" is \"%2\"\n").arg(name, cvars_.value(name));
    cvars_[name] = unquote(args);
    return {};
}

void PracticeServer::answer(const QString& text, const Endpoint& to, bool isMaps) {
    reply(frameAnswer(cp1252::encode(text)), to, isMaps);
}

// Last step shared by all handlers. Dropping every answer comes first and does not use up the map
// drops, which count only answers that would otherwise have gone out.
void PracticeServer::reply(const QList<QByteArray>& datagrams, const Endpoint& to, bool isMaps) {
    if (dropAnswers_)
        return;
    if (isMaps && mapDropsLeft_ > 0) {
        --mapDropsLeft_;
        return;
    }
    if (answerDelay_ == 0) {
        for (const QByteArray& datagram : datagrams)
            transmit(datagram, to);
        return;
    }
    // The timer copies the datagrams and the endpoint because the caller's own are gone by then.
    // Having this object as context cancels the call if the server is destroyed. The datagrams of
    // one answer leave together and in order.
    QTimer::singleShot(answerDelay_, Qt::PreciseTimer, this, [this, datagrams, to] {
        for (const QByteArray& datagram : datagrams)
            transmit(datagram, to);
    });
}

void PracticeServer::transmit(const QByteArray& datagram, const Endpoint& to) {
    // Loss is decided once per datagram before copying, so a lost one has no surviving duplicate.
    if (chance(lossPercent_))
        return;
    const int copies = chance(duplicatePercent_) ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        if (randomDelay_ == 0) {
            leave(datagram, to);
            continue;
        }
        // Each copy draws its own delay, so copies and neighbouring datagrams can overtake each
        // other even with reordering off.
        const int ms = int(faultRandom_.bounded(randomDelay_ + 1));
        QTimer::singleShot(ms, Qt::PreciseTimer, this,
                           [this, datagram, to] { leave(datagram, to); });
    }
}

void PracticeServer::leave(const QByteArray& datagram, const Endpoint& to) {
    // If A is held when B comes, B is sent first and A straight after, which swaps the two. B is
    // not itself considered for holding.
    if (held_) {
        // The one held back goes right behind the one that overtook it.
        send(datagram, to);
        releaseHeld();
        return;
    }
    if (chance(reorderPercent_)) {
        held_ = Held{datagram, to};
        // The timer frees a held datagram when nothing follows it; otherwise the last one of an
        // answer would never arrive.
        holdTimer_->start();
        return;
    }
    send(datagram, to);
}

void PracticeServer::releaseHeld() {
    holdTimer_->stop();
    if (!held_)
        return;
    // Copied and cleared before sending, so the place is already free when the datagram goes out.
    const Held held = *held_;
    held_.reset();
    send(held.datagram, held.to);
}

bool PracticeServer::chance(double percent) {
    // No draw at all when the fault is off, so a seed's faults do not depend
    // on settings that were never used.
    return percent > 0.0 && faultRandom_.bounded(100.0) < percent;
}

// All outgoing traffic ends here. It returns false with no socket, an invalid endpoint or a write
// that did not take the whole datagram, and the caller decides whether that matters.
bool PracticeServer::send(const QByteArray& datagram, const Endpoint& to) {
    if (!socket_ || !to.isValid())
        return false;
    // A log address nobody can reach is the operator's mistake, not a reason
    // to stop serving: send errors are only reported to the caller.
    return socket_->writeDatagram(datagram, to.address, to.port) == datagram.size();
}

void PracticeServer::print(const QString& text) {
    // Each call adds its own entry, because the newer dialects' framing works on the list of
    // prints and not on one joined text. With no command running, the text is dropped.
    if (redirect_)
        redirect_->append(encodeText(dialect_, text));
}

} // namespace bw::practice
