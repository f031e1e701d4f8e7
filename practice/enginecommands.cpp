// The console commands of the Steam-era engine and of the open engine, as
// they print into an rcon answer. The texts are the engines' own.

#include "practice/practiceserver.h"

#include <QRegularExpression>

#include <algorithm>

namespace bw::practice {

namespace {

// Runs the console commands whose answers the practice server prints into rcon replies, in the
// wording of the Steam-era engine or of the open one. runEngineCommand lower-cases the first word
// and hands the arguments to one handler, which checks the word count, reads or changes the
// server's players, maps, cvars or log settings, and emits text through print. The dialect selects
// both the wording and some of the behaviour, such as how names are matched. Ban list commands and
// cvars are tried through functions that return whether they took the command, so their place in
// the chain matters.
QString pad(const QString& text, int width) {
    // The width is a minimum: "abc" at width 8 gets five leading blanks, while a text longer than
    // the width is kept whole and shifts the columns after it.
    return text.rightJustified(width, ' ');
}

// With the default width of 0 nothing is padded; number(12, 6) gives four blanks and then "12".
QString number(qint64 n, int width = 0) {
    return pad(QString::number(n), width);
}

// The engine's name for a player in its own lines (kick, validated): the team
// bracket stays empty.
QString engineName(const Player& p) {
    // The strings go into a single arg call, which fills the places in one pass, so a player name
    // that contains "%2" stays as typed. Chained calls would replace it.
    return QStringLiteral("%1<%2><%3><>").arg(p.name, QString::number(p.userId), p.uniqueId);
}

} // namespace

// The flag behind isMaps is raised for "maps" and never cleared here, so its starting value is the
// caller's business. Commands guarded by `steam` fall through on the other dialects to the ban,
// list and cvar checks, and end as an unknown command when none of those takes them.
void PracticeServer::runEngineCommand(const Args& args, bool* isMaps) {
    const QString verb = args.at(0).toLower();
    const bool steam = dialect_ == Dialect::Challenge;
    if (verb == "users" && steam) {
        engineUsers();
    } else if (verb == "maps") {
        *isMaps = true;
        engineMaps(args);
    } else if (verb == "status") {
        engineStatus();
    } else if (verb == "logaddress") {
        engineLogaddress(args);
    } else if (verb == "logaddress_add" && steam) {
        engineLogaddressAdd(args);
    } else if (verb == "logaddress_del" && steam) {
        engineLogaddressDel(args);
    } else if (verb == "logaddress_delall" && steam) {
        addedLogs_.clear();
    } else if (verb == "log") {
        engineLog(args);
    } else if (verb == "say") {
        engineSay(args);
    } else if (verb == "changelevel") {
        engineChangelevel(args);
    } else if (verb == "kick") {
        engineKick(args);
    } else if (runBanCommand(verb, args)) {
        // A ban list command; it has printed its answer.
    } else if (verb == "cvarlist") {
        print(cvarList());
    } else if (verb == "cmdlist") {
        // engineCvar must stay on the left of the &&, because it does the work of reading or
        // setting a cvar as well as testing the name. Placed behind the dialect test it would not
        // run at all for the Steam-era dialect.
        print(cmdList());
    } else if (!engineCvar(args) && !steam) {
        // The Steam-era dedicated server says nothing about an unknown command.
        print(QStringLiteral("^3Warning: ^7Unknown command \"%1\"\n").arg(args.at(0)));
    }
}

void PracticeServer::engineUsers() {
    print(QStringLiteral("userid : uniqueid : name\n"));
    print(QStringLiteral("------ : ---------: ----\n"));
    int count = 0;
    for (const Player& p : players_) {
        // Bots and players without a name are left out of both the rows and the total, so this
        // count can be lower than the one engineStatus prints, which covers the whole player list.
        if (p.bot || p.name.isEmpty())
            continue;
        print(QStringLiteral("%1 : %2 : %3\n").arg(number(p.userId, 6), p.uniqueId, p.name));
        ++count;
    }
    print(QStringLiteral("%1 users\n").arg(count));
}

void PracticeServer::engineMaps(const Args& args) {
    if (dialect_ == Dialect::Challenge) {
        if (args.count() != 2) {
            print(QStringLiteral("Usage:  maps <substring>\nmaps * for full listing\n"));
            return;
        }
        const QString filter = args.at(1);
        // An empty quoted argument passes the word count check above, and is a prefix of every
        // name; it gets no answer instead of the full list.
        if (filter.isEmpty())
            return;
        // A prefix of the file name; "*" lists everything, in directory order.
        auto wanted = [&](const QString& map) {
            // The extension is added before comparing, so "cross" and "crossfire.bsp" both find
            // crossfire, while "fire" does not. Whatever follows a leading "*" is ignored.
            return filter.startsWith('*') ||
                   (map + QStringLiteral(".bsp")).startsWith(filter, Qt::CaseInsensitive);
        };
        print(QStringLiteral("-------------\n"));
        // Two passes over the same list put the outdated maps first and the others after them,
        // each group in the order of maps_. The lookup uses the lower-case name, so outdatedMaps_
        // has to hold lower-case names.
        for (const QString& map : maps_) {
            if (outdatedMaps_.contains(map.toLower()) && wanted(map))
                print(QStringLiteral("OUTDATED:  %1.bsp\n").arg(map));
        }
        for (const QString& map : maps_) {
            if (!outdatedMaps_.contains(map.toLower()) && wanted(map))
                print(QStringLiteral("%1.bsp\n").arg(map));
        }
        return;
    }

    if (args.count() != 2) {
        print(QStringLiteral("Usage: maps <substring>\nmaps * for full listing\n"));
        return;
    }
    // The open engine searches maps/*<substring>*.bsp and sorts the result.
    const QRegularExpression pattern(
        QRegularExpression::wildcardToRegularExpression('*' + args.at(1) + QStringLiteral("*.bsp")),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString& map : maps_) {
        // The converted pattern has to match the whole file name, and the stars on both sides turn
        // it into a substring search: "fire" becomes "*fire*.bsp" and finds crossfire.bsp.
        // Wildcards typed by the user work too, so "b?unce" finds bounce.
        if (pattern.match(map + QStringLiteral(".bsp")).hasMatch())
            found << map;
    }
    if (found.isEmpty()) {
        print(QStringLiteral("No related map found in \"valve/maps\"\n"));
        return;
    }
    // Ignoring case keeps "Bounce" next to "boot_camp" instead of putting all capitals first.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& map : found) {
        const QString format = outdatedMaps_.contains(map.toLower()) ? QStringLiteral("??")
                                                                     : QStringLiteral("Half-Life");
        // Name, format, then title, compiler and generator (none here).
        print(QStringLiteral("%1 (%2) ^3^7 ^2 ^7\n").arg(pad(map, 16), format));
    }
    print(QStringLiteral("-------------------\nDirectory: \"valve/maps\" - Maps listed: %1\n")
              .arg(found.size()));
}

void PracticeServer::engineStatus() {
    // Sorting a copy leaves players_ in its own order; other commands address players by their
    // index in that list.
    QList<Player> order = players_;
    std::sort(order.begin(), order.end(),
              [](const Player& a, const Player& b) { return a.slot < b.slot; });
    // The time is read once, so all rows are measured against the same moment.
    const Clock::ms at = now();
    // Whole seconds connected, as the engines count them.
    auto connected = [&](const Player& p) {
        // Integer division drops the fraction, so 1999 ms counts as 1 second, and a join time
        // later than `at` yields 0 instead of a negative number.
        return qMax<qint64>(0, (at - p.joinedAt).count() / 1000);
    };

    if (dialect_ == Dialect::Plain) {
        print(QStringLiteral("map: %1\n").arg(currentMap_));
        print(QStringLiteral("# score ping dev  lastmsg qport useragent\t\tname\t\taddress\n"));
        for (const Player& p : order) {
            // "%2i %5i %4s %4s %.5f %5i %s (%s-%s %i)\t%8s\t%8s": slot, frags,
            // ping, input devices, seconds since the last message, qport, the
            // client's description, name, address without its port. A bot
            // sends nothing and has no address; a player here is a mouse user
            // on the open engine's Linux build.
            const QString ping = p.bot ? QStringLiteral("Bot     ") : number(p.ping, 8);
            // A bot shows its connected time here as a number with five decimals, so 90 seconds
            // becomes "90.00000"; a human player gets a fixed short value.
            const QString lastMessage =
                p.bot ? QString::number(double(connected(p)), 'f', 5) : QStringLiteral("0.01000");
            const QString agent =
                p.bot ? QStringLiteral("n/a (n/a-n/a 0)") : QStringLiteral("0.21 (linux-amd64 1)");
            print(
                QStringLiteral("%1 %2 %3 %4 %5 %6 %7\t%8\t%9\n")
                    .arg(number(p.slot, 2), number(p.frags, 5), pad(ping, 4),
                         pad(p.bot ? QStringLiteral("n/a") : QStringLiteral("m"), 4), lastMessage,
                         number(p.bot ? 0 : p.clientPort, 5), agent, pad(p.name, 8),
                         pad(p.bot ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1"), 8)));
        }
        print(QStringLiteral("\n"));
        return;
    }

    print(QStringLiteral("hostname:  %1\n").arg(cvar(QStringLiteral("hostname"))));
    print(QStringLiteral("version :  48/1.1.2.7/Stdio 8684 secure  (10)\n"));
    print(QStringLiteral("tcp/ip  :  127.0.0.1:%1\n").arg(port()));
    print(QStringLiteral("map     :  %1 at: 0 x, 0 y, 0 z\n").arg(currentMap_));
    // This total includes bots and nameless players, as does the closing line of the answer.
    print(QStringLiteral("players :  %1 active (16 max)\n\n").arg(players_.size()));
    print(QStringLiteral("#      name userid uniqueid frag time ping loss adr\n"));
    // The first column counts the rows; it is neither the slot nor the user id.
    int row = 0;
    for (const Player& p : order) {
        // Each piece is a print of its own, as in the engine.
        print(QStringLiteral("#%1 %2 %3 %4")
                  .arg(number(++row, 2), pad('"' + p.name + '"', 8), QString::number(p.userId),
                       p.bot ? QStringLiteral("BOT") : p.uniqueId));
        // A proxy has spectators, slots and a delay where a player has frags.
        print(p.proxy ? QStringLiteral(" hltv:0/128 delay:30")
                      : QStringLiteral(" %1").arg(number(p.frags, 3)));
        const qint64 seconds = connected(p);
        const qint64 hours = seconds / 3600;
        // The hours appear only from the first full hour on. 3725 seconds give 1 hour, 3725 / 60 %
        // 60 = 2 minutes and 5 seconds, printed as " 1:02:05" after the separating blank; 125
        // seconds print as "02:05".
        if (hours > 0)
            print(QStringLiteral(" %1:%2:%3")
                      .arg(number(hours, 2))
                      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                      .arg(seconds % 60, 2, 10, QChar('0')));
        else
            print(QStringLiteral(" %1:%2")
                      .arg(seconds / 60, 2, 10, QChar('0'))
                      .arg(seconds % 60, 2, 10, QChar('0')));
        print(QStringLiteral(" %1  %2").arg(number(p.ping, 4), number(p.loss, 3)));
        // A bot's row ends after the loss column, since there is no address to show; for the
        // others the address closes the line.
        print(p.bot ? QStringLiteral("\n") : QStringLiteral(" %1\n").arg(p.address()));
    }
    print(QStringLiteral("%1 users\n").arg(players_.size()));
}

// Turns the two words into an endpoint, or prints the reason under the given command name and
// returns nothing. Callers therefore just stop on an empty result and leave their settings as they
// were.
std::optional<Endpoint> PracticeServer::resolveLogAddress(const QString& host,
                                                          const QString& portText,
                                                          const QString& command) {
    // The Steam-era engine pads its messages with two spaces, the open one
    // with one.
    const QString gap =
        dialect_ == Dialect::Challenge ? QStringLiteral(":  ") : QStringLiteral(": ");
    // Only the number at the start counts, so "27500abc" is port 27500, and a word without a
    // number gives 0 and is refused as an invalid port. This test comes before the host is looked
    // at.
    const int port = leadingInt(portText);
    if (port == 0) {
        print(command + gap + QStringLiteral("must specify a valid port\n"));
        return std::nullopt;
    }
    if (host.isEmpty()) {
        print(command + gap + QStringLiteral("unparseable address\n"));
        return std::nullopt;
    }
    // No name lookup takes place: "localhost" is the one name known, and anything else has to be a
    // numeric address.
    QHostAddress address;
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else
        address.setAddress(host);
    // Text that does not parse leaves the address without a protocol, so this one test turns away
    // both bad text and IPv6. The port range has to be checked before the cast to quint16 below,
    // where 65536 would wrap to 0.
    if (address.protocol() != QAbstractSocket::IPv4Protocol || port < 0 || port > 65535) {
        print(command + gap + QStringLiteral("unable to resolve %1:%2\n").arg(host).arg(port));
        return std::nullopt;
    }
    return Endpoint{address, quint16(port)};
}

void PracticeServer::engineLogaddress(const Args& args) {
    const QString name = QStringLiteral("logaddress");
    if (dialect_ == Dialect::Challenge) {
        if (args.count() != 3) {
            print(QStringLiteral("logaddress:  usage\nlogaddress ip port\n"));
            if (loggingOn_)
                print(QStringLiteral("current:  %1\n")
                          .arg(logAddress_.isValid() ? logAddress_.toString()
                                                     : QStringLiteral("0.0.0.0:0")));
            return;
        }
        if (const auto target = resolveLogAddress(args.at(1), args.at(2), name)) {
            logAddress_ = *target;
            print(QStringLiteral("logaddress:  %1\n").arg(target->toString()));
        }
        return;
    }
    // "off" counts as a keyword only while an address is set; otherwise the two words fall through
    // to the usage text. The comparison is case-sensitive, unlike the one in engineLog.
    if (logAddress_.isValid() && args.count() == 2 && args.at(1) == "off") {
        logAddress_ = {};
        print(QStringLiteral("logaddress: disabled.\n"));
        return;
    }
    if (args.count() != 3) {
        print(QStringLiteral("Usage: logaddress < ip port | off >\n"));
        if (loggingOn_ && logAddress_.isValid())
            print(QStringLiteral("current: %1\n").arg(logAddress_.toString()));
        return;
    }
    if (const auto target = resolveLogAddress(args.at(1), args.at(2), name)) {
        logAddress_ = *target;
        print(QStringLiteral("logaddress: %1\n").arg(target->toString()));
    }
}

void PracticeServer::engineLogaddressAdd(const Args& args) {
    if (args.count() != 3) {
        print(QStringLiteral("logaddress_add:  usage\nlogaddress_add ip port\n"));
        for (const Endpoint& e : addedLogs_)
            print(QStringLiteral("current:  %1\n").arg(e.toString()));
        return;
    }
    const auto target = resolveLogAddress(args.at(1), args.at(2), QStringLiteral("logaddress_add"));
    if (!target)
        return;
    if (addedLogs_.contains(*target)) {
        print(QStringLiteral("logaddress_add:  address already in list\n"));
        return;
    }
    addedLogs_ << *target;
    print(QStringLiteral("logaddress_add:  %1\n").arg(target->toString()));
}

void PracticeServer::engineLogaddressDel(const Args& args) {
    if (args.count() != 3) {
        print(QStringLiteral("logaddress_del:  usage\nlogaddress_del ip port\n"));
        for (const Endpoint& e : addedLogs_)
            print(QStringLiteral("current:  %1\n").arg(e.toString()));
        return;
    }
    const auto target = resolveLogAddress(args.at(1), args.at(2), QStringLiteral("logaddress_del"));
    if (!target)
        return;
    // The arguments are resolved before the list is examined, so a bad port is reported as such
    // even when no address has been added.
    if (addedLogs_.isEmpty()) {
        print(QStringLiteral("logaddress_del:  No addresses added yet\n"));
        return;
    }
    if (!addedLogs_.removeOne(*target)) {
        print(QStringLiteral("logaddress_del:  Couldn't find address in list\n"));
        return;
    }
    print(QStringLiteral("deleting:  %1\n").arg(target->toString()));
}

void PracticeServer::engineLog(const Args& args) {
    const bool steam = dialect_ == Dialect::Challenge;
    if (args.count() != 2) {
        print(steam ? QStringLiteral("usage:  log < on | off >\n")
                    : QStringLiteral("Usage: log < on|off >\n"));
        print(loggingOn_ ? QStringLiteral("currently logging\n")
                         : QStringLiteral("not currently logging\n"));
        return;
    }
    const QString mode = args.at(1);
    if (mode.compare("off", Qt::CaseInsensitive) == 0) {
        // Turning logging off twice has no effect and prints nothing. The flag is cleared last, so
        // closeLogFile still runs with logging on.
        if (loggingOn_) {
            closeLogFile();
            if (steam)
                print(QStringLiteral("Server logging disabled.\n"));
            loggingOn_ = false;
        }
    } else if (mode.compare("on", Qt::CaseInsensitive) == 0) {
        // The flag is set before openLogFile, which therefore runs with logging on. There is no
        // test for logging being on already, so a repeated "on" calls openLogFile again.
        loggingOn_ = true;
        openLogFile();
    } else if (steam) {
        print(QStringLiteral("log:  unknown parameter %1, 'on' and 'off' are valid\n").arg(mode));
    } else {
        print(QStringLiteral("log: unknown parameter %1\n").arg(mode));
    }
}

void PracticeServer::engineSay(const Args& args) {
    if (args.count() < 2)
        return;
    // The engine drops a leading quote together with the last character,
    // whatever that is.
    QString text = args.rest;
    // The raw rest of the line is used to keep the speaker's spacing. `"hello"` becomes hello, and
    // `"hello` without its closing quote becomes hell.
    if (text.startsWith('"')) {
        text.remove(0, 1);
        text.chop(1);
    }
    logEvent(dialect_ == Dialect::Challenge ? QStringLiteral("Server say \"%1\"").arg(text)
                                            : QStringLiteral("Server say: \"%1\"").arg(text));
}

void PracticeServer::engineChangelevel(const Args& args) {
    if (args.count() < 2) {
        print(dialect_ == Dialect::Challenge
                  ? QStringLiteral("changelevel <levelname> : continue game on a new level\n")
                  : QStringLiteral("Usage: changelevel <mapname>\n"));
        return;
    }
    // Only the first word after the command is used as the map name. Success prints nothing here;
    // false is answered as a map that was not found.
    if (changeMap(args.at(1)))
        return;
    print(dialect_ == Dialect::Challenge
              ? QStringLiteral("changelevel failed: '%1' not found on server.\n").arg(args.at(1))
              : QStringLiteral("^1Error: ^7map %1 doesn't exist\n").arg(args.at(1)));
}

void PracticeServer::engineKick(const Args& args) {
    int index = -1;
    QString message;
    if (dialect_ == Dialect::Challenge) {
        // kick #12, kick # 12 or kick name (any case); the rest is the message.
        if (args.count() < 2)
            return;
        int taken = 1;
        // `taken` counts the words that name the player, so that the message can be cut off behind
        // them: 1 for "#12" or a name, 2 when the number stands apart as in "# 12".
        if (args.at(1).startsWith('#')) {
            QString id = args.at(1).mid(1);
            if (id.isEmpty()) {
                id = args.at(2);
                taken = 2;
            }
            const int userId = leadingInt(id);
            index = findPlayer(userId);
        } else {
            // The first player with a matching name wins; the loop ends as soon as index is set.
            for (int i = 0; i < players_.size() && index < 0; ++i) {
                if (players_[i].name.compare(args.at(1), Qt::CaseInsensitive) == 0)
                    index = i;
            }
        }
        if (index < 0)
            return;
        // args.rest begins after "kick", so "# 12 stop that" with two words taken leaves "stop
        // that". When the text runs out, the message is simply empty.
        message = skipWords(args.rest, taken, true).value_or(QString()).trimmed();
    } else {
        if (args.count() < 2) {
            print(QStringLiteral("Usage: kick <#id|name> [reason]\n"));
            return;
        }
        const QString who = args.at(1);
        // A "#" followed by a digit selects by user id, so "#12" looks for user 12. Anything else,
        // including "#abc", is compared as a full name, and here case matters.
        static const QRegularExpression byId(QStringLiteral("^#\\d"));
        for (int i = 0; i < players_.size() && index < 0; ++i) {
            if (byId.match(who).hasMatch() ? players_[i].userId == leadingInt(who.mid(1))
                                           : players_[i].name == who)
                index = i;
        }
        if (index < 0) {
            print(QStringLiteral("Client is not on the server\n"));
            return;
        }
        // Only the next word is the message.
        message = args.at(2);
    }
    // `p` refers into players_, so the log line has to be built before dropPlayer removes that
    // entry.
    const Player& p = players_[index];
    logEvent(message.isEmpty()
                 ? QStringLiteral("Kick: \"%1\" was kicked by \"Console\"").arg(engineName(p))
                 : QStringLiteral("Kick: \"%1\" was kicked by \"Console\" (message \"%2\")")
                       .arg(engineName(p), message));
    dropPlayer(index);
}

bool PracticeServer::engineCvar(const Args& args) {
    const QString name = args.at(0).toLower();
    // False tells runEngineCommand that the name is no cvar. The password is named separately, so
    // it is accepted even when cvars_ has no entry for it.
    if (name != "rcon_password" && !cvars_.contains(name))
        return false;
    // The name alone prints the value; with more words the second one becomes the new value,
    // further words are ignored, and nothing is printed here.
    if (args.count() == 1)
        print(QStringLiteral("\"%1\" is \"%2\"\n").arg(name, cvar(name)));
    else
        setCvar(name, args.at(1));
    return true;
}

} // namespace bw::practice
