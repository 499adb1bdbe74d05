/*
 * Exercises IndexCache, which stores a log's line index and other per-file blobs as entry files in
 * a cache directory, taking the log's open descriptor on every save and load. Each slot writes a
 * log under a temporary directory, saves through saveLines or saveBlob, then alters the log or the
 * stored entry and checks what loadLines or loadBlob returns and whether the entry file survives.
 * Helpers generate deterministic log text and matching indexes, and read or rewrite entry bytes by
 * hand through the little-endian trailer of payload length and CRC, so damaged and hand-made
 * payloads still carry a valid checksum. initTestCase points XDG_CACHE_HOME into the temporary
 * directory once, and init gives every slot a fresh log and an empty cache directory.
 */
#include "IndexCache.h"
#include "EngineTestSupport.h"
#include "LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <zlib.h>

using EngineFixture::appendFile;
using EngineFixture::writeFile;
using LineIndex = IndexCache::LineIndex;

// Lets LineIndex serve as a QTest data column and be read back with QFETCH in the data-driven
// slots.
Q_DECLARE_METATYPE(LineIndex)

namespace
{
// Lines of varying length, different for every seed, well over twice the hashed bytes.
QByteArray logContent(int seed, int lines = 3000)
{
    QByteArray content;
    for (int i = 0; i < lines; ++i) {
        content += "{\"n\":" + QByteArray::number(seed * 100000 + i) + ",\"pad\":\"" + QByteArray((i * 7 + seed) % 90, 'x') + "\"}\n";
    }
    return content;
}

// The index of every line start of content, with stamps of changing minute and priority.
LineIndex indexOf(const QByteArray &content)
{
    LineIndex index;
    // Each pass records the current line start, then jumps just past the next newline; after the
    // last newline the position equals content.size() and the loop ends.
    for (int at = 0; at < content.size(); at = content.indexOf('\n', at) + 1) {
        index.offsets.push_back(at);
        const quint32 minute = 29000000 + quint32(index.offsets.size() / 7);
        // The top four bits carry a priority cycling 1…8, 0 as size()%9 goes round; the third line
        // gets (3<<28)|29000000, and priority 8 sets the highest bit, which quint32 still holds.
        index.stamps.push_back((quint32(index.offsets.size() % 9) << 28) | minute);
    }
    // covered, unread and tailTaken get non-zero values so that sameIndex checks they are stored
    // by a round trip.
    index.covered = content.size();
    index.unread = 3;
    index.tailTaken = true;
    return index;
}

// Compares the offsets, the stamps and every scalar field the tests set, tailUnread and context
// included.
bool sameIndex(const LineIndex &a, const LineIndex &b)
{
    return a.covered == b.covered && a.offsets == b.offsets && a.stamps == b.stamps && a.unread == b.unread && a.tailTaken == b.tailTaken
        && a.tailUnread == b.tailUnread && a.context == b.context;
}

// Keeps a LogFile open for the scope of a test step; fd() is usable only while the Opened object
// lives, which is why tests close it in a block or keep an old one open on purpose.
struct Opened {
    explicit Opened(const QString &path)
        : file(path)
    {
    }
    int fd() const
    {
        return file.handle();
    }
    LogFile file;
};

// Lists regular files, hidden ones included so dot-named files are counted as well, sorted by name
// so lists compare directly with QCOMPARE.
QStringList entriesIn(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Sets both access and modification time to secs with zero nanoseconds; fixed stamps let tests
// restore an mtime after editing a file or order entries by age.
void setMtime(const QString &path, qint64 secs)
{
    const struct timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Writes width bytes of value, least significant first, starting at at; 0x0102 with width 2 gives
// 02 01. The range must already exist in bytes.
void le(QByteArray &bytes, int at, quint64 value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = char(value >> (8 * i));
    }
}

// Inverse of le; each byte goes through quint8 so a high byte is not sign-extended into the upper
// bits.
quint64 readLe(const QByteArray &bytes, int at, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        value |= quint64(quint8(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The entry's trailer: the payload's length and the CRC of everything before the CRC.
void resealEntry(QByteArray &entry, qint64 payloadLength)
{
    // The length is written before the CRC is computed because the CRC covers everything up to the
    // last four bytes, the length field included.
    le(entry, entry.size() - 12, quint64(payloadLength), 8);
    le(entry, entry.size() - 4, crc32(0, reinterpret_cast<const Bytef *>(entry.constData()), uInt(entry.size() - 4)), 4);
}

// How every entry, and every temporary file of a save, begins.
const QByteArray EntryMagic("KEVIDX\r\n");

// The change time an entry recorded: after the magic, the format version, the program
// version (its length, then its text), the kind, then device, inode, covered part,
// modification time and size.
qint64 recordedChangeTime(const QString &entry)
{
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray bytes = file.readAll();
    // Offset of the change time: 8 magic bytes, 4 of format version, the length byte at offset 12,
    // the program version text of that length, 1 kind byte, then five 8-byte fields; with a 5-byte
    // version text that is 8+4+1+5+1+40 = 59.
    const int at = 8 + 4 + 1 + quint8(bytes.at(12)) + 1 + 5 * 8;
    // Returns -1 when the entry is too short to hold the 8-byte change time, as for a file that
    // cannot be opened.
    return bytes.size() >= at + 8 ? qint64(readLe(bytes, at, 8)) : -1;
}

// Encodes seven bits at a time, low bits first, setting the high bit on every byte but the last;
// 300 becomes 0xAC 0x02 and any value below 128 takes one byte.
QByteArray varint(quint64 value)
{
    QByteArray out;
    while (value >= 0x80) {
        out += char(quint8(value) | 0x80);
        value >>= 7;
    }
    return out + char(value);
}

// A payload of a line index, written by hand: covered, unread, flags, the offsets' count
// and differences, the stamps' count and their values.
QByteArray linesPayload(quint64 covered, quint64 count, const QByteArray &deltas, quint64 stamps = 0, const QByteArray &stampBytes = {}, quint64 unread = 0)
{
    // The fields are only concatenated, nothing is checked, so callers can build payloads that
    // break one rule of the format at a time.
    return varint(covered) + varint(unread) + char(0) + varint(0) + varint(count) + deltas + varint(stamps) + stampBytes;
}
}

// Each private slot is one QTest case run in declaration order with init before each, so log and
// cache directory are reset between cases while m_temp and XDG_CACHE_HOME last for the whole run.
class IndexCacheTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    // Path of the log under test, rewritten with logContent(1) before every case.
    QString m_log;
    // Cache directory used by most IndexCache instances; init removes it, so each case starts
    // without entries.
    QString m_cacheDir;

    // Full path of the sole entry, or an empty string when the directory holds none or several,
    // which callers reject with QVERIFY.
    QString onlyEntry() const
    {
        const QStringList entries = entriesIn(m_cacheDir);
        return entries.size() == 1 ? m_cacheDir + QLatin1Char('/') + entries.first() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // Set before any slot runs so that defaultDirectory() resolves below the temporary
        // directory and the run never writes to the user's own cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_temp.path() + QStringLiteral("/xdg")));
    }

    void init()
    {
        m_log = m_temp.path() + QStringLiteral("/events");
        m_cacheDir = m_temp.path() + QStringLiteral("/cache");
        // Removing the whole tree also clears temporary files and foreign files left by an earlier
        // case.
        QDir(m_cacheDir).removeRecursively();
        QFile::remove(m_log);
        QVERIFY(writeFile(m_log, logContent(1)));
    }

    void directories()
    {
        const QString xdg = m_temp.path() + QStringLiteral("/xdg/");
        QVERIFY2(IndexCache::defaultDirectory().startsWith(xdg), qPrintable(IndexCache::defaultDirectory()));
        QVERIFY(IndexCache::defaultDirectory().endsWith(QLatin1String("/kelv-event-viewer")));
        // An empty directory path disables the cache.
        QVERIFY(!IndexCache(QString()).isEnabled());

        // The shared cache is made at first use, after the variable is read.
        qputenv("KELV_INDEX_CACHE", "0");
        // No other slot calls shared(), so this call is its first use; unsetting the variable
        // right after shows that the value read here sticks.
        IndexCache &shared = IndexCache::shared();
        qunsetenv("KELV_INDEX_CACHE");
        QCOMPARE(shared.directory(), IndexCache::defaultDirectory());
        QVERIFY(!shared.isEnabled());
        Opened log(m_log);
        // A disabled cache refuses the save and does not even create its directory.
        QVERIFY(!shared.saveLines(log.fd(), 10, indexOf(logContent(1))));
        QVERIFY(!QFileInfo::exists(shared.directory()));
    }

    void roundTrip_data()
    {
        QTest::addColumn<LineIndex>("index");
        QTest::addColumn<qint64>("fileCovered");

        const QByteArray content = logContent(1);
        // fileCovered is the part of the log file the index stands for, separate from
        // index.covered; here both are the whole file.
        QTest::newRow("every line") << indexOf(content) << qint64(content.size());
        // A default index with nothing covered must round-trip too.
        QTest::newRow("empty") << LineIndex() << qint64(0);

        LineIndex noStamps = indexOf(content);
        noStamps.stamps.clear();
        // Inverting both tail flags checks that each is stored on its own, and empty stamps are
        // accepted beside a full offsets list.
        noStamps.tailTaken = false;
        noStamps.tailUnread = true;
        QTest::newRow("no stamps") << noStamps << qint64(content.size());

        // Stamps going back in time, undated ones, extreme minutes and every priority.
        LineIndex odd;
        const quint32 stamps[] = {0, 0xffffffffu, 0x0fffffffu, 0x80000001u, 5, 0x10000000u, 0x3000abcdu, 0x3000abccu, 0};
        for (const quint32 stamp : stamps) {
            // Offsets 0, 3, …, 24 stay below the covered value of 100 set after the loop.
            odd.offsets.push_back(qint64(odd.offsets.size()) * 3);
            odd.stamps.push_back(stamp);
        }
        odd.covered = 100;
        // A non-empty context string must come back unchanged.
        odd.context = "tz=Asia/Kolkata;Asia/Kolkata";
        QTest::newRow("odd stamps") << odd << qint64(content.size());

        // The stream of a compressed file is far bigger than the file.
        LineIndex stream;
        // covered, unread and offsets go past 32 bits while fileCovered stays within the real
        // file, so index positions need not fit the file's size.
        stream.offsets = {0, 1, 2, qint64(1) << 33, (qint64(1) << 40) + 7};
        stream.covered = (qint64(1) << 40) + 100;
        stream.unread = qint64(1) << 35;
        QTest::newRow("stream beyond 4 GiB") << stream << qint64(content.size());
        // The same index tied to only the first 1000 bytes of the file.
        QTest::newRow("part of the file") << stream << qint64(1000);
    }

    void roundTrip()
    {
        QFETCH(LineIndex, index);
        QFETCH(qint64, fileCovered);

        IndexCache cache(m_cacheDir);
        Opened log(m_log);
        QVERIFY(cache.saveLines(log.fd(), fileCovered, index));
        LineIndex loaded;
        // A stale value in loaded shows that a successful load replaces the vector rather than
        // appending to it.
        loaded.offsets = {5};
        QVERIFY(cache.loadLines(log.fd(), loaded));
        QVERIFY(sameIndex(loaded, index));
        // Kept for the next time.
        QVERIFY(cache.loadLines(log.fd(), loaded));
        QVERIFY(sameIndex(loaded, index));
    }

    void blobsBesideLines()
    {
        IndexCache cache(m_cacheDir);
        Opened log(m_log);
        // The explicit length of 14 keeps the embedded NUL in the blob.
        const QByteArray blob = QByteArray("restart\0points", 14) + QByteArray(70000, '\xff');
        QByteArray loaded;
        // Nothing is saved yet, so the load fails.
        QVERIFY(!cache.loadBlob(log.fd(), IndexCache::Kind::Restarts, loaded));
        QVERIFY(cache.saveBlob(log.fd(), IndexCache::Kind::Restarts, QFileInfo(m_log).size(), blob));
        QVERIFY(cache.saveLines(log.fd(), QFileInfo(m_log).size(), indexOf(logContent(1))));
        QVERIFY(cache.loadBlob(log.fd(), IndexCache::Kind::Restarts, loaded));
        QCOMPARE(loaded, blob);
        LineIndex lines;
        QVERIFY(cache.loadLines(log.fd(), lines));
        QVERIFY(sameIndex(lines, indexOf(logContent(1))));
        // Restart points and lines of one log are separate entries, so saving one kind does not
        // overwrite the other.
        QCOMPARE(entriesIn(m_cacheDir).size(), 2);

        // An empty blob over zero covered bytes is stored and loads as empty, not as a failure.
        QVERIFY(cache.saveBlob(log.fd(), IndexCache::Kind::Restarts, 0, QByteArray()));
        QVERIFY(cache.loadBlob(log.fd(), IndexCache::Kind::Restarts, loaded));
        QVERIFY(loaded.isEmpty());
        // A line index is not a blob.
        QVERIFY(!cache.saveBlob(log.fd(), IndexCache::Kind::Lines, 0, blob));
    }

    void refusedIndexes_data()
    {
        QTest::addColumn<LineIndex>("index");
        QTest::addColumn<qint64>("fileCovered");

        const QByteArray content = logContent(1);
        LineIndex decreasing = indexOf(content);
        std::swap(decreasing.offsets[10], decreasing.offsets[11]);
        QTest::newRow("decreasing offsets") << decreasing << qint64(content.size());
        LineIndex beyond = indexOf(content);
        // The last offset equal to covered is refused: every offset must lie below covered.
        beyond.covered = beyond.offsets.back();
        QTest::newRow("offset beyond covered") << beyond << qint64(content.size());
        LineIndex stamps = indexOf(content);
        // One stamp short: stamps must be either empty, as in the "no stamps" row, or one per
        // offset.
        stamps.stamps.pop_back();
        QTest::newRow("a stamp missing") << stamps << qint64(content.size());
        LineIndex repeated = indexOf(content);
        repeated.offsets[11] = repeated.offsets[10];
        QTest::newRow("an offset repeated") << repeated << qint64(content.size());
        // fileCovered may neither exceed the log's real size nor be negative.
        QTest::newRow("more than the file") << indexOf(content) << qint64(content.size() + 1);
        QTest::newRow("negative part") << indexOf(content) << qint64(-1);
    }

    void refusedIndexes()
    {
        QFETCH(LineIndex, index);
        QFETCH(qint64, fileCovered);

        IndexCache cache(m_cacheDir);
        Opened log(m_log);
        QVERIFY(!cache.saveLines(log.fd(), fileCovered, index));
        // A refused save leaves neither an entry nor a temporary file behind.
        QVERIFY(entriesIn(m_cacheDir).isEmpty());
    }

    void fileChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("entryKept");

        // loads tells whether the saved index comes back after the change, entryKept whether the
        // entry file survives the attempt; metadata changes and appends keep it, while any change
        // to bytes already covered removes it.
        QTest::newRow("unchanged") << "none" << true << true;
        QTest::newRow("appended") << "append" << true << true;
        QTest::newRow("appended, mtime kept") << "append keep mtime" << true << true;
        QTest::newRow("renamed (rotation)") << "rename" << true << true;
        QTest::newRow("permissions changed") << "chmod" << true << true;
        QTest::newRow("rewritten, same size") << "rewrite middle" << false << false;
        // What touch -r does after an edit: only the change time tells.
        QTest::newRow("lines blanked, same size, mtime restored") << "blank middle keep mtime" << false << false;
        QTest::newRow("first bytes changed, appended") << "head and append" << false << false;
        QTest::newRow("last covered bytes changed, appended") << "tail and append" << false << false;
        QTest::newRow("middle changed, appended, mtime restored") << "middle and append keep mtime" << false << false;
        // To the cache, a new file on the inode of a deleted one: same ends, other middle.
        QTest::newRow("rewritten longer on the same inode") << "rewrite longer" << false << false;
        QTest::newRow("truncated") << "truncate" << false << false;
        QTest::newRow("truncated and grown back") << "truncate and regrow" << false << false;
        // A different inode: the load fails but the entry is left, and it still loads through the
        // old descriptor.
        QTest::newRow("replaced by another file") << "replace" << false << true;
    }

    void fileChanged()
    {
        QFETCH(QString, change);
        QFETCH(bool, loads);
        QFETCH(bool, entryKept);

        const QByteArray content = logContent(1);
        const LineIndex index = indexOf(content);
        IndexCache cache(m_cacheDir);
        {
            Opened log(m_log);
            // A fixed mtime before the save lets later steps restore exactly the recorded one.
            setMtime(m_log, 1700000000);
            // Scoped so the descriptor is closed before the log is altered.
            QVERIFY(cache.saveLines(log.fd(), content.size(), index));
        }
        const QString entry = onlyEntry();
        QVERIFY(!entry.isEmpty());

        QString path = m_log;
        // Overwrites bytes in place at at, keeping the file's size and inode.
        auto patch = [&](qint64 at, const QByteArray &bytes) {
            QFile file(m_log);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(at));
            QCOMPARE(file.write(bytes), bytes.size());
        };
        if (change == QLatin1String("append")) {
            QVERIFY(appendFile(m_log, "{\"more\":1}\n"));
        } else if (change == QLatin1String("append keep mtime")) {
            QVERIFY(appendFile(m_log, "{\"more\":1}\n"));
            setMtime(m_log, 1700000000);
        } else if (change == QLatin1String("rename")) {
            path = m_log + QStringLiteral(".1");
            QVERIFY(QFile::rename(m_log, path));
        } else if (change == QLatin1String("chmod")) {
            QVERIFY(QFile::setPermissions(m_log, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        } else if (change == QLatin1String("rewrite middle")) {
            // One byte in the middle changes and the mtime moves by one second; the size stays the
            // same.
            patch(content.size() / 2, "Z");
            setMtime(m_log, 1700000001);
        } else if (change == QLatin1String("blank middle keep mtime")) {
            // Starts at a line start past the middle and blanks up to 10000 bytes, keeping every
            // newline, so size and line starts are unchanged; with the mtime restored only the
            // change time differs.
            const int from = content.indexOf('\n', content.size() / 2) + 1;
            QByteArray blanked = content.mid(from, 500 * 20);
            for (char &c : blanked) {
                c = c == '\n' ? c : ' ';
            }
            patch(from, blanked);
            setMtime(m_log, 1700000000);
        } else if (change == QLatin1String("middle and append keep mtime")) {
            patch(content.size() / 2, "Z");
            QVERIFY(appendFile(m_log, "{\"more\":1}\n"));
            setMtime(m_log, 1700000000);
        } else if (change == QLatin1String("rewrite longer")) {
            QByteArray other = content;
            other[content.size() / 2] = 'Z';
            // One middle byte changed plus the lines of seed 2 appended, written to the same path
            // with the mtime restored, so the start and the covered end still match the save.
            QVERIFY(writeFile(m_log, other + logContent(2)));
            setMtime(m_log, 1700000000);
        } else if (change == QLatin1String("head and append")) {
            // Byte 10 lies inside the first line.
            patch(10, "Z");
            QVERIFY(appendFile(m_log, "{\"more\":1}\n"));
        } else if (change == QLatin1String("tail and append")) {
            // Five bytes before the end lies inside the last covered line.
            patch(content.size() - 5, "Z");
            QVERIFY(appendFile(m_log, "{\"more\":1}\n"));
        } else if (change == QLatin1String("truncate")) {
            // One byte short of the covered part.
            QVERIFY(QFile::resize(m_log, content.size() - 1));
        } else if (change == QLatin1String("truncate and regrow")) {
            // Cut to 100 bytes and refilled with other lines, so the size again grows past the
            // covered part.
            QVERIFY(QFile::resize(m_log, 100));
            QVERIFY(appendFile(m_log, logContent(2)));
        } else if (change == QLatin1String("replace")) {
            // Another inode: the old file stays open so that its inode is not reused.
            Opened old(m_log);
            QVERIFY(QFile::rename(m_log, m_log + QStringLiteral(".old")));
            QVERIFY(writeFile(m_log, content));
            Opened log(m_log);
            LineIndex loaded;
            QVERIFY(!cache.loadLines(log.fd(), loaded));
            QVERIFY(loaded.offsets.empty());
            QVERIFY(QFileInfo::exists(entry));
            QVERIFY(cache.loadLines(old.fd(), loaded));
            QVERIFY(sameIndex(loaded, index));
            return;
        }

        // path follows the log after a rename; the rename row expects the entry to be found
        // through the open file, not its name.
        Opened log(path);
        LineIndex loaded;
        QCOMPARE(cache.loadLines(log.fd(), loaded), loads);
        QCOMPARE(QFileInfo::exists(entry), entryKept);
        if (loads) {
            QVERIFY(sameIndex(loaded, index));
            // Found unchanged, the entry now holds the file's new state, change time included.
            LogFile::Identity now;
            QVERIFY(LogFile::identify(log.fd(), now));
            // A successful load rewrites the entry's identity, so the recorded change time equals
            // the file's present one, even after chmod or rename changed it.
            QCOMPARE(recordedChangeTime(entry), now.changed);
        } else {
            // A failed load hands back no partial offsets.
            QVERIFY(loaded.offsets.empty());
        }
    }

    // The restart points of a compressed file are trusted under the same rule: a byte
    // flipped in the middle of the file, its modification time restored, voids them.
    void restartsOfAChangedFile()
    {
        // The log holds 20000 generated lines of seed 3 under a .gz name.
        const QString gz = m_temp.path() + QStringLiteral("/events.2.gz");
        const QByteArray compressed = logContent(3, 20000);
        QVERIFY(writeFile(gz, compressed));
        setMtime(gz, 1700000000);
        IndexCache cache(m_cacheDir);
        {
            Opened log(gz);
            // The blob covers the whole file.
            QVERIFY(cache.saveBlob(log.fd(), IndexCache::Kind::Restarts, compressed.size(), "points"));
        }
        QFile file(gz);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(compressed.size() / 2));
        // One byte at the middle becomes 0xff with the size unchanged; the mtime is restored right
        // after.
        QCOMPARE(file.write("\xff", 1), qint64(1));
        file.close();
        setMtime(gz, 1700000000);
        Opened log(gz);
        QByteArray blob;
        QVERIFY(!cache.loadBlob(log.fd(), IndexCache::Kind::Restarts, blob));
        QVERIFY(blob.isEmpty());
        // The failed load also removes the restart entry.
        QVERIFY(entriesIn(m_cacheDir).isEmpty());
    }

    void damagedEntry_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("at"); // from the start, or from the end when negative

        // Each row flips bit 4 of one byte, cuts the entry at a position, appends bytes, bumps a
        // version byte and reseals, or swaps in a hand-made payload with a valid length and CRC.
        QTest::newRow("magic") << "flip" << 0;
        // Offset 8 is the first byte after the 8-byte magic.
        QTest::newRow("format version") << "flip" << 8;
        QTest::newRow("identity") << "flip" << 40;
        QTest::newRow("payload") << "flip" << 2000;
        // -10 falls inside the 8-byte payload length that starts 12 bytes from the end; -1 is the
        // last CRC byte.
        QTest::newRow("payload length") << "flip" << -10;
        QTest::newRow("checksum") << "flip" << -1;
        QTest::newRow("cut to nothing") << "cut" << 0;
        QTest::newRow("cut in the header") << "cut" << 30;
        QTest::newRow("cut in the payload") << "cut" << 3000;
        QTest::newRow("last byte cut") << "cut" << -1;
        QTest::newRow("garbage appended") << "append" << 0;
        QTest::newRow("other format version") << "version" << 8;
        // Offset 13 is the first byte of the program version text, after its length byte at 12.
        QTest::newRow("other program version") << "version" << 13;
        // Payloads with a sound checksum that a damaged writer could have made.
        QTest::newRow("count beyond the bytes") << "payload count" << 0;
        QTest::newRow("offset beyond covered") << "payload offset" << 0;
        QTest::newRow("offsets overflowing") << "payload overflow" << 0;
        QTest::newRow("varint too long") << "payload varint" << 0;
        QTest::newRow("stamps fewer than offsets") << "payload stamps" << 0;
        QTest::newRow("stamp minute out of range") << "payload minute" << 0;
        QTest::newRow("bytes after the payload") << "payload extra" << 0;
        QTest::newRow("unknown flags") << "payload flags" << 0;
        QTest::newRow("an offset repeated") << "payload repeated" << 0;
        QTest::newRow("more lines than bytes") << "payload unread" << 0;
    }

    void damagedEntry()
    {
        QFETCH(QString, damage);
        QFETCH(int, at);

        const QByteArray content = logContent(1);
        IndexCache cache(m_cacheDir);
        Opened log(m_log);
        QVERIFY(cache.saveLines(log.fd(), content.size(), indexOf(content)));
        const QString entry = onlyEntry();
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Negative positions count from the end: at -1 on a 500-byte entry gives 499.
        const int where = at < 0 ? bytes.size() + at : at;
        // The trailer's length locates the payload, which ends just before the 12-byte trailer.
        const qint64 payloadLength = qint64(readLe(bytes, bytes.size() - 12, 8));
        const int payloadStart = bytes.size() - 12 - int(payloadLength);

        if (damage == QLatin1String("flip")) {
            // XOR with 0x10 changes exactly one bit, so the byte always differs from before.
            bytes[where] = char(bytes[where] ^ 0x10);
        } else if (damage == QLatin1String("cut")) {
            bytes.truncate(where);
        } else if (damage == QLatin1String("append")) {
            bytes += "garbage";
        } else if (damage == QLatin1String("version")) {
            bytes[where] = char(bytes[where] + 1);
            // Resealing gives the bumped version a valid CRC, so only the version comparison can
            // reject it.
            resealEntry(bytes, payloadLength);
        } else {
            QByteArray payload;
            if (damage == QLatin1String("payload count")) {
                // A count of 2^60 offsets with a single delta byte present.
                payload = linesPayload(1000, quint64(1) << 60, varint(1));
            } else if (damage == QLatin1String("payload offset")) {
                // Offsets 500 and 1000, the second equal to covered.
                payload = linesPayload(1000, 2, varint(500) + varint(500));
            } else if (damage == QLatin1String("payload overflow")) {
                // The second delta is close to 2^64, so adding it to 2^61 wraps past zero.
                payload = linesPayload(quint64(1) << 62, 2, varint(quint64(1) << 61) + varint(~quint64(0) - 10));
            } else if (damage == QLatin1String("payload varint")) {
                // Eleven continuation bytes and a final one make a 12-byte varint, more than the
                // ten a 64-bit value can need.
                payload = linesPayload(1000, 1, QByteArray(11, '\x80') + '\x01');
            } else if (damage == QLatin1String("payload stamps")) {
                // Two offsets but a single stamp.
                payload = linesPayload(1000, 2, varint(1) + varint(1), 1, varint(0));
            } else if (damage == QLatin1String("payload minute")) {
                // Two steps forward, each within the range, that together leave it.
                payload = linesPayload(1000, 2, varint(1) + varint(1), 2, varint(quint64(0x10000000) << 4).repeated(2));
            } else if (damage == QLatin1String("payload extra")) {
                // A valid one-line payload followed by one extra zero byte.
                payload = linesPayload(1000, 1, varint(1)) + '\0';
            } else if (damage == QLatin1String("payload repeated")) {
                // The second line counted twice: the count would double.
                payload = linesPayload(1000, 3, varint(0) + varint(10) + varint(0), 3, varint(0).repeated(3));
            } else if (damage == QLatin1String("payload unread")) {
                // unread of 999 beside covered 1000 and two lines at offsets 1 and 2.
                payload = linesPayload(1000, 2, varint(1) + varint(1), 0, {}, 999);
            } else if (damage == QLatin1String("payload flags")) {
                payload = linesPayload(1000, 0, QByteArray());
                // varint(1000) takes two bytes and the unread varint(0) one, so index 3 is the
                // flags byte; 4 sets a bit no row above uses.
                payload[varint(1000).size() + 1] = 4;
            }
            // Catches a damage name with no branch above, which would leave payload empty.
            QVERIFY(!payload.isEmpty());
            // The payload is sound when the damage is left out.
            bytes = bytes.left(payloadStart) + payload + QByteArray(12, '\0');
            // The 12 zero bytes reserve the trailer that resealEntry then fills.
            resealEntry(bytes, payload.size());
        }
        QVERIFY(writeFile(entry, bytes));

        LineIndex loaded;
        // Every damage makes the load fail, leave loaded empty and delete the entry.
        QVERIFY(!cache.loadLines(log.fd(), loaded));
        QVERIFY(loaded.offsets.empty());
        QVERIFY(!QFileInfo::exists(entry));
        // Rebuilt and saved again, it is good.
        QVERIFY(cache.saveLines(log.fd(), content.size(), indexOf(content)));
        QVERIFY(cache.loadLines(log.fd(), loaded));
    }

    void handMadePayloadLoads()
    {
        // The hand-made payloads of the damage table are what the cache writes itself.
        IndexCache cache(m_cacheDir);
        Opened log(m_log);
        // An empty index yields a real entry whose header and identity are then kept around a
        // hand-made payload.
        QVERIFY(cache.saveLines(log.fd(), 100, LineIndex()));
        const QString entry = onlyEntry();
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        const int payloadStart = bytes.size() - 12 - int(readLe(bytes, bytes.size() - 12, 8));
        // Covered 1000 with deltas 1 and 998 gives offsets 1 and 999. In each stamp varint the low
        // four bits become the priority in the top four bits, 3 and 8 here, and the upper part
        // steps the minute: 6 gives 3, then 1 steps back to 2, hence 0x30000003 and 0x80000002.
        const QByteArray payload = linesPayload(1000, 2, varint(1) + varint(998), 2, varint((quint64(6) << 4) | 3) + varint((quint64(1) << 4) | 8));
        bytes = bytes.left(payloadStart) + payload + QByteArray(12, '\0');
        resealEntry(bytes, payload.size());
        QVERIFY(writeFile(entry, bytes));
        LineIndex loaded;
        QVERIFY(cache.loadLines(log.fd(), loaded));
        QCOMPARE(loaded.covered, qint64(1000));
        QCOMPARE(loaded.offsets, (std::vector<qint64>{1, 999}));
        QCOMPARE(loaded.stamps, (std::vector<quint32>{0x30000003u, 0x80000002u}));
    }

    void leastRecentlyUsedFirst()
    {
        IndexCache cache(m_cacheDir);
        QStringList logs;
        // entries[i] is the entry made for logs[i], found as the one name its save added.
        QString entries[3];
        qint64 entrySize = 0;
        for (int i = 0; i < 3; ++i) {
            logs << m_temp.path() + QStringLiteral("/events.%1").arg(i + 1);
            QVERIFY(writeFile(logs.last(), logContent(i + 10)));
            const QStringList before = entriesIn(m_cacheDir);
            Opened log(logs.last());
            QVERIFY(cache.saveLines(log.fd(), QFileInfo(logs.last()).size(), indexOf(logContent(i + 10))));
            QStringList added = entriesIn(m_cacheDir);
            for (const QString &name : before) {
                added.removeOne(name);
            }
            QCOMPARE(added.size(), 1);
            entries[i] = m_cacheDir + QLatin1Char('/') + added.first();
            // The largest entry sets the size limits used below.
            entrySize = std::max(entrySize, QFileInfo(entries[i]).size());
            // Ages of 1700000000, +100 and +200 make entries[0] the oldest before any use.
            setMtime(entries[i], 1700000000 + i * 100);
        }
        // Used last: the oldest entry becomes the newest.
        {
            Opened log(logs[0]);
            LineIndex loaded;
            QVERIFY(cache.loadLines(log.fd(), loaded));
        }
        // Room for two entries plus 10 bytes: trim drops the least recently used one, entries[1]
        // with mtime +100.
        IndexCache small(m_cacheDir, 2 * entrySize + 10);
        small.trim();
        QVERIFY(QFileInfo::exists(entries[0]));
        QVERIFY(!QFileInfo::exists(entries[1]));
        QVERIFY(QFileInfo::exists(entries[2]));

        // A save trims too, and keeps what it wrote.
        IndexCache one(m_cacheDir, entrySize + 10);
        Opened log(logs[1]);
        // Room for one: the save of logs[1] recreates its entry and trims the other two.
        QVERIFY(one.saveLines(log.fd(), QFileInfo(logs[1]).size(), indexOf(logContent(11))));
        // The single remaining name is the one entries[1] had, so an entry's name depends on the
        // log, not the save.
        QCOMPARE(entriesIn(m_cacheDir), QStringList{QFileInfo(entries[1]).fileName()});

        // Files that are not entries are left alone; leftovers of dead writers go.
        QVERIFY(writeFile(m_cacheDir + QStringLiteral("/notes.txt"), QByteArray(100000, 'n')));
        // Named like a temporary file of a save, beginning with the magic and carrying an old
        // mtime.
        const QString leftover = entries[1] + QStringLiteral(".AbC123");
        QVERIFY(writeFile(leftover, EntryMagic + QByteArray("\3\0\0\0")));
        setMtime(leftover, 1700000000);
        // A limit of 0 removes every entry and the leftover, yet keeps notes.txt despite its size.
        IndexCache(m_cacheDir, 0).trim();
        QCOMPARE(entriesIn(m_cacheDir), QStringList{QStringLiteral("notes.txt")});
    }

    // A cache directory that is a link to another directory: trimming goes through it, and
    // removes only what the cache wrote there, not files that merely have names like its own.
    void trimThroughALink()
    {
        const QString elsewhere = m_temp.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        // Names shaped like cache files, but with contents that do not begin with the entry magic.
        const QStringList foreign = {QStringLiteral("1a-2b.lines.AbC123"), QStringLiteral("1a-2b.lines"), QStringLiteral("3c-4d.restarts")};
        for (const QString &name : foreign) {
            QVERIFY(writeFile(elsewhere + QLatin1Char('/') + name, "someone else's " + name.toUtf8()));
            setMtime(elsewhere + QLatin1Char('/') + name, 1700000000);
        }
        const QString linked = m_temp.path() + QStringLiteral("/linked-cache");
        QVERIFY(QFile::link(elsewhere, linked));

        IndexCache cache(linked);
        Opened log(m_log);
        QVERIFY(cache.saveLines(log.fd(), QFileInfo(m_log).size(), indexOf(logContent(1))));
        // The save goes through the link into elsewhere: one new file beside the foreign ones.
        QCOMPARE(entriesIn(elsewhere).size(), foreign.size() + 1);
        IndexCache(linked, 0).trim();
        QStringList expected = foreign;
        expected.sort();
        // Only the entry is gone; the foreign files remain, sorted to match entriesIn.
        QCOMPARE(entriesIn(elsewhere), expected);
        // The link itself is neither replaced nor removed.
        QVERIFY(QFileInfo(linked).isSymLink());
    }

    void tooBigForTheLimit()
    {
        // A limit of 1000 bytes, far too small for the full index of 3000 lines.
        IndexCache cache(m_cacheDir, 1000);
        Opened log(m_log);
        QVERIFY(!cache.saveLines(log.fd(), QFileInfo(m_log).size(), indexOf(logContent(1))));
        QVERIFY(entriesIn(m_cacheDir).isEmpty());
        // An empty index fits the same limit and is saved.
        QVERIFY(cache.saveLines(log.fd(), 100, LineIndex()));
    }

    // A link at an entry's name is replaced by the entry, never written through.
    void linkAtTheEntryName()
    {
        const QString dir = m_temp.path() + QStringLiteral("/linked");
        IndexCache cache(dir);
        Opened log(m_log);
        const LineIndex index = indexOf(logContent(1));
        QVERIFY(cache.saveLines(log.fd(), QFileInfo(m_log).size(), index));
        const QStringList entries = entriesIn(dir);
        QCOMPARE(entries.size(), 1);
        const QString entry = dir + QLatin1Char('/') + entries.first();
        const QString victim = m_temp.path() + QStringLiteral("/victim");
        QVERIFY(writeFile(victim, "precious"));
        // The entry is replaced by a link to an unrelated file.
        QVERIFY(QFile::remove(entry));
        QVERIFY(QFile::link(victim, entry));
        LineIndex loaded;
        // The link is not read as an entry.
        QVERIFY(!cache.loadLines(log.fd(), loaded));
        QVERIFY(cache.saveLines(log.fd(), QFileInfo(m_log).size(), index));
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The save left the link's target untouched.
        QCOMPARE(kept.readAll(), QByteArray("precious"));
        QVERIFY(!QFileInfo(entry).isSymLink());
        QVERIFY(cache.loadLines(log.fd(), loaded));
        QVERIFY(sameIndex(loaded, index));
    }

    void unwritableDirectory()
    {
        // A file where the directory should be: nothing can be made below it, even by root.
        const QString blocker = m_temp.path() + QStringLiteral("/blocker");
        QVERIFY(writeFile(blocker, "x"));
        // A directory below a regular file can never be created.
        IndexCache cache(blocker + QStringLiteral("/cache"));
        Opened log(m_log);
        QVERIFY(!cache.saveLines(log.fd(), QFileInfo(m_log).size(), indexOf(logContent(1))));
        QVERIFY(!cache.saveBlob(log.fd(), IndexCache::Kind::Restarts, 0, "x"));
        LineIndex loaded;
        QVERIFY(!cache.loadLines(log.fd(), loaded));
        // trim returns nothing, so only its running without harm is checked here.
        cache.trim();

        if (::geteuid() == 0) {
            QSKIP("root writes into read-only directories");
        }
        IndexCache readOnly(m_cacheDir);
        // Saved while the directory is writable; it then loses write permission.
        QVERIFY(readOnly.saveLines(log.fd(), QFileInfo(m_log).size(), indexOf(logContent(1))));
        QVERIFY(QFile::setPermissions(m_cacheDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Loading an unchanged file still succeeds although nothing can be written.
        QVERIFY(readOnly.loadLines(log.fd(), loaded));
        QVERIFY(!readOnly.saveBlob(log.fd(), IndexCache::Kind::Restarts, 0, "x"));
        QVERIFY(appendFile(m_log, "x"));
        // Appending then cutting to 10 bytes makes the saved index invalid for the file.
        QVERIFY(QFile::resize(m_log, 10));
        // The load fails, yet the entry cannot be deleted from the read-only directory, so one
        // entry is still listed below.
        QVERIFY(!readOnly.loadLines(log.fd(), loaded));
        // Write permission is restored so init can clear the directory for the cases that follow.
        QVERIFY(QFile::setPermissions(m_cacheDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QCOMPARE(entriesIn(m_cacheDir).size(), 1);
    }

    void concurrentSaves()
    {
        // Every writer saves a different (valid) index of the same file: one of them is
        // left whole, and no temporary file.
        const QByteArray content = logContent(1);
        std::vector<LineIndex> indexes;
        for (int i = 0; i < 4; ++i) {
            indexes.push_back(indexOf(content));
            // Writer i drops its last i*100 lines, so all four indexes are valid and distinct.
            indexes.back().offsets.resize(indexes.back().offsets.size() - size_t(i) * 100);
            // Stamps are cut to match, keeping one stamp per offset.
            indexes.back().stamps.resize(indexes.back().offsets.size());
        }
        std::atomic<int> failed{0};
        std::vector<std::thread> writers;
        for (int i = 0; i < 4; ++i) {
            // Each thread has its own IndexCache and descriptor, sharing only the directory and
            // the log.
            writers.emplace_back([&, i] {
                IndexCache cache(m_cacheDir);
                Opened log(m_log);
                for (int round = 0; round < 25; ++round) {
                    LineIndex loaded;
                    if (!cache.saveLines(log.fd(), content.size(), indexes[size_t(i)])) {
                        ++failed;
                    }
                    // Its result is not checked: with other threads' saves interleaved, any of the
                    // indexes may be present.
                    cache.loadLines(log.fd(), loaded);
                }
            });
        }
        for (std::thread &writer : writers) {
            writer.join();
        }
        // No save failed, and exactly one file remains, so no writer left a temporary file.
        QCOMPARE(failed.load(), 0);
        QCOMPARE(entriesIn(m_cacheDir).size(), 1);
        IndexCache cache(m_cacheDir);
        Opened log(m_log);
        LineIndex loaded;
        QVERIFY(cache.loadLines(log.fd(), loaded));
        // The survivor equals one of the four whole indexes, never a mix of them.
        QVERIFY(std::any_of(indexes.begin(), indexes.end(), [&loaded](const LineIndex &index) {
            return sameIndex(index, loaded);
        }));
    }
};

KELV_ENGINE_TEST_MAIN(IndexCacheTest)
#include "indexcachetest.moc"
