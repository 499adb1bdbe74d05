/*
 * Checks how Timeline cuts time into local wall-clock buckets and how TimelineCounts tallies
 * stamps of minute and priority, then checks that the parsers' index scans and incremental
 * timeline updates give the same counts as the records themselves. Zone-dependent tests set the
 * process TZ through setZone and read results back through localIso, which prints in whatever zone
 * is current. cleanup puts the CET rule back after each test function, so a Kolkata or UTC row
 * never leaks into the next test. Counts built by adding, shuffling or merging are compared with
 * ==, and bucket lists are checked against independently walked tiles.
 */
#include "EngineTestSupport.h"
#include "Event.h"
#include "FilterPack.h"
#include "FilteringLogParser.h"
#include "LogParser.h"
#include "TimelineCounts.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <time.h>

using Timeline::BucketSize;

namespace
{
// tzset makes the C library reread TZ at once, so the local-time conversions that follow use the
// new rules rather than the zone read earlier.
void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

qint64 msecsOf(const char *iso)
{
    // A trailing Z makes the text a UTC instant, for example "2024-03-01T10:15:42Z"; Q_ASSERT only
    // fires in debug builds, so a bad string in a release build reaches toMSecsSinceEpoch
    // unchecked.
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    Q_ASSERT(when.isValid());
    return when.toMSecsSinceEpoch();
}

// The local wall clock of an instant with its offset, as the strip and the bench print it.
QString localIso(qint64 msecs)
{
    QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    // Fixing the offset makes the ISO text end in "+01:00", "+05:30" or "Z" for zero, which is the
    // form every expected string in this file uses.
    local.setOffsetFromUtc(local.offsetFromUtc());
    return local.toString(Qt::ISODate);
}
}

class TimelineCountsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // POSIX rule: CET is UTC+1 and CEST UTC+2, with summer time from the last Sunday of March
        // to the last Sunday of October at 03:00.
        setZone("CET-1CEST,M3.5.0,M10.5.0/3");
    }

    void bucketBounds_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("instant");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");

        const QByteArray cet = "CET-1CEST,M3.5.0,M10.5.0/3";
        // 10:15:42Z is 11:15:42 local in winter CET, so the minute bucket runs 11:15 to 11:16.
        QTest::newRow("minute") << cet << QByteArray("2024-03-01T10:15:42Z") << int(BucketSize::Minute) << "2024-03-01T11:15:00+01:00"
                                << "2024-03-01T11:16:00+01:00";
        // 10:44:59Z is 11:44:59 local, the last second of the 11:30 quarter hour.
        QTest::newRow("15 minutes") << cet << QByteArray("2024-03-01T10:44:59Z") << int(BucketSize::FifteenMinutes) << "2024-03-01T11:30:00+01:00"
                                    << "2024-03-01T11:45:00+01:00";
        // 20:00Z is 22:00 CEST; the day starts at midnight +01:00 and ends at the next midnight
        // +02:00, only 23 hours later.
        QTest::newRow("day of spring forward is 23 hours") << cet << QByteArray("2024-03-31T20:00:00Z") << int(BucketSize::Day)
                                                           << "2024-03-31T00:00:00+01:00" << "2024-04-01T00:00:00+02:00";
        QTest::newRow("day of fall back is 25 hours") << cet << QByteArray("2024-10-26T23:30:00Z") << int(BucketSize::Day)
                                                      << "2024-10-27T00:00:00+02:00" << "2024-10-28T00:00:00+01:00";
        // 00:30Z is 02:30 CEST, the first pass through 02:00; the bucket ends at the same wall
        // time 02:00, now +01:00, one real hour later.
        QTest::newRow("first 02:00 of fall back") << cet << QByteArray("2024-10-27T00:30:00Z") << int(BucketSize::Hour) << "2024-10-27T02:00:00+02:00"
                                                  << "2024-10-27T02:00:00+01:00";
        // 01:30Z is 02:30 CET, the repeated hour, whose bucket ends at 03:00 +01:00.
        QTest::newRow("second 02:00 of fall back") << cet << QByteArray("2024-10-27T01:30:00Z") << int(BucketSize::Hour) << "2024-10-27T02:00:00+01:00"
                                                   << "2024-10-27T03:00:00+01:00";
        // 03:30Z is 05:30 CEST; six-hour buckets sit on local 00, 06, 12 and 18, so this one lasts
        // five real hours.
        QTest::newRow("six hours across spring forward") << cet << QByteArray("2024-03-31T03:30:00Z") << int(BucketSize::SixHours)
                                                         << "2024-03-31T00:00:00+01:00" << "2024-03-31T06:00:00+02:00";
        // 22:59Z on Sunday 3 March is 23:59 local Sunday, still in the week that began on Monday
        // 26 February.
        QTest::newRow("week starts on Monday") << cet << QByteArray("2024-03-03T22:59:00Z") << int(BucketSize::Week) << "2024-02-26T00:00:00+01:00"
                                               << "2024-03-04T00:00:00+01:00";
        QTest::newRow("week holding a summer time change") << cet << QByteArray("2024-03-31T12:00:00Z") << int(BucketSize::Week)
                                                           << "2024-03-25T00:00:00+01:00" << "2024-04-01T00:00:00+02:00";
        // 10:15Z is 15:45 at +05:30, so hour buckets follow the local clock, not whole UTC hours.
        QTest::newRow("Kolkata hour on the half hour") << QByteArray("Asia/Kolkata") << QByteArray("2024-03-01T10:15:00Z") << int(BucketSize::Hour)
                                                       << "2024-03-01T15:00:00+05:30" << "2024-03-01T16:00:00+05:30";
        QTest::newRow("Kolkata 5 minutes") << QByteArray("Asia/Kolkata") << QByteArray("2024-03-01T10:17:00Z") << int(BucketSize::FiveMinutes)
                                           << "2024-03-01T15:45:00+05:30" << "2024-03-01T15:50:00+05:30";
        // 18:29:59Z is 23:59:59 local, the last second of 1 March; the next row's 18:30Z is local
        // midnight and falls into 2 March.
        QTest::newRow("Kolkata day") << QByteArray("Asia/Kolkata") << QByteArray("2024-03-01T18:29:59Z") << int(BucketSize::Day)
                                     << "2024-03-01T00:00:00+05:30" << "2024-03-02T00:00:00+05:30";
        QTest::newRow("Kolkata next day") << QByteArray("Asia/Kolkata") << QByteArray("2024-03-01T18:30:00Z") << int(BucketSize::Day)
                                          << "2024-03-02T00:00:00+05:30" << "2024-03-03T00:00:00+05:30";
        QTest::newRow("UTC six hours") << QByteArray("UTC") << QByteArray("2024-03-01T17:59:59Z") << int(BucketSize::SixHours)
                                       << "2024-03-01T12:00:00Z" << "2024-03-01T18:00:00Z";
    }

    void bucketBounds()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, instant);
        QFETCH(int, size);
        QFETCH(QString, start);
        QFETCH(QString, end);
        setZone(zone);
        // The bucket is derived from the instant, and its end from the start alone, so the end
        // depends on start and size only.
        const qint64 first = Timeline::bucketStart(msecsOf(instant.constData()), BucketSize(size));
        QCOMPARE(localIso(first), start);
        QCOMPARE(localIso(Timeline::bucketEnd(first, BucketSize(size))), end);
        // The start belongs to its own bucket and the end to the next one.
        QCOMPARE(Timeline::bucketStart(first, BucketSize(size)), first);
        // Feeding the end back in must return the end itself, so consecutive buckets meet without
        // a gap or overlap.
        QCOMPARE(Timeline::bucketStart(Timeline::bucketEnd(first, BucketSize(size)), BucketSize(size)), Timeline::bucketEnd(first, BucketSize(size)));
    }

    // Buckets of every size tile the time across changes of offset, also by half an hour
    // and in zones on the half hour: each minute lies in exactly one bucket, and each
    // bucket ends where the next begins. Counted buckets keep to the same tiles.
    void bucketsTileTheTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("change");
        // Each change instant is the centre of a two-day window; the Lord Howe rows shift the
        // offset by only half an hour.
        QTest::newRow("Lord Howe, back by half an hour") << QByteArray("Australia/Lord_Howe") << QByteArray("2024-04-06T15:00:00Z");
        QTest::newRow("Lord Howe, forward by half an hour") << QByteArray("Australia/Lord_Howe") << QByteArray("2024-10-05T15:30:00Z");
        // This instant lies before 1970, so the window starts at a negative time and only the
        // tiling is checked, not the counts.
        QTest::newRow("Kolkata, back by an hour at midnight") << QByteArray("Asia/Kolkata") << QByteArray("1942-05-14T17:30:00Z");
        QTest::newRow("Kolkata, no change") << QByteArray("Asia/Kolkata") << QByteArray("2024-03-01T10:15:00Z");
        QTest::newRow("CET, fall back") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << QByteArray("2024-10-27T01:00:00Z");
    }

    void bucketsTileTheTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, change);
        // Rule strings with a comma need no zone database; named zones are skipped when QTimeZone
        // does not know them.
        if (!zone.contains(',') && !QTimeZone::isTimeZoneIdAvailable(zone)) {
            QSKIP(qPrintable(QStringLiteral("The time zone %1 is not installed (package tzdata).").arg(QString::fromLatin1(zone))));
        }
        setZone(zone);
        const qint64 changeAt = msecsOf(change.constData());
        const qint64 from = changeAt - 86400000LL;
        const qint64 to = changeAt + 86400000LL;
        TimelineCounts counts;
        // One stamp per minute with priority 3 over 48 hours gives 2880 dated stamps, so every
        // bucket in the window is non-empty.
        for (qint64 t = from; t < to; t += 60000) {
            counts.add(Timeline::stamp(t, 3));
        }
        for (int s = 0; s < Timeline::BucketSizeCount; ++s) {
            const BucketSize size = BucketSize(s);
            // The first tile is the bucket holding from, which may begin before the window does.
            qint64 start = Timeline::bucketStart(from, size);
            qint64 end = Timeline::bucketEnd(start, size);
            std::vector<std::pair<qint64, qint64>> tiles{{start, end}};
            // Every minute for minute buckets; the others change on 5 minute boundaries at most.
            const qint64 step = size == BucketSize::Minute ? 60000 : 300000;
            for (qint64 t = from; t < to; t += step) {
                // Once a sample passes the tile's end, the bucket it lands in must start exactly
                // at that end, or the tiles would leave a gap or overlap.
                if (t >= end) {
                    const qint64 next = Timeline::bucketStart(t, size);
                    QVERIFY2(next == end, qPrintable(QStringLiteral("size %1: %2 starts at %3 after a bucket ending at %4").arg(s).arg(localIso(t), localIso(next), localIso(end))));
                    start = next;
                    end = Timeline::bucketEnd(start, size);
                    tiles.emplace_back(start, end);
                }
                // A tile whose end is not after its start would hold no time.
                QVERIFY2(end > start, qPrintable(localIso(start)));
                // Every sample inside the current tile must map back to that tile's start.
                QVERIFY2(Timeline::bucketStart(t, size) == start,
                         qPrintable(QStringLiteral("size %1: %2 is given the bucket at %3, not %4").arg(s).arg(localIso(t), localIso(Timeline::bucketStart(t, size)), localIso(start))));
            }
            if (from < 0) {
                continue; // before the dates a stamp holds
            }
            // Since each tile holds counted minutes, the counted buckets must match the tiles one
            // to one and their totals must add up to all the stamps.
            const std::vector<Timeline::Bucket> buckets = counts.buckets(size);
            QCOMPARE(buckets.size(), tiles.size());
            quint64 total = 0;
            for (std::size_t i = 0; i < buckets.size(); ++i) {
                QCOMPARE(buckets[i].start, tiles[i].first);
                QCOMPARE(buckets[i].end, tiles[i].second);
                total += buckets[i].total;
            }
            QCOMPARE(total, counts.total());
        }
    }

    void stampsKeepMinuteAndPriority()
    {
        const qint64 when = msecsOf("2026-12-13T05:29:59.900Z");
        // The 59.9 seconds are dropped: only the minute 05:29 and the priority are kept.
        const Timeline::Stamp s = Timeline::stamp(when, 8);
        QVERIFY(Timeline::isDated(s));
        QCOMPARE(qint64(Timeline::minuteOf(s)) * 60000, msecsOf("2026-12-13T05:29:00Z"));
        QCOMPARE(Timeline::priorityOf(s), 8);
        // A priority of 42 comes back as 0.
        QCOMPARE(Timeline::priorityOf(Timeline::stamp(when, 42)), 0);
        // Dates a stamp cannot hold are counted as undated, with their priority.
        QVERIFY(!Timeline::isDated(Timeline::stamp(msecsOf("1969-12-31T23:59:59Z"), 3)));
        QVERIFY(!Timeline::isDated(Timeline::stamp(msecsOf("2600-01-01T00:00:00Z"), 3)));
        // The epoch itself is dated, so the datable range starts at 1970 inclusive.
        QVERIFY(Timeline::isDated(Timeline::stamp(0, 1)));
    }

    // The counts of a day with a summer time change, fed out of order and in two halves:
    // every way of building them gives the same minutes and the same buckets.
    void countsIntoBuckets()
    {
        const qint64 base = msecsOf("2024-03-30T23:00:00Z"); // local midnight of the short day
        std::vector<Timeline::Stamp> stamps;
        // Every seventh minute of the 23-hour day gives 198 stamps; the 1234 ms keep them off the
        // minute, and priorities cycle 1 to 8.
        for (int i = 0; i < 23 * 60; i += 7) {
            stamps.push_back(Timeline::stamp(base + qint64(i) * 60000 + 1234, 1 + i % 8));
        }
        // Base plus 23 hours is the next local midnight, so this stamp opens the second day
        // bucket.
        stamps.push_back(Timeline::stamp(base + 23 * 3600000LL, 4)); // next day's midnight
        // An undated stamp counts in total() and undated() but falls in no bucket.
        stamps.push_back(Timeline::Undated);
        std::vector<Timeline::Stamp> shuffled = stamps;
        // A fixed seed keeps the shuffle the same on every run.
        std::mt19937 rng(7);
        std::shuffle(shuffled.begin(), shuffled.end(), rng);

        TimelineCounts ordered;
        ordered.add(stamps.data(), stamps.data() + stamps.size());
        TimelineCounts scrambled;
        scrambled.add(shuffled.data(), shuffled.data() + shuffled.size());
        TimelineCounts halves;
        TimelineCounts second;
        // 200 stamps split into two halves of 100, each counted separately and then merged.
        const size_t half = shuffled.size() / 2;
        halves.add(shuffled.data(), shuffled.data() + half);
        second.add(shuffled.data() + half, shuffled.data() + shuffled.size());
        halves.merge(second);
        QCOMPARE(scrambled.minutes().size(), ordered.minutes().size());
        QVERIFY(scrambled == ordered);
        QVERIFY(halves == ordered);
        // Minutes stay sorted by minute whatever order the stamps were added or merged in.
        QVERIFY(std::is_sorted(halves.minutes().begin(), halves.minutes().end(), [](const Timeline::Minute &a, const Timeline::Minute &b) {
            return a.minute < b.minute;
        }));
        QCOMPARE(ordered.total(), quint64(stamps.size()));
        QCOMPARE(ordered.undated(), quint64(1));

        const std::vector<Timeline::Bucket> days = ordered.buckets(BucketSize::Day);
        QCOMPARE(days.size(), size_t(2));
        QCOMPARE(days[0].end - days[0].start, 23 * 3600000LL);
        // The first day holds everything except the midnight stamp and the undated one.
        QCOMPARE(days[0].total, quint64(stamps.size() - 2));
        QCOMPARE(days[1].total, quint64(1));
        QCOMPARE(days[1].counts[4], quint32(1));
        quint64 sum = 0;
        for (const Timeline::Bucket &bucket : ordered.buckets(BucketSize::Hour)) {
            // A stamp every seven minutes leaves no hour empty, and every hour lasts a full
            // 3600000 ms, even on the day summer time starts.
            QVERIFY(bucket.total > 0);
            QCOMPARE(bucket.end - bucket.start, 3600000LL);
            sum += bucket.total;
        }
        QCOMPARE(sum, ordered.total() - ordered.undated());
        // The buckets from one on are the tail of all of them.
        const std::vector<Timeline::Bucket> hours = ordered.buckets(BucketSize::Hour);
        // The second argument drops the buckets that start before hours[5], leaving the last
        // hours.size() minus 5.
        const std::vector<Timeline::Bucket> tail = ordered.buckets(BucketSize::Hour, hours[5].start);
        QCOMPARE(tail.size(), hours.size() - 5);
        QCOMPARE(tail.front().start, hours[5].start);
        QCOMPARE(tail.back().total, hours.back().total);
        // Priorities reach their own counts.
        const std::vector<Timeline::Bucket> minutes = ordered.buckets(BucketSize::Minute);
        // The first minute holds i = 0 with priority 1; the second holds i = 7 with priority 1 + 7
        // % 8 = 8.
        QCOMPARE(minutes.front().counts[1], quint32(1));
        QCOMPARE(minutes[1].counts[8], quint32(1));
    }

    // The index scan's stamps on a journal dated in every way the parser knows (on every
    // worker, with ranges that split it) are those of the records: the same minute and
    // priority per event, whichever of the five dates the record took.
    void scanStampsEqualTheRecords_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::newRow("log") << false;
        QTest::newRow("filtered by priority") << true;
    }

    void scanStampsEqualTheRecords()
    {
        QFETCH(bool, filtered);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events"));
        const QByteArray journal = EngineFixture::mixedJournal(3000, 5);
        QVERIFY(EngineFixture::writeFile(path, journal));
        FilterPack pack;
        pack.checkPriorities = true;
        pack.priorities = {4, 7};
        TimelineCounts expected;
        // Split removes the newline, so it is added back before parsing; lines that do not parse
        // give null and are left out.
        for (const QByteArray &line : journal.split('\n')) {
            const std::unique_ptr<Event> event = Event::fromJsonLine(line + '\n');
            // The filtered case keeps priorities 4 and 7, the same set the pack gives the parser.
            if (event && (!filtered || pack.priorities.contains(event->priority()))) {
                expected.add(Timeline::stamp(event->dateTime().toMSecsSinceEpoch(), event->priority()));
            }
        }
        // The explicit unique_ptr gives both branches of the conditional the same type.
        std::unique_ptr<AbstractLogParser> parser = filtered ? std::unique_ptr<AbstractLogParser>(std::make_unique<FilteringLogParser>(path, pack))
                                                             : std::make_unique<LogParser>(path);
        // Three workers make the scan read the journal in several ranges.
        parser->setWorkerCount(3);
        QCOMPARE(quint64(parser->count()), expected.total());
        // A default cursor asks for everything, so the update must be whole.
        const TimelineUpdate update = parser->timelineSince(TimelineCursor());
        QVERIFY(update.whole);
        QVERIFY(update.counts == expected);
    }

    // Growth hands over only what was added, a line completed after it was counted
    // unterminated is not counted twice, and a hidden part or a rebuilt index sends all.
    void parserUpdatesFollowTheIndex()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events"));
        const QDateTime base(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        QByteArray lines;
        for (int i = 0; i < 10; ++i) {
            // Ten events a minute apart from 10:00 UTC, all with the same priority.
            lines += EngineFixture::eventLine(QStringLiteral("e%1").arg(i), base.addSecs(i * 60), "err");
        }
        QVERIFY(EngineFixture::writeFile(path, lines));
        LogParser parser(path);
        QCOMPARE(parser.count(), 10);
        TimelineCounts shown;
        TimelineUpdate update = parser.timelineSince(TimelineCursor());
        QVERIFY(update.whole);
        shown = update.counts;
        // All ten fall within the hour, so the newest is index 9.
        QCOMPARE(parser.newestIn(base.toMSecsSinceEpoch(), base.addSecs(3600).toMSecsSinceEpoch()), qint64(9));
        // The event at exactly 10:05 is left out, so the end is exclusive and index 4 is the
        // newest.
        QCOMPARE(parser.newestIn(base.toMSecsSinceEpoch(), base.addSecs(300).toMSecsSinceEpoch()), qint64(4));
        // A range ending at base excludes the event at base, so none is found and -1 comes back.
        QCOMPARE(parser.newestIn(base.addSecs(-3600).toMSecsSinceEpoch(), base.toMSecsSinceEpoch()), qint64(-1));

        // Applies each update the way a viewer would: a whole update replaces the shown counts, a
        // partial one is merged in, and the cursor carries forward.
        auto take = [&] {
            update = parser.timelineSince(update.cursor);
            if (update.whole) {
                shown = update.counts;
            } else {
                shown.merge(update.counts);
            }
        };
        // A last line still being written counts once it parses, and once only.
        const QByteArray late = EngineFixture::eventLine(QStringLiteral("late"), base.addSecs(3600), "alert");
        // The last line is written without its newline and still parses, so the count rises to 11.
        QVERIFY(EngineFixture::appendFile(path, late.left(late.size() - 1)));
        QCOMPARE(parser.count(), 11);
        take();
        QVERIFY(!update.whole);
        QCOMPARE(shown.total(), quint64(11));
        // The leading newline completes the late line; the total then reaches 12, not 13, so the
        // late line is not counted twice.
        QVERIFY(EngineFixture::appendFile(path, "\n" + EngineFixture::eventLine(QStringLiteral("next"), base.addSecs(3660), "alert")));
        QCOMPARE(parser.count(), 12);
        take();
        QCOMPARE(shown.total(), quint64(12));
        // Both alert lines fall in the 11:00 hour, the last bucket.
        QCOMPARE(shown.buckets(Timeline::BucketSize::Hour).back().counts[2], quint32(2));
        take();
        // With nothing appended since the last take, the update is partial and empty.
        QVERIFY(!update.whole && update.counts.isEmpty());

        // After hiding, only lines appended later are counted, so the update must be whole and
        // replace what was shown.
        parser.hideCurrent();
        QVERIFY(EngineFixture::appendFile(path, EngineFixture::eventLine(QStringLiteral("after"), base.addSecs(7200), "debug")));
        QCOMPARE(parser.count(), 1);
        take();
        QVERIFY(update.whole);
        QCOMPARE(shown.total(), quint64(1));
        // The single visible line is index 0, so indexes count from the hidden point on.
        QCOMPARE(parser.newestIn(base.toMSecsSinceEpoch(), base.addSecs(3 * 3600).toMSecsSinceEpoch()), qint64(0));

        // Rewriting the file with one line forces a whole update in place of the old counts.
        QVERIFY(EngineFixture::writeFile(path, EngineFixture::eventLine(QStringLiteral("rotated"), base, "info")));
        QCOMPARE(parser.count(), 1);
        take();
        QVERIFY(update.whole);
        QCOMPARE(shown.minutes().front().counts[7], quint32(1));
    }

    void bucketNames()
    {
        // Minute is set first, so each successful lookup below has to change it.
        BucketSize size = BucketSize::Minute;
        QVERIFY(Timeline::bucketSizeFromName("week", &size));
        QCOMPARE(size, BucketSize::Week);
        QVERIFY(Timeline::bucketSizeFromName("hour", &size));
        QCOMPARE(size, BucketSize::Hour);
        QVERIFY(!Timeline::bucketSizeFromName("month", &size));
        QVERIFY(!Timeline::bucketSizeFromName("", &size));
    }
};

KELV_ENGINE_TEST_MAIN(TimelineCountsTest)
#include "timelinecountstest.moc"
