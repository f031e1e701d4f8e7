#include "session/quietquery.h"

#include "platform/clock.h"
#include "session/session.h"

#include <QRegularExpression>

namespace bw {

QuietQuery::QuietQuery(ConsoleSession& session, Clock& clock, QObject* parent)
    : QObject(parent), session_(session), clock_(clock) {
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, &QuietQuery::finish);
    // An answer that shows it is complete needs no wait for silence.
    connect(&session_, &ConsoleSession::answerLines, this, [this](const QStringList&, bool) {
        if (collecting_ && complete_ && !lines_.isEmpty() && complete_(lines_))
            finish();
    });
    // The answer to a command of the console's own may come next: what the
    // query collected stops here.
    connect(&session_, &ConsoleSession::commandSending, this, [this] { stop(); });
    session_.setAnswerTap([this](const QString& line) { return take(line); });
}

QuietQuery::~QuietQuery() {
    session_.setAnswerTap({});
}

bool QuietQuery::ask(const QString& command, Done done, Complete complete) {
    if (collecting_ || !session_.sendQuiet(command))
        return false;
    collecting_ = true;
    lines_.clear();
    done_ = std::move(done);
    complete_ = std::move(complete);
    silence_.start(clock_.limit(kFirstAnswer));
    return true;
}

bool QuietQuery::take(const QString& line) {
    if (!collecting_)
        return false;
    if (lines_.size() < kMaxLines)
        lines_.append(line);
    silence_.start(clock_.limit(kSilence));
    return true;
}

void QuietQuery::stop() {
    if (!collecting_)
        return;
    interrupted_ = true;
    finish();
    interrupted_ = false;
}

void QuietQuery::finish() {
    silence_.stop();
    collecting_ = false;
    // Handed over before the callback runs: it may well ask the next question.
    Done done = std::move(done_);
    done_ = nullptr;
    complete_ = nullptr;
    const QStringList lines = std::move(lines_);
    lines_.clear();
    if (done)
        done(lines);
}

QStringList listedNames(const QStringList& lines) {
    // Engine commands start with a letter or underscore; key bindings such
    // as +attack carry a sign in front.
    static const QRegularExpression name(QStringLiteral("^[+-]?[A-Za-z_][A-Za-z0-9_.]*$"));
    static const QRegularExpression separator(QStringLiteral("[\\s:]"));
    // The open engine's lists have no rulers, only a count at the end.
    static const QRegularExpression count(
        QStringLiteral("^\\d+\\s+(total\\s+)?(cvars|commands)(\\s+total)?$"),
        QRegularExpression::CaseInsensitiveOption);

    auto rulerFrom = [&](qsizetype from) {
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (lines[i].trimmed().startsWith(QStringLiteral("-----")))
                return i;
        }
        return qsizetype(-1);
    };
    qsizetype first = 0;
    qsizetype last = lines.size();
    if (const qsizetype ruler = rulerFrom(0); ruler >= 0) {
        first = ruler + 1;
        if (const qsizetype closing = rulerFrom(first); closing >= 0)
            last = closing;
    } else {
        qsizetype footer = -1;
        for (qsizetype i = 0; i < lines.size() && footer < 0; ++i) {
            if (count.match(lines[i].trimmed()).hasMatch())
                footer = i;
        }
        // Neither rulers nor a count: the server does not know the command.
        if (footer < 0)
            return {};
        last = footer;
    }

    QStringList names;
    for (qsizetype i = first; i < last; ++i) {
        const QString text = lines[i].trimmed();
        if (text.isEmpty())
            continue;
        // "sv_gravity      :      800, sv", " sv_gravity  "800" ..." and
        // the bare names of a cmdlist.
        const QString word = text.section(separator, 0, 0, QString::SectionSkipEmpty);
        if (name.match(word).hasMatch() && !names.contains(word))
            names.append(word);
    }
    return names;
}

} // namespace bw
