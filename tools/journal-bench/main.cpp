// journal-bench: indexes, filters, dumps and summarises a journal with the viewer's own
// reading engine, for measurements and for comparing results with other tools.

#include "AuxParRegistry.h"
#include "Event.h"
#include "FilterPack.h"
#include "FilteringLogParser.h"
#include "LogParser.h"
#include "SummaryParser.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
constexpr int PageSize = 1000;

void fail(const QString &message)
{
    std::fprintf(stderr, "journal-bench: %s\n", qPrintable(message));
}

// One line per event: a field never holds a tab or a line break of its own.
QByteArray field(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return text.toUtf8();
}

void writeEvent(const Event &event)
{
    const AuxPar *undefined = event.parameter(AuxParId::Undefined);
    QByteArray out = QByteArray::number(event.number());
    out += '\t';
    out += QByteArray::number(int(event.priority()));
    out += '\t';
    out += field(event.dateTime().toString(Qt::ISODate));
    out += '\t';
    out += field(event.messageId());
    out += '\t';
    out += field(event.source());
    out += '\t';
    out += field(event.typeName());
    out += '\t';
    out += field(undefined ? undefined->text() : QString());
    out += '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
}

// Indexes, reports the count and the index time; false when the file cannot be read.
bool countAndReport(AbstractLogParser &parser, int &count)
{
    QElapsedTimer timer;
    timer.start();
    count = parser.count();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (count < 0) {
        fail(QStringLiteral("cannot open %1").arg(parser.path()));
        return false;
    }
    std::fprintf(stderr, "seconds %.3f\n", seconds);
    return true;
}

int dumpAll(AbstractLogParser &parser)
{
    int count = 0;
    if (!countAndReport(parser, count)) {
        return 1;
    }
    for (int position = 0; position < count; position += PageSize) {
        AbstractLogParser::LoadResult page = parser.load(position, PageSize);
        if (!page.ok) {
            fail(QStringLiteral("cannot open %1").arg(parser.path()));
            return 1;
        }
        for (Event *event : page.events) {
            writeEvent(*event);
            delete event;
        }
    }
    return 0;
}

int countOnly(AbstractLogParser &parser)
{
    int count = 0;
    if (!countAndReport(parser, count)) {
        return 1;
    }
    std::printf("count %d\n", count);
    return 0;
}

int summary(const QString &path)
{
    SummaryParser parser(path);
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot open %1").arg(path));
        return 1;
    }
    probe.close();
    QElapsedTimer timer;
    timer.start();
    const MapForCounts counts = parser.countForSummary();
    std::fprintf(stderr, "seconds %.3f\n", double(timer.nsecsElapsed()) / 1e9);

    QList<Event::Priority> priorities = counts.keys();
    std::sort(priorities.begin(), priorities.end());
    for (Event::Priority priority : priorities) {
        const QHash<QString, SummaryCounts> &bySource = counts[priority];
        QStringList sources = bySource.keys();
        std::sort(sources.begin(), sources.end());
        for (const QString &source : sources) {
            const SummaryCounts &c = bySource[source];
            std::printf("%d\t%s\t%d\t%d\t%d\n", int(priority), field(source).constData(), c.lastHour, c.lastDay, c.lastWeek);
        }
    }
    return 0;
}

struct FilterOptions {
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("Events not earlier than this ISO date-time."), QStringLiteral("iso")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("Events not later than this ISO date-time."), QStringLiteral("iso")};
    QCommandLineOption id{QStringLiteral("id"), QStringLiteral("Exact message ID."), QStringLiteral("text")};
    QCommandLineOption eventType{QStringLiteral("event-type"), QStringLiteral("Accepted event type (repeatable)."), QStringLiteral("text")};
    QCommandLineOption typeExcludes{QStringLiteral("type-excludes"), QStringLiteral("Text the event type must not hold."), QStringLiteral("text")};
    QCommandLineOption nameContains{QStringLiteral("name-contains"), QStringLiteral("Text the event name must hold."), QStringLiteral("text")};
    QCommandLineOption nameExcludes{QStringLiteral("name-excludes"), QStringLiteral("Text the event name must not hold."), QStringLiteral("text")};
    QCommandLineOption priority{QStringLiteral("priority"), QStringLiteral("Accepted priority 0..8 (repeatable)."), QStringLiteral("n")};
    QCommandLineOption search{QStringLiteral("search"), QStringLiteral("Keyword to search for."), QStringLiteral("text")};
    QCommandLineOption caseSensitive{QStringLiteral("case-sensitive"), QStringLiteral("Letter case matters in the search.")};
    QCommandLineOption wholeWord{QStringLiteral("whole-word"), QStringLiteral("The keyword must be a whole word.")};
    QCommandLineOption param{QStringLiteral("param"), QStringLiteral("Parameter condition KEY=VALUE (repeatable)."), QStringLiteral("key=value")};
    QCommandLineOption group{QStringLiteral("group"), QStringLiteral("Group condition TITLE=VALUE (repeatable)."), QStringLiteral("title=value")};
    QCommandLineOption dump{QStringLiteral("dump"), QStringLiteral("Print the matching events instead of their count.")};

    void addTo(QCommandLineParser &parser) const
    {
        parser.addOptions({from, to, id, eventType, typeExcludes, nameContains, nameExcludes, priority, search, caseSensitive, wholeWord, param, group, dump});
    }
};

bool splitPair(const QString &text, QString &key, QString &value)
{
    const int equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        return false;
    }
    key = text.left(equals);
    value = text.mid(equals + 1);
    return true;
}

// The pack that the options describe; false (with a message) for a value that makes no sense.
bool buildPack(const QCommandLineParser &args, const FilterOptions &o, FilterPack &pack)
{
    auto dateOption = [&](const QCommandLineOption &option, QDateTime &date, bool &check) {
        if (!args.isSet(option)) {
            return true;
        }
        date = QDateTime::fromString(args.value(option), Qt::ISODate);
        check = true;
        if (!date.isValid()) {
            fail(QStringLiteral("not an ISO date-time: %1").arg(args.value(option)));
            return false;
        }
        return true;
    };
    auto textOption = [&](const QCommandLineOption &option, QString &text, bool &check) {
        if (args.isSet(option)) {
            text = args.value(option);
            check = true;
        }
    };
    if (!dateOption(o.from, pack.from, pack.checkFrom) || !dateOption(o.to, pack.to, pack.checkTo)) {
        return false;
    }
    textOption(o.id, pack.id, pack.checkId);
    textOption(o.typeExcludes, pack.typeExcludes, pack.checkTypeExcludes);
    textOption(o.nameContains, pack.nameContains, pack.checkNameContains);
    textOption(o.nameExcludes, pack.nameExcludes, pack.checkNameExcludes);
    textOption(o.search, pack.search, pack.checkSearch);
    if (args.isSet(o.eventType)) {
        pack.eventTypes = args.values(o.eventType);
        pack.checkEventTypes = true;
    }
    if (args.isSet(o.priority)) {
        pack.checkPriorities = true;
        for (const QString &text : args.values(o.priority)) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (!ok || value < 0 || value > 8) {
                fail(QStringLiteral("not a priority 0..8: %1").arg(text));
                return false;
            }
            pack.priorities.append(value);
        }
    }
    pack.caseSensitive = args.isSet(o.caseSensitive);
    pack.wholeWord = args.isSet(o.wholeWord);

    const AuxParRegistry &registry = AuxParRegistry::instance();
    for (const QString &text : args.values(o.param)) {
        QString key;
        QString value;
        if (!splitPair(text, key, value)) {
            fail(QStringLiteral("expected KEY=VALUE: %1").arg(text));
            return false;
        }
        int found = -1;
        for (int id : registry.ids()) {
            const AuxPar *prototype = registry.prototype(id);
            if (prototype && prototype->key() == key) {
                found = id;
                break;
            }
        }
        if (found < 0) {
            fail(QStringLiteral("unknown parameter key: %1").arg(key));
            return false;
        }
        pack.parameterValues.insert(found, QVariant(value));
    }
    for (const QString &text : args.values(o.group)) {
        QString title;
        QString value;
        if (!splitPair(text, title, value)) {
            fail(QStringLiteral("expected TITLE=VALUE: %1").arg(text));
            return false;
        }
        const ParameterGroup *group = registry.groupByTitle(title);
        if (!group) {
            fail(QStringLiteral("unknown parameter group: %1").arg(title));
            return false;
        }
        pack.groupValues.insert(GroupKey(group), QVariant(value));
    }
    return true;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("journal-bench"));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Measures the journal reading engine."));
    args.addHelpOption();
    args.addPositionalArgument(QStringLiteral("command"), QStringLiteral("count, dump, filter or summary"));
    args.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The journal file."));
    const FilterOptions filterOptions;
    filterOptions.addTo(args);
    if (!args.parse(QCoreApplication::arguments())) {
        fail(args.errorText());
        return 2;
    }
    if (args.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(args.helpText()));
        return 0;
    }
    const QStringList positional = args.positionalArguments();
    if (positional.size() != 2) {
        fail(QStringLiteral("usage: journal-bench count|dump|filter|summary FILE [options]"));
        return 2;
    }
    const QString command = positional.at(0);
    const QString path = positional.at(1);
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        fail(QStringLiteral("cannot open %1").arg(path));
        return 1;
    }

    if (command == QLatin1String("count") || command == QLatin1String("dump")) {
        LogParser parser(path);
        return command == QLatin1String("count") ? countOnly(parser) : dumpAll(parser);
    }
    if (command == QLatin1String("filter")) {
        FilterPack pack;
        if (!buildPack(args, filterOptions, pack)) {
            return 2;
        }
        FilteringLogParser parser(path, pack);
        return args.isSet(filterOptions.dump) ? dumpAll(parser) : countOnly(parser);
    }
    if (command == QLatin1String("summary")) {
        return summary(path);
    }
    fail(QStringLiteral("unknown command: %1").arg(command));
    return 2;
}
