#pragma once

#include "LogSource.h"

#include <QByteArray>

#include <memory>

class IndexCache;

// A gzip-compressed log read in place: its stream is the uncompressed content, and no
// copy of it is written anywhere.
//
// The first reading inflates the file once, from the start, in order (sizeKnown() is
// false until then); on the way it keeps restart points every few MiB of output (the
// compressed offset, the bit offset and the 32 KiB window before it), so that any later
// read inflates at most one span. The restart points are kept while the compressed file
// keeps its device, inode, size and modification time, and in the index cache (when one
// is given) for the next program run.
//
// Every member's CRC32 and length are checked against its trailer by the first reading.
// A member that fails them stays in the stream, and the stream goes on with the next one;
// a truncated or unreadable file ends the stream at the last byte that could be inflated.
// damage() lists both, each as the whole member concerned. A damaged file's restart points
// are not kept in the cache. Memory stays bounded whatever the file holds (a small file
// inflating to terabytes is read as a stream like any other).
//
// Threads: as LogSource; read() is safe from several workers at once.
class GzipLogSource : public LogSource
{
public:
    // cache: not owned, may be null; used for the restart points only.
    explicit GzipLogSource(const QString &path, IndexCache *cache = nullptr);
    ~GzipLogSource() override;

    bool open() override;
    void close() override;
    bool notGzip() const override;
    bool identify(LogFile::Identity &identity) override;
    bool sizeKnown() const override;
    // Before the first reading: the length field of the last member's trailer.
    qint64 expectedSize() const override;
    qint64 read(char *into, qint64 length, qint64 offset) override;
    bool holds(const ReadSample &sample) override;
    std::vector<Damage> damage() const override;
    std::vector<Segment> segments() override;

    // Frees the readers kept between reads (inflaters and their chunks) and the read-ahead
    // buffers of a finished first reading, keeping what was learnt (restart points, size)
    // and the descriptor: for a file read a while ago that may be read again later (a
    // finished file of a history). Any thread, but not at the same time as open(),
    // close() or another release(); a reader in use by another thread is left to it.
    void release();

    // Whether path names a gzip file by its first two bytes.
    static bool isGzip(const QString &path);
    // The length field of the last member's trailer (the uncompressed size modulo 2^32 of a
    // file of one member); -1 when the file cannot tell.
    static qint64 trailerLength(const QString &path);

    // The restart points as bytes, and back: for the cache. restore() checks everything it
    // reads (counts, offsets in order and inside the file, sizes) and answers false for
    // anything it cannot trust. Nothing is saved before the first reading is complete.
    QByteArray saveRestarts() const;
    bool restoreRestarts(const QByteArray &bytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
