#pragma once

#include "LineReader.h"
#include "LogFile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

// What an index reads: the lines of a log as one stream of bytes, at offsets that stay
// the same while the log only grows. A plain file is its own stream; a compressed log is
// its uncompressed content, read in place; a journal history is its files one after
// another, oldest first.
//
// Threads: a source belongs to one parser. open(), close(), identify(), segments(),
// start(), holds() and damage() run on the thread of the parser's operation, with the
// operation lock held; read() may be called from every worker of that operation at once
// while the source is open.
class LogSource
{
public:
    virtual ~LogSource() = default;

    // The source for the path a tab was opened with: a history path (JournalHistory), a
    // compressed log (".gz"), or a plain file.
    static std::unique_ptr<LogSource> forPath(const QString &path);
    // The ending that makes a log compressed: such a path is read as gzip, whatever the
    // rest of its name. Every place that tells a compressed log by its name asks here.
    static QLatin1String compressedEnding()
    {
        return QLatin1String(".gz");
    }
    static bool isCompressedPath(const QString &path)
    {
        return path.endsWith(compressedEnding());
    }

    // Opens the log for one operation; false when it cannot be read (missing, not a regular
    // file). A source keeps what it learnt between operations (the restart points of a
    // compressed log, the members of a history).
    virtual bool open() = 0;
    // Ends the operation; descriptors are closed.
    virtual void close() = 0;
    // After open() failed: whether the file is there and readable but does not start like
    // gzip, although its name says it is compressed.
    virtual bool notGzip() const
    {
        return false;
    }

    // Device and inode tell whether the stream is still the one indexed (a history keeps
    // one identity while its files rotate); size is the number of bytes readable now.
    // False when the source is not open.
    virtual bool identify(LogFile::Identity &identity) = 0;
    // Whether identify() gives the final size before the stream was read through once. A
    // compressed log read for the first time does not know it: the index then reads it once
    // from the start, in order, on one thread (its reads extend what the source knows), and
    // identify() gives the size afterwards.
    virtual bool sizeKnown() const
    {
        return true;
    }

    // Up to length bytes at offset into into: the number read, 0 only at the end of the
    // stream, -1 on a read error. Fewer bytes than asked may come before the end (at the
    // border of two files of a history).
    virtual qint64 read(char *into, qint64 length, qint64 offset) = 0;

    // Whether the bytes of sample are still at their offset in the stream. A source that
    // knows its bytes cannot have changed (a compressed file untouched since it was read)
    // answers without reading them again. Bytes below start() count as held.
    virtual bool holds(const ReadSample &sample);

    // Up to length bytes at offset, read until the end of the stream if need be; fewer only
    // at the end.
    QByteArray readBytes(qint64 offset, qint64 length);

    // A guess of the final size while sizeKnown() is false (for progress only); -1 when
    // there is none.
    virtual qint64 expectedSize() const
    {
        return -1;
    }

    // Offsets below start() have left the stream (the oldest file of a history removed by
    // a rotation); the index drops its entries there.
    virtual qint64 start() const
    {
        return 0;
    }

    // A part of a compressed stream that cannot be trusted. A gzip member's checksum and
    // length are only known at its end: when they fail, or the member ends early, every
    // byte the member gave may be altered, not just those after some point.
    struct Damage {
        enum class Kind {
            ChecksumMismatch, // the member's CRC32 is not the one in its trailer
            LengthMismatch, // nor its length
            Truncated, // the file ends inside a member
            CorruptData, // the deflate data or a member header cannot be read
        };
        QString path; // the damaged file
        Kind kind = Kind::CorruptData;
        qint64 from = 0; // stream offset of the member's first byte
        qint64 to = 0; // stream offset past the member's last byte read
        // Nothing of the file after to could be read: its later events are lost.
        bool cut = false;
    };
    // The damage found, in stream order; empty while the stream reads whole or before a
    // compressed stream was read through once.
    virtual std::vector<Damage> damage() const
    {
        return {};
    }
    // "CRC mismatch", "length mismatch", "truncated" or "corrupt deflate data": for logs
    // and tools, not translated.
    static const char *damageName(Damage::Kind kind);

    // The parts of the stream that are files of their own, in stream order: an index of
    // such a part can be kept for the file (IndexCache) and used again while the file stays.
    struct Segment {
        qint64 base = 0; // stream offset of the file's first byte
        qint64 size = 0; // bytes of the file's stream
        QString path; // the file (a .gz itself for a compressed file)
        int fd = -1; // open while the source is; for the cache's identity check
        bool finished = false; // a rotated file: it does not grow any more
    };
    virtual std::vector<Segment> segments() = 0;

    // The whole stream is about to be read once, in order.
    virtual void adviseSequential()
    {
    }

    // Why the last open() failed: the file and the system's reason; empty when it did not
    // fail or the source cannot tell more than its path.
    virtual QString failure() const
    {
        return QString();
    }

    // While open: a source of its own that goes on reading the stream exactly as it is now,
    // at the same offsets, through descriptors of its own, after this source has moved on
    // (a history whose oldest file a rotation removed, whose files were renamed). For a job
    // that reads a stream whose offsets can move under it; null when they cannot (one file).
    // The copy needs no open(); it may be read from one thread at a time.
    virtual std::unique_ptr<LogSource> frozen()
    {
        return nullptr;
    }
};

// A plain file: the stream is the file.
class PlainLogSource : public LogSource
{
public:
    explicit PlainLogSource(const QString &path);
    ~PlainLogSource() override;

    bool open() override;
    void close() override;
    bool identify(LogFile::Identity &identity) override;
    qint64 read(char *into, qint64 length, qint64 offset) override;
    std::vector<Segment> segments() override;
    void adviseSequential() override;

private:
    const QString m_path;
    int m_fd = -1; // open between open() and close()
};

// The stream of an open source as a random-access device, for code that reads a QIODevice
// (the line-aligned division of a log into ranges). Not owned; opened read-only and
// unbuffered on construction.
class LogSourceDevice : public QIODevice
{
public:
    explicit LogSourceDevice(LogSource &source);
    ~LogSourceDevice() override;

    bool isSequential() const override
    {
        return false;
    }
    qint64 size() const override;
    LogSource &source() const
    {
        return m_source;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    LogSource &m_source;
};
