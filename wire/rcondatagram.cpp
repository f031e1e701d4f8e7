/*
 * Builds the classic rcon request and cuts the answer text into lines, with two small helpers for
 * blanks.
 */
#include "wire/rcondatagram.h"

namespace bw {

namespace {
constexpr char16_t kFF = 0x00FF; // byte FF read as a character
}

QByteArray buildRconDatagram(const QByteArray& password, const QByteArray& command) {
    QByteArray d;
    d.reserve(16 + password.size() + command.size());
    d.append("\xFF\xFF\xFF\xFF", 4);
    d.append("rcon \"");
    d.append(password);
    d.append("\" \"");
    d.append(command);
    d.append("\"\r\n");
    return d;
}

RconLines splitRconDatagram(const QString& text) {
    RconLines out;
    QString buffer;
    char16_t previous = 0;
    bool havePrevious = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        enum { Keep, Drop, LineEnd } cls = Keep;
        // Later tests override earlier ones.
        if (c == kFF)
            cls = Drop;
        if (c == u'\n')
            cls = LineEnd;
        // Comes after the line feed test, so a line feed right behind FF is dropped and ends no
        // line: "a", FF, LF, "b", LF gives the one line "ab".
        if (havePrevious && previous == kFF)
            cls = Drop;
        if (c == 0)
            cls = Drop;
        // Dropped characters are remembered too, so the last FF of a leading FF FF FF FF also
        // takes the character after it.
        previous = c;
        havePrevious = true;

        if (cls == Keep) {
            buffer.append(ch);
        } else if (cls == LineEnd) {
            out.lines.append(buffer);
            buffer.clear();
        }
    }
    out.remainder = buffer;
    return out;
}

bool isBlank(const QString& text) {
    for (const QChar c : text) {
        if (c != u' ')
            return false;
    }
    return true;
}

QString trimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    // Stopping at first makes a text of spaces alone come out empty.
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace bw
