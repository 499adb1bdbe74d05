#include "Dictionary.h"

#include "JsonFiles.h"
#include "Language.h"
#include "SystemPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{
struct PriorityWord {
    Event::Priority priority;
    const char *name;
};

// Untranslated display names, looked up in the context "Dictionary".
const PriorityWord priorityWords[] = {
    {Event::Emergency, QT_TRANSLATE_NOOP("Dictionary", "emergency")},
    {Event::Alert, QT_TRANSLATE_NOOP("Dictionary", "alert")},
    {Event::Critical, QT_TRANSLATE_NOOP("Dictionary", "critical")},
    {Event::Error, QT_TRANSLATE_NOOP("Dictionary", "error")},
    {Event::Warning, QT_TRANSLATE_NOOP("Dictionary", "warning")},
    {Event::Notice, QT_TRANSLATE_NOOP("Dictionary", "notice")},
    {Event::Informational, QT_TRANSLATE_NOOP("Dictionary", "info")},
    {Event::Debug, QT_TRANSLATE_NOOP("Dictionary", "debug")},
};

const char *const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Standard Linux numbering; 32 and 33 are reserved by the C library and have no name.
const char *const classicSignals[] = {
    "SIGHUP",  "SIGINT",  "SIGQUIT", "SIGILL",    "SIGTRAP",   "SIGABRT",  "SIGBUS",  "SIGFPE",  "SIGKILL", "SIGUSR1", "SIGSEGV",
    "SIGUSR2", "SIGPIPE", "SIGALRM", "SIGTERM",   "SIGSTKFLT", "SIGCHLD",  "SIGCONT", "SIGSTOP", "SIGTSTP", "SIGTTIN", "SIGTTOU",
    "SIGURG",  "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF",   "SIGWINCH", "SIGIO",   "SIGPWR",  "SIGSYS",
};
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

    for (const PriorityWord &word : priorityWords)
        m_priorityNames.insert(word.priority, tr(word.name));

    for (int i = 0; i < 12; ++i)
        m_months.insert(QLatin1String(monthNames[i]), i + 1);

    const int classicCount = int(sizeof(classicSignals) / sizeof(classicSignals[0]));
    for (int i = 0; i < classicCount; ++i)
        m_signalNames.insert(i + 1, QLatin1String(classicSignals[i]));
    const int middle = (firstRealtimeSignal + lastRealtimeSignal) / 2; // 49: last SIGRTMIN+n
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
    if (!m_eventTypes.contains(QStringLiteral("custom-events")))
        m_eventTypes.insert(QStringLiteral("custom-events"), QString());
    readSources();
}

void Dictionary::readEventSettings()
{
    const QDir root(SystemPaths::eventSettingsDir());
    if (!root.exists())
        return;
    const QString titleKey = Language::isRussian() ? QStringLiteral("name_ru") : QStringLiteral("name_en");
    const QStringList dirs = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : dirs) {
        if (m_eventTypes.contains(name))
            continue;
        const QDir dir(root.filePath(name));
        if (!dir.entryList(QDir::Files, QDir::Name).contains(name))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file that is not JSON or lacks the members still lists the type, untitled.
        const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonValue title = top.value(QLatin1String("group-params")).toObject().value(titleKey);
        m_eventTypes.insert(name, JsonFiles::text(title));
    }
}

void Dictionary::readSources()
{
    const QString language = Language::interfaceLanguage();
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
    return m_signalNames.value(number);
}
