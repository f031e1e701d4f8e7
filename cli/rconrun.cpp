#include "cli/rconrun.h"

namespace bw::cli {

namespace {

QString seconds(std::chrono::milliseconds t) {
    return QString::number(static_cast<double>(t.count()) / 1000.0, 'g', 6);
}

} // namespace

void RconRun::NoDialogs::message(const QString&, Closed closed) {
    if (closed)
        closed();
}

void RconRun::NoDialogs::information(const QString&, Closed closed) {
    if (closed)
        closed();
}

void RconRun::NoDialogs::ask(const QString&, Answered answered) {
    if (answered)
        answered(false);
}

RconRun::RconRun(const ConnTarget& target, const QStringList& commands,
                 std::chrono::milliseconds timeout, Output& output, QObject* parent)
    : QObject(parent), target_(target), commands_(commands), timeout_(timeout), output_(output),
      // The log port is never subscribed to, so it is never bound.
      logs_(LogListener::kPort),
      session_(
          output.panes(),
          ConsoleSession::Services{beeper_, clock_, dialogs_, process_, sockets_, lookup_, logs_},
          target) {
    output_.setSecret(target.password);
    connect(&session_, &ConsoleSession::rconOpened, this, &RconRun::opened);
    connect(&session_, &ConsoleSession::answerLines, this, &RconRun::linesRead);
    connect(&session_, &ConsoleSession::answerRead, this, &RconRun::datagramRead);
    quiet_.setSingleShot(true);
    quiet_.setTimerType(Qt::PreciseTimer);
    connect(&quiet_, &QTimer::timeout, this, &RconRun::quietPassed);
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &RconRun::deadlinePassed);
}

RconRun::~RconRun() = default;

void RconRun::start() {
    // A port the session cannot use is reported by it, in red.
    if (!session_.openrcon())
        finish(BadUsage);
}

void RconRun::opened(bool open) {
    if (phase_ != Phase::Idle)
        return;
    if (!open) {
        const bool stillLooking = session_.rcon().state() == RconChannel::State::ResolvingHost;
        output_.error(stillLooking ? QStringLiteral("looking up %1 took too long").arg(target_.host)
                                   : QStringLiteral("cannot find the host %1").arg(target_.host));
        finish(NoAnswer);
        return;
    }
    ConsoleState& state = session_.state;
    state.rconpass = target_.password;
    // Answer lines reach us through answerLines; waiting keeps the session
    // from reading them as a users table or showing them, and makes it mark
    // a refusal.
    state.waiting = true;
    if (!session_.dialect()) {
        // As the window does: the challenge probe and "users" together tell
        // the dialect and prove the password, before any command of ours
        // goes out in a shape the server might take apart differently.
        proving_ = true;
        session_.probeDialect();
        send(QStringLiteral("users"));
        return;
    }
    sendNext();
}

void RconRun::send(const QString& command) {
    session_.state.rconReply.reset();
    lines_.clear();
    phase_ = Phase::Awaiting;
    deadline_.start(timeout_);
    session_.sendstring(command);
}

void RconRun::sendNext() {
    if (next_ == commands_.size()) {
        finish(Answered);
        return;
    }
    send(commands_[next_]);
}

void RconRun::linesRead(const QStringList& lines, bool ended) {
    if (phase_ == Phase::Awaiting) {
        deadline_.stop();
        phase_ = Phase::Collecting;
        answeredOnce_ = true;
    }
    if (phase_ != Phase::Collecting)
        return;
    lines_ += lines;
    if (ended)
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
    session_.endAnswer();
    if (phase_ == Phase::Collecting)
        answerEnded();
}

void RconRun::answerEnded() {
    quiet_.stop();
    phase_ = Phase::Idle;
    if (session_.state.rconReply == RconReply::Bad) {
        QStringList said;
        for (const QString& line : std::as_const(lines_)) {
            if (!line.trimmed().isEmpty())
                said << line.trimmed();
        }
        // A banned address hears the ban once for each datagram it sent.
        said.removeDuplicates();
        output_.error(QStringLiteral("the server refused the password (%1)")
                          .arg(said.join(QStringLiteral(" "))));
        finish(Refused);
        return;
    }
    if (proving_) {
        proving_ = false;
        if (const std::optional<Dialect> d = session_.dialect())
            output_.status(QStringLiteral("%1 speaks %2 rcon; --dialect %2 skips asking")
                               .arg(target_.hostPort(), dialectName(*d)));
    } else {
        output_.answer(lines_);
        ++next_;
    }
    lines_.clear();
    sendNext();
}

void RconRun::deadlinePassed() {
    if (phase_ != Phase::Awaiting)
        return;
    QString which;
    if (!proving_ && commands_.size() > 1)
        which = QStringLiteral(" to command %1 of %2").arg(next_ + 1).arg(commands_.size());
    output_.error(QStringLiteral("no answer from %1 within %2 s%3")
                      .arg(target_.hostPort(), seconds(timeout_), which));
    // The engine without challenge stays silent on a wrong password.
    const std::optional<Dialect> dialect = session_.dialect();
    if (!answeredOnce_ && (!dialect || *dialect == Dialect::Plain))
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
    emit finished(code);
}

} // namespace bw::cli
