/*
 * Draws a strip of stacked bars that count events per time bucket across a view window of epoch
 * milliseconds, with a time axis and a colour legend underneath. Counts arrive through setCounts
 * or addCounts; bucket lists for each bucket size are built lazily by bucketsOf and cached until
 * the counts change. The view is moved only through fit, setView, zoom and pan, and while it is
 * fitted it follows new counts and resizes. A drag emits spanChosen with bucket-aligned ends, a
 * click emits bucketClicked, and a double click emits spanChosen for one bucket; the wheel and
 * keys zoom and pan. The log-scale choice is stored in the configuration and applied to every
 * strip in the application.
 */
#include "TimelineWidget.h"

#include "ConfigHandler.h"
#include "DateText.h"
#include "Dictionary.h"
#include "Event.h"
#include "PriorityColors.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int PreferredHeight = 80;
constexpr int MinBarWidth = 4; // pixels a bucket needs at least; chooses the bucket size
// Pixels the mouse must move from the press point before a press counts as a drag rather than a
// click.
constexpr int DragThreshold = 4;
constexpr qint64 MinSpan = 15 * Timeline::MsecsPerMinute; // zooming in stops at a quarter of an hour
// Each zoom step multiplies the span by this factor (zooming in) or by its inverse, 1.25 (zooming
// out).
constexpr double ZoomStep = 0.8;
// Each pan step shifts the view by this fraction of its span.
constexpr double PanStep = 0.1;

// Bottom to top: the most severe first, so that they stay visible in a tall bar.
constexpr int StackOrder[Timeline::PriorityCount] = {1, 2, 3, 4, 5, 6, 7, 8, 0};

// Blends two colours channel by channel: share 1 gives a and 0 gives b. For example, share 0.6 of
// black text over a white base gives 0.4 in each channel. The result is always opaque.
QColor mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(a.redF() * share + b.redF() * (1 - share),
                            a.greenF() * share + b.greenF() * (1 - share),
                            a.blueF() * share + b.blueF() * (1 - share));
}

// The table's colour where it has one; the others are shades of the palette's text, lighter
// as the priority is less severe, so that the stack stays readable in any colour scheme.
QColor barColor(int priority, const QPalette &palette)
{
    const QColor own = PriorityColors::color(Event::Priority(priority));
    if (own.isValid()) {
        return own;
    }
    // Priorities 6, 7 and 8 take fixed shares of the text colour. Any other uncoloured priority,
    // including 0, gets the palest share, 0.22.
    const double share = priority == 6 ? 0.6 : priority == 7 ? 0.45 : priority == 8 ? 0.32 : 0.22;
    return mix(palette.color(QPalette::Text), palette.color(QPalette::Base), share);
}

QString localText(qint64 msecs)
{
    return DateText::full(QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime));
}

QString priorityText(int priority)
{
    const Dictionary &dictionary = Dictionary::instance();
    // Priority 0, or a priority the dictionary has no name for, is shown as "No priority".
    return priority && dictionary.hasPriority(Event::Priority(priority)) ? dictionary.priorityName(Event::Priority(priority))
                                                                         : TimelineWidget::tr("No priority");
}

constexpr int LegendSpacing = 8; // pixels between the legend's entries
}

TimelineWidget::TimelineWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("timeline"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // The paint event fills the whole rectangle with the base colour first, so Qt need not clear
    // the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_fitButton = new QToolButton(this);
    m_fitButton->setObjectName(QStringLiteral("timelineFitButton"));
    m_fitButton->setAutoRaise(true);
    m_fitButton->setFocusPolicy(Qt::NoFocus);
    connect(m_fitButton, &QToolButton::clicked, this, &TimelineWidget::fit);
    // The initial scale comes from the configuration, which chooseLogScale writes, so a new strip
    // starts with the user's last choice.
    m_logScale = ConfigHandler::config().timelineLogScale;
    m_logScaleAction = new QAction(this);
    m_logScaleAction->setObjectName(QStringLiteral("timelineLogScaleAction"));
    m_logScaleAction->setCheckable(true);
    m_logScaleAction->setChecked(m_logScale);
    connect(m_logScaleAction, &QAction::triggered, this, &TimelineWidget::chooseLogScale);
    addAction(m_logScaleAction);
    // The log-scale action is the only entry in the context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    retranslate();
}

TimelineWidget::~TimelineWidget() = default;

void TimelineWidget::retranslate()
{
    m_fitButton->setText(tr("Fit"));
    m_fitButton->setToolTip(tr("Show the whole log"));
    setAccessibleName(tr("Timeline"));
    m_logScaleAction->setText(tr("Logarithmic scale"));
    m_logScaleAction->setToolTip(tr("Bar heights by the logarithm of the number of events"));
    // The button's width depends on its translated text, and plotRect reserves room for that
    // width.
    m_fitButton->adjustSize();
}

void TimelineWidget::setLogScale(bool logScale)
{
    // The check mark is updated before the early return so it follows even an unchanged value.
    // setChecked does not emit triggered, so this does not loop back into chooseLogScale.
    m_logScaleAction->setChecked(logScale);
    if (m_logScale == logScale) {
        return;
    }
    m_logScale = logScale;
    update();
}

void TimelineWidget::chooseLogScale(bool logScale)
{
    ConfigHandler::config().timelineLogScale = logScale;
    // Every tab's strip: the choice is the user's, not the tab's.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *strip = qobject_cast<TimelineWidget *>(widget)) {
            strip->setLogScale(logScale);
        }
    }
}

// Maps a bucket's count to pixels, relative to the highest visible count. Linear example: count 5,
// highest 20, full 60 gives 15. Log example: log1p(5)/log1p(20) is about 0.588, which gives 35.
// Any non-zero count gets at least one pixel; a zero count, highest or height gives 0.
int TimelineWidget::barHeight(quint64 count, quint64 highest, int full) const
{
    if (!count || !highest || full <= 0) {
        return 0;
    }
    const double share = m_logScale ? std::log1p(double(count)) / std::log1p(double(highest)) : double(count) / double(highest);
    return std::clamp(int(std::lround(share * full)), 1, full);
}

std::vector<TimelineWidget::LegendEntry> TimelineWidget::legend() const
{
    // Priorities that share a colour share an entry: "emergency–critical".
    std::vector<LegendEntry> entries;
    const QPalette &pal = palette();
    // first is 0 while no range is open; close() then adds nothing, so the first iteration emits
    // no entry.
    int first = 0;
    QColor color;
    auto close = [&](int last) {
        if (first) {
            const QString text = first == last ? priorityText(first) : tr("%1–%2").arg(priorityText(first), priorityText(last));
            entries.push_back({color, text});
        }
    };
    for (int p = Event::Emergency; p <= Event::Debug; ++p) {
        const QColor own = barColor(p, pal);
        if (first && own == color) {
            continue;
        }
        // The colour changed, so the range ends at the previous priority. Equal neighbouring
        // colours only extend the open range.
        close(p - 1);
        first = p;
        color = own;
    }
    close(Event::Debug);
    // Priority 0 always comes last, after the named priorities, as in the stack and the tool tip.
    entries.push_back({barColor(0, pal), priorityText(0)});
    return entries;
}

QSize TimelineWidget::sizeHint() const
{
    return {400, PreferredHeight};
}

QSize TimelineWidget::minimumSizeHint() const
{
    // High enough for the fit button or the axis row, whichever is taller, plus room for the bars.
    return {100, std::max(m_fitButton->sizeHint().height(), axisHeight()) + 16};
}

void TimelineWidget::setCounts(const TimelineCounts &counts)
{
    m_counts = counts;
    // Every cached bucket size becomes stale; each is rebuilt when bucketsOf next asks for it.
    m_bucketsValid.fill(false);
    if (m_fitted) {
        fit();
    } else {
        update();
    }
}

void TimelineWidget::addCounts(const TimelineCounts &more)
{
    if (more.isEmpty()) {
        return;
    }
    // Rather than dropping the cache, each built bucket size is rebuilt only from the bucket that
    // holds the first new minute. Stale sizes are left for bucketsOf.
    m_counts.merge(more);
    if (!more.minutes().empty()) {
        const qint64 first = qint64(more.minutes().front().minute) * Timeline::MsecsPerMinute;
        for (int i = 0; i < Timeline::BucketSizeCount; ++i) {
            if (!m_bucketsValid[size_t(i)]) {
                continue;
            }
            std::vector<Timeline::Bucket> &buckets = m_buckets[size_t(i)];
            // For example, with hourly buckets and a first new minute of 10:17, every bucket from
            // 10:00 on is replaced by freshly computed ones.
            const qint64 from = Timeline::bucketStart(first, Timeline::BucketSize(i));
            buckets.erase(std::lower_bound(buckets.begin(), buckets.end(), from, [](const Timeline::Bucket &b, qint64 value) {
                              return b.start < value;
                          }),
                          buckets.end());
            const std::vector<Timeline::Bucket> tail = m_counts.buckets(Timeline::BucketSize(i), from);
            buckets.insert(buckets.end(), tail.begin(), tail.end());
        }
    }
    if (m_fitted) {
        fit();
    } else {
        update();
    }
}

// The end is exclusive: it is one minute after the start of the last counted minute. Returns
// false, leaving start and end untouched, when there are no dated counts.
bool TimelineWidget::dataSpan(qint64 *start, qint64 *end) const
{
    const std::vector<Timeline::Minute> &minutes = m_counts.minutes();
    if (minutes.empty()) {
        return false;
    }
    *start = qint64(minutes.front().minute) * Timeline::MsecsPerMinute;
    *end = (qint64(minutes.back().minute) + 1) * Timeline::MsecsPerMinute;
    return true;
}

void TimelineWidget::fit()
{
    qint64 start = 0;
    qint64 end = 0;
    if (dataSpan(&start, &end)) {
        // setView clears m_fitted, so it is set again below. The bucket size is read after setView
        // because it depends on the new span.
        setView(start, end);
        // Whole buckets at both ends.
        const Timeline::BucketSize size = bucketSize();
        m_viewStart = Timeline::bucketStart(m_viewStart, size);
        m_viewEnd = Timeline::bucketEnd(Timeline::bucketStart(m_viewEnd - 1, size), size);
    } else {
        // An empty view, which paintEvent shows as the "no events" or undated text.
        m_viewStart = m_viewEnd = 0;
    }
    m_fitted = true;
    update();
}

void TimelineWidget::setView(qint64 start, qint64 end)
{
    qint64 first = 0;
    qint64 last = 0;
    if (!dataSpan(&first, &last)) {
        return;
    }
    // Both the span and the log's length are at least MinSpan, so a log shorter than a quarter of
    // an hour still gets a MinSpan-wide view.
    const qint64 whole = std::max(last - first, MinSpan);
    qint64 span = std::clamp(end - start, MinSpan, whole);
    // A span as long as the log is the fitted view; shorter ones stay within the log.
    start = std::clamp(start, std::min(first, last - span), std::max(first, last - span));
    m_viewStart = start;
    m_viewEnd = start + span;
    m_fitted = false;
    update();
}

void TimelineWidget::zoom(double factor, qint64 around)
{
    // Nothing to zoom in an empty view.
    if (m_viewEnd <= m_viewStart) {
        return;
    }
    qint64 first = 0;
    qint64 last = 0;
    // Zooming out to the log's length or beyond shows the fitted view instead, so the strip keeps
    // following new counts.
    if (dataSpan(&first, &last) && factor > 1 && double(m_viewEnd - m_viewStart) * factor >= double(last - first)) {
        fit();
        return;
    }
    around = std::clamp(around, m_viewStart, m_viewEnd);
    // The anchor keeps its relative position. For example, in a view from 0 to 100 minutes,
    // anchored at 25 with factor 0.8, the span becomes 80 and the start 25 - 0.25 × 80 = 5, so 25
    // stays a quarter of the way in.
    const double share = double(around - m_viewStart) / double(m_viewEnd - m_viewStart);
    const qint64 span = std::max(MinSpan, qint64(double(m_viewEnd - m_viewStart) * factor));
    const qint64 start = around - qint64(share * double(span));
    setView(start, start + span);
}

void TimelineWidget::pan(double fraction)
{
    // A fitted view already shows the whole log, so there is nothing to pan to.
    if (m_viewEnd <= m_viewStart || m_fitted) {
        return;
    }
    const qint64 shift = qint64(double(m_viewEnd - m_viewStart) * fraction);
    setView(m_viewStart + shift, m_viewEnd + shift);
}

int TimelineWidget::axisHeight() const
{
    return fontMetrics().height() + 4;
}

QRect TimelineWidget::plotRect() const
{
    // The plot stops short of the fit button at the right and of the axis row at the bottom. The
    // max(2, …) keeps the rectangle from inverting in a tiny widget.
    const int right = width() - m_fitButton->width() - 4;
    return QRect(QPoint(2, 2), QPoint(std::max(2, right), std::max(2, height() - axisHeight() - 1)));
}

// Picks the first size, in enum order, whose nominal bucket count over the view fits the bars that
// the plot width allows. For example, a 400-pixel plot allows 100 bars; over 6 hours, a 5-minute
// size needs 72 buckets and so fits. Week is used when none fits.
Timeline::BucketSize TimelineWidget::bucketSize() const
{
    const qint64 span = m_viewEnd - m_viewStart;
    const int bars = std::max(1, plotRect().width() / MinBarWidth);
    for (int i = 0; i < Timeline::BucketSizeCount; ++i) {
        const Timeline::BucketSize size = Timeline::BucketSize(i);
        if (span / Timeline::nominalMsecs(size) <= bars) {
            return size;
        }
    }
    return Timeline::BucketSize::Week;
}

const std::vector<Timeline::Bucket> &TimelineWidget::bucketsOf(Timeline::BucketSize size) const
{
    const size_t i = size_t(size);
    if (!m_bucketsValid[i]) {
        // The cache is filled from a const method, so m_buckets and m_bucketsValid are changed
        // through const access.
        m_buckets[i] = m_counts.buckets(size);
        m_bucketsValid[i] = true;
    }
    return m_buckets[i];
}

int TimelineWidget::xAt(qint64 msecs) const
{
    const QRect plot = plotRect();
    if (m_viewEnd <= m_viewStart) {
        return plot.left();
    }
    const double share = double(msecs - m_viewStart) / double(m_viewEnd - m_viewStart);
    // Floor maps each millisecond to the pixel column it falls in. Times outside the view give
    // columns outside the plot, which clipping cuts off.
    return plot.left() + int(std::floor(share * plot.width()));
}

qint64 TimelineWidget::timeAt(int x) const
{
    const QRect plot = plotRect();
    if (plot.width() <= 0) {
        return m_viewStart;
    }
    // The inverse of xAt, without clamping, so x left of the plot gives a time before the view.
    return m_viewStart + qint64(double(x - plot.left()) / double(plot.width()) * double(m_viewEnd - m_viewStart));
}

const Timeline::Bucket *TimelineWidget::bucketAt(int x) const
{
    // The plot rectangle is widened by one column because xAt(m_viewEnd) lands just right of
    // plot.right(). Only x matters, so the plot's centre height is used for the test.
    if (m_viewEnd <= m_viewStart || !plotRect().adjusted(0, 0, 1, 0).contains(x, plotRect().center().y())) {
        return nullptr;
    }
    const std::vector<Timeline::Bucket> &buckets = bucketsOf(bucketSize());
    const qint64 t = timeAt(x);
    // Finds the last bucket starting at or before t.
    auto it = std::upper_bound(buckets.begin(), buckets.end(), t, [](qint64 value, const Timeline::Bucket &b) {
        return value < b.start;
    });
    if (it == buckets.begin()) {
        return nullptr;
    }
    --it;
    // A bar narrower than a pixel is still hit at the pixel it is painted on.
    if (t < it->end || xAt(it->start) == x) {
        return &*it;
    }
    return nullptr;
}

void TimelineWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Base));
    const QRect plot = plotRect();
    if (m_viewEnd > m_viewStart) {
        const std::vector<Timeline::Bucket> &buckets = bucketsOf(bucketSize());
        // first is the first bucket that ends after the view start, and last is the first that
        // starts at or after the view end, so [first, last) is every bucket overlapping the view.
        auto first = std::upper_bound(buckets.begin(), buckets.end(), m_viewStart, [](qint64 value, const Timeline::Bucket &b) {
            return value < b.end;
        });
        auto last = std::lower_bound(first, buckets.end(), m_viewEnd, [](const Timeline::Bucket &b, qint64 value) {
            return b.start < value;
        });
        // Heights are relative to the highest bucket in view only, so zooming in rescales the
        // bars.
        quint64 highest = 0;
        for (auto it = first; it != last; ++it) {
            highest = std::max(highest, it->total);
        }
        std::array<QColor, Timeline::PriorityCount> colors;
        for (int p = 0; p < Timeline::PriorityCount; ++p) {
            colors[size_t(p)] = barColor(p, pal);
        }
        // Partial buckets at the edges are cut at the plot, plus one column so the bar ending
        // exactly at m_viewEnd is kept.
        painter.setClipRect(plot.adjusted(0, 0, 1, 1));
        for (auto it = first; it != last; ++it) {
            const int x0 = xAt(it->start);
            // A bar at least 3 pixels wide loses its last column as a gap between bars. Any bar is
            // at least one pixel wide.
            const int x1 = std::max(x0 + 1, xAt(it->end) - (xAt(it->end) - x0 >= 3 ? 1 : 0));
            // The stack shares the bar's height by its counts, on either scale.
            const double scale = it->total ? double(barHeight(it->total, highest, plot.height())) / double(it->total) : 0;
            quint64 below = 0;
            int yBelow = plot.bottom() + 1;
            for (int p : StackOrder) {
                const quint32 n = it->counts[size_t(p)];
                if (!n) {
                    continue;
                }
                below += n;
                // Cumulative rounding: segments meet without gaps, and any count shows.
                const int y = std::min(yBelow - 1, plot.bottom() + 1 - int(std::lround(double(below) * scale)));
                painter.fillRect(QRect(QPoint(x0, y), QPoint(x1 - 1, yBelow - 1)), colors[size_t(p)]);
                yBelow = y;
            }
        }
        if (m_dragging) {
            QColor selection = pal.color(QPalette::Highlight);
            selection.setAlpha(90);
            painter.fillRect(QRect(QPoint(std::min(m_pressX, m_dragX), plot.top()), QPoint(std::max(m_pressX, m_dragX), plot.bottom())), selection);
        }
        painter.setClipping(false);
        // The legend is painted first; its left edge is where axis labels must stop.
        paintAxis(painter, plot, paintLegend(painter, plot));
    } else {
        painter.setPen(pal.color(QPalette::Disabled, QPalette::Text));
        painter.drawText(plot, Qt::AlignCenter, m_counts.undated() ? undatedText() : tr("No events"));
    }
    if (hasFocus()) {
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

int TimelineWidget::paintLegend(QPainter &painter, const QRect &plot) const
{
    // A size smaller than the axis labels: it explains them, it is not read with them.
    QFont small = font();
    // pointSizeF is not positive when the font is set in pixels, so that case scales pixelSize
    // instead, to no less than 6.
    if (small.pointSizeF() > 0) {
        small.setPointSizeF(small.pointSizeF() * 0.85);
    } else if (small.pixelSize() > 0) {
        small.setPixelSize(std::max(6, small.pixelSize() * 85 / 100));
    }
    const QFontMetrics metrics(small, const_cast<TimelineWidget *>(this));
    const int swatch = std::max(4, metrics.ascent() - 3);
    const std::vector<LegendEntry> entries = legend();
    int width = 0;
    for (const LegendEntry &entry : entries) {
        width += swatch + 3 + metrics.horizontalAdvance(entry.text) + LegendSpacing;
    }
    // The axis keeps at least two fifths of the row.
    if (width > plot.width() * 3 / 5) {
        return plot.right() + 1;
    }
    const int left = plot.right() + 1 - width;
    // Uses the widget font's ascent, as paintAxis does, so legend text sits on the same baseline
    // as the axis labels.
    const int baseline = plot.bottom() + 2 + fontMetrics().ascent();
    int x = left + LegendSpacing;
    painter.save();
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::Text));
    for (const LegendEntry &entry : entries) {
        // The square swatch stands on the baseline, about as tall as the small font's capitals.
        painter.fillRect(QRect(x, baseline - swatch, swatch, swatch), entry.color);
        x += swatch + 3;
        painter.drawText(x, baseline, entry.text);
        x += metrics.horizontalAdvance(entry.text) + LegendSpacing;
    }
    painter.restore();
    return left;
}

void TimelineWidget::paintAxis(QPainter &painter, const QRect &plot, int limit) const
{
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    painter.setPen(pal.color(QPalette::Text));
    const QFontMetrics metrics = fontMetrics();
    const QLocale locale;
    // Label widths are measured on one fixed sample date and time, not on the labels actually
    // drawn.
    const QDateTime sample(QDate(2000, 12, 28), QTime(23, 58));
    const int timeWidth = metrics.horizontalAdvance(locale.toString(sample.time(), QLocale::ShortFormat));
    const int dateWidth = metrics.horizontalAdvance(locale.toString(sample.date(), QLocale::ShortFormat));
    const qint64 span = m_viewEnd - m_viewStart;
    // The finest ticks whose labels do not run into each other.
    Timeline::BucketSize tick = Timeline::BucketSize::Week;
    for (int i = int(Timeline::BucketSize::FiveMinutes); i < Timeline::BucketSizeCount; ++i) {
        const Timeline::BucketSize size = Timeline::BucketSize(i);
        // Below a day a tick may be labelled with a date at midnight, so the wider of the time and
        // date labels is used. The 12 pixels add space between labels.
        const int labelWidth = (size >= Timeline::BucketSize::Day ? dateWidth : std::max(timeWidth, dateWidth)) + 12;
        // The first size, from five minutes up, whose ticks lie at least a label width apart is
        // used. If none qualifies, the tick stays weekly.
        if (double(Timeline::nominalMsecs(size)) / double(span) * plot.width() >= labelWidth) {
            tick = size;
            break;
        }
    }
    const int baseline = plot.bottom() + 2 + metrics.ascent();
    qint64 t = Timeline::bucketStart(m_viewStart, tick);
    // Ticks start at the first boundary at or after the view start.
    if (t < m_viewStart) {
        t = Timeline::bucketEnd(t, tick);
    }
    int lastRight = std::numeric_limits<int>::min();
    // guard caps the loop at 1000 ticks.
    for (int guard = 0; t < m_viewEnd && guard < 1000; ++guard, t = Timeline::bucketEnd(t, tick)) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(t, Qt::LocalTime);
        const bool midnight = local.time() == QTime(0, 0);
        // At midnight, or for ticks of a day or more, the label shows the date; otherwise it shows
        // the time.
        const QString label = tick >= Timeline::BucketSize::Day || midnight ? locale.toString(local.date(), QLocale::ShortFormat)
                                                                            : locale.toString(local.time(), QLocale::ShortFormat);
        const int x = xAt(t);
        painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 3);
        // A label is skipped if it would overlap the previous one (kept 6 pixels apart) or reach
        // the legend; its tick is still drawn.
        if (x + 2 > lastRight && x + 2 + metrics.horizontalAdvance(label) <= limit) {
            painter.drawText(x + 2, baseline, label);
            lastRight = x + 2 + metrics.horizontalAdvance(label) + 6;
        }
    }
}

QString TimelineWidget::undatedText() const
{
    return tr("Events without a valid date (not drawn): %1").arg(m_counts.undated());
}

QString TimelineWidget::toolTipText(const Timeline::Bucket *bucket) const
{
    QStringList lines;
    if (bucket) {
        lines << tr("%1 – %2").arg(localText(bucket->start), localText(bucket->end));
        lines << tr("Events: %1").arg(bucket->total);
        // Lists priorities in the same order as the stack, omitting those with no events.
        for (int p = 1; p <= Timeline::PriorityCount; ++p) {
            const int priority = p % Timeline::PriorityCount; // 1..8, then 0
            const quint32 n = bucket->counts[size_t(priority)];
            if (!n) {
                continue;
            }
            lines << tr("%1: %2").arg(priorityText(priority)).arg(n);
        }
    }
    if (m_counts.undated()) {
        lines << undatedText();
    }
    return lines.join(QLatin1Char('\n'));
}

bool TimelineWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // bucketAt gives null away from the bars; the undated count alone may still make a tip.
        const QString text = toolTipText(bucketAt(help->pos().x()));
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        // Returns true in both cases so QWidget does not handle the tool tip event again.
        return true;
    }
    return QWidget::event(event);
}

void TimelineWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the fit button in the top right corner.
    m_fitButton->move(width() - m_fitButton->width() - 1, 1);
    if (m_fitted) {
        // The bucket size depends on the plot width, so a fitted view is aligned again.
        fit();
    }
}

void TimelineWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    // A press outside the plot starts the selection at its nearest edge.
    m_pressX = m_dragX = std::clamp(event->pos().x(), plotRect().left(), plotRect().right());
}

void TimelineWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        return;
    }
    m_dragX = std::clamp(event->pos().x(), plotRect().left(), plotRect().right());
    // Once the threshold is passed, the press stays a drag, even if the mouse comes back.
    if (std::abs(m_dragX - m_pressX) >= DragThreshold) {
        m_dragging = true;
    }
    if (m_dragging) {
        update();
    }
}

void TimelineWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        update();
        if (m_viewEnd > m_viewStart) {
            const Timeline::BucketSize size = bucketSize();
            // The chosen span is widened to whole buckets of the current size at both ends.
            const qint64 start = Timeline::bucketStart(timeAt(std::min(m_pressX, m_dragX)), size);
            const qint64 end = Timeline::bucketEnd(Timeline::bucketStart(timeAt(std::max(m_pressX, m_dragX)), size), size);
            Q_EMIT spanChosen(start, end);
        }
        return;
    }
    // A press released without dragging is a click on the bar under it, if any.
    if (const Timeline::Bucket *bucket = bucketAt(event->pos().x())) {
        Q_EMIT bucketClicked(bucket->start, bucket->end);
    }
}

void TimelineWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The release that follows a double click then finds m_pressed false and goes to QWidget, so
    // it emits no second bucketClicked.
    m_pressed = false;
    m_dragging = false;
    if (const Timeline::Bucket *bucket = bucketAt(event->pos().x())) {
        Q_EMIT spanChosen(bucket->start, bucket->end);
    }
}

void TimelineWidget::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Shift turns the wheel horizontal on some systems.
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    if (steps == 0 || m_viewEnd <= m_viewStart) {
        event->ignore();
        return;
    }
    // One notch of a usual wheel gives 120, so one notch forward multiplies the span by 0.8, and
    // one back by 1.25.
    const double turns = double(steps) / 120.0;
    if (event->modifiers() & Qt::ShiftModifier) {
        // Turning forward with Shift pans towards earlier times by a tenth of the span.
        pan(-turns * PanStep);
    } else {
        // Zooms around the time under the pointer, which stays in place.
        zoom(std::pow(ZoomStep, turns), timeAt(int(event->position().x())));
    }
    event->accept();
}

void TimelineWidget::keyPressEvent(QKeyEvent *event)
{
    // The keyboard zooms around the middle of the view.
    const qint64 middle = m_viewStart + (m_viewEnd - m_viewStart) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(ZoomStep, middle);
        break;
    case Qt::Key_Minus:
        zoom(1 / ZoomStep, middle);
        break;
    case Qt::Key_Left:
        pan(-PanStep);
        break;
    case Qt::Key_Right:
        pan(PanStep);
        break;
    case Qt::Key_Home:
        fit();
        break;
    default:
        // Unhandled keys go to QWidget, so only handled ones are accepted below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TimelineWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::FontChange) {
        // The button's size follows the font, and the plot width depends on it.
        m_fitButton->adjustSize();
    }
    QWidget::changeEvent(event);
}
