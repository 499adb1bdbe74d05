/*
 * Builds one shared table of display names: priority names from the priority table, month numbers
 * from English three-letter abbreviations, Linux signal names, event type titles from per-type
 * settings files, and source titles from named JSON entries. The constructor fills everything and
 * the accessors only read. An unknown key gives an empty string, or 0 for a month. The type and
 * source readers keep the first entry for a name.
 */
#include "Dictionary.h"

#include "JsonFiles.h"
#include "Language.h"
#include "PriorityTable.h"
#include "SystemPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{
const char *const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Standard Linux numbering; 32 and 33 are reserved by the C library and have no name.
const char *const classicSignals[] = {
    "SIGHUP",  "SIGINT",  "SIGQUIT", "SIGILL",    "SIGTRAP",   "SIGABRT",  "SIGBUS",  "SIGFPE",  "SIGKILL", "SIGUSR1", "SIGSEGV",
    "SIGUSR2", "SIGPIPE", "SIGALRM", "SIGTERM",   "SIGSTKFLT", "SIGCHLD",  "SIGCONT", "SIGSTOP", "SIGTSTP", "SIGTTIN", "SIGTTOU",
    "SIGURG",  "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF",   "SIGWINCH", "SIGIO",   "SIGPWR",  "SIGSYS",
};
// Numbers 34 to 64 are the realtime signals, each named relative to SIGRTMIN or SIGRTMAX.
constexpr int firstRealtimeSignal = 34;
constexpr int lastRealtimeSignal = 64;
}

const Dictionary &Dictionary::instance()
{
    static const Dictionary dictionary;
    return dictionary;
}

Dictionary::Dictionary()
    : QObject(nullptr)
    , m_sourcesDir(SystemPaths::sourcesDir())
{
    // The first use may happen on a short-lived worker thread; the dictionary has no
    // events to receive, so it is bound to no thread at all and outlives any of them.
    moveToThread(nullptr);

    for (const PriorityTable::Row &row : PriorityTable::rows)
        m_priorityNames.insert(row.priority, tr(row.displayName));

    // January is 1, so month() can use 0 for an abbreviation not found; keys match exactly, so
    // "jan" gives 0.
    for (int i = 0; i < 12; ++i)
        m_months.insert(QLatin1String(monthNames[i]), i + 1);

    // The array has 31 names numbered from 1 (SIGHUP) to 31 (SIGSYS), leaving 32 and 33 unnamed.
    const int classicCount = int(sizeof(classicSignals) / sizeof(classicSignals[0]));
    for (int i = 0; i < classicCount; ++i)
        m_signalNames.insert(i + 1, QLatin1String(classicSignals[i]));
    const int middle = (firstRealtimeSignal + lastRealtimeSignal) / 2; // 49: last SIGRTMIN+n
    // Traced: 34 gives SIGRTMIN, 35 gives SIGRTMIN+1, 50 gives SIGRTMAX-14, 63 gives SIGRTMAX-1
    // and 64 gives SIGRTMAX.
    for (int number = firstRealtimeSignal; number <= lastRealtimeSignal; ++number) {
        QString name;
        if (number == firstRealtimeSignal)
            name = QStringLiteral("SIGRTMIN");
        else if (number <= middle)
            name = QStringLiteral("SIGRTMIN+%1").arg(number - firstRealtimeSignal);
        else if (number < lastRealtimeSignal)
            name = QStringLiteral("SIGRTMAX-%1").arg(lastRealtimeSignal - number);
        else
            name = QStringLiteral("SIGRTMAX");
        m_signalNames.insert(number, name);
    }

    readEventSettings();
    // Added after reading because readEventSettings skips names already present, so a settings
    // directory named custom-events keeps its own title.
    if (!m_eventTypes.contains(QStringLiteral("custom-events")))
        m_eventTypes.insert(QStringLiteral("custom-events"), QString());
    readSources();
}

void Dictionary::readEventSettings()
{
    const QDir root(SystemPaths::eventSettingsDir());
    if (!root.exists())
        return;
    const QLatin1String englishKey("name_en");
    // A type without a Russian title shows its English one rather than none.
    const QLatin1String titleKey = Language::isRussian() ? QLatin1String("name_ru") : englishKey;
    // Each type is a subdirectory holding a file of the same name, such as root/auth/auth;
    // directories are visited in name order.
    const QStringList dirs = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : dirs) {
        if (m_eventTypes.contains(name))
            continue;
        const QDir dir(root.filePath(name));
        // A directory without its same-named file is not listed at all.
        if (!dir.entryList(QDir::Files, QDir::Name).contains(name))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file that is not JSON or lacks the members still lists the type, untitled.
        const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonObject params = top.value(QLatin1String("group-params")).toObject();
        QJsonValue title = params.value(titleKey);
        // With the English interface titleKey already is name_en, so this retry reads the same
        // member again.
        if (title.isUndefined())
            title = params.value(englishKey);
        m_eventTypes.insert(name, JsonFiles::text(title));
    }
}

void Dictionary::readSources()
{
    const QString language = Language::interfaceLanguage();
    // The first title seen for a name wins and later repeats are ignored.
    JsonFiles::forEachNamedEntry(m_sourcesDir, language, [this](const QString &name, const QString &title) {
        if (!m_sources.contains(name))
            m_sources.insert(name, title);
    });
}

QString Dictionary::priorityName(Event::Priority priority) const
{
    return m_priorityNames.value(priority);
}

bool Dictionary::hasPriority(Event::Priority priority) const
{
    // Tells a missing priority apart from one whose name is empty, which priorityName cannot do.
    return m_priorityNames.contains(priority);
}

QString Dictionary::sourceName(const QString &key) const
{
    return m_sources.value(key);
}

bool Dictionary::hasSource(const QString &key) const
{
    return m_sources.contains(key);
}

QString Dictionary::eventTypeTitle(const QString &key) const
{
    return m_eventTypes.value(key);
}

int Dictionary::month(const QString &abbreviation) const
{
    return m_months.value(abbreviation, 0);
}

QString Dictionary::signalName(int number) const
{
    // Empty for 0, 32, 33 and anything above 64.
    return m_signalNames.value(number);
}
