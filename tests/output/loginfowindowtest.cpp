// Log file facts, their texts, and the reading of the logrotate file.
#include "LogInfoWindow.h"
#include "OutputTestSupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// Registering LogRotation as a metatype lets QTest::addColumn<LogRotation> and QFETCH carry whole
// expected rotations through the rows of rotationReader_data.
Q_DECLARE_METATYPE(LogRotation)

class LogInfoWindowTest : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it constructs the application object, so the output test
    // environment is in place before any window, style or setting is created.
    static void initMain()
    {
        useOutputTestEnvironment();
    }

private:
    // Looks a label up by its object name and returns its text; the name must match a label in the
    // window, since findChild returns null otherwise and the dereference would crash.
    static QString label(LogInfoWindow &window, const char *name)
    {
        return window.findChild<QLabel *>(QLatin1String(name))->text();
    }

    // One temporary directory serves every test function of this object and is removed only when
    // the object is destroyed, so files written by one function are still there for the next.
    QTemporaryDir m_dir;

    // Writes content under name in the temporary directory and returns the full path, or an empty
    // string when the file cannot be opened; the QFile closes when it goes out of scope, before
    // the caller reads the file.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(m_dir.filePath(name));
        // Truncate matters because rotationReader writes every row to the same name, and a short
        // config must not keep the tail of a longer one written for an earlier row.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(content);
        return file.fileName();
    }

private Q_SLOTS:
    // The desktop's byte sizes (en_US here): one decimal, binary units.
    void sizeText_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << quint64(0) << "0 B";
        // 1000 is under 1024, so it stays in bytes, with the en_US thousands separator.
        QTest::newRow("below 1 KiB") << quint64(1000) << "1,000 B";
        // 1536 / 1024 = 1.5, so KiB is the first unit that brings the value under 1024.
        QTest::newRow("1536 bytes") << quint64(1536) << "1.5 KiB";
        QTest::newRow("exactly 1 MiB") << quint64(1 << 20) << "1.0 MiB";
        // 9077432 / 1048576 = 8.657…, rounded to one decimal: 8.7 MiB.
        QTest::newRow("no six digits") << quint64(9077432) << "8.7 MiB";
        QTest::newRow("exactly 1 GiB") << (quint64(1) << 30) << "1.0 GiB";
        // 1234567 MiB / 1048576 = 1.177… TiB, shown as 1.2 TiB.
        QTest::newRow("terabytes") << quint64(1234567) * (1 << 20) << "1.2 TiB";
    }

    void sizeText()
    {
        QFETCH(quint64, size);
        QFETCH(QString, text);
        QCOMPARE(LogInfoWindow::sizeText(size), text);
    }

    void rotationReader_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<LogRotation>("expected");
        const QByteArray path = "/var/log/events\n";
        // Wraps a body in the events log's section: the path on one line, then the brace block,
        // the two-line form of a section head.
        const auto section = [&path](const QByteArray &body) {
            return path + "{\n" + body + "}\n";
        };
        // Builds an expected value; only kind and amount are compared, so the other fields keep
        // their defaults.
        const auto rotation = [](quint32 kind, quint32 amount) {
            LogRotation r;
            r.kind = kind;
            r.amount = amount;
            return r;
        };

        QTest::newRow("size in megabytes") << section("  size 100M\n") << rotation(LogRotation::SizeMegabytes, 100);
        QTest::newRow("size in bytes") << section("  size 100\n") << rotation(LogRotation::SizeBytes, 100);
        QTest::newRow("lower-case units") << section("size 7k\n") << rotation(LogRotation::SizeKilobytes, 7);
        QTest::newRow("gigabytes, tabs and spaces") << section("\t size \t 2G  \n") << rotation(LogRotation::SizeGigabytes, 2);
        // An unknown unit letter leaves the kind at None.
        QTest::newRow("other letter") << section("size 100X\n") << rotation(LogRotation::None, 0);
        // After a valid "size 5M", the unknown unit clears the kind but keeps the amount 5 from
        // the earlier line.
        QTest::newRow("other letter keeps the amount") << section("size 5M\nsize 100X\n") << rotation(LogRotation::None, 5);
        // A space between number and unit makes three words, which is not read as a size.
        QTest::newRow("three parts") << section("size 100 M\n") << rotation(LogRotation::None, 0);
        QTest::newRow("later size replaces") << section("size 1M\nsize 2G\n") << rotation(LogRotation::SizeGigabytes, 2);
        // A period word replaces an earlier size; the next row shows that a later size does not
        // replace a period.
        QTest::newRow("size then weekly") << section("size 100M\nweekly\n") << rotation(LogRotation::Weekly, 0);
        QTest::newRow("weekly then size") << section("weekly\nsize 100M\n") << rotation(LogRotation::Weekly, 0);
        QTest::newRow("daily") << section("  daily\n") << rotation(LogRotation::Daily, 0);
        QTest::newRow("monthly") << section("monthly\n") << rotation(LogRotation::Monthly, 0);
        QTest::newRow("yearly") << section("yearly\n") << rotation(LogRotation::Yearly, 0);
        // Only the lower-case period words are recognised.
        QTest::newRow("period words are case-sensitive") << section("Weekly\n") << rotation(LogRotation::None, 0);
        // Directives above the events section are not applied to it, so its empty block gives
        // None.
        QTest::newRow("global directives before the section") << "weekly\nsize 1M\n" + path + "{\n}\n" << rotation(LogRotation::None, 0);
        QTest::newRow("another log") << QByteArray("/var/log/other\n{\n  weekly\n}\n") << rotation(LogRotation::None, 0);
        // A path with no brace block after it is not a section.
        QTest::newRow("no section lines") << path << rotation(LogRotation::None, 0);

        // The forms of a section head.
        QTest::newRow("path and brace on one line") << QByteArray("/var/log/events {\n  weekly\n}\n") << rotation(LogRotation::Weekly, 0);
        // The brace may touch the path with no space between them.
        QTest::newRow("brace glued to the path") << QByteArray("/var/log/events{\n  monthly\n}\n") << rotation(LogRotation::Monthly, 0);
        // A head may list several paths; the log matches if any of them names it.
        QTest::newRow("several paths before one brace")
            << QByteArray("/var/log/first\n/var/log/events\n/var/log/last\n{\n  daily\n}\n") << rotation(LogRotation::Daily, 0);
        QTest::newRow("several paths on the brace's line")
            << QByteArray("/var/log/first /var/log/events {\n  size 10k\n}\n") << rotation(LogRotation::SizeKilobytes, 10);
        // Quotes around a path are removed before it is compared.
        QTest::newRow("quoted path") << QByteArray("\"/var/log/events\" {\n  yearly\n}\n") << rotation(LogRotation::Yearly, 0);
        QTest::newRow("glob") << QByteArray("/var/log/ev*ts {\n  daily\n}\n") << rotation(LogRotation::Daily, 0);
        QTest::newRow("glob of the folder") << QByteArray("/var/log/* {\n  weekly\n}\n") << rotation(LogRotation::Weekly, 0);
        QTest::newRow("glob stays in its folder") << QByteArray("/var/* {\n  weekly\n}\n") << rotation(LogRotation::None, 0);
        QTest::newRow("glob of another name") << QByteArray("/var/log/*.gz {\n  weekly\n}\n") << rotation(LogRotation::None, 0);
        // Paths must match as whole names, not as prefixes.
        QTest::newRow("a longer name is another log") << QByteArray("/var/log/events2 {\n  weekly\n}\n") << rotation(LogRotation::None, 0);
        QTest::newRow("one-line section") << QByteArray("/var/log/events { daily }\n") << rotation(LogRotation::Daily, 0);

        // Only the log's own section counts.
        QTest::newRow("period of a later log") << path + "{\n  size 5M\n}\n/var/log/other\n{\n  daily\n}\n" << rotation(LogRotation::SizeMegabytes, 5);
        QTest::newRow("period of an earlier log") << QByteArray("/var/log/other {\n  daily\n}\n") + path + "{\n  size 5M\n}\n"
                                                  << rotation(LogRotation::SizeMegabytes, 5);
        // A closing brace at the end of a directive line ends that section, so monthly is read
        // from the events section that follows.
        QTest::newRow("closing brace after a directive")
            << QByteArray("/var/log/other {\n  daily }\n/var/log/events {\n  monthly\n}\n") << rotation(LogRotation::Monthly, 0);
        // Words between postrotate and endscript are script text, not directives; the size after
        // endscript still counts.
        QTest::newRow("words of a script") << path + "{\n  postrotate\n    daily\n  endscript\n  size 1G\n}\n" << rotation(LogRotation::SizeGigabytes, 1);
        QTest::newRow("comments") << path + "{\n  # daily\n  weekly\n}\n" << rotation(LogRotation::Weekly, 0);
    }

    // The file the package installs names the main log.
    void bundledConfig()
    {
        // Passing the config path reads the copy in the source tree rather than the system's
        // installed file.
        const LogRotation read =
            LogRotation::read(QStringLiteral("/tavrel/log/orvan/events"), QStringLiteral(KELV_SOURCE_DATA "/logrotate/syslog-ng-mod-orvan"));
        QCOMPARE(read.kind, quint32(LogRotation::Weekly));
    }

    void rotationReader()
    {
        QFETCH(QByteArray, config);
        QFETCH(LogRotation, expected);
        // Every row rewrites the same file name in the shared directory.
        const QString file = writeFile(QStringLiteral("logrotate"), config);
        const LogRotation read = LogRotation::read(QStringLiteral("/var/log/events"), file);
        QCOMPARE(read.kind, expected.kind);
        QCOMPARE(read.amount, expected.amount);
    }

    void missingConfigGivesNoScheme()
    {
        // A config file that does not exist gives None rather than an error.
        const LogRotation read = LogRotation::read(QStringLiteral("/var/log/events"), m_dir.filePath(QStringLiteral("absent")));
        QCOMPARE(read.kind, quint32(LogRotation::None));
        // The system's file lies under the root override, which the tests' root lacks.
        QCOMPARE(LogRotation::read(QStringLiteral("/tavrel/log/orvan/events")).kind, quint32(LogRotation::None));
    }

    void rotationText_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<quint32>("amount");
        QTest::addColumn<QString>("text");
        // Kind 0 gives an empty text; kinds are passed as raw numbers so a value outside the known
        // ones can be tried too.
        QTest::newRow("none") << quint32(0) << quint32(0) << QString();
        QTest::newRow("bytes") << quint32(1) << quint32(100) << "100 bytes";
        QTest::newRow("kilobytes") << quint32(2) << quint32(5) << "5 kilobytes";
        QTest::newRow("megabytes") << quint32(3) << quint32(100) << "100 megabytes";
        // The unit word is not adapted to the amount: 1 still reads "gigabytes".
        QTest::newRow("gigabytes") << quint32(4) << quint32(1) << "1 gigabytes";
        QTest::newRow("daily") << quint32(5) << quint32(0) << "daily";
        QTest::newRow("weekly") << quint32(6) << quint32(0) << "weekly";
        QTest::newRow("monthly") << quint32(7) << quint32(0) << "monthly";
        QTest::newRow("yearly") << quint32(8) << quint32(0) << "yearly";
        // A kind past the known ones gives an empty text, whatever its amount.
        QTest::newRow("unknown kind") << quint32(9) << quint32(3) << QString();
    }

    void rotationText()
    {
        QFETCH(quint32, kind);
        QFETCH(quint32, amount);
        QFETCH(QString, text);
        LogRotation rotation;
        rotation.kind = kind;
        rotation.amount = amount;
        QCOMPARE(LogInfoWindow::rotationText(rotation), text);
    }

    void windowShowsTheFacts()
    {
        // 1536 bytes, so the size label must read 1.5 KiB, as in the sizeText row.
        const QString path = writeFile(QStringLiteral("events"), QByteArray(1536, 'x'));
        LogInfoWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Log file information"));
        QCOMPARE(label(window, "labelPath"), QStringLiteral("Log name:"));
        QCOMPARE(label(window, "labelRotation"), QStringLiteral("Rotation scheme:"));

        LogInfo info = LogInfo::gather(path, false);
        QCOMPARE(info.size, quint64(1536));
        QVERIFY(info.modified.isValid());
        // The rotation is set by hand so the rotation label has a known value to show.
        info.rotation.kind = LogRotation::Weekly;
        window.setLogInfo(info);
        QCOMPARE(label(window, "path"), path);
        QCOMPARE(label(window, "size"), QStringLiteral("1.5 KiB"));
        // Dates as the events table writes them.
        QCOMPARE(label(window, "modified"), info.modified.toString(Qt::ISODate));
        QCOMPARE(label(window, "birth"), info.birth.toString(Qt::ISODate)); // empty where not recorded
        QCOMPARE(label(window, "rotation"), QStringLiteral("weekly"));

        // A file that is gone: size 0, no dates.
        window.setLogInfo(LogInfo::gather(m_dir.filePath(QStringLiteral("gone")), true));
        QCOMPARE(label(window, "size"), QStringLiteral("0 B"));
        QVERIFY(label(window, "modified").isEmpty());
        QVERIFY(label(window, "birth").isEmpty());
        // The gone file's rotation shows as an empty text, like kind None in rotationText.
        QVERIFY(label(window, "rotation").isEmpty());

        // Shown first, so the check after the click proves that Close hides the window.
        window.show();
        window.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Close)->click();
        QVERIFY(!window.isVisible());
    }

    // The files of a history differ only at the end of their paths: however narrow the
    // column, what it shows of each path ends with the file's name.
    void historyFilesShowTheirNames()
    {
        // A directory long enough that the first column cannot show a whole path.
        const QString directory = QStringLiteral("/var/log/a/directory/deep/enough/to/be/cut/in/any/column/of/the/window");
        LogInfo info;
        info.path = directory + QStringLiteral("/events");
        for (const QString &name : {QStringLiteral("events.2.gz"), QStringLiteral("events.1"), QStringLiteral("events")})
            info.files.push_back({directory + QLatin1Char('/') + name, 2048, 10});
        LogInfoWindow window;
        window.setLogInfo(info);
        window.show();
        // Column widths and elision depend on the laid-out window, so it must be exposed before
        // they are measured.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("historyFiles"));
        QVERIFY(table && table->isVisible());
        QCOMPARE(table->rowCount(), 3);
        // The width left for text: the column width minus the focus-frame margin on each side and
        // 2 more pixels.
        const int width = table->columnWidth(0) - 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) - 2;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString path = info.files[size_t(row)].path;
            // Item text and tooltip both hold the full path, so the whole path stays reachable
            // when the cell shows only part of it.
            QCOMPARE(table->item(row, 0)->text(), path);
            QCOMPARE(table->item(row, 0)->toolTip(), path);
            // Elides as the table would, with its own mode and font; the check passes only when
            // the cut falls anywhere but the end of the path.
            const QString shown = table->fontMetrics().elidedText(path, table->textElideMode(), width);
            QVERIFY2(shown.endsWith(QFileInfo(path).fileName()), qPrintable(shown));
        }
    }
};

// QTEST_MAIN builds the application, calls initMain first, then runs each private slot, feeding
// the slots that have a _data partner once per row.
QTEST_MAIN(LogInfoWindowTest)
#include "loginfowindowtest.moc"
