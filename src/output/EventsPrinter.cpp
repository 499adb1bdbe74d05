#include "EventsPrinter.h"

#include "AuxPar.h"
#include "Dictionary.h"
#include "Event.h"
#include "EventGenerator.h"
#include "EventStream.h"

#include <QDateTime>
#include <QDebug>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPrinter>
#include <QSet>

#include <algorithm>
#include <array>

namespace
{
constexpr int ColumnCount = 6;
constexpr int InfoColumn = 5;

struct PrintRow {
    std::array<QString, ColumnCount> cells; // cell 0, the row number, is set in print order
};

PrintRow makeRow(const Event &event, const QList<int> &parameterIds, const QStringList &groupTitles)
{
    PrintRow row;
    row.cells[1] = event.dateTime().toString(Qt::ISODate);
    const AuxPar *source = event.parameter(AuxParId::Source);
    row.cells[2] = source ? source->text() : QString();
    row.cells[3] = Dictionary::instance().priorityName(event.priority());
    row.cells[4] = event.name();
    QStringList lines;
    const auto addLine = [&lines](const QString &title, const QString &value) {
        lines << (title.isEmpty() ? value : title + QStringLiteral(": ") + value);
    };
    for (int id : parameterIds) {
        const AuxPar *parameter = event.parameter(id);
        if (parameter && parameter->isValid())
            addLine(parameter->title(), parameter->text());
    }
    for (const QString &title : groupTitles) {
        const ParameterGroup *group = event.group(title);
        if (group && !group->value.isEmpty())
            addLine(group->title, group->value);
    }
    row.cells[InfoColumn] = lines.join(QLatin1Char('\n'));
    return row;
}

// Heights of wrapped texts in one column of fixed width; the same names and sources come
// back on most rows. Bounded so that a log of distinct texts does not grow it for ever.
class HeightCache
{
public:
    int height(const QFontMetrics &metrics, int width, const QString &text)
    {
        const auto found = m_heights.constFind(text);
        if (found != m_heights.constEnd())
            return *found;
        if (m_heights.size() > 4096)
            m_heights.clear();
        const int h = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, text).height();
        m_heights.insert(text, h);
        return h;
    }

private:
    QHash<QString, int> m_heights;
};

// Every row of one print, in order, handed to a pass; answers false when it was cut short.
using RowPass = std::function<bool(const std::function<void(const PrintRow &)> &take, int fromPercent, int toPercent)>;
}

// One print: measures the columns in a first pass over the rows and draws them in a
// second, so that no more than a batch of rows is ever held.
class EventsPrinter::Report
{
public:
    Report(QPagedPaintDevice &device, const QStringList &titles)
        : m_device(device)
        , m_titles(titles)
        , m_titleFont(QStringLiteral("Times New Roman"), 10, 75)
        , m_bodyFont(QStringLiteral("Times New Roman"), 8, 50)
        , m_headerFont(QStringLiteral("Times New Roman"), 8, 75)
        , m_body(m_bodyFont, &device)
        , m_header(m_headerFont, &device)
    {
        const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
        m_width = page.width();
        m_height = page.height();
    }

    bool print(const RowPass &pass)
    {
        if (!pass(
                [this](const PrintRow &row) {
                    measure(row);
                },
                0,
                50))
            return false;
        layOut();
        if (!m_painter.begin(&m_device)) {
            qDebug("Printer Error: Could not link painter to printer.");
            return false;
        }
        m_painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        drawTitle();
        drawHeader();
        const bool complete = pass(
            [this](const PrintRow &row) {
                draw(row);
            },
            50,
            100);
        drawPageNumber();
        m_painter.end();
        return complete;
    }

private:
    int singleLineWidth(const QFontMetrics &metrics, const QString &text) const
    {
        return metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text).width();
    }

    void measure(const PrintRow &row)
    {
        for (int c = 0; c < InfoColumn; ++c) {
            const QString &text = row.cells[size_t(c)];
            if (c >= 2) {
                // Sources, severities and names repeat: measure each once.
                if (m_measured[size_t(c)].contains(text))
                    continue;
                if (m_measured[size_t(c)].size() < 4096)
                    m_measured[size_t(c)].insert(text);
            }
            m_contentWidths[size_t(c)] = std::max(m_contentWidths[size_t(c)], singleLineWidth(m_body, text));
        }
    }

    void layOut()
    {
        int used = 0;
        for (int c = 0; c < InfoColumn; ++c) {
            const int title = singleLineWidth(m_header, m_titles.value(c));
            m_columnWidths[size_t(c)] = std::max(m_contentWidths[size_t(c)], title) + 2 * HorizontalSpacing;
            used += m_columnWidths[size_t(c)];
        }
        // "Additional info" takes the rest of the line, but never less than its own title.
        const int infoMinimum = singleLineWidth(m_header, m_titles.value(InfoColumn)) + 2 * HorizontalSpacing;
        m_columnWidths[InfoColumn] = std::max(m_width - 5 - used, infoMinimum);

        m_headerHeight = 0;
        for (int c = 0; c < ColumnCount; ++c) {
            const QRect text = m_header.boundingRect(QRect(0, 0, textWidth(c), 1 << 20), Qt::AlignCenter | Qt::TextWordWrap, m_titles.value(c));
            m_headerHeight = std::max(m_headerHeight, text.height());
        }
        m_headerHeight += 2 * VerticalSpacing;
    }

    int textWidth(int column) const
    {
        return std::max(m_columnWidths[size_t(column)] - 2 * HorizontalSpacing, 1);
    }

    void drawTitle()
    {
        m_painter.setFont(m_titleFont);
        const QString title = tr("LOG REPORT") + QLatin1Char('\n') + QDateTime::currentDateTime().toString(QStringLiteral("dd MMMM yyyy hh:mm:ss"));
        QRect drawn;
        m_painter.drawText(QRect(QPoint(0, 0), QPoint(m_width - 1, m_height - 1)), Qt::AlignHCenter, title, &drawn);
        // The table keeps clear of the title block even where the fonts are large.
        m_y = std::max(2 * TitleSpacing, drawn.bottom() + 1 + VerticalSpacing);
    }

    void drawHeader()
    {
        m_painter.setFont(m_headerFont);
        int x = 0;
        for (int c = 0; c < ColumnCount; ++c) {
            const QRect cell(x, m_y, m_columnWidths[size_t(c)], m_headerHeight);
            m_painter.drawText(cell.adjusted(HorizontalSpacing, VerticalSpacing, -HorizontalSpacing, -VerticalSpacing),
                               Qt::AlignCenter | Qt::TextWordWrap,
                               m_titles.value(c));
            m_painter.drawRect(cell);
            x += cell.width();
        }
        m_y += m_headerHeight;
        m_rowsOnPage = 0;
        m_painter.setFont(m_bodyFont);
    }

    void drawPageNumber()
    {
        m_painter.setFont(m_bodyFont);
        m_painter.drawText(QRect(QPoint(0, 0), QPoint(m_width - 11, m_height + 19)), Qt::AlignRight | Qt::AlignBottom, QString::number(m_page));
    }

    int cellHeight(int column, const QString &text)
    {
        if (text.isEmpty())
            return 0;
        if (column == InfoColumn)
            return m_body.boundingRect(QRect(0, 0, textWidth(column), 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, text).height();
        return m_heights[size_t(column)].height(m_body, textWidth(column), text);
    }

    void draw(const PrintRow &row)
    {
        int tallest = 0;
        std::array<int, ColumnCount> heights{};
        for (int c = 0; c < ColumnCount; ++c) {
            heights[size_t(c)] = cellHeight(c, row.cells[size_t(c)]);
            tallest = std::max(tallest, heights[size_t(c)]);
        }
        const int rowHeight = tallest + 2 * VerticalSpacing;
        // A row that does not fit moves whole to the next page; one taller than a whole
        // page is drawn on a page of its own and cut at its bottom.
        if (m_y + rowHeight > m_height && m_rowsOnPage > 0) {
            drawPageNumber();
            m_device.newPage();
            ++m_page;
            m_y = 0;
            drawHeader();
        }
        int x = 0;
        for (int c = 0; c < ColumnCount; ++c) {
            const QRect cell(x, m_y, m_columnWidths[size_t(c)], rowHeight);
            if (!row.cells[size_t(c)].isEmpty())
                m_painter.drawText(cell.adjusted(HorizontalSpacing, VerticalSpacing, -HorizontalSpacing, -VerticalSpacing),
                                   Qt::AlignLeft | Qt::TextWordWrap,
                                   row.cells[size_t(c)]);
            m_painter.drawRect(cell);
            x += cell.width();
        }
        m_y += rowHeight;
        ++m_rowsOnPage;
    }

    static QString tr(const char *text)
    {
        return EventsPrinter::tr(text);
    }

    QPagedPaintDevice &m_device;
    const QStringList m_titles;
    const QFont m_titleFont;
    const QFont m_bodyFont;
    const QFont m_headerFont;
    const QFontMetrics m_body;
    const QFontMetrics m_header;
    int m_width = 0;
    int m_height = 0;

    std::array<int, ColumnCount> m_contentWidths{};
    std::array<QSet<QString>, ColumnCount> m_measured;
    std::array<int, ColumnCount> m_columnWidths{};
    std::array<HeightCache, ColumnCount> m_heights;
    int m_headerHeight = 0;

    QPainter m_painter;
    int m_page = 1;
    int m_y = 0;
    int m_rowsOnPage = 0;
};

EventsPrinter::EventsPrinter(QObject *parent)
    : QObject(parent)
    , m_printer(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(QPageLayout::Landscape);
    m_printer->setPageMargins(QMarginsF(30, 20, 15, 20), QPageLayout::Millimeter);
}

EventsPrinter::~EventsPrinter() = default;

QStringList EventsPrinter::columnTitles() const
{
    return {tr("№"), tr("Date and time"), tr("Source"), tr("Severity"), tr("Event name"), tr("Additional info")};
}

bool EventsPrinter::printEvents(const std::vector<Event *> &events, const QList<int> &parameterIds, const QStringList &groupTitles, const JobControl &control)
{
    return printEvents(*m_printer, events, parameterIds, groupTitles, control);
}

bool EventsPrinter::printEvents(QPagedPaintDevice &device,
                                const std::vector<Event *> &events,
                                const QList<int> &parameterIds,
                                const QStringList &groupTitles,
                                const JobControl &control) const
{
    std::vector<PrintRow> rows;
    rows.reserve(events.size());
    for (const Event *event : events) {
        if (!event)
            continue;
        rows.push_back(makeRow(*event, parameterIds, groupTitles));
        rows.back().cells[0] = QString::number(rows.size());
    }
    Report report(device, columnTitles());
    return report.print([&rows, &control](const std::function<void(const PrintRow &)> &take, int, int) {
        for (const PrintRow &row : rows) {
            if (control.cancelled())
                return false;
            take(row);
        }
        return true;
    });
}

bool EventsPrinter::printEvents(const EventGenerator &generator,
                                int batchSize,
                                const QList<int> &parameterIds,
                                const QStringList &groupTitles,
                                const JobControl &control)
{
    return printEvents(*m_printer, generator, batchSize, parameterIds, groupTitles, control);
}

bool EventsPrinter::printEvents(QPagedPaintDevice &device,
                                const EventGenerator &generator,
                                int batchSize,
                                const QList<int> &parameterIds,
                                const QStringList &groupTitles,
                                const JobControl &control) const
{
    Report report(device, columnTitles());
    return report.print([&](const std::function<void(const PrintRow &)> &take, int fromPercent, int toPercent) {
        JobControl pass;
        pass.cancel = control.cancel;
        if (control.progress) {
            pass.progress = [&](int percent) {
                control.progress(fromPercent + percent * (toPercent - fromPercent) / 100);
            };
        }
        int number = 0;
        const EventStream::End end = EventStream::run<std::vector<PrintRow>>(
            generator,
            batchSize,
            pass,
            [&](const Event &event, std::vector<PrintRow> &rows) {
                rows.push_back(makeRow(event, parameterIds, groupTitles));
            },
            [&](std::vector<PrintRow> &rows) {
                for (PrintRow &row : rows) {
                    row.cells[0] = QString::number(++number);
                    take(row);
                }
                return true;
            });
        return end == EventStream::End::Done;
    });
}

ExportResult EventsPrinter::exportJson(const QString &fileName, const std::vector<Event *> &events) const
{
    return EventWriters::writeJson(fileName, events);
}

ExportResult EventsPrinter::exportJson(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control) const
{
    return EventWriters::writeJson(fileName, generator, batchSize, control);
}

ExportResult EventsPrinter::exportCsv(const QString &fileName, const std::vector<Event *> &events) const
{
    return EventWriters::writeCsv(fileName, events);
}

ExportResult EventsPrinter::exportCsv(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control) const
{
    return EventWriters::writeCsv(fileName, generator, batchSize, control);
}

ExportResult EventsPrinter::exportLog(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control) const
{
    return EventWriters::writeLog(fileName, generator, batchSize, control);
}

ExportResult EventsPrinter::exportLog(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator) const
{
    return EventWriters::writeLog(fileName, events, generator);
}
