#include "JournalHistory.h"

#include "LogFile.h"
#include "LogSource.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// No absolute file path starts with it, so it cannot be taken for a file.
const QLatin1String marker("history:");

bool allDigits(const QStringRef &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// One rotated log as its name tells it.
struct Rotated {
    QString path;
    QString digits; // the number or the date, without leading zeros
    qint64 modified = 0; // msecs since the epoch
    bool compressed = false;
};

// Digit strings compared as numbers, however long.
bool numericLess(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

QString withoutLeadingZeros(const QStringRef &digits)
{
    int start = 0;
    while (start + 1 < digits.size() && digits.at(start) == QLatin1Char('0'))
        ++start;
    return digits.mid(start).toString();
}

// Whether entry is named as a rotated log of the main log name: "<name>.<N>" or
// "<name>-<date digits>", with or without ".gz".
bool isRotatedName(const QString &entry, const QString &name)
{
    if (!entry.startsWith(name))
        return false;
    QStringRef rest = entry.midRef(name.size());
    if (rest.size() < 2 || (rest.at(0) != QLatin1Char('.') && rest.at(0) != QLatin1Char('-')))
        return false;
    rest = rest.mid(1);
    if (rest.endsWith(LogSource::compressedEnding()))
        rest.chop(LogSource::compressedEnding().size());
    return allDigits(rest);
}

// Whether path names a regular file itself: a link, even to a log of the history, would
// read that log twice.
bool isRegular(const QString &path, qint64 &modified)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // Milliseconds here, rounded down as a date is.
    const qint64 nanoseconds = LogFile::identityOf(status).modified;
    modified = nanoseconds / 1000000 - (nanoseconds % 1000000 < 0 ? 1 : 0);
    return true;
}

// Keeps one file per rotated name: the plain one when both are there.
void add(QHash<QString, Rotated> &byName, const QString &stem, Rotated rotated)
{
    const auto found = byName.find(stem);
    if (found == byName.end())
        byName.insert(stem, std::move(rotated));
    else if (found->compressed && !rotated.compressed)
        *found = std::move(rotated);
}

std::vector<Rotated> sorted(const QHash<QString, Rotated> &byName, bool higherIsOlder)
{
    std::vector<Rotated> files;
    files.reserve(size_t(byName.size()));
    for (const Rotated &rotated : byName)
        files.push_back(rotated);
    std::sort(files.begin(), files.end(), [higherIsOlder](const Rotated &a, const Rotated &b) {
        if (a.digits != b.digits)
            return higherIsOlder ? numericLess(b.digits, a.digits) : numericLess(a.digits, b.digits);
        return a.path < b.path;
    });
    return files;
}
}

namespace JournalHistory
{
QString pathFor(const QString &mainLog)
{
    return marker + QFileInfo(mainLog).absoluteFilePath();
}

bool isHistoryPath(const QString &path)
{
    return path.startsWith(marker);
}

QString mainLogOf(const QString &path)
{
    return isHistoryPath(path) ? path.mid(marker.size()) : path;
}

std::vector<Skipped> skipped(const QString &mainLog)
{
    std::vector<Skipped> out;
    const QFileInfo main(mainLog);
    const QString name = main.fileName();
    const QDir directory = main.absoluteDir();
    if (name.isEmpty())
        return out;
    const QStringList entries = directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (!isRotatedName(entry, name))
            continue;
        Skipped file;
        file.path = directory.filePath(entry);
        const QByteArray native = QFile::encodeName(file.path);
        struct stat status;
        if (::lstat(native.constData(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode)) {
            file.reason = Skipped::Reason::SymbolicLink;
            file.detail = QFileInfo(file.path).symLinkTarget();
        } else if (!S_ISREG(status.st_mode)) {
            file.reason = Skipped::Reason::NotRegular;
        } else if (::access(native.constData(), R_OK) != 0) {
            file.reason = Skipped::Reason::Unreadable;
            file.detail = QString::fromLocal8Bit(std::strerror(errno));
        } else if (entry.endsWith(LogSource::compressedEnding()) && status.st_size > 0) {
            QFile gz(file.path);
            char magic[2] = {0, 0};
            if (!gz.open(QIODevice::ReadOnly) || gz.read(magic, 2) != 2 || magic[0] != '\x1f' || magic[1] != '\x8b')
                file.reason = Skipped::Reason::NotGzip;
            else
                continue;
        } else {
            continue;
        }
        out.push_back(std::move(file));
    }
    return out;
}

QStringList files(const QString &mainLog)
{
    const QFileInfo main(mainLog);
    const QString name = main.fileName();
    const QDir directory = main.absoluteDir();
    QHash<QString, Rotated> numbered;
    QHash<QString, Rotated> dated;
    if (!name.isEmpty()) {
        // Not by wildcard: the name itself may hold wildcard characters.
        const QStringList entries = directory.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            if (!isRotatedName(entry, name))
                continue;
            QStringRef rest = entry.midRef(name.size());
            const QChar separator = rest.at(0);
            rest = rest.mid(1);
            Rotated rotated;
            rotated.compressed = rest.endsWith(LogSource::compressedEnding());
            if (rotated.compressed)
                rest.chop(LogSource::compressedEnding().size());
            rotated.path = directory.filePath(entry);
            if (!isRegular(rotated.path, rotated.modified))
                continue;
            rotated.digits = withoutLeadingZeros(rest);
            const QString stem = entry.left(name.size() + 1 + rest.size());
            add(separator == QLatin1Char('.') ? numbered : dated, stem, std::move(rotated));
        }
    }

    // Each kind has its own order; where both kinds are there (the naming was changed at
    // some point), the two orders are merged by modification time.
    const std::vector<Rotated> byNumber = sorted(numbered, true);
    const std::vector<Rotated> byDate = sorted(dated, false);
    QStringList result;
    result.reserve(int(byNumber.size() + byDate.size()) + 1);
    auto n = byNumber.begin();
    auto d = byDate.begin();
    while (n != byNumber.end() || d != byDate.end()) {
        const bool takeDated = n == byNumber.end() || (d != byDate.end() && d->modified < n->modified);
        result.append(takeDated ? (d++)->path : (n++)->path);
    }
    result.append(directory.filePath(name));
    return result;
}
}
