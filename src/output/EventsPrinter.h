#pragma once

#include "EventWriters.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class Event;
class EventGenerator;
class QPagedPaintDevice;
class QPrinter;

// Prints events as a bordered table on landscape A4 pages, and holds the export
// writers. The main window owns one for its life; print jobs and exports run its
// operations on their own threads. The printer keeps the settings of the last print
// dialog; only one print job may use it at a time.
class EventsPrinter : public QObject
{
    Q_OBJECT
public:
    // Inner cell spacing and the title spacing, in device pixels.
    static constexpr int HorizontalSpacing = 5;
    static constexpr int VerticalSpacing = 3;
    static constexpr int TitleSpacing = 20;

    explicit EventsPrinter(QObject *parent = nullptr);
    ~EventsPrinter() override;

    // Owned; created with the object.
    QPrinter *printer() const
    {
        return m_printer.get();
    }
    // "№", "Date and time", "Source", "Severity", "Event name", "Additional info", translated.
    QStringList columnTitles() const;

    // A report of the listed events (page or selection), or of every event of generator
    // read batchSize at a time. parameterIds and groupTitles choose the lines of
    // "Additional info". False when nothing could be printed.
    bool printEvents(const std::vector<Event *> &events, const QList<int> &parameterIds, const QStringList &groupTitles, const JobControl &control = {});
    bool
    printEvents(const EventGenerator &generator, int batchSize, const QList<int> &parameterIds, const QStringList &groupTitles, const JobControl &control = {});
    // The same onto another paged device (a PDF writer, a preview) with its own page layout.
    bool printEvents(QPagedPaintDevice &device,
                     const std::vector<Event *> &events,
                     const QList<int> &parameterIds,
                     const QStringList &groupTitles,
                     const JobControl &control = {}) const;
    bool printEvents(QPagedPaintDevice &device,
                     const EventGenerator &generator,
                     int batchSize,
                     const QList<int> &parameterIds,
                     const QStringList &groupTitles,
                     const JobControl &control = {}) const;

    // The export writers (see EventWriters): the format follows the file name's ending.
    ExportResult exportEvents(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator) const;
    ExportResult exportEvents(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control = {}) const;

private:
    class Report;

    std::unique_ptr<QPrinter> m_printer;
};
