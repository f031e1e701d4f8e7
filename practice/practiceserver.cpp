#include "practice/practiceserver.h"

#include "wire/cp1252.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include <limits>

namespace bw::practice {

namespace {

const QByteArray kHeader("\xff\xff\xff\xff", 4);

// The cvars a console usually pokes at, with stock values. Only these are
// known; anything else is an unknown command.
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

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A value typed with quotes around it means the text inside them.
QString unquote(QString text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// The engine runs "a; b" as two commands; a separator inside quotes is text.
QStringList splitCommands(const QString& line) {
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
    parts << current;
    return parts;
}

} // namespace

QString Player::logName() const {
    // One pass: a name holding "%2" must come out as typed.
    return QStringLiteral("%1<%2><WON:%3>").arg(name, QString::number(userId), uniqueId);
}

PracticeServer::PracticeServer(QObject* parent) : QObject(parent) {
    for (const auto& [name, value] : kCvars)
        cvars_.insert(name, value);
}

PracticeServer::~PracticeServer() = default;

void PracticeServer::setPort(quint16 port) {
    wantedPort_ = port;
}

bool PracticeServer::start() {
    stop();
    socket_ = new QUdpSocket(this);
    // No address sharing: a second server on a busy port must fail to start
    // rather than silently split the traffic with the first.
    if (!socket_->bind(QHostAddress::LocalHost, wantedPort_, QAbstractSocket::DontShareAddress)) {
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
    delete socket_;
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

int PracticeServer::addPlayer(const QString& name, const QString& uniqueId) {
    Player p;
    p.userId = nextUserId_++;
    p.uniqueId = uniqueId.isEmpty() ? QString::number(nextUniqueId_++) : uniqueId;
    // Numbers handed out later must not repeat one given by hand.
    bool numeric = false;
    const quint32 given = uniqueId.toUInt(&numeric);
    if (numeric && given >= nextUniqueId_ && given < std::numeric_limits<quint32>::max())
        nextUniqueId_ = given + 1;
    p.name = name;
    players_.append(p);
    logEvent(QStringLiteral("\"%1\" has entered the game").arg(p.logName()));
    emit playersChanged();
    return p.userId;
}

bool PracticeServer::removePlayer(int userId) {
    const int i = findPlayer(userId);
    if (i < 0)
        return false;
    const Player p = players_.takeAt(i);
    logEvent(QStringLiteral("\"%1\" disconnected").arg(p.logName()));
    emit playersChanged();
    return true;
}

bool PracticeServer::playerSay(int userId, const QString& text, bool team) {
    const int i = findPlayer(userId);
    if (i < 0)
        return false;
    logEvent(QStringLiteral("\"%1\" %2 \"%3\"")
                 .arg(players_[i].logName(),
                      team ? QStringLiteral("say_team") : QStringLiteral("say"), text));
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

int PracticeServer::findPlayer(int userId) const {
    for (int i = 0; i < players_.size(); ++i) {
        if (players_[i].userId == userId)
            return i;
    }
    return -1;
}

bool PracticeServer::injectAnswer(const QByteArray& raw) {
    return send(raw, lastClient_);
}

bool PracticeServer::injectLog(const QByteArray& raw) {
    return send(raw, logAddress_);
}

bool PracticeServer::injectLog(const QByteArray& raw, const QHostAddress& address, quint16 port) {
    return send(raw, Endpoint{address, port});
}

void PracticeServer::logEvent(const QString& event) {
    emit logged(event);
    if (!loggingOn_ || !logAddress_.isValid())
        return;
    const QString stamp = QDateTime::currentDateTime().toString("MM/dd/yyyy - HH:mm:ss");
    QByteArray datagram = kHeader + "log L " + stamp.toLatin1() + ": " + cp1252::encode(event);
    datagram += '\n';
    datagram += '\0';
    send(datagram, logAddress_);
}

void PracticeServer::setAnswerDelay(int ms) {
    answerDelay_ = qMax(0, ms);
}

void PracticeServer::setDropAnswers(bool drop) {
    dropAnswers_ = drop;
}

void PracticeServer::setMapAnswerDropCount(int count) {
    mapDropsLeft_ = qMax(0, count);
}

void PracticeServer::setRecording(bool on) {
    recording_ = on;
}

QList<QByteArray> PracticeServer::received() const {
    return received_;
}

QStringList PracticeServer::commands() const {
    return commands_;
}

void PracticeServer::clearRecords() {
    received_.clear();
    commands_.clear();
}

Endpoint PracticeServer::logAddress() const {
    return logAddress_;
}

Endpoint PracticeServer::lastClient() const {
    return lastClient_;
}

bool PracticeServer::loggingOn() const {
    return loggingOn_;
}

QStringList PracticeServer::bans() const {
    return bans_;
}

std::optional<RconRequest> PracticeServer::parseRequest(const QByteArray& datagram) {
    if (!datagram.startsWith(kHeader))
        return std::nullopt;
    QByteArray body = datagram.mid(kHeader.size());
    // Clients differ in what they put after the command: CR LF, LF, a NUL,
    // nothing at all.
    while (!body.isEmpty() && (body.back() == '\r' || body.back() == '\n' || body.back() == '\0' ||
                               isBlank(body.back())))
        body.chop(1);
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
    if (command.startsWith('"')) {
        command.remove(0, 1);
        if (command.endsWith('"'))
            command.chop(1);
    }
    return RconRequest{cp1252::decode(password), cp1252::decode(command)};
}

QList<QByteArray> PracticeServer::frameAnswer(const QByteArray& text, int maxText) {
    maxText = qMax(1, maxText);
    QList<QByteArray> pieces;
    QByteArray piece;
    auto flush = [&] {
        pieces << kHeader + 'l' + piece + '\0';
        piece.clear();
    };
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        QByteArray line = text.mid(start, end - start);
        start = end;
        if (!piece.isEmpty() && piece.size() + line.size() > maxText)
            flush();
        // A single line longer than a datagram has to be cut inside the line.
        while (line.size() > maxText) {
            piece = line.left(maxText);
            line.remove(0, maxText);
            flush();
        }
        piece += line;
    }
    if (!piece.isEmpty() || pieces.isEmpty())
        flush();
    return pieces;
}

void PracticeServer::readPending() {
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram dg = socket_->receiveDatagram();
        if (!dg.isValid())
            break;
        handleDatagram(dg.data(), Endpoint{dg.senderAddress(), quint16(dg.senderPort())});
    }
}

void PracticeServer::handleDatagram(const QByteArray& data, const Endpoint& from) {
    if (recording_)
        received_ << data;
    const auto request = parseRequest(data);
    if (!request)
        return;
    lastClient_ = from;
    if (recording_)
        commands_ << request->command;
    emit commandReceived(request->command);

    if (password_.isEmpty() || request->password != password_) {
        // The attempt is logged, the password tried never is.
        logEvent(QStringLiteral("Bad Rcon from \"%1\"").arg(from.toString()));
        answer(QStringLiteral("Bad rcon_password.\n"), from, false);
        return;
    }
    logEvent(QStringLiteral("Rcon: \"%1\" from \"%2\"").arg(request->command, from.toString()));
    bool isMaps = false;
    const QString text = execute(request->command, &isMaps);
    answer(text, from, isMaps);
}

QString PracticeServer::execute(const QString& command, bool* isMaps) {
    QString out;
    for (const QString& part : splitCommands(command))
        out += runOne(part.trimmed(), isMaps);
    return out;
}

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
    if (verb == "banid")
        return cmdBanid(args);
    if (cvars_.contains(verb))
        return cmdCvar(verb, args);
    return QStringLiteral("Unknown command \"%1\"\n").arg(verb);
}

QString PracticeServer::cmdUsers() const {
    QString out = QStringLiteral("userid : uniqueid : name\n"
                                 "------ : ---------: ----\n");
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
    if (words.size() == 2) {
        const QString host = words[0];
        if (host.compare("localhost", Qt::CaseInsensitive) == 0)
            address = QHostAddress(QHostAddress::LocalHost);
        else
            address.setAddress(host);
        port = words[1].toUInt(&portOk);
        portOk = portOk && port >= 1 && port <= 65535;
    }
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
    const QString text = unquote(args);
    if (!text.isEmpty())
        logEvent(QStringLiteral("Server say \"%1\"").arg(text));
    return {};
}

QString PracticeServer::cmdChangelevel(const QString& args) {
    const QString wanted = unquote(args).section(' ', 0, 0);
    if (wanted.isEmpty())
        return QStringLiteral("changelevel <levelname> : continue game on a new level\n");
    for (const QString& map : maps_) {
        if (map.compare(wanted, Qt::CaseInsensitive) == 0) {
            currentMap_ = map;
            logEvent(QStringLiteral("Started map \"%1\"").arg(map));
            return {};
        }
    }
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
        wanted = '#' + wanted;
    } else {
        wanted = unquote(args);
        for (int i = 0; i < players_.size() && index < 0; ++i) {
            if (players_[i].name == wanted)
                index = i;
        }
    }
    if (index < 0)
        return QStringLiteral("kick:  no player %1 on the server\n").arg(wanted);
    const QString name = players_[index].name;
    removePlayer(players_[index].userId);
    return QStringLiteral("Kicked %1\n").arg(name);
}

QString PracticeServer::cmdBanid(const QString& args) {
    const QStringList words = args.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    bool minutesOk = false;
    if (words.size() >= 2)
        words[0].toDouble(&minutesOk);
    if (!minutesOk || words.size() > 3 || (words.size() == 3 && words[2].toLower() != "kick"))
        return QStringLiteral("Usage:  banid <minutes> <uniqueid or #userid> { kick }\n");
    const QString id = words[1];
    if (!bans_.contains(id))
        bans_ << id;
    QString out =
        QStringLiteral("Ban added for %1, %2\n")
            .arg(id, words[0].toDouble() == 0 ? QStringLiteral("permanently")
                                              : QStringLiteral("for %1 minutes").arg(words[0]));
    if (words.size() == 3) {
        int victim = 0;
        for (const Player& p : players_) {
            if (p.uniqueId == id || '#' + QString::number(p.userId) == id) {
                out += QStringLiteral("Kicked %1\n").arg(p.name);
                victim = p.userId;
                break;
            }
        }
        if (victim != 0)
            removePlayer(victim);
    }
    return out;
}

QString PracticeServer::cmdCvar(const QString& name, const QString& args) {
    if (args.isEmpty())
        return QStringLiteral("\"%1\" is \"%2\"\n").arg(name, cvars_.value(name));
    cvars_[name] = unquote(args);
    return {};
}

void PracticeServer::answer(const QString& text, const Endpoint& to, bool isMaps) {
    if (dropAnswers_)
        return;
    if (isMaps && mapDropsLeft_ > 0) {
        --mapDropsLeft_;
        return;
    }
    const QList<QByteArray> pieces = frameAnswer(cp1252::encode(text));
    if (answerDelay_ == 0) {
        for (const QByteArray& piece : pieces)
            send(piece, to);
        return;
    }
    QTimer::singleShot(answerDelay_, Qt::PreciseTimer, this, [this, pieces, to] {
        for (const QByteArray& piece : pieces)
            send(piece, to);
    });
}

bool PracticeServer::send(const QByteArray& datagram, const Endpoint& to) {
    if (!socket_ || !to.isValid())
        return false;
    // A log address nobody can reach is the operator's mistake, not a reason
    // to stop serving: send errors are only reported to the caller.
    return socket_->writeDatagram(datagram, to.address, to.port) == datagram.size();
}

} // namespace bw::practice
