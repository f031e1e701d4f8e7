#pragma once

#include "wire/dialect.h"

#include <QString>
#include <QStringView>

// Lines of a `maps *` answer in every shape servers print it:
//   WON-era:   blank, "Dir:  valve", "-------------", "(fs) x.bsp", "(pak) x.bsp"
//   Steam-era: "-------------", then "x.bsp" or "OUTDATED:  x.bsp"
//   open engine: "%16s (%s) ^3message^7 ^2compiler generator^7" rows, then
//              "-------------------" and `Directory: "valve/maps" - Maps listed: N`
namespace bw {

struct MapLine {
    // The line is part of a map listing (a map, a heading, a ruler, a
    // footer); the classic session hides these from the main log.
    bool listing = false;
    // The line names a map (the classic session sets mapsListed on it, even
    // when no usable name came out of it).
    bool entry = false;
    // The map's name without extension, ready for changelevel; empty when
    // the line names no map or the name could not be cut.
    QString name;
    // The map as the server listed it, for the operator: for the classic
    // dialect the text after "(fs) ", path and extension included.
    QString listed;
    bool outdated = false; // Steam-era "OUTDATED:" entry: wrong BSP version
    bool operator==(const MapLine&) const = default;
};

// Reads map listings line by line. Steam-era entries are bare file names,
// which could be any line ending in ".bsp", so they count only after the
// listing's ruler; the reader remembers whether it has seen one. Start a new
// reader (or call reset) for each answer.
class MapListReader {
public:
    explicit MapListReader(Dialect dialect) : dialect_(dialect) {}

    // Classic: today's rule exactly: "(fs)" lines are entries, the name is
    // the text from the sixth character on, after its last '/', less its
    // last four characters (none when shorter); "(fs)", "(pak)", "Dir:" and
    // "----" lines are listing lines; nothing else is.
    // Challenge and Plain: every shape above; "(pak)" lines are entries too,
    // since a WON-era install keeps its stock maps in pak files; names lose a
    // ".bsp" ending whatever its case, and colour codes are ignored.
    MapLine read(QStringView line);

    void reset() { afterRuler_ = false; }

private:
    Dialect dialect_;
    bool afterRuler_ = false;
};

} // namespace bw
