/*
 * Holds the table of export formats and the lookups built on it: by format, by file-name ending,
 * the list of endings, and the completion of a name typed in the save dialog. A text format
 * supplies writer functions for begin, each event, separator and end, or, when its header needs
 * every event first, a pack and unpack pair instead. The log row has no writers and so is not
 * text. The order of the table decides which ending formatOf tests first and which format
 * completedName falls back to.
 */
#include "ExportFormats.h"

#include "EventWriters.h"

#include <QCoreApplication>

namespace
{
void jsonBegin(std::string &out, const ExportColumns &)
{
    out += "[\n";
}

void jsonSeparator(std::string &out)
{
    out += ",\n";
}

// "]" on a line of its own after the last object; an empty array keeps "[" and "]" apart.
void jsonEnd(std::string &out, qint64 written)
{
    out += written > 0 ? "\n]" : "]";
}

void noSeparator(std::string &)
{
}

void noEnd(std::string &, qint64)
{
}

// CSV has no event writer, so isText holds through pack; its separator and end write nothing, and
// the log row's all-null writers make isText false.
const ExportFormatRow formats[] = {
    {ExportFormat::Json,
     ".json",
     QT_TRANSLATE_NOOP("ExportFormats", "JSON"),
     jsonBegin,
     EventWriters::appendJsonObject,
     jsonSeparator,
     jsonEnd,
     nullptr,
     nullptr},
    {ExportFormat::Csv,
     ".csv",
     QT_TRANSLATE_NOOP("ExportFormats", "CSV"),
     EventWriters::appendCsvHeader,
     nullptr,
     noSeparator,
     noEnd,
     EventWriters::packCsvRow,
     EventWriters::unpackCsvRows},
    {ExportFormat::Log, ".log", QT_TRANSLATE_NOOP("ExportFormats", "Log"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Whether the last part of a path has an ending: a dot after its first character.
bool hasEnding(const QString &fileName)
{
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // With no slash, slash is -1 and any dot after position 0 counts. "dir/x.txt" gives true,
    // "dir/.hidden" gives false (dot 4 equals slash+1), and "a.b/name" gives false (dot before
    // slash).
    return dot > slash + 1;
}
}

QString ExportFormatRow::fileType() const
{
    // The description is translated at call time under the same context QT_TRANSLATE_NOOP marked
    // it with, so the JSON row gives "JSON (*.json)" in the user's language.
    return QStringLiteral("%1 (*%2)").arg(QCoreApplication::translate("ExportFormats", description), QLatin1String(ending));
}

namespace ExportFormats
{
const ExportFormatRow *begin()
{
    return std::begin(formats);
}

const ExportFormatRow *end()
{
    return std::end(formats);
}

const ExportFormatRow *row(ExportFormat format)
{
    for (const ExportFormatRow &row : formats) {
        if (row.format == format)
            return &row;
    }
    return nullptr;
}

ExportFormat formatOf(const QString &fileName)
{
    for (const ExportFormatRow &row : formats) {
        // The first row whose ending matches wins; the test is case-sensitive, so "x.JSON" gives
        // Unknown.
        if (fileName.endsWith(QLatin1String(row.ending), Qt::CaseSensitive))
            return row.format;
    }
    return ExportFormat::Unknown;
}

QStringList endings()
{
    QStringList endings;
    for (const ExportFormatRow &row : formats)
        endings << QLatin1String(row.ending);
    return endings;
}

QString completedName(const QString &fileName, const QString &chosenFileType)
{
    // An empty name, a name with a known ending and a name with any other ending are all returned
    // as typed.
    if (fileName.isEmpty() || formatOf(fileName) != ExportFormat::Unknown || hasEnding(fileName))
        return fileName;
    const ExportFormatRow *chosen = &formats[0];
    for (const ExportFormatRow &row : formats) {
        // This matches the "(*.csv)" part that fileType builds. A later matching row overrides an
        // earlier one, and with no match the first row stays, so "report" with "CSV (*.csv)" gives
        // "report.csv" and with an unrecognised type gives "report.json".
        if (chosenFileType.contains(QLatin1String("*") + QLatin1String(row.ending) + QLatin1Char(')')))
            chosen = &row;
    }
    return fileName + QLatin1String(chosen->ending);
}
}
