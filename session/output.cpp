/*
 * Maps each line kind to a fixed short name, returned as a view of a string literal that stays
 * valid for the whole run.
 */
#include "session/output.h"

namespace bw {

QStringView kindName(LineKind kind) {
    switch (kind) {
    case LineKind::Banner:
        return u"banner";
    case LineKind::Hint:
        return u"hint";
    case LineKind::Blank:
        return u"blank";
    case LineKind::Opening:
        return u"opening";
    case LineKind::Step:
        return u"step";
    case LineKind::Sent:
        return u"sent";
    case LineKind::Progress:
        return u"progress";
    case LineKind::Notice:
        return u"notice";
    case LineKind::Error:
        return u"error";
    case LineKind::Accepted:
        return u"accepted";
    case LineKind::Answer:
        return u"answer";
    case LineKind::MapEntry:
        return u"map";
    case LineKind::LogLine:
        return u"log";
    }
    // Reached only by a value outside the listed kinds, such as one cast from an integer.
    return u"?";
}

} // namespace bw
