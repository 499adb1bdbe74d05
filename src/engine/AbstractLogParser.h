#pragma once

#include "FileChangeCheck.h"
#include "LineReader.h"
#include "LogSource.h"
#include "MapForCounts.h"
#include "ChunkedArray.h"
#include "PackedOffsets.h"
#include "TimelineCounts.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class Event;
class QIODevice;
struct LineBatch;
struct LineCopy;
struct LinePin;

// An index of a journal file: the byte offsets of the lines that belong to the parser's
// list (all events, or the events matching a filter), or, for the summary, counts.
// Every request refreshes the index first, incrementally when the file only grew.
//
// Each operation opens the file once, and only when it is a regular file; every reader of
// the operation, workers included, reads that descriptor with positioned reads into
// memory of its own, so nothing a scan parses can change under it. What the readers read
// is checked against the file after the scan: a file that shrank, or whose checked bytes
// differ (rewritten in place meanwhile), is scanned again from the start before the
// result is used.
//
// Threads: the public operations may be called from any thread; each holds the
// parser's operation lock for its whole duration, so a single read from the GUI thread
// waits for a scan running on the loader thread instead of overlapping it. stop() takes
// no lock and makes a running scan end at its next line. Full rebuilds run on the
// threads of WorkerPool::shared(), which append under m_mutex and are all done before
// the operation returns. A scan that loses a part of the log (a worker failed) fails the
// operation: the index is dropped, never kept in the cache, and read anew next time.
//
// percentRead is emitted from the thread that scans (the loader thread or any worker),
// while the operation lock is held: connect to it with queued connections only (or, as
// AsyncLoader does, forward it directly to another signal).
class AbstractLogParser : public QObject
{
    Q_OBJECT
public:
    // A page read. The caller owns the events; ok is false (and events empty) when the
    // file cannot be opened.
    struct LoadResult {
        bool ok = false;
        std::vector<Event *> events;
    };

    explicit AbstractLogParser(const QString &path, QObject *parent = nullptr);
    ~AbstractLogParser() override;

    const QString &path() const
    {
        return m_path;
    }

    // Number of visible events after a refresh; -1 when the file cannot be opened.
    int count();
    // Events at positions [position, position + count) that exist, numbered position + 1.
    LoadResult load(int position, int count);
    // The event at a position (number 0); null when unreadable or out of range.
    std::unique_ptr<Event> loadSingle(int position);
    // The raw bytes of the line at a position, "\n" included; empty when unreadable or out of range.
    std::string loadSingleString(int position);
    // The raw lines at positions [position, position + count) that exist, replacing what
    // batch held; false (batch empty) when the file cannot be opened.
    bool loadStrings(int position, int count, LineBatch &batch);
    // The same lines read straight from the file in large blocks: after each block, write
    // gets copy.runs, the runs of whole lines of that block that follow one another in
    // the file (nothing left out between them), in file order; they are valid during the
    // call only. copy.epoch ties the calls of one job to one index: 0 at the first call,
    // which sets it; a later call fails when the index was rebuilt since (the file was
    // replaced, shrank or was rewritten), so the positions no longer name the lines they
    // named. False as well when the file cannot be opened, a line can no longer be read
    // in full, or write answers false. A line of the index found gone (the file rewritten
    // in place) rebuilds the index; a job that has written nothing yet then goes on with
    // the new one.
    // A journal history is pinned instead at the first call (copy.pin): the job reads the
    // lines the history held then, through descriptors of its own, at the positions they
    // had then, whatever rotations remove or rename meanwhile.
    bool copyStrings(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write);
    // A copy of the counts after a refresh (filled by SummaryParser only); empty when unreadable.
    MapForCounts countForSummary();
    // Whether the first meaningful line is a non-empty JSON object (need not be an event).
    // Blank lines and runs of NUL bytes are passed over, at most FormatLookahead bytes of
    // them; a file that begins with more is taken for a log (the scan reads what follows).
    // A positive answer is remembered while the file and its deciding line stay the same.
    bool checkFormat();
    // The count of a file that passes checkFormat, an empty file being an empty log; -1
    // when it cannot be opened or is not a log. One operation: the check and the count
    // read the same file.
    int checkedCount();
    static constexpr qint64 FormatLookahead = 16 * 1024 * 1024;
    // Hides everything indexed so far; only lines added later stay visible.
    void hideCurrent();
    void showAll();
    // The timeline of the visible events as the index holds it, without a refresh: what
    // was added since the receiver's cursor, or everything when the index was rebuilt,
    // the hidden part changed or an entry the receiver had was taken back. For one
    // receiver per parser.
    TimelineUpdate timelineSince(const TimelineCursor &cursor);
    // The visible position of the newest event dated in [start, end) (msecs since the
    // epoch): the latest minute, the last in file order within it; -1 when none. No refresh.
    qint64 newestIn(qint64 start, qint64 end);

    // Why the log could not be opened or read at the last operation that failed: the file
    // and the system's reason, when the log can tell; empty otherwise.
    QString failure();
    // Whether the last operation failed because its scan lost a part of the log (failure()
    // tells why) rather than because the log could not be opened. Lock-free; any thread.
    bool scanLost() const
    {
        return m_scanLost.load();
    }

    // Lock-free; any thread. Sets the stop flag and returns its previous value. Permanent:
    // meant for a parser that is being discarded.
    bool stop();
    bool isStopping() const
    {
        return m_stopping.load();
    }
    // Lines of the visible part of the log that are not events (defective JSON, longer
    // than LineReader::MaxLineSize, no valid date), as of the last refresh; blank lines
    // are not counted. Lock-free; any thread.
    qint64 unreadLines() const
    {
        return m_unreadVisible.load();
    }

    // A damaged part of a compressed log (LogSource::Damage) as events of the parser's
    // visible list: positions first..last (1-based, in file order) may be altered; none
    // when last < first. With cut, the file's events after last are lost.
    struct DamagedEvents {
        QString path;
        LogSource::Damage::Kind kind = LogSource::Damage::Kind::CorruptData;
        qint64 first = 1;
        qint64 last = 0;
        bool cut = false;
    };
    // As of the last refresh, in file order; empty while the log reads whole. Any thread.
    std::vector<DamagedEvents> damagedEvents() const;
    // Whether the last operation failed because the file, named as a compressed log, is
    // not gzip. Lock-free; any thread.
    bool notGzip() const
    {
        return m_notGzip.load();
    }

    // The files of the log as of the last refresh: one for a plain or compressed log,
    // every file of a history (oldest first), with the size of the file on disk and the
    // number of its events in the parser's list.
    struct FileCount {
        QString path;
        qint64 fileSize = 0;
        qint64 events = 0;
    };
    std::vector<FileCount> fileCounts();

    // pos as a whole percentage of the size at the last refresh, within 0..100; 0 before
    // anything was indexed.
    int percentOf(qint64 pos) const;

    // Line-aligned division of the first m_lastSize bytes into at most n ranges: the set
    // holds 0 and the start of the line following each of the points lastSize / n * i.
    // Consecutive points give [point, next point), the last range ending at m_lastSize.
    // The file position is restored.
    std::set<qint64> splitPoints(QIODevice &file, unsigned n) const;

    // Workers used by full rebuilds; 0 (the default) means one per processor. For tests
    // and measurements.
    void setWorkerCount(unsigned count);
    unsigned workerCount() const;

    // Sees the records of the lines an index update takes into the index, as the scan
    // reads them and on its worker threads: a tool gets every event once without reading
    // the log again. The ranges of one update are contiguous and read in any order; a
    // scan that starts over (the file changed under it) hands out a range below one
    // already read.
    class IndexedLines
    {
    public:
        virtual ~IndexedLines() = default;
        // The record of a line indexed in the range starting at from, in file order
        // within the range.
        virtual void indexed(qint64 from, const Event &event) = 0;
        // Every line starting in [from, to) has been judged; on the range's worker.
        virtual void rangeRead(qint64 from, qint64 to) = 0;
    };
    // Not owned; null for none. While one is set, a rebuild reads the whole log instead
    // of taking what the index cache holds. Set between operations.
    void setIndexedLines(IndexedLines *lines);

Q_SIGNALS:
    // Progress of an index update, 0..100, emitted only when the value grows.
    void percentRead(int percent);

protected:
    // Brings the index (or the counts) up to date from an open file. Called with the
    // operation lock held.
    virtual void scan(QIODevice &file) = 0;

    // Whether the index holds every event of the stream, so that it may be kept in the
    // index cache for the next reading of the same files (the plain list of LogParser).
    virtual bool keepsWholeIndex() const
    {
        return false;
    }

    // Hooks of updateIndex, called with the operation lock held and no worker running:
    // forget everything indexed (or counted), and take back what the unterminated last
    // line added at the previous update.
    virtual void resetIndex();
    virtual void takeBackTail();

    // The common update of every parser: a full rebuild over the split ranges
    // (rangeWorker on worker threads) when the file is new, shrank or is another file;
    // otherwise, when it grew, rangeWorker on the calling thread from the start of the
    // first line that was incomplete at the previous update. Then the check of what was
    // read; a file changed meanwhile is rebuilt, up to MaxScanAttempts scans in all
    // (after that the next update rebuilds). A rangeWorker that throws loses its range:
    // the update drops the whole index, logs why and makes the operation fail.
    void updateIndex(QIODevice &file, const std::function<void(qint64 from, qint64 to)> &rangeWorker);
    static constexpr int MaxScanAttempts = 3;

    // One range of an update: reads the lines starting in [from, to) from the scan's
    // descriptor and hands each to handle (the reader's own padded copy), adds to the
    // progress and records what it read for the check after the scan. Returns where the
    // next update resumes: the start of an unterminated last line, else the end of the
    // last line. Any worker thread.
    qint64 readRange(qint64 from, qint64 to, const std::function<void(const JournalLine &line)> &handle);

    // What an index scan makes of one line.
    enum class LineFate : quint8 {
        Indexed, // in the parser's list
        Passed, // an event the list does not hold (it does not match the filter)
        Unread, // not an event: counted by unreadLines()
    };
    // One range of an index update: judges every line starting in [from, to) and hands
    // the indexed offsets to m_found and the count of unread lines to m_unread under
    // m_mutex; the worker whose range ends at m_lastSize records the resume point. A line
    // longer than LineReader::MaxLineSize is unread without being judged.
    void indexRange(qint64 from, qint64 to, const std::function<LineFate(const QByteArray &line)> &judge);
    // The same with the test on the line in the reader's buffer, followed by
    // LineReader::Padding readable bytes: no QByteArray per line.
    void indexLines(qint64 from, qint64 to, const std::function<LineFate(const char *data, qsizetype size)> &judge);
    // The same with the timeline's stamp of each indexed line, which the judge sets.
    void indexRange(qint64 from, qint64 to, const std::function<LineFate(const QByteArray &line, Timeline::Stamp &stamp)> &judge);
    void indexLines(qint64 from, qint64 to, const std::function<LineFate(const char *data, qsizetype size, Timeline::Stamp &stamp)> &judge);

    // Hands the record of a line just judged Indexed in the range starting at from to the
    // IndexedLines set, if any.
    void handRecord(qint64 from, const char *data, qsizetype size);
    IndexedLines *indexedLines() const
    {
        return m_indexedLines;
    }

    // Moves what indexLines found into m_offsets, in file order; after the workers are joined.
    void takeFound();
    // Moves what indexLines found in ranges starting below limit into m_offsets, in file
    // order: runOnRanges takes each range once every range before it is done, while the
    // workers go on (keepSpares: emptied chunks are kept for them). With m_mutex held.
    void takeFoundBelow(qint64 limit, bool keepSpares);
    // A full chunk of the sequential reading (which has read read bytes of the stream)
    // into m_offsets, emptied (takes m_mutex).
    void appendSequential(std::vector<qint64> &offsets, std::vector<Timeline::Stamp> &stamps, qint64 read);
    // Empty chunks for indexLines to fill, spare ones when there are (takes m_mutex).
    void takeSpareChunks(std::vector<qint64> &offsets, std::vector<Timeline::Stamp> &stamps);

    // Emits percentRead(percent) when it exceeds the last emitted value; any thread.
    void reportProgress(int percent);
    // Adds bytes handled by one worker to the running update's total and reports the
    // percentage of the whole update; any thread.
    void addScanned(qint64 bytes);
    // Restarts progress at 0 and emits it once.
    void restartProgress();

    // Runs change under the operation lock: for members that a running scan reads.
    void runExclusive(const std::function<void()> &change);

    // Visible entries: index size minus skip, never negative.
    qint64 visibleCount() const;

    const QString m_path;
    qint64 m_skip = 0; // leading index entries hidden by hideCurrent
    qint64 m_lastSize = 0; // file size at the last refresh; 0: never indexed
    std::atomic<int> m_percent{0}; // last progress emitted; written under m_progressMutex
    std::mutex m_mutex; // guards m_offsets, m_found, m_counts, m_resumeAt, m_tailTaken and m_unread while workers run
    PackedOffsets m_offsets; // ascending after every completed update
    // The minute and priority of each entry of m_offsets, for the timeline: four bytes an
    // event. Guarded like m_offsets.
    ChunkedArray<Timeline::Stamp> m_stamps;
    // Entries from here on were taken back since the last timelineSince. Operation lock.
    qint64 m_stampsTakenFrom = std::numeric_limits<qint64>::max();
    quint64 m_epoch = 1; // grows with every full rebuild of the index; operation lock
    // Offsets found by indexLines, by the start of the range, in chunks of fixed size: no
    // vector doubles while workers collect, and takeFound moves them into m_offsets in
    // file order (ranges do not overlap), freeing each chunk as it goes. Guarded by m_mutex.
    std::map<qint64, std::vector<std::vector<qint64>>> m_found;
    std::map<qint64, std::vector<std::vector<Timeline::Stamp>>> m_foundStamps; // beside m_found, chunk for chunk
    // The rebuild reserved m_offsets for a size foreseen from its first ranges. Guarded by m_mutex.
    bool m_reservedAhead = false;
    // Empty chunks of the full size that takeFoundBelow emptied, for the workers to fill
    // again during the same update. Guarded by m_mutex.
    std::vector<std::vector<qint64>> m_spareChunks;
    std::vector<std::vector<Timeline::Stamp>> m_spareStampChunks;
    MapForCounts m_counts; // SummaryParser only
    std::atomic<bool> m_stopping{false};
    // Progress of the running index update, all workers together: bytes handled so far,
    // and the bytes the update covers (set before the workers start).
    std::atomic<qint64> m_scanned{0};
    qint64 m_scanSpan = 0;
    // The first reading of a stream whose size is not known runs: one range, read in
    // order on the operation's thread. Operation lock.
    bool m_sequential = false;

    // Start of the first line not known to be complete (an unterminated last line, or
    // the end of the last complete line). Growth resumes here, so a line still being
    // written at one update is tested again, once, when it is complete.
    qint64 m_resumeAt = 0;
    // The unterminated line at m_resumeAt was accepted at the last update (its offset is
    // the last index entry, or its counts are in m_counts); it is taken back on resume.
    bool m_tailTaken = false;
    // Lines that are not events in the indexed part of the file, hidden ones included;
    // the unterminated last line counts while it is one, and is taken back on resume
    // (m_tailUnread). Guarded by m_mutex while workers run.
    qint64 m_unread = 0;
    bool m_tailUnread = false;
    qint64 m_unreadHidden = 0; // of m_unread, those hidden by hideCurrent; operation lock
    std::atomic<qint64> m_unreadVisible{0}; // published after each refresh, for unreadLines()

    // Whether the file is still what the index was built from: the checks of every
    // update (what its readers read), the rotation check of a log tab following its file
    // (another file at m_path, or changed bytes, rebuild the index even when the new file
    // is already bigger, and show the lines hidden by hideCurrent again: all of the new
    // file came after them) and the remembered format check. Operation lock, but for the
    // readers' records, which it guards itself.
    FileChangeCheck m_checks;
    using Checkpoint = FileChangeCheck::Checkpoint;
    static constexpr qint64 CheckpointBytes = FileChangeCheck::CheckpointBytes;

    // The stream of the log, opened by each public operation for its duration; its reads
    // are shared by the operation's workers.
    const std::unique_ptr<LogSource> m_source;

private:
    // An open log for one operation: the source stays open while it lives.
    class OpenLog;
    bool formatHolds();
    void publishUnread();
    // scan(), with what a lost range left behind; false when it lost one.
    bool scanned(QIODevice &file);
    void updateIndexOnce(QIODevice &file, const std::function<void(qint64 from, qint64 to)> &rangeWorker);
    // A worker of the update failed (why): the index and its counts go, and the next
    // update reads the whole log again.
    void loseScan(const QString &why);
    // The full rebuild: every file of the stream from the cache when it holds that file's
    // index, the rest scanned in ranges.
    void rebuild(QIODevice &file, const std::function<void(qint64 from, qint64 to)> &rangeWorker);
    // A read found the index stale (a line it names is no longer there): the index is
    // built again from the file itself, whatever the cache holds. False when its scan
    // lost a part of the log.
    bool rebuildStale(QIODevice &file);
    // The body of copyStrings, with the log open and the index up to date; stale is set
    // when a line the index names is no longer there.
    bool copyLines(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write, bool &stale);
    // Ties a job to the index as it is now, and pins a stream that can be frozen (a journal
    // history). Operation lock held.
    void pinJob(LineCopy &copy);
    // Runs worker(from, to) for every line-aligned range dividing [from, to) (from is a
    // line start) on WorkerPool::shared(), at most workerCount() threads, the calling one
    // included: the ranges go out in stream order, each to the next thread that is free,
    // and all are done on return. A big span has several ranges per worker. The first
    // exception of a worker is rethrown once every range is done.
    // No range crosses one of borders (line starts: where the files of a stream meet).
    void runOnRanges(QIODevice &file, qint64 from, qint64 to, const std::function<void(qint64 from, qint64 to)> &worker,
                     const std::vector<qint64> &borders = {});
    // Keeps in the cache the index of every file of the stream that was scanned since it
    // was last kept (all of them after a rebuild; the growing last one when it grew enough).
    void keepInCache(bool rebuilt);
    // Entries below the stream's start left it: they go, and the visible list with them.
    void dropBelow(qint64 start);
    // The first entries of the index are about to go (all of them when rebuilt): the jobs
    // pinned to the index keep those they still read.
    void keepForPins(qint64 entries, bool rebuilt);
    void noteSegments();

    std::vector<LogSource::Segment> m_segments; // of the last update; operation lock
    // Lines that are not events, by the stream offset where the range that found them
    // starts (cached files by their base). Guarded by m_mutex while workers run.
    std::map<qint64, qint64> m_unreadAt;
    qint64 m_droppedBelow = 0; // the stream's start at the last update; operation lock
    // Stream bytes of the last file (the one at m_cachedBase) at its last keeping; operation lock.
    qint64 m_cachedSize = 0;
    qint64 m_cachedBase = -1;
    std::set<qint64> m_kept; // bases of the finished files whose whole index the cache holds; operation lock
    bool m_readAfresh = false; // the next rebuild reads every file, not the cache; operation lock
    std::vector<std::weak_ptr<LinePin>> m_pins; // of the running jobs; operation lock
    std::atomic<bool> m_notGzip{false};
    std::atomic<bool> m_scanLost{false}; // written under the operation lock
    QString m_scanFailure; // why the last scan lost a range; operation lock
    mutable std::mutex m_damageMutex; // guards m_damaged
    std::vector<DamagedEvents> m_damaged;

    std::mutex m_operationMutex; // held by every public operation except stop()
    std::mutex m_progressMutex; // orders percentRead emissions from several workers
    std::atomic<unsigned> m_workerCount{0};
    IndexedLines *m_indexedLines = nullptr; // set under the operation lock
};
