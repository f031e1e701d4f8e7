/*
 * Turns parsed options into connection targets with their passwords. resolveTarget serves a single
 * server, from the address book or from --host, and resolveFleet serves several, from the book
 * alone. The book paths share the same steps: read the book, find the rows, check the password,
 * build the target. They differ on an unusable password: for a single server it is an error, while
 * in a fleet the entry stays listed with the reason in notSent, so the other servers can still be
 * used.
 */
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

// The address book, only read, or why there is none.
std::optional<QList<ServerEntry>> readBook(QString& error) {
    // Opening the store makes the file when it is missing; a lookup has no
    // business leaving an empty book behind.
    const QString path = QtSettingsStore::defaultFilePath();
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("there is no address book at ") + path;
        return std::nullopt;
    }
    QtSettingsStore settings(path);
    SodiumProtector protector;
    StdRandom random;
    SystemClock clock;
    // The store is declared after the four objects it is given, so it is destroyed before them.
    BookStore store(settings, protector, random, clock);
    return store.load();
}

// The one row named `name`, or -1 with `error` saying why.
int rowNamed(const QList<ServerEntry>& book, const QString& name, QString& error) {
    // Every match is collected instead of stopping at the first, since a shared name must be
    // noticed. Names are compared exactly, including case, unlike group names in resolveFleet.
    QList<int> rows;
    for (int i = 0; i < book.size(); ++i) {
        if (book[i].name == name)
            rows << i;
    }
    if (rows.isEmpty()) {
        error = QStringLiteral("the address book has no entry named \"%1\"").arg(name);
        return -1;
    }
    // Picking one of several rows could send the commands to the wrong server.
    if (rows.size() > 1) {
        // The count is filled in first and the name last, so a "%2" inside a name is not taken for
        // a placeholder.
        error = QStringLiteral("the address book has %1 entries named \"%2\"; rename all but one")
                    .arg(rows.size())
                    .arg(name);
        return -1;
    }
    return rows.first();
}

// Why nothing may be sent to the entry's server, or nothing when it may.
QString passwordProblem(const ServerEntry& entry) {
    // Tested before the empty password, so that an entry whose password does not open is reported
    // with that reason and not as having none.
    if (entry.unopenedPassword)
        return QStringLiteral("the password of \"%1\" does not open: %2")
            .arg(entry.name, entry.unopenedPassword->reason);
    if (entry.password.isEmpty())
        return QStringLiteral("the entry \"%1\" has no password").arg(entry.name);
    return {};
}

// An empty dialect leaves the protocol open, to be found by asking the server.
ConnTarget targetOfEntry(const ServerEntry& entry, std::optional<Dialect> dialect) {
    ConnTarget target;
    target.host = entry.address.trimmed();
    target.port = entry.port.trimmed();
    target.password = entry.password;
    target.protocol = dialect;
    return target;
}

Resolved fromBook(const Options& options) {
    QString error;
    const std::optional<QList<ServerEntry>> book = readBook(error);
    if (!book)
        return failed(error);
    // Takes the first name and ignores the rest, so it needs a non-empty list; options for which
    // fleet() is true belong to resolveFleet.
    const QString& name = options.servers.first();
    const int row = rowNamed(*book, name, error);
    if (row < 0)
        return failed(error);
    const ServerEntry& entry = book->at(row);
    if (const QString problem = passwordProblem(entry); !problem.isEmpty())
        return failed(problem);
    // Only the command line's dialect is used here; the entry's own is not consulted, unlike in
    // resolveFleet.
    return {targetOfEntry(entry, options.dialect), {}};
}

} // namespace

ResolvedFleet resolveFleet(const Options& options) {
    QString error;
    const std::optional<QList<ServerEntry>> book = readBook(error);
    if (!book)
        return {{}, error};
    // Row numbers identify the servers, so one reached by name and again through a group is listed
    // once. With --server b and a group holding rows a (0) and b (1), the result is 1, 0.
    QList<int> rows;
    for (const QString& name : options.servers) {
        const int row = rowNamed(*book, name, error);
        if (row < 0)
            return {{}, error};
        if (!rows.contains(row))
            rows << row;
    }
    for (const QString& group : options.groups) {
        bool any = false;
        for (int row = 0; row < book->size(); ++row) {
            if (!book->at(row).groups.contains(group.trimmed(), Qt::CaseInsensitive))
                continue;
            // Set before the duplicate check: a group whose members were all listed already is
            // still a group with entries, not an error.
            any = true;
            if (!rows.contains(row))
                rows << row;
        }
        if (!any)
            return {{}, QStringLiteral("no address book entry is in the group \"%1\"").arg(group)};
    }
    ResolvedFleet fleet;
    for (const int row : std::as_const(rows)) {
        const ServerEntry& entry = book->at(row);
        FleetTarget t;
        t.name = entry.name;
        // The dialect named on the command line, or else each entry's own.
        t.target = targetOfEntry(entry, options.dialect ? options.dialect
                                                        : dialectFromName(entry.dialect));
        t.notSent = passwordProblem(entry);
        fleet.targets << t;
    }
    return fleet;
}

Resolved resolveTarget(const Options& options, const QProcessEnvironment& environment) {
    if (!options.servers.isEmpty())
        return fromBook(options);

    QString password;
    // A password file takes the place of the environment variable. If it cannot be read or starts
    // with an empty line, the variable is not tried instead.
    if (!options.passwordFile.isEmpty()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("cannot read the password file %1: %2")
                              .arg(options.passwordFile, file.errorString()));
        QByteArray line = file.readLine();
        // The LF has to go first, as it hides the CR: "abc\r\n" becomes "abc\r" and then "abc".
        // Other blanks stay, since they may belong to the password.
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
