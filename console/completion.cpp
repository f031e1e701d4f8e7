#include "console/completion.h"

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

} // namespace

Completion complete(const QString& text, int cursor, const CompletionSources& sources) {
    cursor = std::clamp(cursor, 0, static_cast<int>(text.size()));
    QStringList before;
    const Word word = wordAt(text, cursor, before);
    Completion out;
    out.from = word.from;
    out.to = cursor;
    // Quoted words are only ever player names; the quote is put back below.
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
            if (starts(m))
                matches.push_back({m, m});
        }
    } else if (word.index == 1 && verb == u"kick") {
        for (const auto& p : sources.players) {
            // A name with a double quote in it cannot be written in a command.
            if (starts(p.name) && !p.name.contains(u'"')) {
                const bool quote = p.name.contains(u' ') || p.name.contains(u';');
                matches.push_back({p.name, quote ? u'"' + p.name + u'"' : p.name});
            }
        }
    } else if (word.index == 2 && verb == u"banid") {
        for (const auto& p : sources.players) {
            if (!p.uniqueId.isEmpty() && starts(p.name))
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
