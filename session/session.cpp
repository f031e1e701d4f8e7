#include "session/session.h"

#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "session/banlists.h"
#include "session/logreader.h"
#include "session/playerrefresh.h"
#include "session/quietquery.h"
#include "session/serverwords.h"
#include "wire/logevent.h"
#include "wire/logframe.h"
#include "wire/rcondatagram.h"
#include "wire/text.h"

#include <QPointer>

namespace bw {

using std::chrono::milliseconds;

ConsoleSession::ConsoleSession(SessionOutput& output, const Services& p, const ConnTarget& target,
                               QObject* parent)
    : QObject(parent), output_(output, secrets_), beeper_(p.beeper), clock_(p.clock),
      dialogs_(p.dialogs), logs_(p.logs), target_(target), replies_(state, roster_, maps_, output_),
      loglines_(roster_, output_, p.beeper, p.clock),
      client_(p.lookup, p.clock, secrets_, p.guard, target.protocol),
      sequence_(*this, p.beeper, p.clock, LocalAddress(p.sockets)) {
    secrets_.add(target_.password);
    secrets_.add(target_.logSecret);
    replies_.setDialect(dialect().value_or(Dialect::Classic));
    // A table of the players shows the server as it was when it was asked:
    // joins and leaves the log told since then are applied again on top.
    replies_.setTableHooks([this] { loglines_.tableAsked(); },
                           [this] { loglines_.tableArrived(); });
    connect(&client_, &RconClient::opened, this, &ConsoleSession::opened);
    connect(&client_, &RconClient::answerArrived, this, &ConsoleSession::answerArrived);
    connect(&client_, &RconClient::datagramRead, this, [this] {
        if (!closed_)
            emit answerRead();
    });
    connect(&client_, &RconClient::answerQuiet, this, [this] { replies_.answerEnded(); });
    connect(&client_, &RconClient::answerCut, this, [this](RconClient::AnswerLimit limit) {
        replies_.answerEnded();
        if (closed_)
            return;
        report(LineKind::Error,
               (limit == RconClient::AnswerLimit::Duration
                    ? QStringLiteral("An answer went on for more than %1 s")
                          .arg(RconClient::kAnswerLongest.count() / 1000)
                    : QStringLiteral("An answer brought more than %1 KiB")
                          .arg(RconClient::kAnswerMostBytes / 1024)) +
                   QStringLiteral(": it is taken as ended here, and the next command goes"));
    });
    connect(&client_, &RconClient::dialectFound, this, &ConsoleSession::dialectKnown);
    connect(&client_, &RconClient::rejected, this, [this](const QString& text) {
        if (!closed_)
            report(LineKind::Error, text);
    });
    connect(&client_, &RconClient::challengeLost, this, [this] {
        if (closed_)
            return;
        report(LineKind::Error,
               QStringLiteral("No challenge from the server after %1 tries: commands that "
                              "need one are not sent")
                   .arg(RconClient::kChallengeTries));
    });
    connect(&client_, &RconClient::notSent, this,
            [this](const QString& command, const QString& why) {
                if (!closed_)
                    report(LineKind::Error, QStringLiteral("Not sent: ") + command +
                                                QStringLiteral(" (") + why + u')');
            });
    // The connection sequence's own commands are quiet here: it says itself
    // what their silence means.
    connect(&client_, &RconClient::unanswered, this, [this](const QString& command, bool quiet) {
        if (!closed_ && !quiet)
            report(LineKind::Error,
                   QStringLiteral("No answer to ") + command +
                       QStringLiteral(" within %1 s").arg(RconClient::kInFlight.count() / 1000));
    });
    connect(&client_, &RconClient::verdictChanged, this, [this](RconClient::Verdict verdict) {
        // The connection sequence says it while it checks the password.
        if (closed_ || sequence_.step() == ConnectionSequence::Step::CheckingPassword)
            return;
        if (client_.barredEarlier()) {
            report(LineKind::Error,
                   verdict == RconClient::Verdict::Refused
                       ? QStringLiteral("The server refused this password before: it is not "
                                        "sent again. Reconnect to give another")
                       : QStringLiteral("The server answered nothing to this password before, "
                                        "as it does to a wrong one: it is not sent again until "
                                        "you give it again. Reconnect to give it"));
            beeper_.beep();
        } else if (verdict == RconClient::Verdict::Refused) {
            report(LineKind::Error,
                   QStringLiteral("Bad rcon! The server refused the password: nothing more "
                                  "is sent with it"));
            beeper_.beep();
        } else if (verdict == RconClient::Verdict::Unanswered) {
            report(LineKind::Error,
                   QStringLiteral("The server answered nothing. It does not answer a wrong "
                                  "password, so nothing more is sent with this one; reconnect "
                                  "to give the password again"));
            beeper_.beep();
        }
    });
    connect(&client_, &RconClient::passwordChanged, this, [this](const QString& password) {
        target_.password = password;
        if (!closed_)
            report(LineKind::Notice,
                   QStringLiteral("The server took the new rcon password: it is used from now on"));
    });
    connect(&client_, &RconClient::logSecretChanged, this,
            [this](const QString& secret) { target_.logSecret = secret; });
    connect(&client_, &RconClient::lineCut, this, [this](qsizetype bytes) {
        if (!closed_)
            report(
                LineKind::Error,
                QStringLiteral("An answer line was too long: %1 bytes of it were cut").arg(bytes));
    });
    mapChangeTimer_.setSingleShot(true);
    mapChangeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&mapChangeTimer_, &QTimer::timeout, this, &ConsoleSession::mapChangeDue);
    quiet_ = std::make_unique<QuietQuery>(*this, clock_);
    bans_ = std::make_unique<BanLists>(*this, *quiet_, clock_);
    refresh_ = std::make_unique<PlayerRefresh>(*this, *quiet_, clock_);
    words_ = std::make_unique<ServerWords>(*this, *quiet_, clock_);
    // The server's words, asked once per connection, have the turn first.
    refresh_->setHold([this] { return words_->asking(); });
    connect(&sequence_, &ConnectionSequence::stepChanged, this, &ConsoleSession::sequenceMoved);
}

void ConsoleSession::sequenceMoved(ConnectionSequence::Step step) {
    const bool finished = step == ConnectionSequence::Step::Finished;
    // The player table is read again from the end of each connection
    // sequence on, once the answers to its last commands have come.
    if (finished && !closed_ && quietReads_.players)
        refresh_->start(QuietQuery::kFirstAnswer);
    else
        refresh_->stop();
    // Once per connection, and only when the answers to the sequence's last
    // commands have stopped coming: rcon answers do not say what they answer.
    if (finished && quietReads_.serverNames)
        words_->start();
}

ConsoleSession::~ConsoleSession() {
    if (logSubscription_)
        logs_.unsubscribe(logSubscription_);
}

void ConsoleSession::answerLine(const QString& line) {
    replies_.answerLine(line);
}

void ConsoleSession::logLine(const QString& line) {
    const LogEvent event = loglines_.logLine(line);
    // The server's word that it took or refused a request of this console
    // counts even when its answer was lost on the way.
    if (line.contains(u"Rcon")) {
        if (const std::optional<RconLogLine> rcon = parseRconLogLine(line))
            client_.requestLogged(*rcon);
    }
    // Only the server's own line: a player may say the same words.
    if (event.kind == LogEventKind::MapStarted)
        emit mapNamed(event.map);
}

// ---- Answers ---------------------------------------------------------------

void ConsoleSession::answerArrived(const RconClient::Answer& answer) {
    if (closed_)
        return;
    QStringList read;
    for (const QString& line : answer.lines) {
        if (tapped(line))
            continue;
        read << line;
        answerLine(line);
    }
    if (!answer.unfinished.isEmpty() && !tapped(answer.unfinished)) {
        read << answer.unfinished;
        output_.line(LineKind::Answer, answer.unfinished);
    }
    emit answerLines(read, answer.ended);
}

void ConsoleSession::dialectKnown(Dialect dialect) {
    replies_.setDialect(dialect);
    report(LineKind::Notice,
           QStringLiteral("Server speaks: ") + dialectName(dialect) + QStringLiteral(" rcon"));
    emit dialectFound(dialect);
}

// ---- Commands --------------------------------------------------------------

void ConsoleSession::forgetCommands(const QString& why) {
    for (const QString& command : client_.forgetCommands()) {
        if (!closed_)
            report(LineKind::Error,
                   QStringLiteral("No answer to ") + command + QStringLiteral(": ") + why);
    }
}

bool ConsoleSession::canSend() {
    if (!client_.isOpen()) {
        report(LineKind::Error, QStringLiteral("Not sent: there is no open channel to the server"));
        return false;
    }
    if (client_.verdict() == RconClient::Verdict::Refused) {
        report(LineKind::Error,
               QStringLiteral("Not sent: the server refused the password, and it is not sent "
                              "again; reconnect to give another"));
        return false;
    }
    if (client_.verdict() == RconClient::Verdict::Unanswered) {
        report(LineKind::Error,
               QStringLiteral("Not sent: the server answered nothing to this password; "
                              "reconnect to give it again"));
        return false;
    }
    return true;
}

void ConsoleSession::send(const QString& txt) {
    sendAs(txt, false);
}

void ConsoleSession::sendForSequence(const QString& txt) {
    sendAs(txt, true);
}

void ConsoleSession::sendAs(const QString& txt, bool quiet) {
    echo(txt);
    emit commandSending(txt);
    if (!canSend())
        return;
    replies_.commandSent(txt);
    // The map a changelevel names as the server reads it: without the quotes
    // it may be in, and cut where the server cuts it.
    if (txt.startsWith(QStringLiteral("changelevel "))) {
        const std::optional<QList<CommandWords>> read = readCommand(writingDialect(), txt);
        if (read && !read->isEmpty() && read->first().size() > 1 &&
            !read->first().at(1).text.isEmpty())
            emit mapNamed(read->first().at(1).text);
    }
    client_.send(txt, quiet);
}

bool ConsoleSession::sendQuiet(const QString& txt) {
    if (closed_ || !client_.isOpen() || client_.passwordBarred())
        return false;
    replies_.commandSent(txt);
    client_.send(txt, true);
    return true;
}

std::optional<QString> ConsoleSession::argument(const QString& what, const QString& text,
                                                ArgumentRole role) {
    const Argument a = commandArgument(writingDialect(), text, role);
    if (!a.written)
        report(LineKind::Error, QStringLiteral("Not sent: ") + what + u' ' + a.problem);
    return a.written;
}

// ---- Opening and the log port ----------------------------------------------

bool ConsoleSession::openChannel() {
    report(LineKind::Opening, QStringLiteral("Opening: ") + target_.hostPort());

    bool ok = false;
    const uint port = target_.port.toUInt(&ok, 10);
    if (!text::isDecimal(target_.port) || !ok || port < 1 || port > 65535) {
        report(LineKind::Error, QStringLiteral("Bad port: \"") + target_.port +
                                    QStringLiteral("\" is not a whole number from 1 to 65535"));
        return false;
    }
    opening_ = true;
    client_.open(target_.host, static_cast<quint16>(port));
    return true;
}

void ConsoleSession::opened(bool open) {
    if (!opening_ || closed_)
        return;
    opening_ = false;
    if (!open) {
        // The number is the one this line has always shown: 4 while the host
        // was still being looked up, 9 for any other failure.
        const RconClient::OpenFailure failure = client_.openFailure();
        const int number = failure == RconClient::OpenFailure::LookupTimedOut ? 4 : 9;
        report(LineKind::Error, QStringLiteral("Error connecting: #%1 (%2)")
                                    .arg(number)
                                    .arg(RconClient::openFailureWords(failure, target_.host)));
        emit rconOpened(false);
        return;
    }
    // The program keeps one console per server: a console that turns out to
    // reach a server another console already serves is closed from here.
    emit serverResolved();
    if (closed_)
        return;
    report(LineKind::Notice, QStringLiteral("Connected!"));
    emit rconOpened(true);
}

void ConsoleSession::init() {
    client_.setPassword(target_.password);
    sequence_.start();
}

bool ConsoleSession::listenForLog() {
    if (closed_)
        return false;
    if (!logSubscription_)
        logSubscription_ = logs_.subscribe(rcon().serverAddress(), rcon().serverPort(),
                                           [this](const QByteArray& d) { logDatagram(d); });
    return hearsLog();
}

bool ConsoleSession::hearsLog() const {
    return logSubscription_ != 0 && logs_.isOpen();
}

void ConsoleSession::sendSelfTest() {
    if (logSubscription_)
        logs_.sendSelfTest(logSubscription_);
}

void ConsoleSession::announceLogAddress(const QString& address) {
    if (!canSend())
        return;
    sendForSequence(client_.logTargetCommand(address, logs_.port()));
    client_.noteLogTarget(address, logs_.port());
}

void ConsoleSession::echo(const QString& command) {
    // The echo shows what goes out: a character the wire cannot carry shows
    // as the '?' sent in its place.
    output_.line(LineKind::Sent, client_.wireText(command));
}

std::optional<QString> ConsoleSession::logTargetUndo() {
    const std::optional<QString> undo = client_.logTargetUndo();
    client_.forgetLogTarget();
    if (!undo || !client_.isOpen() || client_.passwordBarred())
        return std::nullopt;
    // Another console of this program still listens to this server: the
    // target is theirs too.
    if (logs_.subscribersFor(rcon().serverAddress(), rcon().serverPort()) > 1)
        return std::nullopt;
    return undo;
}

void ConsoleSession::logDatagram(const QByteArray& datagram) {
    if (closed_)
        return;
    const LogDatagram frame = parseLogDatagram(datagram);
    QByteArray bytes = datagram;
    if (!target_.logSecret.isEmpty() && datagram != LogListener::kSelfTest) {
        // Only the server knows its secret: anything without it is not its
        // log. Only the Steam-era engine frames its log with a secret, and
        // its console keeps the secret as UTF-8.
        if (frame.framing != LogFraming::Secret || frame.secret != target_.logSecret.toUtf8())
            return;
    }
    if (frame.framing == LogFraming::Secret) {
        // Shown like any log line: the secret stays off the screen.
        bytes = QByteArrayLiteral("\xFF\xFF\xFF\xFFlog ") + frame.body;
    }
    if (datagram != LogListener::kSelfTest)
        client_.logHeard();
    readLogDatagram(bytes, output_, state, [this](const QString& line) { logLine(line); });
    emit logRead();
}

// ---- The operator's actions ------------------------------------------------

void ConsoleSession::changeMap(const QString& map) {
    // One change at a time: a second request while the first waits out its
    // warning would send two changelevels in an order the operator can't see.
    if (mapChangePending_ || closed_)
        return;
    // Both written before anyone is asked or warned: a name the server would
    // read as another map goes nowhere, rather than after the players were
    // told of it.
    const std::optional<QString> written = argument(QStringLiteral("the map name"), map);
    if (!written)
        return;
    const std::optional<QString> warning = argument(QStringLiteral("the warning"),
                                                    QStringLiteral("Changing map to: ") + map +
                                                        QStringLiteral(", please stand by. . ."),
                                                    ArgumentRole::Text);
    if (!warning)
        return;
    mapChangePending_ = true;
    QPointer<ConsoleSession> self(this);
    const int connection = connection_;
    dialogs_.ask(QStringLiteral("Are you sure you wish to change map to ") + map +
                     QStringLiteral("?"),
                 [self, written = *written, warning = *warning, connection](bool yes) {
                     // The answer belongs to the connection that asked: after a
                     // reconnect it changes nothing.
                     if (!self || self->closed_ || self->connection_ != connection)
                         return;
                     if (!yes) {
                         self->mapChangePending_ = false;
                         return;
                     }
                     self->send(QStringLiteral("say ") + warning);
                     self->pendingMap_ = written;
                     self->mapChangeTimer_.start(self->clock_.limit(milliseconds(2000)));
                 });
}

void ConsoleSession::mapChangeDue() {
    mapChangePending_ = false;
    if (closed_)
        return;
    send(QStringLiteral("changelevel ") + pendingMap_);
}

const Player* ConsoleSession::playerAt(int row) const {
    return row >= 0 && row < roster_.count() ? &roster_.player(row) : nullptr;
}

QString ConsoleSession::kickRefusal(int row) const {
    return bw::kickRefusal(writingDialect(), playerAt(row));
}

QString ConsoleSession::banRefusal(int row) const {
    return bw::banRefusal(writingDialect(), playerAt(row));
}

QString ConsoleSession::banAddressRefusal(int row) const {
    return bw::banAddressRefusal(writingDialect(), playerAt(row));
}

bool ConsoleSession::sendAll(const PlayerCommands& commands) {
    if (!commands.refusal.isEmpty())
        report(LineKind::Error, commands.refusal);
    for (const QString& command : commands.commands)
        send(command);
    return !commands.commands.isEmpty();
}

void ConsoleSession::kickPlayer(int row, const QString& reason) {
    if (const Player* player = playerAt(row))
        sendAll(kickCommands(writingDialect(), *player, reason));
}

void ConsoleSession::banPlayer(int row, int minutes) {
    // Both ids are read at once: the roster may change while the first
    // command is out.
    if (const Player* player = playerAt(row);
        player && sendAll(banCommands(writingDialect(), *player, minutes)))
        emit banChanged();
}

void ConsoleSession::banAddress(int row, int minutes) {
    if (const Player* player = playerAt(row);
        player && sendAll(banAddressCommands(writingDialect(), *player, minutes)))
        emit banChanged();
}

QString ConsoleSession::playerTableCommand() const {
    return QString::fromUtf16(client_.rules().playerTableCommand);
}

bool ConsoleSession::idleForQuietQuestion() const {
    return !closed_ && client_.isOpen() && !client_.passwordBarred() && !sequence_.isWaiting() &&
           client_.idle() && !state.waiting && !state.readingUsers && !state.readingStatus;
}

QString ConsoleSession::rosterCommand() const {
    return QString::fromUtf16(client_.rules().rosterCommand);
}

void ConsoleSession::close() {
    if (closed_)
        return;
    // Marked first: whatever the send below sets off must find this console closing.
    closed_ = true;
    sequence_.close();
    // Nothing more is read for the lists: they go with the console.
    refresh_->stop();
    opening_ = false;
    mapChangeTimer_.stop();
    mapChangePending_ = false;
    // Its echo goes into the closing window's pane; nothing after it does.
    // The client stays a moment to see the undo answered, through a lost
    // datagram or a stale challenge.
    const std::optional<QString> undo = logTargetUndo();
    if (undo)
        echo(*undo);
    client_.closeSoon(undo.value_or(QString()));
    if (logSubscription_) {
        logs_.unsubscribe(logSubscription_);
        logSubscription_ = 0;
    }
}

} // namespace bw
