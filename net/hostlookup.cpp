#include "net/hostlookup.h"

#include <QHostInfo>
#include <QPointer>
#include <QTimer>

namespace bw {

void QtHostLookup::lookup(const QString& host, QObject* context, Done done) {
    QHostAddress literal;
    if (literal.setAddress(host) && literal.protocol() == QAbstractSocket::IPv4Protocol) {
        // Answer on a later pass of the event loop, like a real lookup.
        QTimer::singleShot(0, context, [done, literal] { done(literal); });
        return;
    }
    QHostInfo::lookupHost(host, context, [done](const QHostInfo& info) {
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                done(a);
                return;
            }
        }
        done(std::nullopt);
    });
}

} // namespace bw
