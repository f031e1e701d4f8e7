#include "session/commandrun.h"

#include "session/secrets.h"
#include "wire/text.h"

#include <algorithm>

namespace bw {

namespace {

QString seconds(std::chrono::milliseconds t) {
    return QString::number(static_cast<double>(t.count()) / 1000.0, 'g', 6);
}

} // namespace

QString outcomeWords(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Answered:
        return QStringLiteral("answered");
    case RunOutcome::Refused:
        return QStringLiteral("refused");
    case RunOutcome::RefusedBefore:
        return QStringLiteral("refused earlier");
    case RunOutcome::NoAnswer:
        return QStringLiteral("no answer");
    case RunOutcome::Unreachable:
        return QStringLiteral("nothing listens");
    case RunOutcome::HostNotFound:
        return QStringLiteral("host not found");
    case RunOutcome::NotSent:
        return QStringLiteral("not sent");
    case RunOutcome::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

CommandRun::CommandRun(HostLookup& lookup, Clock& clock, SecretRegistry& secrets,
                       PasswordGuard& guard, const ConnTarget& target, const QStringList& commands,
                       std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), clock_(clock), target_(target), commands_(commands), timeout_(timeout),
      client_(lookup, clock, secrets, guard, target.protocol) {
    result_.dialect = target.protocol;
    client_.setPassword(target.password);
    connect(&client_, &RconClient::opened, this, &CommandRun::opened);
    connect(&client_, &RconClient::answerArrived, this, &CommandRun::answerArrived);
    connect(&client_, &RconClient::datagramRead, this, &CommandRun::datagramRead);
    // The refusing datagram's own lines follow at once and say why.
    connect(&client_, &RconClient::verdictChanged, this, [this](RconClient::Verdict verdict) {
        refusal_ = verdict == RconClient::Verdict::Refused;
        if (client_.barredEarlier())
            barredEarlier();
    });
    connect(&client_, &RconClient::rejected, this, [this](const QString& text) { say(text); });
    connect(&client_, &RconClient::notSent, this,
            [this](const QString& command, const QString& why) {
                if (phase_ != Phase::Done)
                    say(QStringLiteral("not sent: %1 (%2)").arg(command, why));
            });
    connect(&client_, &RconClient::unreachable, this, [this] {
        if (phase_ == Phase::Done)
            return;
        say(QStringLiteral("nothing listens at %1: the server is down or the port is wrong")
                .arg(target_.hostPort()));
        finish(RunOutcome::Unreachable);
    });
    // The client ends an answer that never stops: what it was for cannot be
    // told from what comes after, so the run ends there.
    connect(&client_, &RconClient::answerCut, this, [this](RconClient::AnswerLimit limit) {
        if (phase_ == Phase::Done)
            return;
        say(limit == RconClient::AnswerLimit::Duration
                ? QStringLiteral("%1 did not finish answering: its answer went on for more than "
                                 "%2 s")
                      .arg(target_.hostPort(), seconds(RconClient::kAnswerLongest))
                : QStringLiteral("%1 did not finish answering: its answer brought more than %2 KiB")
                      .arg(target_.hostPort())
                      .arg(RconClient::kAnswerMostBytes / 1024));
        finish(RunOutcome::NoAnswer);
    });
    connect(&client_, &RconClient::lineCut, this, [this](qsizetype bytes) {
        say(QStringLiteral("an answer line was too long: %1 bytes of it were cut").arg(bytes));
    });
    quiet_.setSingleShot(true);
    quiet_.setTimerType(Qt::PreciseTimer);
    connect(&quiet_, &QTimer::timeout, this, &CommandRun::quietPassed);
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &CommandRun::deadlinePassed);
    overall_.setSingleShot(true);
    connect(&overall_, &QTimer::timeout, this, &CommandRun::overallPassed);
}

CommandRun::~CommandRun() = default;

std::chrono::milliseconds CommandRun::overallLimit() const {
    // A day's timeout over many commands passes what a timer holds, and the
    // timer would take what is left of it as the limit, ending the run at
    // once or never: the limit is cut to the longest wait, and a sum that
    // could overflow is never computed.
    const std::chrono::milliseconds fixed =
        RconClient::kLookupLimit + std::chrono::milliseconds(1000);
    const std::chrono::milliseconds perCommand =
        std::clamp(timeout_, std::chrono::milliseconds(0), kLongestWait) + 2 * kQuiet;
    const qint64 steps = qint64(commands_.size()) + 1;
    if (steps > (kLongestWait - fixed) / perCommand)
        return kLongestWait;
    return fixed + steps * perCommand;
}

void CommandRun::start() {
    if (started_ || phase_ != Phase::Idle)
        return;
    started_ = true;
    startedAt_ = clock_.now();
    bool ok = false;
    const uint port = target_.port.toUInt(&ok, 10);
    if (!text::isDecimal(target_.port) || !ok || port < 1 || port > 65535) {
        say(QStringLiteral("bad port: \"%1\" is not a whole number from 1 to 65535")
                .arg(target_.port));
        finish(RunOutcome::NotSent);
        return;
    }
    // A server that keeps an answer trickling in forever must not hold the
    // run open.
    overall_.start(overallLimit());
    client_.open(target_.host, static_cast<quint16>(port));
}

void CommandRun::stop() {
    if (phase_ == Phase::Done)
        return;
    phase_ = Phase::Done;
    quiet_.stop();
    deadline_.stop();
    overall_.stop();
    client_.close();
    result_.outcome = RunOutcome::Stopped;
    if (started_)
        result_.elapsedMs = (clock_.now() - startedAt_).count();
}

void CommandRun::opened(bool open) {
    if (phase_ != Phase::Idle)
        return;
    if (!open) {
        say(client_.lookupTimedOut()
                ? QStringLiteral("looking up %1 took too long").arg(target_.host)
                : QStringLiteral("cannot find the host %1").arg(target_.host));
        finish(RunOutcome::HostNotFound);
        return;
    }
    if (turn_ && !turn_(client_.channel().serverAddress(), client_.channel().serverPort())) {
        held_ = true;
        overall_.stop();
        return;
    }
    begin();
}

void CommandRun::proceed() {
    if (!held_ || phase_ != Phase::Idle)
        return;
    held_ = false;
    overall_.start(overallLimit());
    begin();
}

void CommandRun::begin() {
    if (!client_.dialect()) {
        // As the window does: the challenge request and "users" together
        // tell the dialect and prove the password, before any command of
        // ours goes out in a shape the server might take apart differently.
        proving_ = true;
        client_.detect();
        send(QStringLiteral("users"));
        return;
    }
    sendNext();
}

void CommandRun::send(const QString& command) {
    lines_.clear();
    phase_ = Phase::Awaiting;
    deadline_.start(std::min(timeout_, kLongestWait));
    client_.send(command);
}

void CommandRun::sendNext() {
    if (next_ == commands_.size()) {
        finish(RunOutcome::Answered);
        return;
    }
    // Once the dialect is known, before the first command: a list with a
    // command that would give the server a password or log secret other than
    // the one written goes nowhere, rather than stopping half done.
    if (next_ == 0) {
        for (const QString& command : std::as_const(commands_)) {
            const QString problem =
                SecretRegistry::serverSettings(client_.dialect(), command).problem;
            if (!problem.isEmpty()) {
                say(QStringLiteral("not sent: %1 (%2)").arg(command, problem));
                finish(RunOutcome::NotSent);
                return;
            }
        }
    }
    send(commands_[next_]);
}

void CommandRun::answerArrived(const RconClient::Answer& answer) {
    if (phase_ == Phase::Done)
        return;
    if (refusal_) {
        refused(answer);
        return;
    }
    if (phase_ == Phase::Awaiting) {
        deadline_.stop();
        phase_ = Phase::Collecting;
        answeredOnce_ = true;
    }
    if (phase_ != Phase::Collecting)
        return;
    lines_ += answer.lines;
    if (!answer.unfinished.isEmpty())
        lines_ << answer.unfinished;
    if (answer.ended)
        answerEnded();
    else
        quiet_.start(kQuiet);
}

void CommandRun::datagramRead() {
    // Pieces of a split answer count as the server still talking.
    if (phase_ == Phase::Collecting)
        quiet_.start(kQuiet);
}

void CommandRun::quietPassed() {
    if (phase_ != Phase::Collecting)
        return;
    // An unfinished last line of a plain answer is read now; that may end
    // the answer from inside.
    client_.endAnswer();
    if (phase_ == Phase::Collecting)
        answerEnded();
}

void CommandRun::answerEnded() {
    quiet_.stop();
    phase_ = Phase::Idle;
    if (proving_) {
        proving_ = false;
        if (const std::optional<Dialect> d = client_.dialect()) {
            result_.dialect = d;
            result_.dialectFound = true;
            emit dialectFound(*d);
        }
    } else {
        result_.answers << lines_;
        const int index = int(next_);
        ++next_;
        emit answered(index, lines_);
    }
    lines_.clear();
    // A receiver of the signals above may have stopped the run.
    if (phase_ == Phase::Idle)
        sendNext();
}

void CommandRun::refused(const RconClient::Answer& answer) {
    QStringList said;
    for (const QString& line : answer.lines + QStringList{answer.unfinished}) {
        if (!line.trimmed().isEmpty())
            said << line.trimmed();
    }
    result_.serverWords = said.join(QStringLiteral(" "));
    say(QStringLiteral("the server refused the password (%1)").arg(result_.serverWords));
    finish(RunOutcome::Refused);
}

void CommandRun::barredEarlier() {
    if (phase_ == Phase::Done)
        return;
    if (client_.verdict() == RconClient::Verdict::Unanswered)
        say(QStringLiteral("not sent: %1 answered nothing to this password before, as it does to "
                           "a wrong one; give the password again in the book to try it")
                .arg(target_.hostPort()));
    else
        say(QStringLiteral("not sent: %1 refused this password before").arg(target_.hostPort()));
    finish(RunOutcome::RefusedBefore);
}

void CommandRun::deadlinePassed() {
    if (phase_ != Phase::Awaiting)
        return;
    QString which;
    if (!proving_ && commands_.size() > 1)
        which = QStringLiteral(" to command %1 of %2").arg(next_ + 1).arg(commands_.size());
    say(QStringLiteral("no answer from %1 within %2 s%3")
            .arg(target_.hostPort(), seconds(timeout_), which));
    // A server that stays silent on a wrong password.
    const std::optional<Dialect> dialect = client_.dialect();
    if (!answeredOnce_ && (!dialect || rulesOf(*dialect).silentOnBadPassword)) {
        result_.passwordInDoubt = true;
        say(QStringLiteral("a server without rcon challenge does not answer a wrong "
                           "password: check the password"));
        // As in a console: silence bars the password until it is given again,
        // for every sender.
        client_.markUnanswered();
    }
    finish(RunOutcome::NoAnswer);
}

void CommandRun::overallPassed() {
    if (phase_ == Phase::Done)
        return;
    say(QStringLiteral("%1 did not finish answering within %2 s")
            .arg(target_.hostPort(), seconds(overallLimit())));
    finish(RunOutcome::NoAnswer);
}

void CommandRun::say(const QString& words) {
    result_.problems << words;
    emit problem(words);
}

void CommandRun::finish(RunOutcome outcome) {
    if (phase_ == Phase::Done)
        return;
    phase_ = Phase::Done;
    quiet_.stop();
    deadline_.stop();
    overall_.stop();
    // A refusal can end the proof after the server has shown its dialect.
    if (!result_.dialect && client_.dialect()) {
        result_.dialect = client_.dialect();
        result_.dialectFound = true;
    }
    client_.close();
    result_.outcome = outcome;
    result_.elapsedMs = (clock_.now() - startedAt_).count();
    emit finished();
}

} // namespace bw
