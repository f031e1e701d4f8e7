#include "cli/rconrun.h"

#include "wire/text.h"

namespace bw::cli {

namespace {

QString seconds(std::chrono::milliseconds t) {
    return QString::number(static_cast<double>(t.count()) / 1000.0, 'g', 6);
}

} // namespace

RconRun::RconRun(const ConnTarget& target, const QStringList& commands,
                 std::chrono::milliseconds timeout, Output& output, QObject* parent)
    : QObject(parent), target_(target), commands_(commands), timeout_(timeout), output_(output),
      client_(lookup_, clock_, output.secrets(), target.protocol) {
    client_.setPassword(target.password);
    connect(&client_, &RconClient::opened, this, &RconRun::opened);
    connect(&client_, &RconClient::answerArrived, this, &RconRun::answerArrived);
    connect(&client_, &RconClient::datagramRead, this, &RconRun::datagramRead);
    // The refusing datagram's own lines follow at once and say why.
    connect(&client_, &RconClient::verdictChanged, this, [this](RconClient::Verdict verdict) {
        refusal_ = verdict == RconClient::Verdict::Refused;
    });
    connect(&client_, &RconClient::rejected, this,
            [this](const QString& text) { output_.error(text); });
    connect(&client_, &RconClient::notSent, this,
            [this](const QString& command, const QString& why) {
                output_.error(QStringLiteral("not sent: %1 (%2)").arg(command, why));
            });
    connect(&client_, &RconClient::unreachable, this, [this] {
        output_.error(QStringLiteral("nothing listens at %1: the server is down or the port is "
                                     "wrong")
                          .arg(target_.hostPort()));
        finish(NoAnswer);
    });
    connect(&client_, &RconClient::lineCut, this, [this](qsizetype bytes) {
        output_.error(
            QStringLiteral("an answer line was too long: %1 bytes of it were cut").arg(bytes));
    });
    quiet_.setSingleShot(true);
    quiet_.setTimerType(Qt::PreciseTimer);
    connect(&quiet_, &QTimer::timeout, this, &RconRun::quietPassed);
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &RconRun::deadlinePassed);
}

RconRun::~RconRun() = default;

void RconRun::start() {
    bool ok = false;
    const uint port = target_.port.toUInt(&ok, 10);
    if (!text::isDecimal(target_.port) || !ok || port < 1 || port > 65535) {
        output_.error(QStringLiteral("bad port: \"%1\" is not a whole number from 1 to 65535")
                          .arg(target_.port));
        finish(BadUsage);
        return;
    }
    client_.open(target_.host, static_cast<quint16>(port));
}

void RconRun::opened(bool open) {
    if (phase_ != Phase::Idle)
        return;
    if (!open) {
        output_.error(client_.lookupTimedOut()
                          ? QStringLiteral("looking up %1 took too long").arg(target_.host)
                          : QStringLiteral("cannot find the host %1").arg(target_.host));
        finish(NoAnswer);
        return;
    }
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

void RconRun::send(const QString& command) {
    lines_.clear();
    phase_ = Phase::Awaiting;
    deadline_.start(timeout_);
    client_.send(command);
}

void RconRun::sendNext() {
    if (next_ == commands_.size()) {
        finish(Answered);
        return;
    }
    send(commands_[next_]);
}

void RconRun::answerArrived(const RconClient::Answer& answer) {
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

void RconRun::datagramRead() {
    // Pieces of a split answer count as the server still talking.
    if (phase_ == Phase::Collecting)
        quiet_.start(kQuiet);
}

void RconRun::quietPassed() {
    if (phase_ != Phase::Collecting)
        return;
    // An unfinished last line of a plain answer is read now; that may end
    // the answer from inside.
    client_.endAnswer();
    if (phase_ == Phase::Collecting)
        answerEnded();
}

void RconRun::answerEnded() {
    quiet_.stop();
    phase_ = Phase::Idle;
    if (proving_) {
        proving_ = false;
        if (const std::optional<Dialect> d = client_.dialect())
            output_.status(QStringLiteral("%1 speaks %2 rcon; --dialect %2 skips asking")
                               .arg(target_.hostPort(), dialectName(*d)));
    } else {
        output_.answer(lines_);
        ++next_;
    }
    lines_.clear();
    sendNext();
}

void RconRun::refused(const RconClient::Answer& answer) {
    if (phase_ == Phase::Done)
        return;
    QStringList said;
    for (const QString& line : answer.lines + QStringList{answer.unfinished}) {
        if (!line.trimmed().isEmpty())
            said << line.trimmed();
    }
    output_.error(
        QStringLiteral("the server refused the password (%1)").arg(said.join(QStringLiteral(" "))));
    finish(Refused);
}

void RconRun::deadlinePassed() {
    if (phase_ != Phase::Awaiting)
        return;
    QString which;
    if (!proving_ && commands_.size() > 1)
        which = QStringLiteral(" to command %1 of %2").arg(next_ + 1).arg(commands_.size());
    output_.error(QStringLiteral("no answer from %1 within %2 s%3")
                      .arg(target_.hostPort(), seconds(timeout_), which));
    // A server that stays silent on a wrong password.
    const std::optional<Dialect> dialect = client_.dialect();
    if (!answeredOnce_ && (!dialect || rulesOf(*dialect).silentOnBadPassword))
        output_.error(QStringLiteral("a server without rcon challenge does not answer a wrong "
                                     "password: check the password"));
    finish(NoAnswer);
}

void RconRun::finish(int code) {
    if (phase_ == Phase::Done)
        return;
    phase_ = Phase::Done;
    quiet_.stop();
    deadline_.stop();
    client_.close();
    emit finished(code);
}

} // namespace bw::cli
