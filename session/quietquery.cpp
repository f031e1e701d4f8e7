#include "session/quietquery.h"

#include "platform/clock.h"
#include "session/session.h"
#include "wire/text.h"

#include <QRegularExpression>

namespace bw {

bool ConsoleSession::sendQuiet(const QString& txt) {
    if (closed_ || !rcon_.isOpen())
        return false;
    replies_.commandSent(txt);
    transmit(text::encode(dialect_.value_or(Dialect::Classic), txt));
    return true;
}

QuietQuery::QuietQuery(ConsoleSession& session, Clock& clock, QObject* parent)
    : QObject(parent), session_(session), clock_(clock) {
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, &QuietQuery::finish);
    // The open engine marks the end of an answer: no need to wait for silence.
    connect(&session_, &ConsoleSession::answerLines, this, [this](const QStringList&, bool ended) {
        if (ended && collecting_ && !lines_.isEmpty())
            finish();
    });
    session_.setAnswerTap([this](const QString& line) { return take(line); });
}

QuietQuery::~QuietQuery() {
    session_.setAnswerTap({});
}

bool QuietQuery::ask(const QString& command, Done done) {
    if (collecting_ || !session_.sendQuiet(command))
        return false;
    collecting_ = true;
    lines_.clear();
    done_ = std::move(done);
    silence_.start(clock_.limit(kFirstAnswer));
    return true;
}

bool QuietQuery::take(const QString& line) {
    if (!collecting_)
        return false;
    lines_.append(line);
    silence_.start(clock_.limit(kSilence));
    return true;
}

void QuietQuery::stop() {
    if (collecting_)
        finish();
}

void QuietQuery::finish() {
    silence_.stop();
    collecting_ = false;
    // Handed over before the callback runs: it may well ask the next question.
    Done done = std::move(done_);
    done_ = nullptr;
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
    QStringList names;
    int rulers = 0;
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        if (text.startsWith(QStringLiteral("-----"))) {
            if (++rulers == 2)
                break;
            continue;
        }
        if (rulers == 0 || text.isEmpty())
            continue;
        // "sv_gravity      :      800, sv" and the bare names of a cmdlist.
        const QString first = text.section(separator, 0, 0, QString::SectionSkipEmpty);
        if (name.match(first).hasMatch() && !names.contains(first))
            names.append(first);
    }
    return names;
}

} // namespace bw
