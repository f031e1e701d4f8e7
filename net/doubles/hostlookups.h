#pragma once

// Host lookups for tests: one that never answers, one that fails, one that
// answers when the test says.

#include "net/hostlookup.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace bw::test {

// A lookup that never answers: the host stays unresolved.
class SilentHostLookup final : public HostLookup {
public:
    void lookup(const QString& host, QObject*, Done) override { asked << host; }
    QStringList asked;
};

// A lookup that fails on the next pass of the event loop.
class FailingHostLookup final : public HostLookup {
public:
    void lookup(const QString&, QObject* context, Done done) override {
        QTimer::singleShot(0, context, [done] { done(std::nullopt); });
    }
};

// A lookup that holds every question until the test answers it, in any
// order, as a real resolver may answer late. An answer goes nowhere once the
// asker is gone, as the real lookup promises.
class HeldHostLookup final : public HostLookup {
public:
    void lookup(const QString& host, QObject* context, Done done) override {
        asked << host;
        held << Question{QPointer<QObject>(context), std::move(done)};
    }
    // Answers the question asked `index`-th, counting from 0.
    void answer(qsizetype index, std::optional<QHostAddress> address) {
        const Question& q = held.at(index);
        if (q.context)
            q.done(address);
    }
    QStringList asked;

private:
    struct Question {
        QPointer<QObject> context;
        Done done;
    };
    QList<Question> held;
};

} // namespace bw::test
