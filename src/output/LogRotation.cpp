#include "LogRotation.h"

#include "SystemPaths.h"

#include <QFile>
#include <QStringList>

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
    QString systemPath;
    const QString root = SystemPaths::root();
    if (!root.isEmpty() && logPath.startsWith(root + QLatin1Char('/')))
        systemPath = logPath.mid(root.size());

    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).simplified();
        if (!inSection) {
            inSection = line == logPath || (!systemPath.isEmpty() && line == systemPath);
            continue;
        }
        if (const quint32 period = periodKind(line)) {
            result.kind = period;
            result.amount = 0;
            return result;
        }
        if (line.startsWith(QLatin1String("size")))
            readSize(line, result);
    }
    return result;
}
