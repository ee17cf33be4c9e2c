/*
 * Turns the console's command templates into regular expressions and recognises which command sits
 * at the front of a received buffer. load reads every .ini file of one language folder, turns each
 * non-blank value into a prefix-anchored pattern, and merges templates whose patterns come out
 * identical into one Pattern, so one wire command maps to every template that could have produced
 * it. scan tries all patterns against the buffer and reports a complete command, a prefix that may
 * still grow into one, or nothing; templateText searches the same list by file, group and key.
 * Nothing is found before a successful load.
 */
#include "commandset.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

namespace {
// Placeholders carrying free text: the subtitle of an input card.
bool isTextPlaceholder(const CommandSet::Entry &entry, int number)
{
    // Only placeholder %2 of CONFIG/SubTitleContent is free text; every other placeholder becomes
    // a number list.
    return entry.group == QLatin1String("CONFIG") &&
           entry.key == QLatin1String("SubTitleContent") && number == 2;
}

QString patternFor(const CommandSet::Entry &entry)
{
    // Example: "%1V%2." becomes ^(\d+(?:,\d+)*)V(\d+(?:,\d+)*)\. so "3V1,2,4." matches with
    // captures "3" and "1,2,4". There is no trailing $, so a match covers only the command at the
    // start and leaves the rest of the buffer.
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    QString out = QStringLiteral("^");
    int pos = 0;
    auto it = placeholder.globalMatch(entry.text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QRegularExpression::escape(entry.text.mid(pos, m.capturedStart() - pos));
        // The lazy (.*?) lets the literal text after the subtitle end it at its first occurrence.
        out += isTextPlaceholder(entry, m.captured(1).toInt()) ? QStringLiteral("(.*?)")
                                                               : QStringLiteral("(\\d+(?:,\\d+)*)");
        pos = m.capturedEnd();
    }
    out += QRegularExpression::escape(entry.text.mid(pos));
    return out;
}
} // namespace

bool CommandSet::load(const QString &dataDir, int language, QString *error)
{
    // State is cleared before the folder check, so a failed load leaves an empty set rather than
    // the previous one.
    m_patterns.clear();
    m_count = 0;
    const QDir dir(QDir(dataDir).filePath(QStringLiteral("command%1").arg(language)));
    // SYSTEM.ini is the only file required; other templates are optional.
    if (!dir.exists(QStringLiteral("SYSTEM.ini"))) {
        if (error)
            *error = QStringLiteral("no SYSTEM.ini in %1").arg(dir.path());
        return false;
    }
    QHash<QString, int> byPattern;
    // Sorting by name fixes the order of m_patterns and of entries inside a merged Pattern, so
    // which entry comes first does not depend on directory order.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        QSettings ini(info.filePath(), QSettings::IniFormat);
        for (const QString &group : ini.childGroups()) {
            ini.beginGroup(group);
            for (const QString &key : ini.childKeys()) {
                Entry entry{info.completeBaseName(), group, key, ini.value(key).toString()};
                // Blank values are neither counted nor turned into patterns.
                if (entry.text.trimmed().isEmpty())
                    continue;
                ++m_count;
                const QString pattern = patternFor(entry);
                // byPattern maps pattern text to its index in m_patterns, which is how identical
                // templates are merged.
                auto found = byPattern.constFind(pattern);
                if (found != byPattern.constEnd()) {
                    m_patterns[found.value()].entries.append(entry);
                } else {
                    byPattern.insert(pattern, m_patterns.size());
                    // DotMatchesEverythingOption lets a free-text subtitle span line breaks.
                    m_patterns.append(Pattern{
                        QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption),
                        {entry}});
                }
            }
            ini.endGroup();
        }
    }
    return true;
}

QString CommandSet::templateText(const QString &file, const QString &group,
                                 const QString &key) const
{
    // Linear search in load order; the first matching entry wins.
    for (const Pattern &p : m_patterns)
        for (const Entry &e : p.entries)
            if (e.file == file && e.group == group && e.key == key)
                return e.text;
    return QString();
}

CommandSet::Scan CommandSet::scan(const QString &buffer, Match *match) const
{
    bool partial = false;
    const Pattern *best = nullptr;
    QRegularExpressionMatch bestMatch;
    for (const Pattern &p : m_patterns) {
        const QRegularExpressionMatch m =
            p.re.match(buffer, 0, QRegularExpression::PartialPreferCompleteMatch);
        if (m.hasMatch()) {
            // The shortest complete command wins: the rest stays for the next.
            if (!best || m.capturedLength() < bestMatch.capturedLength()) {
                best = &p;
                bestMatch = m;
            }
        } else if (m.hasPartialMatch()) {
            // A partial match only matters when no pattern matched completely.
            partial = true;
        }
    }
    if (best) {
        match->pattern = best;
        match->length = bestMatch.capturedLength();
        match->captures.clear();
        // Capture 0 is the whole match, so captures start at 1 and follow placeholder order.
        for (int i = 1; i <= bestMatch.lastCapturedIndex(); ++i)
            match->captures << bestMatch.captured(i);
        return Scan::Complete;
    }
    return partial ? Scan::Partial : Scan::None;
}
