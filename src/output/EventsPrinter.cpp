#include "EventsPrinter.h"

#include "AuxPar.h"
#include "Dictionary.h"
#include "Event.h"
#include "EventGenerator.h"
#include "EventDecoder.h"
#include "EventStream.h"
#include "WorkerPool.h"
#include "kelveventviewer_debug.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <thread>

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

using ContentWidths = std::array<int, InfoColumn>;

QFont bodyFont()
{
    return QFont(QStringLiteral("Times New Roman"), 8, 50);
}

int singleLineWidth(const QFontMetrics &metrics, const QString &text)
{
    return metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text).width();
}

// text with every ASCII digit turned into '0'; a null string when it has no digit.
QString digitPattern(const QString &text)
{
    QString pattern;
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c > '0' && c <= '9') {
            if (pattern.isNull())
                pattern = text;
            pattern[i] = QLatin1Char('0');
        } else if (c == '0' && pattern.isNull()) {
            pattern = text;
        }
    }
    return pattern;
}

// The glyphs of texts that are new on every row (row numbers, dates) put together from
// the shaping of their character pairs, where shaping each text would cost more than
// writing it out or measuring it: one glyph per character, advanced as it is before the
// next one. Only for printable ASCII in the primary font, and only while it agrees with
// the shaper: the first texts are shaped too and compared, and one difference ends it.
// Fonts keep caches that are not thread-safe: each thread uses a PairGlyphs of its own.
class PairGlyphs
{
public:
    // font: resolved for the device (the painter's font, or one made for the device).
    explicit PairGlyphs(const QFont &font)
        : m_font(font)
        , m_raw(QRawFont::fromFont(font))
    {
        const Shaped zero = shaped(QStringLiteral("0"));
        m_usable = m_raw.isValid() && zero.run.positions().size() == 1;
        if (m_usable)
            m_baseline = zero.run.positions().first().y();
    }

    // The glyphs of text, positioned from the top left of its line; false when text has
    // to be drawn as text. Glyph runs carry no characters: for devices that keep glyphs.
    bool compose(const QString &text, QGlyphRun &run)
    {
        qreal width = 0;
        if (!place(text, width))
            return false;
        run.setRawFont(m_raw);
        run.setGlyphIndexes(m_indexes);
        run.setPositions(m_positions);
        return true;
    }

    // The width of text's one line as the shaper makes it; false when not known here.
    bool width(const QString &text, qreal &width)
    {
        return place(text, width);
    }

private:
    static constexpr int CheckedTexts = 256;
    // Characters 0x21 .. 0x7e by their distance from First; 0 for the second of a pair
    // stands for none (the first is the text's last).
    static constexpr int First = 0x20;
    static constexpr int Span = 0x7f - First + 1;

    struct Pair {
        bool known = false;
        bool usable = false;
        quint32 glyph = 0; // of the first character
        qreal advance = 0; // to the second glyph, or the lone glyph's width
    };

    struct Shaped {
        QGlyphRun run;
        qreal width = 0;
    };

    bool place(const QString &text, qreal &width)
    {
        if (!m_usable || text.isEmpty())
            return false;
        const int size = int(text.size());
        m_indexes.resize(size);
        m_positions.resize(size);
        qreal x = 0;
        for (int i = 0; i < size; ++i) {
            const Pair &pair = this->pair(text.at(i).unicode(), i + 1 < size ? text.at(i + 1).unicode() : 0);
            if (!pair.usable)
                return false;
            m_indexes[i] = pair.glyph;
            m_positions[i] = QPointF(x, m_baseline);
            x += pair.advance;
        }
        if (m_checked < CheckedTexts) {
            ++m_checked;
            const Shaped expected = shaped(text);
            if (expected.run.glyphIndexes() != m_indexes || expected.run.positions() != m_positions || expected.width != x) {
                m_usable = false;
                return false;
            }
        }
        width = x;
        return true;
    }

    const Pair &pair(ushort first, ushort second)
    {
        static const Pair unusable;
        if (first <= First || first >= 0x7f || (second != 0 && (second <= First || second >= 0x7f)))
            return unusable;
        if (m_pairs.empty())
            m_pairs.resize(size_t(Span * Span));
        Pair &pair = m_pairs[size_t((first - First) * Span + (second == 0 ? 0 : second - First))];
        if (!pair.known) {
            pair.known = true;
            QString text{QChar(first)};
            if (second != 0)
                text += QChar(second);
            const Shaped run = shaped(text);
            if (run.run.glyphIndexes().size() == text.size()) {
                pair.usable = true;
                pair.glyph = run.run.glyphIndexes().first();
                pair.advance = second != 0 ? run.run.positions().at(1).x() - run.run.positions().at(0).x() : run.width;
            }
        }
        return pair;
    }

    // text laid out as drawText lays out one line, in the primary font only.
    Shaped shaped(const QString &text) const
    {
        QTextLayout layout(text, m_font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1 << 20);
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1 || runs.first().rawFont() != m_raw)
            return {};
        return {runs.first(), line.naturalTextWidth()};
    }

    const QFont m_font;
    const QRawFont m_raw;
    bool m_usable = false;
    qreal m_baseline = 0;
    int m_checked = 0;
    std::vector<Pair> m_pairs; // by first and second character, made on first use
    QVector<quint32> m_indexes;
    QVector<QPointF> m_positions;
};

// The widest single-line text of each column before "Additional info", in the body font
// on one device. Fonts keep caches that are not thread-safe: every thread that measures
// uses a ColumnMeasure of its own, made on that thread.
class ColumnMeasure
{
public:
    explicit ColumnMeasure(const QPaintDevice &device)
        : m_metrics(bodyFont(), &device)
        , m_pairs(QFont(bodyFont(), &device))
    {
    }

    // Cells 1 to 4; the row numbers are measured apart, all at once (widestNumber).
    void measure(const PrintRow &row)
    {
        for (int c = 1; c < InfoColumn; ++c) {
            const QString &text = row.cells[size_t(c)];
            if (c == 1) {
                // Dates are new on every row: a line no wider than the widest so far
                // measures no wider either.
                qreal exact = 0;
                if (m_usePairs && m_pairs.width(text, exact)) {
                    if (exact > m_widestPaired) {
                        m_widestPaired = exact;
                        widths[1] = std::max(widths[1], singleLineWidth(m_metrics, text));
                    }
                    continue;
                }
            } else {
                // Sources, severities and names repeat: measure each once.
                if (m_measured[size_t(c)].contains(text))
                    continue;
                if (m_measured[size_t(c)].size() < 4096)
                    m_measured[size_t(c)].insert(text);
            }
            widths[size_t(c)] = std::max(widths[size_t(c)], singleLineWidth(m_metrics, text));
        }
    }

    int width(const QString &text) const
    {
        return singleLineWidth(m_metrics, text);
    }

    ContentWidths widths{};

private:
    const QFontMetrics m_metrics;
    PairGlyphs m_pairs;
    const bool m_usePairs = !EventDecoder::referenceOnly();
    qreal m_widestPaired = 0;
    std::array<QSet<QString>, InfoColumn> m_measured;
};

// One ColumnMeasure per thread that takes part in a pass.
class ThreadMeasures
{
public:
    explicit ThreadMeasures(const QPaintDevice &device)
        : m_device(device)
    {
    }

    // Any thread; the caller's own, made on first use.
    ColumnMeasure &forThisThread()
    {
        const std::thread::id self = std::this_thread::get_id();
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &entry : m_measures) {
            if (entry.first == self)
                return *entry.second;
        }
        m_measures.emplace_back(self, std::make_unique<ColumnMeasure>(m_device));
        return *m_measures.back().second;
    }

    // After the pass, when no thread measures any more.
    ContentWidths widths() const
    {
        ContentWidths all{};
        for (const auto &entry : m_measures) {
            for (size_t c = 0; c < all.size(); ++c)
                all[c] = std::max(all[c], entry.second->widths[c]);
        }
        return all;
    }

private:
    const QPaintDevice &m_device;
    std::mutex m_mutex; // guards m_measures
    std::vector<std::pair<std::thread::id, std::unique_ptr<ColumnMeasure>>> m_measures;
};

// The width of the widest of the row numbers 1 .. count. Where every digit is as wide as
// any other in every pair (tabular figures without kerning, as text fonts have), a number
// is as wide as any other of as many digits, and the largest is measured alone; else
// each one is, on every processor.
int widestNumber(int count, const QPaintDevice &device)
{
    if (count < 1)
        return 0;
    const ColumnMeasure here(device);
    const QString digits = QStringLiteral("0123456789");
    bool tabular = true;
    const int one = here.width(digits.left(1));
    const int two = here.width(digits.left(1) + digits.left(1));
    for (const QChar first : digits) {
        tabular = tabular && here.width(QString(first)) == one;
        for (const QChar second : digits)
            tabular = tabular && here.width(QString(first) + second) == two;
    }
    if (tabular)
        return here.width(QString::number(count));

    constexpr int perItem = 4096;
    const size_t items = size_t((count + perItem - 1) / perItem);
    std::vector<int> widest(items, 0);
    WorkerPool pool;
    pool.run(items, [&](size_t item) {
        const ColumnMeasure measure(device);
        const int from = int(item) * perItem + 1;
        const int to = std::min(count, from + perItem - 1);
        for (int n = from; n <= to; ++n)
            widest[item] = std::max(widest[item], measure.width(QString::number(n)));
    });
    return *std::max_element(widest.begin(), widest.end());
}

// Whether text, drawn word-wrapped, takes exactly one line of the primary font whatever
// the width: printable ASCII (no glyph of a fallback font) without a place to break.
bool singleLineAscii(const QString &text)
{
    bool digitsOnly = true;
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
        digitsOnly = digitsOnly && c.isDigit();
    }
    if (digitsOnly)
        return true;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    return breaks.toNextBoundary() == text.size();
}
}

// The drawing of one print, once a first pass over the rows has measured the columns
// (ColumnMeasure): the rows come in a second pass, so that no more than a batch of rows
// is ever held.
class EventsPrinter::Report
{
public:
    // The share of a print's progress that measuring takes, before the drawing.
    static constexpr int MeasuredPercent = 50;

    // contentWidths: the widest single-line texts of the columns before "Additional
    // info" over all rows (ColumnMeasure, widestNumber).
    Report(QPagedPaintDevice &device, const QStringList &titles, const ContentWidths &contentWidths)
        : m_device(device)
        , m_titles(titles)
        , m_titleFont(QStringLiteral("Times New Roman"), 10, 75)
        , m_bodyFont(bodyFont())
        , m_headerFont(QStringLiteral("Times New Roman"), 8, 75)
        , m_body(m_bodyFont, &device)
        , m_header(m_headerFont, &device)
    {
        const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
        m_width = page.width();
        m_height = page.height();
        m_contentWidths = contentWidths;
    }

    // Draws the rows that pass hands over; false when the painter cannot begin or the
    // pass was cut short.
    bool print(const RowPass &pass)
    {
        layOut();
        if (!m_painter.begin(&m_device)) {
            qCDebug(KELV_VIEWER_LOG, "Printer Error: Could not link painter to printer.");
            return false;
        }
        m_painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        m_lineAscent = -1;
        // The reference path draws every text through drawText, for comparison.
        m_shortcuts = !EventDecoder::referenceOnly();
        // Printable ASCII has no right-to-left letter: left to right unless forced.
        if (m_shortcuts && m_painter.layoutDirection() != Qt::RightToLeft) {
            // Where drawText puts the baseline of a text's one line, in the painter's own
            // font for the device.
            m_painter.setFont(m_bodyFont);
            QTextLayout sample(QStringLiteral("0"), m_painter.font());
            sample.beginLayout();
            QTextLine line = sample.createLine();
            line.setLineWidth(1 << 20);
            sample.endLayout();
            m_lineAscent = line.ascent();
            if (m_painter.paintEngine()->type() == QPaintEngine::Pdf)
                m_pairGlyphs = std::make_unique<PairGlyphs>(m_painter.font());
        }
        drawTitle();
        drawHeader();
        const bool complete = pass(
            [this](const PrintRow &row) {
                draw(row);
            },
            MeasuredPercent,
            100);
        drawPageNumber();
        m_painter.end();
        return complete;
    }

private:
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
        m_lineHeight = m_body.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, QStringLiteral("0")).height();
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
        std::array<QRect, ColumnCount> cells;
        int x = 0;
        for (int c = 0; c < ColumnCount; ++c) {
            const QRect cell(x, m_y, m_columnWidths[size_t(c)], m_headerHeight);
            cells[size_t(c)] = cell;
            x += cell.width();
            const QRect inner = cell.adjusted(HorizontalSpacing, VerticalSpacing, -HorizontalSpacing, -VerticalSpacing);
            if (m_page == 1)
                m_headerTitles[size_t(c)] = layOutTitle(m_titles.value(c), inner.size());
            const HeaderTitle &title = m_headerTitles[size_t(c)];
            if (!title.layout) {
                m_painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, m_titles.value(c));
                continue;
            }
            for (size_t i = 0; i < title.origins.size(); ++i)
                title.layout->lineAt(int(i)).draw(&m_painter, QPointF(inner.topLeft()) + title.origins[i]);
        }
        m_painter.drawRects(cells.data(), ColumnCount);
        m_y += m_headerHeight;
        m_rowsOnPage = 0;
        m_painter.setFont(m_bodyFont);
    }

    void drawPageNumber()
    {
        m_painter.setFont(m_bodyFont);
        m_painter.drawText(QRect(QPoint(0, 0), QPoint(m_width - 11, m_height + 19)), Qt::AlignRight | Qt::AlignBottom, QString::number(m_page));
    }

    // Whether text, drawn word-wrapped, takes one line of the body font whatever the width;
    // dates are alike in that but for their digits, which break nowhere.
    bool oneLine(const QString &text)
    {
        const QString pattern = digitPattern(text);
        if (pattern.isNull())
            return singleLineAscii(text);
        auto found = m_oneLine.constFind(pattern);
        if (found == m_oneLine.constEnd()) {
            if (m_oneLine.size() > 4096)
                m_oneLine.clear();
            found = m_oneLine.insert(pattern, singleLineAscii(pattern));
        }
        return *found;
    }

    // oneLine: set when the text takes exactly one line of printable ASCII.
    int cellHeight(int column, const QString &text, bool &oneLine)
    {
        oneLine = false;
        if (text.isEmpty())
            return 0;
        // Row numbers and dates differ on every row: their one line is not laid out again.
        if (column != InfoColumn && this->oneLine(text)) {
            oneLine = true;
            return m_lineHeight;
        }
        if (column == InfoColumn)
            return m_body.boundingRect(QRect(0, 0, textWidth(column), 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, text).height();
        return m_heights[size_t(column)].height(m_body, textWidth(column), text);
    }

    void draw(const PrintRow &row)
    {
        int tallest = 0;
        std::array<bool, ColumnCount> oneLine{};
        for (int c = 0; c < ColumnCount; ++c)
            tallest = std::max(tallest, cellHeight(c, row.cells[size_t(c)], oneLine[size_t(c)]));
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
        std::array<QRect, ColumnCount> cells;
        int x = 0;
        for (int c = 0; c < ColumnCount; ++c) {
            const QRect cell(x, m_y, m_columnWidths[size_t(c)], rowHeight);
            cells[size_t(c)] = cell;
            x += cell.width();
            const QString &text = row.cells[size_t(c)];
            if (text.isEmpty())
                continue;
            const QRect inner = cell.adjusted(HorizontalSpacing, VerticalSpacing, -HorizontalSpacing, -VerticalSpacing);
            if (c < 2 && oneLine[size_t(c)] && m_lineAscent >= 0) {
                // Row numbers and dates are new on every row and fit their column (it was
                // made as wide as the widest): their glyphs are put together from pairs
                // where the device keeps glyphs, else drawn at drawText's baseline without
                // its line breaking.
                if (m_pairGlyphs && m_pairGlyphs->compose(text, m_run))
                    m_painter.drawGlyphRun(inner.topLeft(), m_run);
                else
                    m_painter.drawText(QPointF(inner.x(), inner.y() + m_lineAscent), text);
            } else if (c < 2 || c == InfoColumn || !drawRepeated(c, inner, text)) {
                m_painter.drawText(inner, Qt::AlignLeft | Qt::TextWordWrap, text);
            }
        }
        // One stroke for the row's outlines.
        m_painter.drawRects(cells.data(), ColumnCount);
        m_y += rowHeight;
        ++m_rowsOnPage;
    }

    // A column title laid out once per print, and where each of its lines starts in the
    // cell's inner rectangle.
    struct HeaderTitle {
        std::unique_ptr<QTextLayout> layout; // null: drawn through drawText
        std::vector<QPointF> origins;
    };

    // The title laid out and placed the way drawText centres a word-wrapped text in a
    // rectangle of the given size; without a layout where drawText would have to clip it,
    // draws right to left, or meets length variants.
    HeaderTitle layOutTitle(const QString &text, const QSize &size) const
    {
        HeaderTitle title;
        if (!m_shortcuts || text.isEmpty() || text.contains(QChar(0x9c)) || m_painter.layoutDirection() == Qt::RightToLeft)
            return title;
        QString prepared = text;
        for (QChar &c : prepared) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
                c = QLatin1Char(' ');
            else if (c == QLatin1Char('\n'))
                c = QChar::LineSeparator;
        }
        auto layout = std::make_unique<QTextLayout>(prepared, m_painter.font());
        QTextOption option = layout->textOption();
        option.setTextDirection(m_painter.layoutDirection());
        option.setAlignment(Qt::AlignLeft);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        const qreal leading = QFontMetricsF(m_painter.font()).leading();
        qreal height = -leading;
        qreal width = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(std::max<qreal>(0, size.width()));
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            width = std::max(width, line.naturalTextWidth());
            if (height >= size.height())
                break;
        }
        layout->endLayout();
        const qreal top = (size.height() - height) / 2;
        const QRectF area(QPointF(0, 0), QSizeF(size));
        if (!area.contains(QRectF((size.width() - width) / 2, top, width, height)))
            return title;
        for (int i = 0; i < layout->lineCount(); ++i)
            title.origins.emplace_back((size.width() - layout->lineAt(i).horizontalAdvance()) / 2, top);
        title.layout = std::move(layout);
        return title;
    }

    // A text laid out once the way QPainter::drawText lays out a left-aligned,
    // word-wrapped text in a rectangle of the column's width.
    struct LaidOutText {
        std::unique_ptr<QTextLayout> layout;
        std::vector<qreal> bottoms; // the height of the text down to each line
        std::vector<qreal> widths; // the widest line down to each line
    };

    // Sources, severities and names come back on most rows: they are laid out once per
    // column and drawn from the layout, as drawText would draw them. False when the text
    // must go through drawText after all (it would be clipped, or uses length variants).
    bool drawRepeated(int column, const QRect &rect, const QString &text)
    {
        QHash<QString, std::shared_ptr<LaidOutText>> &cache = m_layouts[size_t(column)];
        auto found = cache.constFind(text);
        if (found == cache.constEnd()) {
            if (text.contains(QChar(0x9c)))
                return false;
            if (cache.size() > 1024)
                cache.clear();
            found = cache.insert(text, layOutText(text, rect.width()));
        }
        const LaidOutText &laid = **found;
        if (laid.bottoms.empty())
            return false;
        // drawText stops at the first line that reaches the bottom of the rectangle.
        size_t last = 0;
        while (last + 1 < laid.bottoms.size() && laid.bottoms[last] < rect.height())
            ++last;
        const QRectF area(rect);
        if (!area.contains(QRectF(area.x(), area.y(), laid.widths[last], laid.bottoms[last])))
            return false;
        for (size_t i = 0; i <= last; ++i)
            laid.layout->lineAt(int(i)).draw(&m_painter, area.topLeft());
        return true;
    }

    std::shared_ptr<LaidOutText> layOutText(const QString &text, int width) const
    {
        QString prepared = text;
        for (QChar &c : prepared) {
            if (c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
            else if (c == QLatin1Char('\n'))
                c = QChar::LineSeparator;
        }
        auto laid = std::make_shared<LaidOutText>();
        laid->layout = std::make_unique<QTextLayout>(prepared, m_painter.font());
        QTextOption option = laid->layout->textOption();
        option.setTextDirection(m_painter.layoutDirection());
        option.setAlignment(Qt::AlignLeft);
        laid->layout->setTextOption(option);
        laid->layout->setCacheEnabled(true);
        const qreal leading = QFontMetricsF(m_painter.font()).leading();
        qreal height = -leading;
        qreal widest = 0;
        laid->layout->beginLayout();
        for (QTextLine line = laid->layout->createLine(); line.isValid(); line = laid->layout->createLine()) {
            line.setLineWidth(std::max<qreal>(0, width));
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            widest = std::max(widest, line.naturalTextWidth());
            laid->bottoms.push_back(height);
            laid->widths.push_back(widest);
        }
        laid->layout->endLayout();
        return laid;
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

    ContentWidths m_contentWidths{};
    int m_lineHeight = 0; // of one line of printable ASCII in the body font
    bool m_shortcuts = true; // false on the reference path
    qreal m_lineAscent = -1; // of that line as the painter draws it; -1 when drawn right to left
    QHash<QString, bool> m_oneLine; // by digitPattern
    std::array<HeaderTitle, ColumnCount> m_headerTitles; // laid out on the first page
    std::unique_ptr<PairGlyphs> m_pairGlyphs; // while drawing to a PDF engine
    QGlyphRun m_run;
    std::array<QHash<QString, std::shared_ptr<LaidOutText>>, ColumnCount> m_layouts;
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
    ColumnMeasure measure(device);
    for (const PrintRow &row : rows) {
        if (control.cancelled())
            return false;
        measure.measure(row);
    }
    ContentWidths widths = measure.widths;
    widths[0] = widestNumber(int(rows.size()), device);
    Report report(device, columnTitles(), widths);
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
    const auto share = [&control](int fromPercent, int toPercent) {
        JobControl pass;
        pass.cancel = control.cancel;
        if (control.progress) {
            pass.progress = [&control, fromPercent, toPercent](int percent) {
                control.progress(fromPercent + percent * (toPercent - fromPercent) / 100);
            };
        }
        return pass;
    };

    // The first pass measures on the threads that decode, each with fonts of its own;
    // only the painting of the second stays on this thread.
    struct MeasureChunk {
        ColumnMeasure *measure = nullptr;
        int rows = 0;
    };
    ThreadMeasures measures(device);
    int rows = 0;
    const EventStream::End measured = EventStream::run<MeasureChunk>(
        generator,
        batchSize,
        share(0, Report::MeasuredPercent),
        [&](std::unique_ptr<Event> &event, MeasureChunk &chunk) {
            if (!chunk.measure)
                chunk.measure = &measures.forThisThread();
            chunk.measure->measure(makeRow(*event, parameterIds, groupTitles));
            ++chunk.rows;
        },
        [&rows](MeasureChunk &chunk) {
            rows += chunk.rows;
            return true;
        });
    if (measured != EventStream::End::Done)
        return false;
    ContentWidths widths = measures.widths();
    widths[0] = widestNumber(rows, device);

    Report report(device, columnTitles(), widths);
    return report.print([&](const std::function<void(const PrintRow &)> &take, int fromPercent, int toPercent) {
        int number = 0;
        const EventStream::End end = EventStream::run<std::vector<PrintRow>>(
            generator,
            batchSize,
            share(fromPercent, toPercent),
            [&](std::unique_ptr<Event> &event, std::vector<PrintRow> &rows) {
                rows.push_back(makeRow(*event, parameterIds, groupTitles));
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

ExportResult EventsPrinter::exportEvents(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator) const
{
    return EventWriters::write(fileName, events, generator);
}

ExportResult EventsPrinter::exportEvents(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control) const
{
    return EventWriters::write(fileName, generator, batchSize, control);
}
