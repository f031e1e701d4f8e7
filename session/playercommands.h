#pragma once

#include "session/roster.h"
#include "wire/dialect.h"

#include <QString>
#include <QStringList>

namespace bw {

// The commands that act on a player or a ban, composed in one place for a
// server of one dialect. Every text taken from the roster, a ban list or the
// operator goes through the dialect's quoting (commandArgument); what cannot
// go safely, or what the server cannot do, comes back as the red line that
// says so, and no command goes.
struct PlayerCommands {
    // In the order they go; empty when nothing goes.
    QStringList commands;
    // The whole red line when refused; empty when the commands go, and when
    // nothing goes without a word (no such player to act on).
    QString refusal;
    bool operator==(const PlayerCommands&) const = default;
};

// Why the player cannot be kicked, banned by id, or banned by address on a
// server of `dialect`, in words for a disabled menu item; empty when they
// can. `player` null: none is selected.
QString kickRefusal(Dialect dialect, const Player* player);
QString banRefusal(Dialect dialect, const Player* player);
QString banAddressRefusal(Dialect dialect, const Player* player);

// "kick #USERID" and the reason, if any; by the quoted name on a server that
// lists players without user ids, while the player has none.
PlayerCommands kickCommands(Dialect dialect, const Player& player, const QString& reason = {});
// "banid MINUTES ID", then "kick #USERID", then "writeid" for a permanent
// ban (0 minutes) so that it outlasts a restart of the server.
PlayerCommands banCommands(Dialect dialect, const Player& player, int minutes);
// "addip MINUTES IP", then "writeip" for a permanent ban.
PlayerCommands banAddressCommands(Dialect dialect, const Player& player, int minutes);
// "removeid TARGET" for a row of the server's id ban list, "removeip TARGET"
// for one of its address ban list, then "writeid" or "writeip" so the ban
// stays lifted after a restart. Nothing for a target no list can hold.
PlayerCommands removeIdCommands(Dialect dialect, const QString& target);
PlayerCommands removeAddressCommands(Dialect dialect, const QString& target);

} // namespace bw
