#pragma once

// The object names of the console window and of what it holds. The window sets
// them; the tests, the benchmarks and the soak driver find its controls by
// them, so each name is written once, here.

namespace bw::consoleNames {

// The window, and the rcon client it talks to the server through.
inline constexpr char consoleWindow[] = "consoleWindow";
inline constexpr char rconClient[] = "rconClient";

// The splitter, the column of panes at its left and the column of lists at
// its right.
inline constexpr char splitter[] = "splitter";
inline constexpr char panesColumn[] = "panesColumn";
inline constexpr char listsColumn[] = "listsColumn";

// The two log panes (the chat pane lies under the main one), the command line
// and what opens over it.
inline constexpr char mainPane[] = "mainPane";
inline constexpr char chatPane[] = "chatPane";
inline constexpr char commandLine[] = "commandLine";
inline constexpr char completions[] = "completions";
inline constexpr char historySearch[] = "historySearch";

// The lists: the server's maps, the cvar shortcuts, and the players with the
// box that filters them.
inline constexpr char mapList[] = "mapList";
inline constexpr char shortcutList[] = "shortcutList";
inline constexpr char playersBox[] = "playersBox";
inline constexpr char playerFilter[] = "playerFilter";
inline constexpr char playerTable[] = "playerTable";

// The line under the panes and the lists.
inline constexpr char statusLine[] = "statusLine";

// The menu a press on the player table opens, and its items.
inline constexpr char playerMenu[] = "playerMenu";
inline constexpr char cancelAction[] = "cancelAction";
inline constexpr char cancelSeparator[] = "cancelSeparator";
inline constexpr char kickAction[] = "kickAction";
inline constexpr char kickWithReasonAction[] = "kickWithReasonAction";
inline constexpr char banAndKickAction[] = "banAndKickAction";
// "Ban and kick for": bans by the player's id for a time, and kicks.
inline constexpr char banForMenu[] = "banForMenu";
inline constexpr char banFor5MinutesAction[] = "banFor5MinutesAction";
inline constexpr char banFor1HourAction[] = "banFor1HourAction";
inline constexpr char banFor1DayAction[] = "banFor1DayAction";
inline constexpr char banForeverAction[] = "banForeverAction";
inline constexpr char banForMinutesAction[] = "banForMinutesAction";
// "Ban address": bans the player's address for a time.
inline constexpr char banAddressMenu[] = "banAddressMenu";
inline constexpr char banAddressFor5MinutesAction[] = "banAddressFor5MinutesAction";
inline constexpr char banAddressFor1HourAction[] = "banAddressFor1HourAction";
inline constexpr char banAddressFor1DayAction[] = "banAddressFor1DayAction";
inline constexpr char banAddressForeverAction[] = "banAddressForeverAction";
inline constexpr char banAddressForMinutesAction[] = "banAddressForMinutesAction";
inline constexpr char copyNameAction[] = "copyNameAction";
inline constexpr char copyUniqueIdAction[] = "copyUniqueIdAction";
inline constexpr char copyAddressAction[] = "copyAddressAction";
inline constexpr char showBansAction[] = "showBansAction";

// The window's own key shortcuts that have no menu item.
inline constexpr char bookShortcut[] = "bookShortcut";
inline constexpr char bansShortcut[] = "bansShortcut";

// The find bar between the panes and the command line.
inline constexpr char findBar[] = "findBar";
inline constexpr char findText[] = "findText";
inline constexpr char findPrevious[] = "findPrevious";
inline constexpr char findNext[] = "findNext";
inline constexpr char findCase[] = "findCase";
inline constexpr char findCount[] = "findCount";
inline constexpr char findClose[] = "findClose";

// The menu a log pane opens on a right click.
inline constexpr char copy[] = "copy";
inline constexpr char selectAll[] = "selectAll";

} // namespace bw::consoleNames
