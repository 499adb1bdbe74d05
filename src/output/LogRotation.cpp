#include "LogRotation.h"

#include "SystemPaths.h"

#include <QFile>
#include <QStringList>

#include <fnmatch.h>

namespace
{
// The value of a "size" line: a number, optionally followed by a unit letter.
void readSize(const QString &line, LogRotation &result)
{
    QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral(" "));
    parts.removeAll(QStringLiteral("\t"));
    parts.removeAll(QStringLiteral("\n"));
    if (parts.size() != 2)
        return;
    QString value = parts.at(1).simplified();
    quint32 kind = LogRotation::SizeBytes;
    if (!value.isEmpty()) {
        switch (value.back().unicode()) {
        case 'K':
        case 'k':
            kind = LogRotation::SizeKilobytes;
            break;
        case 'M':
        case 'm':
            kind = LogRotation::SizeMegabytes;
            break;
        case 'G':
        case 'g':
            kind = LogRotation::SizeGigabytes;
            break;
        default:
            break;
        }
        if (kind != LogRotation::SizeBytes)
            value.chop(1);
    }
    bool ok = false;
    const quint32 amount = value.toUInt(&ok, 10);
    if (ok) {
        result.kind = kind;
        result.amount = amount;
    } else {
        result.kind = LogRotation::None;
    }
}

quint32 periodKind(const QString &line)
{
    if (line == QLatin1String("daily"))
        return LogRotation::Daily;
    if (line == QLatin1String("weekly"))
        return LogRotation::Weekly;
    if (line == QLatin1String("monthly"))
        return LogRotation::Monthly;
    if (line == QLatin1String("yearly"))
        return LogRotation::Yearly;
    return LogRotation::None;
}

// Directives whose following lines, up to "endscript", are shell code, not directives.
bool startsScript(const QString &line)
{
    static const QStringList scripts = {QStringLiteral("postrotate"),
                                        QStringLiteral("prerotate"),
                                        QStringLiteral("firstaction"),
                                        QStringLiteral("lastaction"),
                                        QStringLiteral("preremove")};
    return scripts.contains(line.section(QLatin1Char(' '), 0, 0));
}

// The file names of a section head, as logrotate splits them: at white space, with
// double or single quotes keeping a name whole.
QStringList splitNames(const QString &text)
{
    QStringList names;
    QString name;
    QChar quote;
    bool inName = false;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                name += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            inName = true;
        } else if (c.isSpace()) {
            if (inName)
                names << name;
            name.clear();
            inName = false;
        } else {
            name += c;
            inName = true;
        }
    }
    if (inName)
        names << name;
    return names;
}

// Whether a line outside any section begins a list of file names rather than a global
// directive (which logrotate tells apart by the same first characters).
bool startsNames(const QString &line)
{
    if (line.isEmpty())
        return false;
    const QChar first = line.front();
    return first == QLatin1Char('/') || first == QLatin1Char('"') || first == QLatin1Char('\'') || first == QLatin1Char('~');
}

bool namesMatch(const QStringList &patterns, const QStringList &paths)
{
    for (const QString &pattern : patterns) {
        const QByteArray glob = pattern.toLocal8Bit();
        for (const QString &path : paths) {
            if (fnmatch(glob.constData(), path.toLocal8Bit().constData(), FNM_PATHNAME | FNM_PERIOD) == 0)
                return true;
        }
    }
    return false;
}
}

LogRotation LogRotation::read(const QString &logPath)
{
    return read(logPath, SystemPaths::logrotateConfig());
}

LogRotation LogRotation::read(const QString &logPath, const QString &configPath)
{
    LogRotation result;
    QFile file(configPath);
    if (logPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return result;

    // The file names the system's paths; under a root override the log lies inside it.
    QStringList paths{logPath};
    const QString root = SystemPaths::root();
    if (!root.isEmpty() && logPath.startsWith(root + QLatin1Char('/')))
        paths << logPath.mid(root.size());

    enum class State { Outside, Names, OtherSection, OurSection, Script };
    State state = State::Outside;
    State scriptOf = State::OtherSection; // the section a script block lies in
    QString names; // the file names read so far of a section head
    while (!file.atEnd()) {
        // A line may hold a section head and its first directive ("path { daily"), or a
        // directive and the section's end ("daily }"): such lines are taken in pieces.
        QStringList pieces{QString::fromLatin1(file.readLine()).simplified()};
        while (!pieces.isEmpty()) {
            const QString line = pieces.takeFirst();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            switch (state) {
            case State::Outside:
            case State::Names: {
                if (state == State::Outside && !startsNames(line) && !line.startsWith(QLatin1Char('{')))
                    continue; // a global directive; only the log's own section counts
                const int brace = line.indexOf(QLatin1Char('{'));
                names += QLatin1Char(' ') + line.left(brace);
                if (brace < 0) {
                    state = State::Names;
                    continue;
                }
                state = namesMatch(splitNames(names), paths) ? State::OurSection : State::OtherSection;
                names.clear();
                pieces.prepend(line.mid(brace + 1).trimmed());
                break;
            }
            case State::Script:
                if (line == QLatin1String("endscript"))
                    state = scriptOf;
                break;
            case State::OtherSection:
            case State::OurSection:
                if (line.size() > 1 && line.endsWith(QLatin1Char('}'))) {
                    pieces.prepend(QStringLiteral("}"));
                    pieces.prepend(line.chopped(1).trimmed());
                } else if (line.startsWith(QLatin1Char('}'))) {
                    if (state == State::OurSection)
                        return result;
                    state = State::Outside;
                } else if (startsScript(line)) {
                    scriptOf = state;
                    state = State::Script;
                } else if (state == State::OurSection) {
                    if (const quint32 period = periodKind(line)) {
                        result.kind = period;
                        result.amount = 0;
                        return result;
                    }
                    if (line.startsWith(QLatin1String("size")))
                        readSize(line, result);
                }
                break;
            }
        }
    }
    return result;
}
