#include "cli/credentials.h"

#include "addressbook/bookstore.h"
#include "platform/clock.h"
#include "platform/qtsettingsstore.h"
#include "platform/random.h"
#include "platform/sodiumprotector.h"

#include <QFile>
#include <QFileInfo>

namespace bw::cli {

namespace {

Resolved failed(const QString& error) {
    return {std::nullopt, error};
}

Resolved fromBook(const Options& options) {
    // Opening the store makes the file when it is missing; a lookup has no
    // business leaving an empty book behind.
    const QString path = QtSettingsStore::defaultFilePath();
    if (!QFileInfo::exists(path))
        return failed(QStringLiteral("there is no address book at ") + path);
    QtSettingsStore settings(path);
    SodiumProtector protector;
    StdRandom random;
    SystemClock clock;
    BookStore store(settings, protector, random, clock);
    Book book;
    store.load(book);

    QList<int> rows;
    for (int i = 0; i < book.names.size(); ++i) {
        if (book.names[i] == options.server)
            rows << i;
    }
    if (rows.isEmpty())
        return failed(
            QStringLiteral("the address book has no entry named \"%1\"").arg(options.server));
    if (rows.size() > 1)
        return failed(
            QStringLiteral("the address book has %1 entries named \"%2\"; rename all but one")
                .arg(rows.size())
                .arg(options.server));
    const int row = rows.first();
    if (book.unopened.contains(row))
        return failed(QStringLiteral("the password of \"%1\" does not open: %2")
                          .arg(options.server, book.unopened.value(row).reason));
    if (book.passwords[row].isEmpty())
        return failed(QStringLiteral("the entry \"%1\" has no password").arg(options.server));
    ConnTarget target;
    target.host = book.addresses[row].trimmed();
    target.port = book.ports[row].trimmed();
    target.password = book.passwords[row];
    target.protocol = options.dialect;
    return {target, {}};
}

} // namespace

Resolved resolveTarget(const Options& options, const QProcessEnvironment& environment) {
    if (!options.server.isEmpty())
        return fromBook(options);

    QString password;
    if (!options.passwordFile.isEmpty()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("cannot read the password file %1: %2")
                              .arg(options.passwordFile, file.errorString()));
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        password = QString::fromUtf8(line);
        if (password.isEmpty())
            return failed(QStringLiteral("the first line of %1 is empty: no password")
                              .arg(options.passwordFile));
    } else {
        password = environment.value(QString::fromLatin1(kPasswordVariable));
        if (password.isEmpty())
            return failed(QStringLiteral("no password: give --password-file FILE or set ") +
                          QString::fromLatin1(kPasswordVariable));
    }
    ConnTarget target;
    target.host = options.host;
    target.port = options.port;
    target.password = password;
    target.protocol = options.dialect;
    return {target, {}};
}

} // namespace bw::cli
