/*
 * Checks that journal-bench's timeline command puts every event in the same bucket that dump's
 * date implies, for each bucket size and for two time zones. The dump output is regrouped here
 * with bucket starts computed from Qt's local time, and the timeline rows must match those starts
 * and counts exactly. TZ is set both for the child through its environment and for this process
 * through qputenv and tzset, so the tool and Qt use the same zone; cleanup puts back a CET rule
 * after each test function. The shared journal adds events every 13 minutes across both European
 * clock-change nights of 2024 at three UTC offsets.
 */
#include "EngineTestSupport.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <time.h>

using namespace EngineFixture;

namespace
{
// Returns stdout only when the tool exits normally with code 0; otherwise it returns "failed: "
// plus stderr, so callers test that prefix, and err is filled only on success.
QByteArray bench(const QStringList &arguments, const QByteArray &zone, QByteArray *err = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TZ is set for the child alone; the test's own zone is set separately before comparing.
    environment.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(JOURNAL_BENCH), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return "failed: " + process.readAllStandardError();
    }
    if (err) {
        *err = process.readAllStandardError();
    }
    return process.readAllStandardOutput();
}

// The bucket of a date as dump prints it, worked out from the wall clock alone: the local
// date and time, cut down to the bucket, and the instant at which the clock shows that.
// Sizes below the hour keep the offset of the instant itself, so both hours of a night
// when the clocks go back stay apart.
qint64 expectedStart(const QDateTime &date, const QString &size)
{
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    if (size == QLatin1String("day")) {
        return QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    }
    if (size == QLatin1String("week")) {
        // dayOfWeek runs from 1 (Monday) to 7, so weeks start at Monday midnight local; a
        // Wednesday steps back two days.
        return QDateTime(day.addDays(1 - day.dayOfWeek()), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    }
    if (size == QLatin1String("6h")) {
        // Six-hour buckets start at 00, 06, 12 and 18 local time; 14:30 falls in the 12:00 bucket.
        return QDateTime(day, QTime(time.hour() / 6 * 6, 0), Qt::LocalTime).toMSecsSinceEpoch();
    }
    // Any other size, "hour" among them, is taken as 60 minutes.
    const int minutes = size == QLatin1String("minute") ? 1 : size == QLatin1String("5min") ? 5 : size == QLatin1String("15min") ? 15 : 60;
    // Seconds since the bucket's local start: 10:47:13 in 15-minute buckets is 2*60+13 = 133
    // seconds, so the start is the instant minus 133 s, 10:45:00 at the instant's own offset.
    const int intoBucket = (time.hour() * 60 + time.minute()) % minutes * 60 + time.second();
    return (date.toSecsSinceEpoch() - intoBucket) * 1000;
}

using Counts = std::array<quint64, 9>; // the total, then priorities 1..8
}

class JournalBenchTimelineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("events"));
        // Every dating the parser knows, then nights when the clocks change in Europe, at
        // several offsets: a line every 13 minutes over each.
        QByteArray journal = mixedJournal(700, 11);
        // n % 9 cycles through all nine spellings, including a capitalised one.
        static const char *const priorities[] = {"emerg", "alert", "crit", "err", "warning", "notice", "info", "debug", "Notice"};
        int n = 0;
        for (const QDate &night : {QDate(2024, 3, 30), QDate(2024, 10, 26)}) {
            const QDateTime from(night, QTime(12, 0), Qt::UTC);
            // Each run starts at noon UTC and covers 48 hours, which takes in the 01:00 UTC change
            // the next morning.
            for (int minute = 0; minute < 48 * 60; minute += 13, ++n) {
                const int offset = (n % 3 - 1) * 5400; // -01:30, +00:00, +01:30
                // n % 60 adds a varying number of seconds, so events do not all sit on whole
                // minutes.
                QDateTime when = from.addSecs(minute * 60 + n % 60).toOffsetFromUtc(offset);
                journal += eventLine(QStringLiteral("night%1").arg(n), when, priorities[n % 9], "pam");
            }
        }
        QVERIFY(writeFile(m_path, journal));
    }

    void cleanup()
    {
        // agreesWithDump changes TZ; restoring it after each test function keeps later ones
        // independent, and tzset makes the C library read the new value.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
    }

    void agreesWithDump_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("size");
        // The CET rule includes both clock changes; Asia/Kolkata has a half-hour offset, so its
        // hour buckets do not start on whole UTC hours.
        for (const char *zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "Asia/Kolkata"}) {
            for (const char *size : {"minute", "5min", "15min", "hour", "6h", "day", "week"}) {
                QTest::addRow("%s %s", zone, size) << QByteArray(zone) << QString::fromLatin1(size);
            }
        }
    }

    // Every event lands in the bucket of the date dump prints for it, for every size.
    void agreesWithDump()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, size);
        qputenv("TZ", zone);
        tzset();

        const QByteArray dump = bench({QStringLiteral("dump"), m_path}, zone);
        QVERIFY2(!dump.startsWith("failed"), dump.constData());
        QMap<qint64, Counts> expected;
        int events = 0;
        for (const QByteArray &line : dump.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            // The empty rest after the last line end has fewer than three fields and is skipped.
            if (fields.size() < 3) {
                continue;
            }
            const QDateTime date = QDateTime::fromString(QString::fromLatin1(fields.at(2)), Qt::ISODate);
            QVERIFY2(date.isValid(), line.constData());
            Counts &counts = expected[expectedStart(date, size)];
            ++counts[0];
            const int priority = fields.at(1).toInt();
            // Events with a priority outside 1..8 count in the total only.
            if (priority >= 1 && priority <= 8) {
                ++counts[size_t(priority)];
            }
            ++events;
        }
        QVERIFY(events > 800);

        QByteArray err;
        const QByteArray out = bench({QStringLiteral("timeline"), m_path, QStringLiteral("--bucket"), size}, zone, &err);
        QVERIFY2(!out.startsWith("failed"), out.constData());
        QVERIFY(err.startsWith("seconds "));
        QMap<qint64, Counts> actual;
        qint64 previous = std::numeric_limits<qint64>::min();
        for (const QByteArray &line : out.split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const QList<QByteArray> fields = line.split('\t');
            QCOMPARE(fields.size(), 3);
            const QDateTime start = QDateTime::fromString(QString::fromLatin1(fields.at(0)), Qt::ISODate);
            // Each bucket start must carry an explicit offset, and rows must come in strictly
            // ascending order of instant.
            QVERIFY2(start.isValid() && start.timeSpec() == Qt::OffsetFromUTC, line.constData());
            // The offset written is the local one at the start.
            QCOMPARE(start.offsetFromUtc(), start.toLocalTime().offsetFromUtc());
            QVERIFY2(start.toMSecsSinceEpoch() > previous, line.constData());
            previous = start.toMSecsSinceEpoch();
            Counts counts{};
            counts[0] = fields.at(1).toULongLong();
            const QList<QByteArray> byPriority = fields.at(2).split(',');
            QCOMPARE(byPriority.size(), 8);
            for (int p = 0; p < 8; ++p) {
                counts[size_t(p + 1)] = byPriority.at(p).toULongLong();
            }
            actual.insert(start.toMSecsSinceEpoch(), counts);
        }
        QCOMPARE(actual.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QVERIFY2(actual.contains(it.key()), qPrintable(QDateTime::fromMSecsSinceEpoch(it.key()).toString(Qt::ISODate)));
            QVERIFY2(actual.value(it.key()) == it.value(), qPrintable(QDateTime::fromMSecsSinceEpoch(it.key()).toString(Qt::ISODate)));
        }
    }

    // With --priority 4 every row's total must equal its fourth per-priority count, so only
    // err-level events are counted; "month" is not an accepted bucket size and must fail.
    void filterOptionsAndRefusals()
    {
        const QByteArray zone = "UTC";
        const QByteArray all = bench({QStringLiteral("timeline"), m_path, QStringLiteral("--bucket"), QStringLiteral("week")}, zone);
        const QByteArray errors = bench({QStringLiteral("timeline"), m_path, QStringLiteral("--bucket"), QStringLiteral("week"), QStringLiteral("--priority"),
                                         QStringLiteral("4")},
                                        zone);
        QVERIFY2(!errors.startsWith("failed") && !errors.isEmpty(), errors.constData());
        quint64 total = 0;
        for (const QByteArray &line : errors.split('\n')) {
            if (!line.isEmpty()) {
                const QList<QByteArray> fields = line.split('\t');
                const QList<QByteArray> byPriority = fields.at(2).split(',');
                QCOMPARE(fields.at(1), byPriority.at(3));
                total += fields.at(1).toULongLong();
            }
        }
        QVERIFY(total > 0);
        QVERIFY(all != errors);
        QVERIFY(bench({QStringLiteral("timeline"), m_path, QStringLiteral("--bucket"), QStringLiteral("month")}, zone).startsWith("failed"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

KELV_ENGINE_TEST_MAIN(JournalBenchTimelineTest)
#include "journalbenchtimelinetest.moc"
