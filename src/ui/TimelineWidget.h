#pragma once

#include "TimelineCounts.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QAction;
class QToolButton;

// The strip above a log tab's table: how many events of the tab's whole log fall into
// each time bucket, stacked by priority. It paints, zooms and pans from the counts it was
// given alone and never reads the log. Times are msecs since the epoch; a span is
// [start, end). Its context menu chooses a linear or a logarithmic scale for the bars,
// kept in the settings for every strip. GUI thread only.
class TimelineWidget : public QWidget
{
    Q_OBJECT
public:
    // One swatch of the legend: the colour and the priorities it stands for.
    struct LegendEntry {
        QColor color;
        QString text;
    };

    explicit TimelineWidget(QWidget *parent = nullptr);
    ~TimelineWidget() override;

    // Replaces the counts. A strip showing the whole log goes on showing all of it; one
    // zoomed in keeps its span.
    void setCounts(const TimelineCounts &counts);
    // Adds the counts of events that came since (a growing log): the buckets they touch
    // are counted again, the others stay as they are.
    void addCounts(const TimelineCounts &more);
    const TimelineCounts &counts() const
    {
        return m_counts;
    }

    qint64 viewStart() const
    {
        return m_viewStart;
    }
    qint64 viewEnd() const
    {
        return m_viewEnd;
    }
    // Whether the whole log is shown (nothing zoomed or panned since the last fit).
    bool isFitted() const
    {
        return m_fitted;
    }
    // The bucket size the current span and width choose.
    Timeline::BucketSize bucketSize() const;
    // The non-empty bucket painted under x, or null.
    const Timeline::Bucket *bucketAt(int x) const;
    // The horizontal position of an instant; the inverse of timeAt.
    int xAt(qint64 msecs) const;
    qint64 timeAt(int x) const;

    // Bar heights by the logarithm of the counts, so that a busy hour does not flatten
    // the others; the bars' stacks keep their shares.
    bool isLogScale() const
    {
        return m_logScale;
    }
    void setLogScale(bool logScale);
    // The context menu's "Logarithmic scale" (a child).
    QAction *logScaleAction() const
    {
        return m_logScaleAction;
    }
    // The colours of the bars, most severe first, as the legend shows them.
    std::vector<LegendEntry> legend() const;
    // Height of the bar of count events when the highest bar in view holds highest
    // events and bars reach up to full pixels.
    int barHeight(quint64 count, quint64 highest, int full) const;

    // Shows the whole log.
    void fit();
    // Scales the span by factor (below 1 zooms in) keeping the instant at around where it is.
    void zoom(double factor, qint64 around);
    // Moves the span by a fraction of its length (negative: back in time).
    void pan(double fraction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A click on a bar.
    void bucketClicked(qint64 start, qint64 end);
    // A drag across the strip, or a double-click on a bar: the buckets it covers.
    void spanChosen(qint64 start, qint64 end);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QRect plotRect() const;
    int axisHeight() const;
    const std::vector<Timeline::Bucket> &bucketsOf(Timeline::BucketSize size) const;
    // The whole log's span, [first minute, last minute + 1); empty when nothing is dated.
    bool dataSpan(qint64 *start, qint64 *end) const;
    void setView(qint64 start, qint64 end);
    QString toolTipText(const Timeline::Bucket *bucket) const;
    QString undatedText() const;
    // Paints the axis labels left of limit.
    void paintAxis(QPainter &painter, const QRect &plot, int limit) const;
    // Paints the legend right-aligned in the axis row; the x where it begins (the right
    // edge when there is no room for it).
    int paintLegend(QPainter &painter, const QRect &plot) const;
    // Sets the scale and remembers it for every strip, from the context menu.
    void chooseLogScale(bool logScale);

    TimelineCounts m_counts;
    // Buckets of each size, computed when first painted at that size.
    mutable std::array<std::vector<Timeline::Bucket>, Timeline::BucketSizeCount> m_buckets;
    mutable std::array<bool, Timeline::BucketSizeCount> m_bucketsValid{};
    qint64 m_viewStart = 0;
    qint64 m_viewEnd = 0;
    bool m_fitted = true;
    // A press of the left button: where, and whether it became a drag.
    bool m_pressed = false;
    bool m_dragging = false;
    int m_pressX = 0;
    int m_dragX = 0;
    bool m_logScale = false;
    QToolButton *m_fitButton = nullptr; // child
    QAction *m_logScaleAction = nullptr; // child
};
