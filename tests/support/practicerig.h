#pragma once

// The practice server on a port of the system's choosing, playing one
// dialect with a known password and two maps: the peer of the tests that run
// a whole console against a server.

#include "practice/practiceserver.h"
#include "session/conntarget.h"
#include "wire/dialect.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace bw::test {

inline const QString kPracticePassword = QStringLiteral("s3cr3t-pw");

struct PracticeRig {
    explicit PracticeRig(Dialect dialect, const QString& password = kPracticePassword) {
        server.setDialect(dialect);
        server.setPort(0);
        server.setPassword(password);
        server.setMaps({QStringLiteral("crossfire"), QStringLiteral("datacore")});
        if (!server.start())
            qFatal("practice server did not start");
    }
    // "address:port password", as the book hands it over.
    QString target(const QString& password = kPracticePassword) const {
        return QStringLiteral("127.0.0.1:%1 %2").arg(server.port()).arg(password);
    }
    // The same with the dialect chosen in the book.
    ConnTarget target(Dialect dialect, const QString& password = kPracticePassword) const {
        ConnTarget t = parseTarget(target(password));
        t.protocol = dialect;
        return t;
    }
    // Refused passwords from this machine, as the server counted them.
    int refused() const { return server.refusedPasswords(QHostAddress(QHostAddress::LocalHost)); }
    practice::PracticeServer server;
};

inline bool anyLineHas(const QStringList& lines, const QString& text) {
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString& l) { return l.contains(text); });
}

} // namespace bw::test
