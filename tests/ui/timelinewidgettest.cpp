#include "ConfigHandler.h"
#include "DateText.h"
#include "TimelineWidget.h"
#include "UiTestEnvironment.h"

#include <QAction>
#include <QSettings>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <time.h>

namespace
{
const qint64 Hour = 3600000;
const qint64 Base = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();

// Three busy hours with a quiet one between: two emergencies a minute from 10:00 to
// 10:39, one debug event a minute from 11:00 to 11:39 (half as high at any bucket size),
// nothing at 12:00, 10 errors and 10 notices at 13:00, and 3 undated events.
TimelineCounts threeHours()
{
    TimelineCounts counts;
    for (int i = 0; i < 40; ++i) {
        counts.add(Timeline::stamp(Base + i * 60000, 1), 2);
        counts.add(Timeline::stamp(Base + Hour + i * 60000 + 59000, 8));
    }
    for (int i = 0; i < 10; ++i) {
        counts.add(Timeline::stamp(Base + 3 * Hour + i * 60000, 4));
        counts.add(Timeline::stamp(Base + 3 * Hour + 30 * 60000 + i * 60000, 6));
    }
    counts.add(Timeline::Undated, 3);
    return counts;
}

QPalette scheme(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Base, dark ? QColor(20, 20, 24) : QColor(Qt::white));
    palette.setColor(QPalette::Text, dark ? QColor(230, 230, 230) : QColor(Qt::black));
    palette.setColor(QPalette::Highlight, QColor(40, 90, 200));
    return palette;
}

// A strip of fixed size at UTC, fitted to the three hours.
struct Strip {
    TimelineWidget widget;
    explicit Strip(bool dark = false, int width = 400)
    {
        widget.setPalette(scheme(dark));
        widget.resize(width, 80);
        widget.setCounts(threeHours());
    }
    int middleOf(qint64 start, qint64 end) const
    {
        return (widget.xAt(start) + widget.xAt(end)) / 2;
    }
    // The middle of the bar that holds t, whatever bucket size the width (and so the
    // fonts, through the corner button) made the strip choose.
    int middleOfBarAt(qint64 t) const
    {
        const Timeline::BucketSize size = widget.bucketSize();
        const qint64 start = Timeline::bucketStart(t, size);
        return middleOf(start, Timeline::bucketEnd(start, size));
    }
};

// The top of the bar in a column: the first row from the top whose colour is not the base.
int barTop(const QImage &image, int x, const QColor &base, int bottom)
{
    for (int y = 0; y <= bottom; ++y) {
        if (image.pixelColor(x, y) != base) {
            return y;
        }
    }
    return bottom + 1;
}
}

class TimelineWidgetTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        useUiTestEnvironment();
        qputenv("TZ", "UTC");
        tzset();
    }

private Q_SLOTS:
    void fitsTheWholeLogInHourBuckets()
    {
        Strip strip(false, 160);
        QVERIFY(strip.widget.isFitted());
        QCOMPARE(strip.widget.viewStart(), Base);
        const Timeline::BucketSize size = strip.widget.bucketSize();
        QCOMPARE(strip.widget.viewEnd(), Timeline::bucketEnd(Timeline::bucketStart(Base + 3 * Hour + 39 * 60000, size), size));
        QCOMPARE(strip.widget.objectName(), QStringLiteral("timeline"));
        QVERIFY(size <= Timeline::BucketSize::Hour);
    }

    // A log of one minute is shown in a quarter of an hour, not stretched over the strip.
    void aShortLogKeepsMinuteBars()
    {
        TimelineWidget w;
        w.resize(400, 80);
        TimelineCounts counts;
        counts.add(Timeline::stamp(Base + 30000, 6), 30);
        w.setCounts(counts);
        QVERIFY(w.viewEnd() - w.viewStart() >= 15 * 60000);
        QCOMPARE(w.bucketSize(), Timeline::BucketSize::Minute);
        QCOMPARE(w.bucketAt(w.xAt(Base + 30000))->total, quint64(30));
    }

    void countsBecomeStackedBars_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void countsBecomeStackedBars()
    {
        QFETCH(bool, dark);
        Strip strip(dark);
        TimelineWidget &w = strip.widget;
        const QImage image = w.grab().toImage();
        const QColor base = scheme(dark).color(QPalette::Base);
        // The bars stand on the row above the axis line.
        const int bottom = image.height() - (w.fontMetrics().height() + 4) - 1;

        const int emergencies = strip.middleOfBarAt(Base + 20 * 60000);
        const int debug = strip.middleOfBarAt(Base + Hour + 20 * 60000);
        const int quiet = strip.middleOf(Base + 2 * Hour, Base + 3 * Hour);
        const int mixed = w.xAt(Base + 3 * Hour + 5 * 60000);
        // The tallest bar reaches the top; half the events reach half as high.
        const int top = barTop(image, emergencies, base, bottom);
        const int half = barTop(image, debug, base, bottom);
        QVERIFY2(top <= 4, qPrintable(QString::number(top)));
        QVERIFY2(std::abs((bottom - half) * 2 - (bottom - top)) <= 3, qPrintable(QStringLiteral("%1 %2 %3").arg(top).arg(half).arg(bottom)));
        QCOMPARE(barTop(image, quiet, base, bottom), bottom + 1);
        // The table's colour for emergencies; the palette's shade for debug, never the base.
        QCOMPARE(image.pixelColor(emergencies, bottom - 1), QColor(Qt::red));
        QVERIFY(image.pixelColor(debug, bottom - 1) != base);
        QVERIFY(image.pixelColor(debug, bottom - 1) != QColor(Qt::red));
        // Errors below notices in the mixed bar.
        if (w.bucketSize() >= Timeline::BucketSize::Hour) {
            QCOMPARE(image.pixelColor(strip.middleOf(Base + 3 * Hour, Base + 4 * Hour), bottom - 1), QColor(Qt::darkYellow));
        } else {
            QCOMPARE(image.pixelColor(mixed, bottom - 1), QColor(Qt::darkYellow));
        }
    }

    void clickAndDragChooseBuckets()
    {
        Strip strip;
        TimelineWidget &w = strip.widget;
        const Timeline::BucketSize size = w.bucketSize();
        QSignalSpy clicked(&w, &TimelineWidget::bucketClicked);
        QSignalSpy chosen(&w, &TimelineWidget::spanChosen);
        const int y = 20;

        const int x = w.xAt(Base + Hour + 12 * 60000);
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(clicked.size(), 1);
        const qint64 start = clicked.at(0).at(0).toLongLong();
        QCOMPARE(start, Timeline::bucketStart(w.timeAt(x), size));
        QVERIFY(start > Base + Hour && start <= Base + Hour + 12 * 60000);
        QCOMPARE(clicked.at(0).at(1).toLongLong(), Timeline::bucketEnd(start, size));
        QCOMPARE(chosen.size(), 0);

        // A click where nothing happened chooses nothing.
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(strip.middleOf(Base + 2 * Hour, Base + 3 * Hour), y));
        QCOMPARE(clicked.size(), 1);

        QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toLongLong(), start);
        QCOMPARE(chosen.at(0).at(1).toLongLong(), Timeline::bucketEnd(start, size));

        // A drag from inside the first hour to inside the third covers whole buckets.
        const int from = w.xAt(Base + 30 * 60000);
        const int to = w.xAt(Base + 2 * Hour + 30 * 60000);
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(to, y));
        for (const int x : {(from + to) / 2, from}) {
            QMouseEvent move(QEvent::MouseMove, QPoint(x, y), w.mapToGlobal(QPoint(x, y)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w, &move);
        }
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(from, y));
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.at(1).at(0).toLongLong(), Timeline::bucketStart(w.timeAt(from), size));
        QCOMPARE(chosen.at(1).at(1).toLongLong(), Timeline::bucketEnd(Timeline::bucketStart(w.timeAt(to), size), size));
        QVERIFY(chosen.at(1).at(0).toLongLong() <= Base + 30 * 60000);
        QVERIFY(chosen.at(1).at(1).toLongLong() >= Base + 2 * Hour + 30 * 60000);
    }

    void wheelZoomsAroundTheCursorAndPans()
    {
        Strip strip;
        TimelineWidget &w = strip.widget;
        const int x = w.xAt(Base + Hour);
        const qint64 under = w.timeAt(x);
        const QPoint at(x, 20);
        QWheelEvent in(at, w.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &in);
        QVERIFY(!w.isFitted());
        QVERIFY(w.viewEnd() - w.viewStart() < 4 * Hour);
        QVERIFY(std::abs(w.timeAt(x) - under) <= (w.viewEnd() - w.viewStart()) / 100);
        const qint64 start = w.viewStart();
        QWheelEvent back(at, w.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &back);
        QVERIFY(w.viewStart() < start);
        // Zooming in far enough gives smaller buckets: drawn from the same counts.
        for (int i = 0; i < 20; ++i) {
            QApplication::sendEvent(&w, &in);
        }
        QVERIFY(w.bucketSize() < Timeline::BucketSize::Hour);
        QVERIFY(!w.grab().isNull());
        w.findChild<QToolButton *>(QStringLiteral("timelineFitButton"))->click();
        QVERIFY(w.isFitted());
        QCOMPARE(w.viewStart(), Base);
    }

    void keyboardZoomsPansAndFits()
    {
        Strip strip;
        TimelineWidget &w = strip.widget;
        const qint64 whole = w.viewEnd() - w.viewStart();
        QTest::keyClick(&w, Qt::Key_Plus);
        QTest::keyClick(&w, Qt::Key_Plus);
        const qint64 zoomed = w.viewEnd() - w.viewStart();
        QVERIFY(zoomed < whole);
        const qint64 start = w.viewStart();
        QTest::keyClick(&w, Qt::Key_Right);
        QVERIFY(w.viewStart() > start);
        QTest::keyClick(&w, Qt::Key_Left);
        QTest::keyClick(&w, Qt::Key_Left);
        QVERIFY(w.viewStart() < start);
        QTest::keyClick(&w, Qt::Key_Minus);
        QVERIFY(w.viewEnd() - w.viewStart() > zoomed);
        QTest::keyClick(&w, Qt::Key_Home);
        QVERIFY(w.isFitted());
        QCOMPARE(w.viewEnd() - w.viewStart(), whole);
    }

    // Growth: the buckets it touches are counted again and the strip looks as if it had
    // been given all counts at once. A fitted strip takes in the news; one zoomed in keeps
    // its span.
    void growthAddsToTheNewestBars()
    {
        Strip strip;
        TimelineWidget &w = strip.widget;
        (void)w.grab(); // buckets of the current size are computed
        TimelineCounts more;
        more.add(Timeline::stamp(Base + 3 * Hour + 38 * 60000, 1), 30); // into the last bar
        more.add(Timeline::stamp(Base + 6 * Hour, 5));
        w.addCounts(more);
        QVERIFY(w.isFitted());
        QVERIFY(w.viewEnd() > Base + 6 * Hour);
        TimelineCounts all = threeHours();
        all.merge(more);
        Strip fresh;
        fresh.widget.setCounts(all);
        QVERIFY(w.counts() == all);
        QCOMPARE(w.grab().toImage(), fresh.widget.grab().toImage());

        QTest::keyClick(&w, Qt::Key_Plus);
        const qint64 start = w.viewStart();
        const qint64 end = w.viewEnd();
        TimelineCounts later;
        later.add(Timeline::stamp(Base + 9 * Hour, 5));
        w.addCounts(later);
        QCOMPARE(w.viewStart(), start);
        QCOMPARE(w.viewEnd(), end);
    }

    void toolTipNamesNonZeroPrioritiesAndUndated()
    {
        Strip strip;
        TimelineWidget &w = strip.widget;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint at(w.xAt(Base + 3 * Hour + 35 * 60000), 20);
        QHelpEvent help(QEvent::ToolTip, at, w.mapToGlobal(at));
        QApplication::sendEvent(&w, &help);
        const QString text = QToolTip::text();
        QVERIFY2(text.contains(QStringLiteral("Events: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Events without a valid date (not drawn): 3")), qPrintable(text));
        // Only priorities the bucket holds are named.
        QCOMPARE(text.count(QLatin1Char('\n')), w.bucketSize() >= Timeline::BucketSize::Hour ? 4 : 3);
        // The span in the table's form of a date.
        const Timeline::Bucket *bucket = w.bucketAt(at.x());
        QVERIFY(bucket);
        QVERIFY2(text.startsWith(DateText::full(QDateTime::fromMSecsSinceEpoch(bucket->start, Qt::LocalTime))), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("2024-03-01T13:")), qPrintable(text));
        QToolTip::hideText();
    }

    // While one hour holds most events, the others still stand as bars of their own on the
    // logarithmic scale. The context menu chooses it for every strip, and it is remembered.
    void logScaleIsChosenInTheContextMenuAndRemembered()
    {
        ConfigHandler::config().timelineLogScale = false;
        Strip strip;
        Strip other;
        TimelineWidget &w = strip.widget;
        QCOMPARE(w.contextMenuPolicy(), Qt::ActionsContextMenu);
        QAction *logScale = nullptr;
        for (QAction *action : w.actions()) {
            if (action->text() == QStringLiteral("Logarithmic scale"))
                logScale = action;
        }
        QVERIFY(logScale);
        QVERIFY(logScale->isCheckable());
        QVERIFY(!logScale->isChecked());
        QVERIFY(!w.isLogScale());

        // Linear: a bar of half the events stands half as high.
        QCOMPARE(w.barHeight(40, 80, 60), 30);
        QCOMPARE(w.barHeight(1, 10000, 60), 1); // any count shows
        QCOMPARE(w.barHeight(0, 80, 60), 0);
        logScale->trigger();
        QVERIFY(w.isLogScale());
        QVERIFY(other.widget.isLogScale());
        QVERIFY(ConfigHandler::config().timelineLogScale);
        QCOMPARE(w.barHeight(80, 80, 60), 60);
        QCOMPARE(w.barHeight(100, 10000, 60), 30); // log 101 / log 10001, a half
        QCOMPARE(TimelineWidget().isLogScale(), true);

        // Painted: the debug hour (half the events of the busiest) stands above half.
        const QImage image = w.grab().toImage();
        const QColor base = scheme(false).color(QPalette::Base);
        const int bottom = image.height() - (w.fontMetrics().height() + 4) - 1;
        const int top = barTop(image, strip.middleOfBarAt(Base + 20 * 60000), base, bottom);
        const int half = barTop(image, strip.middleOfBarAt(Base + Hour + 20 * 60000), base, bottom);
        QVERIFY2((bottom - half) * 2 > (bottom - top) + 4, qPrintable(QStringLiteral("%1 %2 %3").arg(top).arg(half).arg(bottom)));

        // Through the settings file.
        QTemporaryDir dir;
        {
            QSettings settings(dir.filePath(QStringLiteral("kelv.conf")), QSettings::IniFormat);
            ConfigHandler::writeTo(settings);
        }
        ConfigHandler::config().timelineLogScale = false;
        {
            QSettings settings(dir.filePath(QStringLiteral("kelv.conf")), QSettings::IniFormat);
            QCOMPARE(settings.value(QStringLiteral("MainWindow/Timeline logarithmic scale")).toBool(), true);
            ConfigHandler::readFrom(settings);
        }
        QVERIFY(ConfigHandler::config().timelineLogScale);

        logScale->trigger();
        QVERIFY(!w.isLogScale());
        QVERIFY(!other.widget.isLogScale());
        QVERIFY(!ConfigHandler::config().timelineLogScale);
    }

    // The legend names the priorities of each colour, most severe first, and is painted
    // in the axis row where the strip is wide enough.
    void legendNamesThePriorityColours()
    {
        Strip strip(false, 1600);
        TimelineWidget &w = strip.widget;
        const std::vector<TimelineWidget::LegendEntry> legend = w.legend();
        QStringList texts;
        for (const TimelineWidget::LegendEntry &entry : legend)
            texts << entry.text;
        QCOMPARE(texts, (QStringList{QStringLiteral("emergency–critical"), QStringLiteral("error–warning"), QStringLiteral("notice"), QStringLiteral("info"),
                                     QStringLiteral("debug"), QStringLiteral("No priority")}));
        QCOMPARE(legend[0].color, QColor(Qt::red));
        QCOMPARE(legend[1].color, QColor(Qt::darkYellow));
        for (std::size_t i = 1; i < legend.size(); ++i)
            QVERIFY(legend[i].color != legend[i - 1].color);

        const QImage image = w.grab().toImage();
        const int axisTop = image.height() - (w.fontMetrics().height() + 4);
        int red = 0;
        for (int y = axisTop; y < image.height(); ++y) {
            for (int x = image.width() / 2; x < image.width(); ++x)
                red += image.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
        }
        QVERIFY(red > 0);
    }

    // A measurement, run by hand: a year of minutes, a million events. Buckets are computed
    // once per size, and painting afterwards touches only what is visible.
    void measurePaintOfABigLog()
    {
        if (qEnvironmentVariableIsEmpty("KELV_TIMELINE_BENCH"))
            QSKIP("a measurement: set KELV_TIMELINE_BENCH=1 to run it");
        TimelineCounts counts;
        std::vector<Timeline::Stamp> stamps;
        stamps.reserve(1000000);
        for (int i = 0; i < 1000000; ++i) {
            stamps.push_back(Timeline::stamp(Base + qint64(i) * 31536000000LL / 1000000, 1 + i % 8));
        }
        counts.add(stamps.data(), stamps.data() + stamps.size());
        TimelineWidget w;
        w.resize(1200, 80);
        w.setCounts(counts);
        QElapsedTimer timer;
        timer.start();
        QPixmap first = w.grab();
        const qint64 firstMs = timer.elapsed();
        timer.restart();
        for (int i = 0; i < 10; ++i) {
            first = w.grab();
        }
        const qint64 tenMs = timer.elapsed();
        qInfo("first paint %lld ms (bucketing included), then %.1f ms per paint", firstMs, double(tenMs) / 10);
        QCOMPARE(w.counts().total(), quint64(1000000));
        // Every event is in one of the bars drawn, and some are drawn.
        const QImage image = first.toImage();
        const int bottom = image.height() - (w.fontMetrics().height() + 4) - 1;
        const QColor base = w.palette().color(QPalette::Base);
        int drawn = 0;
        for (int x = 0; x < image.width(); ++x)
            drawn += barTop(image, x, base, bottom) <= bottom ? 1 : 0;
        QVERIFY2(drawn > image.width() / 2, qPrintable(QString::number(drawn)));
        // The buckets were kept from the first paint: a later one costs no more than it.
        QVERIFY2(tenMs / 10 <= firstMs + 1, qPrintable(QStringLiteral("%1 %2").arg(firstMs).arg(tenMs)));
    }
};

QTEST_MAIN(TimelineWidgetTest)
#include "timelinewidgettest.moc"
