#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The commands of the device family, learnt from the template files the
// console ships (data/command0/*.ini). Every template becomes an anchored
// pattern: literal text as it is, each %n a number list, except the text of a
// subtitle, which may be anything up to the command's terminator.
class CommandSet
{
public:
    struct Entry
    {
        QString file;  // template file name without ".ini", e.g. "HDMI I", "SYSTEM"
        QString group; // e.g. "COMMAND", "AUDIO", "CONFIG"
        QString key;   // e.g. "SwitchIO", "03.Mute"
        QString text;  // the template, e.g. "%1V%2."
    };
    struct Pattern
    {
        QRegularExpression re;
        QList<Entry> entries; // every template that reads the same on the wire
    };
    struct Match
    {
        const Pattern *pattern = nullptr;
        int length = 0;       // bytes taken from the buffer
        QStringList captures; // %1, %2, ... as sent (Latin-1 view of the bytes)
    };

    // Reads every .ini file of <dataDir>/command<language>. Returns false with
    // a reason when the folder holds no SYSTEM.ini.
    bool load(const QString &dataDir, int language = 0, QString *error = nullptr);

    // Template text of group/key in file, empty when absent.
    QString templateText(const QString &file, const QString &group, const QString &key) const;
    const QList<Pattern> &patterns() const { return m_patterns; }
    int templateCount() const { return m_count; }

    enum class Scan { Complete, Partial, None };
    // Looks for a command at the start of buffer (Latin-1 view of the bytes).
    Scan scan(const QString &buffer, Match *match) const;

private:
    QList<Pattern> m_patterns;
    int m_count = 0;
};
