#include "console/completion.h"

#include "wire/commandline.h"

#include <algorithm>

namespace bw {

namespace {

struct Word {
    int index = 0; // 0 for the first word
    int from = 0;  // where the word begins, after an opening quote
    QString typed; // from there to the cursor
};

// The words before the cursor, split at blanks outside quotes.
Word wordAt(const QString& text, int cursor, QStringList& before) {
    Word w;
    bool quoted = false;
    QString current;
    int start = 0;
    for (int i = 0; i < cursor; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
            if (quoted && current.isEmpty())
                start = i + 1;
            continue;
        }
        if (c.isSpace() && !quoted) {
            if (!current.isEmpty() || (i > 0 && text[i - 1] == u'"')) {
                before << current;
                current.clear();
            }
            start = i + 1;
            continue;
        }
        current += c;
    }
    w.index = static_cast<int>(before.size());
    w.from = start;
    w.typed = current;
    return w;
}

QString commonStart(const QStringList& texts) {
    if (texts.isEmpty())
        return {};
    QString common = texts.first();
    for (const QString& t : texts) {
        qsizetype n = 0;
        while (n < common.size() && n < t.size() && common[n].toCaseFolded() == t[n].toCaseFolded())
            ++n;
        common.truncate(n);
    }
    return common;
}

bool lessIgnoringCase(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// A map or player name as one argument of the command the line will send,
// written by the dialect's own rule (as strict as the 2000-era one's while
// the dialect is not known); none when the server would not read it back
// whole: a name cut at a blank or a ':' would make the command act on someone
// or something else.
std::optional<QString> asArgument(const QString& name, std::optional<Dialect> dialect) {
    return commandArgument(dialect.value_or(Dialect::Classic), name).written;
}

// A unique id goes after "banid <minutes>" bare, as the ban action sends it:
// the Steam-era engine joins an id it split at its ':'s again.
bool isBannableId(const QString& uniqueId, std::optional<Dialect> dialect) {
    return commandArgument(dialect.value_or(Dialect::Classic), uniqueId, ArgumentRole::SplitId)
        .written.has_value();
}

} // namespace

Completion complete(const QString& text, int cursor, const CompletionSources& sources) {
    cursor = std::clamp(cursor, 0, static_cast<int>(text.size()));
    QStringList before;
    const Word word = wordAt(text, cursor, before);
    Completion out;
    out.from = word.from;
    out.to = cursor;
    // A word typed after an opening quote is replaced with its quote: each
    // insertion carries the quotes it needs.
    if (word.from > 0 && text[word.from - 1] == u'"')
        --out.from;

    const QString verb = before.value(0).toLower();
    struct Match {
        QString shown, inserted;
    };
    std::vector<Match> matches;
    auto starts = [&](const QString& candidate) {
        return candidate.startsWith(word.typed, Qt::CaseInsensitive);
    };

    if (word.index == 0) {
        QStringList names;
        QStringList bare; // shortcut rows that take no value
        for (const QString& row : sources.shortcuts) {
            names << row.trimmed();
            if (!row.endsWith(u' '))
                bare << row.trimmed();
        }
        names << sources.serverNames;
        // A local command stands alone on the line: no blank after it.
        names << sources.localWords;
        bare << sources.localWords;
        std::sort(names.begin(), names.end(), lessIgnoringCase);
        QStringList unique;
        for (const QString& n : names) {
            if (!n.isEmpty() && starts(n) &&
                (unique.isEmpty() || unique.last().compare(n, Qt::CaseInsensitive) != 0))
                unique << n;
        }
        for (const QString& n : unique)
            matches.push_back({n, n});
        if (matches.size() == 1 && !bare.contains(matches[0].inserted, Qt::CaseInsensitive))
            matches[0].inserted += u' ';
    } else if (word.index == 1 && verb == u"changelevel") {
        QStringList maps = sources.maps;
        std::sort(maps.begin(), maps.end(), lessIgnoringCase);
        maps.removeDuplicates();
        for (const QString& m : maps) {
            if (!starts(m))
                continue;
            if (const std::optional<QString> argument = asArgument(m, sources.dialect))
                matches.push_back({m, *argument});
        }
    } else if (word.index == 1 && verb == u"kick") {
        for (const auto& p : sources.players) {
            if (!starts(p.name))
                continue;
            if (const std::optional<QString> argument = asArgument(p.name, sources.dialect))
                matches.push_back({p.name, *argument});
        }
    } else if (word.index == 2 && verb == u"banid") {
        for (const auto& p : sources.players) {
            if (isBannableId(p.uniqueId, sources.dialect) && starts(p.name))
                matches.push_back({p.name + QStringLiteral(" (") + p.uniqueId + u')', p.uniqueId});
        }
    }

    for (const Match& m : matches) {
        out.shown << m.shown;
        out.inserted << m.inserted;
    }
    out.common = commonStart(out.inserted);
    return out;
}

} // namespace bw
