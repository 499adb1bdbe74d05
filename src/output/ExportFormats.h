#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

class Event;

enum class ExportFormat { Unknown, Json, Csv, Log };

// The columns of a format whose header names the parameters its events hold (CSV): a bit
// per parameter id, and a bit per parameter group in the registry's order (the first 64).
struct ExportColumns {
    quint64 parameters = 0;
    quint64 groups = 0;

    ExportColumns &operator|=(const ExportColumns &other)
    {
        parameters |= other.parameters;
        groups |= other.groups;
        return *this;
    }
};

// One row per export file format. The endings the writers accept, the file types the
// save dialog offers and the text writers all come from this table.
struct ExportFormatRow {
    ExportFormat format = ExportFormat::Unknown;
    const char *ending = nullptr; // ".json"; compared case-sensitively
    const char *description = nullptr; // untranslated, context "ExportFormats"
    // The text formats; all null for a format that copies stored lines (.log).
    // Before the first event. columns: those of a format whose header names them (CSV,
    // see pack), else none.
    void (*begin)(std::string &out, const ExportColumns &columns) = nullptr;
    // One event, for a format whose events are written as they come (JSON).
    void (*event)(std::string &out, const Event &event) = nullptr;
    // Between two events.
    void (*separator)(std::string &out) = nullptr;
    // After the last event; written counts the events.
    void (*end)(std::string &out, qint64 written) = nullptr;
    // A format whose header depends on every event (CSV) packs each event instead, and
    // answers the columns it has a value for; once all are packed, the header is written
    // with their union and the packed events are unpacked under it (answering the bytes
    // used; a packed event cut short at the end is left for the next call).
    ExportColumns (*pack)(std::string &out, const Event &event) = nullptr;
    size_t (*unpack)(std::string &out, const char *data, size_t size, const ExportColumns &columns) = nullptr;

    bool isText() const
    {
        return event != nullptr || pack != nullptr;
    }
    // "JSON (*.json)", translated.
    QString fileType() const;
};

namespace ExportFormats
{
// Every format, in the order the dialog offers them and endings are tested.
const ExportFormatRow *begin();
const ExportFormatRow *end();
// The row of a format; null for Unknown.
const ExportFormatRow *row(ExportFormat format);
// By the end of the name, case-sensitive.
ExportFormat formatOf(const QString &fileName);
// ".json", ".csv", ".log".
QStringList endings();
// A name without an ending gets the ending of the file type chosen in the dialog
// (fileType of a row; the first format when it matches none); any other name is kept.
QString completedName(const QString &fileName, const QString &chosenFileType);
}
