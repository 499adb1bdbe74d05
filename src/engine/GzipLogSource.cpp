#include "GzipLogSource.h"

#include "IndexCache.h"
#include "kelveventviewer_debug.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Output between two restart points. A page of a thousand events (about half a MiB) then
// lies in one or two spans, and reading it inflates at most 2 MiB (a few milliseconds);
// the points of a 440 MB log are about 220, their windows compressed to some 10 KiB each.
// Smaller spans would make a filtered tab's scattered reads cheaper but double the points.
constexpr qint64 SpanBytes = 2 * 1024 * 1024;
// A point also needs this much compressed input since the last one: a small file that
// inflates a thousandfold (zeros) would otherwise get a point every 2 KiB of input, and
// its points would fill the memory that its stream does not.
constexpr qint64 SpanInputBytes = 64 * 1024;
constexpr int WindowBytes = 32 * 1024;

// The first reading inflates on a thread of its own into these buffers while the caller
// parses what came before: big enough that a hand-over costs nothing beside inflating 4
// MiB, few enough that the read-ahead stays at 16 MiB whatever the stream's size.
constexpr int AheadBuffers = 4;
constexpr qint64 AheadBufferBytes = 4 * 1024 * 1024;
constexpr qint64 StreamInputBytes = 256 * 1024;

// Later reads inflate from a restart point into a chunk and keep the inflater where it
// stopped, so that ascending reads in one span (a page, an export) go on from there
// instead of starting at the point again. One at least for every worker of a scan, so
// that the workers do not take each other's away (each costs some 360 KiB).
int cursorLimit()
{
    static const int limit = std::clamp(int(std::thread::hardware_concurrency()), 8, 32);
    return limit;
}
constexpr qint64 CursorChunkBytes = 256 * 1024;
constexpr qint64 CursorInputBytes = 64 * 1024;

constexpr quint32 RestartsMagic = 0x4b475a52; // "KGZR"
constexpr quint32 RestartsVersion = 1;

struct RestartPoint {
    qint64 in = 0; // compressed offset to read on from
    qint64 out = 0; // stream offset of the first byte inflated from here
    int bits = 0; // bits of the byte before in that are still to be inflated
    bool header = false; // a gzip member starts at in: nothing to prime, no window
    int windowSize = 0; // bytes of output before out that back-references may reach
    QByteArray window; // those bytes, compressed
};

// Bytes of the compressed file into a buffer of zlib's own type.
qint64 preadFully(int fd, unsigned char *into, qint64 length, qint64 offset)
{
    return LogFile::readAt(fd, offset, reinterpret_cast<char *>(into), length);
}

bool hasGzipMagic(int fd)
{
    unsigned char magic[2] = {0, 0};
    return preadFully(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

// The length field of the last member's trailer: the stream's size modulo 2^32 when the
// file holds one member; -1 when the file is too short to have one.
qint64 trailerLength(int fd, qint64 fileSize)
{
    unsigned char tail[4];
    if (fileSize < 4 || preadFully(fd, tail, 4, fileSize - 4) != 4) {
        return -1;
    }
    return qint64(tail[0]) | (qint64(tail[1]) << 8) | (qint64(tail[2]) << 16) | (qint64(tail[3]) << 24);
}

class Inflater;

// Told of every place where a restart point could be made.
class PointSink
{
public:
    virtual ~PointSink() = default;
    // header: a member starts here; else the inflater stands between two deflate blocks.
    virtual void boundary(Inflater &inflater, bool header) = 0;
};

// Inflates the gzip members of a file one after the other, from a restart point on, into
// the caller's buffers. Raw deflate with member headers and trailers of our own, so that
// a restart point inside a member needs no gzip state and concatenated members, zero
// padding and trailing garbage are all told apart here.
class Inflater
{
public:
    enum class Status { Ok, End, Damaged, ReadError };
    using Damage = LogSource::Damage;

    explicit Inflater(qint64 inputBytes)
        : m_input(size_t(inputBytes))
    {
    }
    ~Inflater()
    {
        if (m_ready) {
            inflateEnd(&m_stream);
        }
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // checkMembers: compare every member's CRC and length with its trailer; only for
    // members inflated from their start.
    bool start(int fd, const RestartPoint &point, bool checkMembers, PointSink *sink = nullptr)
    {
        if (!m_ready) {
            m_stream = z_stream{};
            if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK) {
                return false;
            }
            m_ready = true;
        }
        m_fd = fd;
        m_sink = sink;
        m_checkMembers = checkMembers;
        m_failures.clear();
        m_memberStart = point.out;
        m_filePos = point.in;
        m_stream.next_in = m_input.data();
        m_stream.avail_in = 0;
        m_out = point.out;
        m_status = Status::Ok;
        if (point.header) {
            m_mode = Mode::Header;
            return true;
        }
        // A point inside a member: nothing of the member's trailer can be checked.
        m_checkMembers = false;
        if (inflateReset(&m_stream) != Z_OK) {
            return false;
        }
        if (point.bits > 0) {
            unsigned char byte = 0;
            if (point.in < 1 || preadFully(fd, &byte, 1, point.in - 1) != 1) {
                return false;
            }
            if (inflatePrime(&m_stream, point.bits, byte >> (8 - point.bits)) != Z_OK) {
                return false;
            }
        }
        if (point.windowSize > 0) {
            std::array<unsigned char, WindowBytes> window;
            uLongf size = window.size();
            if (uncompress(window.data(), &size, reinterpret_cast<const Bytef *>(point.window.constData()), uLong(point.window.size())) != Z_OK
                || size != uLongf(point.windowSize)) {
                return false;
            }
            if (inflateSetDictionary(&m_stream, window.data(), uInt(size)) != Z_OK) {
                return false;
            }
        }
        m_mode = Mode::Deflate;
        return true;
    }

    // Up to length bytes of the stream into into; fewer only when the stream ends there,
    // is damaged there or cannot be read (status() tells which).
    qint64 produce(char *into, qint64 length)
    {
        qint64 done = 0;
        while (done < length && m_status == Status::Ok) {
            switch (m_mode) {
            case Mode::Header:
                if (m_sink) {
                    m_sink->boundary(*this, true);
                }
                readHeader();
                break;
            case Mode::Trailer:
                readTrailer();
                break;
            case Mode::Deflate:
                done += inflateSome(into + done, length - done);
                break;
            }
        }
        return done;
    }

    Status status() const
    {
        return m_status;
    }
    // Stream offset of the next byte produced.
    qint64 position() const
    {
        return m_out;
    }
    // Compressed offset of the next byte not taken by the inflater.
    qint64 compressedPosition() const
    {
        return m_filePos - qint64(m_stream.avail_in);
    }
    // At a block boundary: the bits of the last byte taken that are still to be inflated,
    // and the window of output before here (its size).
    int pendingBits() const
    {
        return m_stream.data_type & 7;
    }
    int window(unsigned char *into)
    {
        uInt size = 0;
        return inflateGetDictionary(&m_stream, into, &size) == Z_OK ? int(size) : -1;
    }
    // The damage found since the last call (without paths): only a reading that started
    // at a member's header and checks members finds any.
    std::vector<Damage> takeFailures()
    {
        std::vector<Damage> failures;
        failures.swap(m_failures);
        return failures;
    }

private:
    enum class Mode { Header, Deflate, Trailer };

    bool refill()
    {
        const qint64 n = preadFully(m_fd, m_input.data(), qint64(m_input.size()), m_filePos);
        if (n < 0) {
            m_status = Status::ReadError;
            return false;
        }
        m_stream.next_in = m_input.data();
        m_stream.avail_in = uInt(n);
        m_filePos += n;
        return n > 0;
    }

    // The next compressed byte; -1 at the end of the file (or on a read error).
    int nextByte()
    {
        if (m_stream.avail_in == 0 && !refill()) {
            return -1;
        }
        --m_stream.avail_in;
        return *m_stream.next_in++;
    }

    bool skipBytes(qint64 count)
    {
        for (qint64 i = 0; i < count; ++i) {
            if (nextByte() < 0) {
                return false;
            }
        }
        return true;
    }

    bool skipString()
    {
        for (;;) {
            const int byte = nextByte();
            if (byte <= 0) {
                return byte == 0;
            }
        }
    }

    // Damage that ends the stream here. The member being inflated cannot be checked: all
    // it gave is suspect (nothing when it broke in its header).
    void damaged(Damage::Kind kind)
    {
        if (m_status != Status::Ok) {
            return;
        }
        m_status = Status::Damaged;
        const bool inMember = m_mode != Mode::Header;
        fail(kind, inMember ? m_memberStart : m_out, true);
    }

    void fail(Damage::Kind kind, qint64 from, bool cut)
    {
        if (m_checkMembers) {
            Damage damage;
            damage.kind = kind;
            damage.from = from;
            damage.to = m_out;
            damage.cut = cut;
            m_failures.push_back(damage);
        }
    }

    void readHeader()
    {
        const int id1 = nextByte();
        if (id1 < 0) {
            if (m_status == Status::Ok) {
                m_status = Status::End;
            }
            return;
        }
        if (id1 == 0) {
            // Zeros after the last member (a file system's padding, a preallocated file)
            // end the stream; anything else after them does not belong to it.
            endInZeros();
            return;
        }
        const int id2 = nextByte();
        const int method = nextByte();
        const int flags = nextByte();
        if (id1 != 0x1f || id2 != 0x8b || method != Z_DEFLATED || flags < 0 || (flags & 0xe0) != 0) {
            const bool cut = id1 == 0x1f && (id2 < 0 || (id2 == 0x8b && (method < 0 || (method == Z_DEFLATED && flags < 0))));
            damaged(cut ? Damage::Kind::Truncated : Damage::Kind::CorruptData);
            return;
        }
        bool whole = skipBytes(6); // modification time, extra flags, system
        if (whole && (flags & 0x04)) {
            const int low = nextByte();
            const int high = nextByte();
            whole = low >= 0 && high >= 0 && skipBytes(low | (high << 8));
        }
        if (whole && (flags & 0x08)) {
            whole = skipString();
        }
        if (whole && (flags & 0x10)) {
            whole = skipString();
        }
        if (whole && (flags & 0x02)) {
            whole = skipBytes(2);
        }
        if (!whole || inflateReset(&m_stream) != Z_OK) {
            damaged(Damage::Kind::Truncated);
            return;
        }
        m_crc = crc32(0, nullptr, 0);
        m_memberSize = 0;
        m_memberStart = m_out;
        m_mode = Mode::Deflate;
    }

    void endInZeros()
    {
        for (;;) {
            const unsigned char *begin = m_stream.next_in;
            const unsigned char *end = begin + m_stream.avail_in;
            if (std::find_if(begin,
                             end,
                             [](unsigned char byte) {
                                 return byte != 0;
                             })
                != end) {
                damaged(Damage::Kind::CorruptData);
                return;
            }
            m_stream.next_in = const_cast<unsigned char *>(end);
            m_stream.avail_in = 0;
            if (!refill()) {
                if (m_status == Status::Ok) {
                    m_status = Status::End;
                }
                return;
            }
        }
    }

    void readTrailer()
    {
        quint32 fields[2] = {0, 0};
        for (quint32 &field : fields) {
            for (int shift = 0; shift < 32; shift += 8) {
                const int byte = nextByte();
                if (byte < 0) {
                    damaged(Damage::Kind::Truncated);
                    return;
                }
                field |= quint32(byte) << shift;
            }
        }
        // A member whose trailer fails was inflated whole all the same: the stream goes on
        // with the next member, and this one is reported as a whole.
        if (fields[0] != quint32(m_crc)) {
            fail(Damage::Kind::ChecksumMismatch, m_memberStart, false);
        } else if (fields[1] != quint32(m_memberSize)) {
            fail(Damage::Kind::LengthMismatch, m_memberStart, false);
        }
        m_mode = Mode::Header;
    }

    qint64 inflateSome(char *into, qint64 length)
    {
        if (m_stream.avail_in == 0 && !refill()) {
            if (m_status == Status::Ok) {
                damaged(Damage::Kind::Truncated);
            }
            return 0;
        }
        m_stream.next_out = reinterpret_cast<Bytef *>(into);
        m_stream.avail_out = uInt(std::min<qint64>(length, 1 << 30));
        const uInt before = m_stream.avail_out;
        // Z_BLOCK stops at every block boundary, where a restart point may be made.
        const int result = inflate(&m_stream, m_sink ? Z_BLOCK : Z_NO_FLUSH);
        const qint64 got = qint64(before - m_stream.avail_out);
        if (m_checkMembers && got > 0) {
            m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef *>(into), size_t(got));
        }
        m_memberSize += got;
        m_out += got;
        switch (result) {
        case Z_STREAM_END:
            m_mode = Mode::Trailer;
            break;
        case Z_OK:
            if (m_sink && (m_stream.data_type & 128) && !(m_stream.data_type & 64)) {
                m_sink->boundary(*this, false);
            }
            break;
        case Z_BUF_ERROR:
            // No progress with input and room both left cannot happen in a valid stream.
            if (got == 0 && m_stream.avail_in > 0 && m_stream.avail_out > 0) {
                damaged(Damage::Kind::CorruptData);
            }
            break;
        default:
            damaged(Damage::Kind::CorruptData);
            break;
        }
        return got;
    }

    std::vector<unsigned char> m_input;
    z_stream m_stream{};
    bool m_ready = false; // m_stream initialised
    int m_fd = -1;
    PointSink *m_sink = nullptr;
    bool m_checkMembers = false;
    Mode m_mode = Mode::Header;
    Status m_status = Status::Ok;
    qint64 m_filePos = 0; // file offset just past the bytes in m_input
    qint64 m_out = 0;
    uLong m_crc = 0;
    qint64 m_memberSize = 0;
    qint64 m_memberStart = 0; // stream offset of the current member's first byte
    std::vector<Damage> m_failures; // since the last takeFailures()
};

// An inflater kept between reads, with the last chunk it produced.
struct Cursor {
    Inflater inflater{CursorInputBytes};
    std::vector<char> chunk = std::vector<char>(size_t(CursorChunkBytes));
    qint64 chunkStart = 0;
    qint64 chunkSize = 0;
    bool usable = false; // started, and nothing went wrong since

    bool holds(qint64 offset) const
    {
        return usable && offset >= chunkStart && offset < chunkStart + chunkSize;
    }
};

RestartPoint firstPoint()
{
    RestartPoint point;
    point.header = true;
    return point;
}
} // namespace

struct GzipLogSource::Private : public PointSink {
    explicit Private(const QString &path, IndexCache *cache)
        : path(path)
        , cache(cache)
    {
    }

    void boundary(Inflater &inflater, bool header) override;
    void runAhead();
    void startAhead();
    void stopAhead();
    void forget();
    qint64 readSome(char *into, qint64 length, qint64 offset);
    qint64 readAhead(char *into, qint64 length, qint64 offset);
    qint64 readFromPoint(char *into, qint64 length, qint64 offset, qint64 cap);
    QByteArray save() const;
    bool restore(const QByteArray &bytes, const LogFile::Identity &file);

    const QString path;
    IndexCache *const cache;
    int fd = -1; // open between open() and close()
    LogFile::Identity openedFile; // the compressed file at open()
    qint64 lastMemberSize = -1; // the last trailer's length field: a guess of the stream's size
    bool notGzip = false; // the last open() found a file that is not gzip

    mutable std::mutex mutex; // guards everything below up to the cursors
    std::condition_variable changed; // read-ahead buffers filled or freed, reading ended
    std::vector<RestartPoint> points; // ascending; the first one at the file's start
    LogFile::Identity pointsFile; // the compressed file the points were made from
    qint64 inflated = 0; // stream bytes the first reading has inflated so far
    bool complete = false; // the first reading reached the end (or damage)
    bool readError = false; // the first reading could not read the file
    qint64 size = 0; // the stream's size, when complete
    std::vector<LogSource::Damage> damages; // found by the first reading so far, in stream order

    struct Ahead {
        std::vector<char> data;
        qint64 start = 0;
        qint64 size = 0;
    };
    std::array<Ahead, AheadBuffers> ahead; // a ring: aheadReady filled ones from aheadFirst
    int aheadFirst = 0;
    int aheadReady = 0;
    std::thread aheadThread;
    std::atomic<bool> stopping{false};
    bool aheadStarted = false; // in this operation

    std::mutex consumer; // one reader of the read-ahead at a time
    // Only the read-ahead thread touches these.
    qint64 lastPointIn = 0;
    qint64 lastPointOut = 0;

    std::mutex cursorMutex; // guards cursors; a cursor taken out belongs to one reader
    std::list<std::unique_ptr<Cursor>> cursors; // most recently used first
};

void GzipLogSource::Private::boundary(Inflater &inflater, bool header)
{
    const qint64 in = inflater.compressedPosition();
    const qint64 out = inflater.position();
    if (out - lastPointOut < SpanBytes || in - lastPointIn < SpanInputBytes) {
        return;
    }
    RestartPoint point;
    point.in = in;
    point.out = out;
    point.header = header;
    if (!header) {
        std::array<unsigned char, WindowBytes> window;
        const int windowSize = inflater.window(window.data());
        if (windowSize < 0) {
            return;
        }
        point.bits = inflater.pendingBits();
        point.windowSize = windowSize;
        if (windowSize > 0) {
            uLongf packed = compressBound(uLong(windowSize));
            point.window.resize(int(packed));
            if (compress2(reinterpret_cast<Bytef *>(point.window.data()), &packed, window.data(), uLong(windowSize), Z_BEST_SPEED) != Z_OK) {
                return;
            }
            point.window.resize(int(packed));
        }
    }
    lastPointIn = in;
    lastPointOut = out;
    std::lock_guard<std::mutex> lock(mutex);
    points.push_back(std::move(point));
}

void GzipLogSource::Private::runAhead()
{
    Inflater inflater(StreamInputBytes);
    lastPointIn = 0;
    lastPointOut = 0;
    bool started = inflater.start(fd, firstPoint(), true, this);
    for (;;) {
        int slot = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] {
                return stopping.load() || aheadReady < AheadBuffers;
            });
            if (stopping.load()) {
                return;
            }
            slot = (aheadFirst + aheadReady) % AheadBuffers;
        }
        // The slot is free: no reader looks at it until it is handed over below.
        Ahead &buffer = ahead[size_t(slot)];
        if (buffer.data.empty()) {
            buffer.data.resize(size_t(AheadBufferBytes));
        }
        const qint64 got = started ? inflater.produce(buffer.data.data(), AheadBufferBytes) : 0;
        const Inflater::Status status = started ? inflater.status() : Inflater::Status::ReadError;
        std::vector<LogSource::Damage> failures = inflater.takeFailures();
        for (LogSource::Damage &failure : failures) {
            failure.path = path;
            qCWarning(KELV_VIEWER_LOG) << path << "is damaged:" << LogSource::damageName(failure.kind) << "in the stream's bytes" << failure.from << "to" << failure.to
                                       << (failure.cut ? "(the rest cannot be read)" : "");
        }
        std::lock_guard<std::mutex> lock(mutex);
        damages.insert(damages.end(), failures.begin(), failures.end());
        buffer.start = inflater.position() - got;
        buffer.size = got;
        if (got > 0) {
            ++aheadReady;
        }
        inflated = inflater.position();
        if (status != Inflater::Status::Ok) {
            if (status == Inflater::Status::ReadError) {
                readError = true;
            } else {
                complete = true;
                size = inflated;
            }
        }
        changed.notify_all();
        if (status != Inflater::Status::Ok) {
            break;
        }
    }
    // Even when the operation is being closed: the reading is done, keeping it is short.
    // Nothing learnt from a damaged file is kept: the next run inflates it and finds its
    // damage again rather than trust points made from bytes that failed their check. Nor
    // from a file rewritten while it was read: the points may mix two contents.
    LogFile::Identity now;
    const bool unchanged = LogFile::identify(fd, now) && now == openedFile;
    if (cache && complete && damages.empty() && unchanged) {
        cache->saveBlob(fd, IndexCache::Kind::Restarts, openedFile.size, save());
    }
}

// Called with mutex held.
void GzipLogSource::Private::startAhead()
{
    aheadStarted = true;
    points.assign(1, firstPoint());
    pointsFile = openedFile;
    inflated = 0;
    aheadFirst = 0;
    aheadReady = 0;
    stopping.store(false);
    aheadThread = std::thread([this] {
        runAhead();
    });
}

void GzipLogSource::Private::stopAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true);
        changed.notify_all();
    }
    if (aheadThread.joinable()) {
        aheadThread.join();
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (Ahead &buffer : ahead) {
        buffer = Ahead();
    }
    aheadFirst = 0;
    aheadReady = 0;
    aheadStarted = false;
}

// Called with mutex held.
void GzipLogSource::Private::forget()
{
    points.clear();
    pointsFile = LogFile::Identity();
    inflated = 0;
    complete = false;
    readError = false;
    size = 0;
    damages.clear();
}

qint64 GzipLogSource::Private::readSome(char *into, qint64 length, qint64 offset)
{
    qint64 cap = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (complete && aheadReady == 0) {
            cap = size;
        } else {
            cap = -1;
        }
    }
    if (cap < 0) {
        return readAhead(into, length, offset);
    }
    return readFromPoint(into, length, offset, cap);
}

qint64 GzipLogSource::Private::readAhead(char *into, qint64 length, qint64 offset)
{
    std::lock_guard<std::mutex> reader(consumer);
    std::unique_lock<std::mutex> lock(mutex);
    if (!aheadStarted && !complete) {
        startAhead();
    }
    for (;;) {
        // The caller reads in order: what lies wholly before offset is not read again.
        bool freed = false;
        while (aheadReady > 0) {
            const Ahead &first = ahead[size_t(aheadFirst)];
            if (first.start + first.size > offset) {
                break;
            }
            aheadFirst = (aheadFirst + 1) % AheadBuffers;
            --aheadReady;
            freed = true;
        }
        if (freed) {
            changed.notify_all();
        }
        if (aheadReady > 0) {
            const Ahead &first = ahead[size_t(aheadFirst)];
            if (offset < first.start) {
                // Before what is held (a step back): from the points, up to the held part.
                const qint64 cap = first.start;
                lock.unlock();
                return readFromPoint(into, std::min(length, cap - offset), offset, cap);
            }
            const qint64 n = std::min(length, first.start + first.size - offset);
            const char *from = first.data.data() + (offset - first.start);
            // The buffer stays filled until this reader frees it.
            lock.unlock();
            std::memcpy(into, from, size_t(n));
            return n;
        }
        if (complete) {
            // Read through: the buffers are not needed any more.
            for (Ahead &buffer : ahead) {
                buffer = Ahead();
            }
            if (offset < size) {
                const qint64 cap = size;
                lock.unlock();
                return readFromPoint(into, length, offset, cap);
            }
            return 0;
        }
        if (offset < inflated) {
            const qint64 cap = inflated;
            lock.unlock();
            return readFromPoint(into, std::min(length, cap - offset), offset, cap);
        }
        if (readError || stopping.load()) {
            return -1;
        }
        changed.wait(lock);
    }
}

qint64 GzipLogSource::Private::readFromPoint(char *into, qint64 length, qint64 offset, qint64 cap)
{
    if (offset >= cap) {
        return 0;
    }
    length = std::min(length, cap - offset);
    RestartPoint point;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto after = std::upper_bound(points.begin(), points.end(), offset, [](qint64 value, const RestartPoint &p) {
            return value < p.out;
        });
        if (after == points.begin()) {
            return -1;
        }
        point = *std::prev(after);
    }

    std::unique_ptr<Cursor> cursor;
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        auto chosen = cursors.end();
        for (auto it = cursors.begin(); it != cursors.end(); ++it) {
            const Cursor &c = **it;
            if (c.holds(offset)) {
                chosen = it;
                break;
            }
            // Going on from where a cursor stopped is cheaper than starting at the point.
            const qint64 at = c.inflater.position();
            if (c.usable && at <= offset && at >= point.out && (chosen == cursors.end() || at > (*chosen)->inflater.position())) {
                chosen = it;
            }
        }
        if (chosen != cursors.end()) {
            cursor = std::move(*chosen);
            cursors.erase(chosen);
        } else if (int(cursors.size()) >= cursorLimit()) {
            cursor = std::move(cursors.back());
            cursors.pop_back();
            cursor->usable = false;
        }
    }
    if (!cursor) {
        cursor = std::make_unique<Cursor>();
    }

    qint64 got = 0;
    bool failed = false;
    while (got < length) {
        if (cursor->holds(offset + got)) {
            const qint64 at = offset + got;
            const qint64 n = std::min(length - got, cursor->chunkStart + cursor->chunkSize - at);
            std::memcpy(into + got, cursor->chunk.data() + (at - cursor->chunkStart), size_t(n));
            got += n;
            continue;
        }
        const qint64 at = cursor->inflater.position();
        if (!cursor->usable || at > offset + got || at < point.out) {
            cursor->chunkSize = 0;
            cursor->usable = cursor->inflater.start(fd, point, false);
            if (!cursor->usable) {
                failed = true;
                break;
            }
        }
        const qint64 want = std::min<qint64>(CursorChunkBytes, cap - cursor->inflater.position());
        if (want <= 0) {
            break;
        }
        cursor->chunkStart = cursor->inflater.position();
        cursor->chunkSize = cursor->inflater.produce(cursor->chunk.data(), want);
        if (cursor->chunkSize < want) {
            // Short of what the first reading inflated: the file cannot be read as it was.
            cursor->usable = false;
            failed = true;
            break;
        }
    }

    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        cursors.push_front(std::move(cursor));
        while (int(cursors.size()) > cursorLimit()) {
            cursors.pop_back();
        }
    }
    if (got == 0 && failed) {
        return -1;
    }
    return got;
}

QByteArray GzipLogSource::Private::save() const
{
    QByteArray bytes;
    std::lock_guard<std::mutex> lock(mutex);
    // Points of a first reading still under way would pass for a whole, shorter stream;
    // those of a damaged file would hide its damage.
    if (!complete || !damages.empty()) {
        return bytes;
    }
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << RestartsMagic << RestartsVersion << qint64(pointsFile.size) << size << qint64(-1) << quint32(points.size());
    for (const RestartPoint &point : points) {
        out << point.in << point.out << quint8(point.bits) << quint8(point.header ? 1 : 0) << quint32(point.windowSize) << quint32(point.window.size());
        out.writeRawData(point.window.constData(), point.window.size());
    }
    // Any byte changed on the way shows, also one that leaves the points plausible.
    out << quint32(crc32_z(0, reinterpret_cast<const Bytef *>(bytes.constData()), size_t(bytes.size())));
    return bytes;
}

bool GzipLogSource::Private::restore(const QByteArray &blob, const LogFile::Identity &file)
{
    if (blob.size() < 4) {
        return false;
    }
    const QByteArray bytes = QByteArray::fromRawData(blob.constData(), blob.size() - 4);
    quint32 check = 0;
    QDataStream(blob.right(4)) >> check;
    if (check != quint32(crc32_z(0, reinterpret_cast<const Bytef *>(bytes.constData()), size_t(bytes.size())))) {
        return false;
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0;
    quint32 version = 0;
    qint64 compressedSize = -1;
    qint64 streamSize = -1;
    qint64 damagedAt = -2;
    quint32 count = 0;
    in >> magic >> version >> compressedSize >> streamSize >> damagedAt >> count;
    if (in.status() != QDataStream::Ok || magic != RestartsMagic || version != RestartsVersion || compressedSize != file.size || streamSize < 0
        || damagedAt != -1 || count == 0) {
        return false;
    }
    // Every point but the first one follows at least SpanInputBytes of input.
    if (qint64(count) > compressedSize / SpanInputBytes + 1) {
        return false;
    }
    std::vector<RestartPoint> found;
    found.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        RestartPoint point;
        quint8 bits = 0;
        quint8 header = 0;
        quint32 windowSize = 0;
        quint32 packedSize = 0;
        in >> point.in >> point.out >> bits >> header >> windowSize >> packedSize;
        if (in.status() != QDataStream::Ok || bits > 7 || header > 1 || windowSize > quint32(WindowBytes) || packedSize > quint32(bytes.size())) {
            return false;
        }
        point.bits = bits;
        point.header = header == 1;
        point.windowSize = int(windowSize);
        point.window.resize(int(packedSize));
        if (in.readRawData(point.window.data(), int(packedSize)) != int(packedSize)) {
            return false;
        }
        const bool first = i == 0;
        if (first ? (point.in != 0 || point.out != 0 || !point.header) : (point.in <= found.back().in || point.out <= found.back().out)) {
            return false;
        }
        if (point.in > compressedSize || point.out > streamSize || (point.bits > 0 && point.in < 1)) {
            return false;
        }
        if (point.header ? (point.bits != 0 || point.windowSize != 0 || packedSize != 0) : (point.windowSize == 0) != (packedSize == 0)) {
            return false;
        }
        if (point.windowSize > 0) {
            std::array<unsigned char, WindowBytes> window;
            uLongf unpacked = window.size();
            if (uncompress(window.data(), &unpacked, reinterpret_cast<const Bytef *>(point.window.constData()), uLong(packedSize)) != Z_OK
                || unpacked != uLongf(windowSize)) {
                return false;
            }
        }
        found.push_back(std::move(point));
    }
    if (!in.atEnd()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (aheadStarted) {
        return false;
    }
    points = std::move(found);
    pointsFile = file;
    inflated = streamSize;
    size = streamSize;
    damages.clear();
    complete = true;
    readError = false;
    return true;
}

GzipLogSource::GzipLogSource(const QString &path, IndexCache *cache)
    : d(std::make_unique<Private>(path, cache))
{
}

GzipLogSource::~GzipLogSource()
{
    close();
}

bool GzipLogSource::open()
{
    close();
    LogFile file(d->path);
    LogFile::Identity stamp;
    if (!file.isOpen() || !LogFile::identify(file.handle(), stamp)) {
        return false;
    }
    // A file that does not even start like gzip is not a compressed log at all.
    d->notGzip = false;
    if (stamp.size > 0 && !hasGzipMagic(file.handle())) {
        d->notGzip = true;
        return false;
    }
    d->fd = file.take();
    d->openedFile = stamp;
    d->lastMemberSize = ::trailerLength(d->fd, stamp.size);
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Another file, or this one rewritten: what was learnt of it is void.
        if (!d->complete || !(d->pointsFile == stamp)) {
            d->forget();
        }
        known = d->complete;
    }
    if (!known && d->cache) {
        QByteArray blob;
        if (d->cache->loadBlob(d->fd, IndexCache::Kind::Restarts, blob)) {
            d->restore(blob, stamp);
        }
    }
    return true;
}

bool GzipLogSource::notGzip() const
{
    return d->notGzip;
}

void GzipLogSource::close()
{
    d->stopAhead();
    {
        std::lock_guard<std::mutex> lock(d->cursorMutex);
        d->cursors.clear();
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // A first reading broken off is started again by the next operation.
        if (!d->complete) {
            d->forget();
        }
    }
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
}

void GzipLogSource::release()
{
    {
        std::lock_guard<std::mutex> lock(d->cursorMutex);
        d->cursors.clear();
    }
    bool finished = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Buffers still unread belong to a first reading under way.
        finished = d->complete && d->aheadReady == 0;
    }
    if (finished) {
        // The finished read-ahead thread keeps its stack until it is joined.
        d->stopAhead();
    }
}

bool GzipLogSource::identify(LogFile::Identity &identity)
{
    if (d->fd < 0 || !LogFile::identify(d->fd, identity)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(d->mutex);
    identity.size = d->complete ? d->size : d->inflated;
    return true;
}

bool GzipLogSource::sizeKnown() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->complete;
}

qint64 GzipLogSource::expectedSize() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->complete) {
        return d->size;
    }
    if (d->lastMemberSize < 0) {
        return -1;
    }
    // The trailer keeps the length modulo 4 GiB; a stream is hardly smaller than its file.
    qint64 guess = d->lastMemberSize;
    while (guess < d->openedFile.size) {
        guess += qint64(1) << 32;
    }
    return std::max(guess, d->inflated);
}

qint64 GzipLogSource::read(char *into, qint64 length, qint64 offset)
{
    if (d->fd < 0 || !into || length < 0 || offset < 0) {
        return -1;
    }
    qint64 got = 0;
    while (got < length) {
        const qint64 n = d->readSome(into + got, length - got, offset + got);
        if (n <= 0) {
            return got > 0 ? got : n;
        }
        got += n;
    }
    return got;
}

bool GzipLogSource::holds(const ReadSample &sample)
{
    LogFile::Identity now;
    if (d->fd < 0 || !LogFile::identify(d->fd, now)) {
        return false;
    }
    bool same = true;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        same = !(d->complete || d->aheadStarted) || d->pointsFile == now;
        // The stream is what the compressed file gives, and that file is as it was.
        if (same && d->complete && sample.offset + sample.bytes.size() <= d->size) {
            return true;
        }
    }
    if (same) {
        return LogSource::holds(sample);
    }
    // The compressed file was rewritten since its points were made (while it was read, as
    // often as not): what was learnt of it mixes two contents and is void. The reading
    // starts over, from the start of what the file holds now.
    qCInfo(KELV_VIEWER_LOG) << d->path << "changed while it was read; reading it again";
    d->stopAhead();
    {
        std::lock_guard<std::mutex> lock(d->cursorMutex);
        d->cursors.clear();
    }
    std::lock_guard<std::mutex> lock(d->mutex);
    d->forget();
    d->openedFile = now;
    d->lastMemberSize = ::trailerLength(d->fd, now.size);
    return false;
}

std::vector<LogSource::Damage> GzipLogSource::damage() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->complete ? d->damages : std::vector<Damage>();
}

std::vector<LogSource::Segment> GzipLogSource::segments()
{
    Segment segment;
    LogFile::Identity identity;
    if (identify(identity)) {
        segment.size = identity.size;
    }
    segment.path = d->path;
    segment.fd = d->fd;
    segment.finished = true;
    return {segment};
}

bool GzipLogSource::isGzip(const QString &path)
{
    LogFile file(path);
    return file.isOpen() && hasGzipMagic(file.handle());
}

qint64 GzipLogSource::trailerLength(const QString &path)
{
    LogFile file(path);
    LogFile::Identity identity;
    return file.isOpen() && LogFile::identify(file.handle(), identity) ? ::trailerLength(file.handle(), identity.size) : -1;
}

QByteArray GzipLogSource::saveRestarts() const
{
    return d->save();
}

bool GzipLogSource::restoreRestarts(const QByteArray &bytes)
{
    LogFile::Identity file;
    if (d->fd >= 0) {
        if (!LogFile::identify(d->fd, file)) {
            return false;
        }
    } else {
        LogFile log(d->path);
        if (!log.isOpen() || !LogFile::identify(log.handle(), file)) {
            return false;
        }
    }
    return d->restore(bytes, file);
}
