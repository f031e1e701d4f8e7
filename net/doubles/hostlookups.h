#pragma once

// Host lookups for tests: one that never answers, one that fails.

#include "net/hostlookup.h"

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

} // namespace bw::test
