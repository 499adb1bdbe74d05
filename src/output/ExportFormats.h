#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

class Event;

enum class ExportFormat { Unknown, Json, Csv, Log };

// One row per export file format. The endings the writers accept, the file types the
// save dialog offers and the text writers all come from this table.
struct ExportFormatRow {
    ExportFormat format = ExportFormat::Unknown;
    const char *ending = nullptr; // ".json"; compared case-sensitively
    const char *description = nullptr; // untranslated, context "ExportFormats"
    // The text formats; all null for a format that copies stored lines (.log).
    // Before the first event; first is null when the set is empty (the CSV header follows
    // the first event).
    void (*begin)(std::string &out, const Event *first) = nullptr;
    void (*event)(std::string &out, const Event &event) = nullptr;
    // Between two events.
    void (*separator)(std::string &out) = nullptr;
    // After the last event; written counts the events.
    void (*end)(std::string &out, qint64 written) = nullptr;

    bool isText() const
    {
        return event != nullptr;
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
