#include "IndexCache.h"

#include "kelveventviewer_debug.h"

#include "LogFile.h"
#include "TimelineCounts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QStandardPaths>

#include <zlib.h>

// The content hash is compiled in, not linked: XXH3 hashes a file about as fast as it can
// be read.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <mutex>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KELV_PROGRAM_VERSION
#define KELV_PROGRAM_VERSION "unknown"
#endif

namespace
{
// An entry: the header, the payload, then the payload's length and a CRC-32 of every byte
// before the CRC, so that a damaged or cut entry is refused before anything in it is used.
// Integers are little-endian.
constexpr char Magic[8] = {'K', 'E', 'V', 'I', 'D', 'X', '\r', '\n'};
// Raised whenever the layout of an entry or of a payload changes, or what makes an entry
// trusted: an entry of another version is removed and the index built again.
constexpr quint32 FormatVersion = 3;
// The meaning of an index may change between releases (what counts as an event, as an
// unread line) even when its layout does not.
constexpr char ProgramVersion[] = KELV_PROGRAM_VERSION;
constexpr qint64 TrailerBytes = 8 + 4;
// Leftovers of writers that died before their rename are removed after this long.
constexpr qint64 StaleTemporarySecs = 3600;
// Entries are written in pieces of this size.
constexpr int WriteChunk = 1 << 20;
// Files are hashed in pieces of this size.
constexpr qint64 HashChunk = 1 << 20;

struct KindName {
    IndexCache::Kind kind;
    const char *suffix;
};
constexpr KindName KindNames[] = {
    {IndexCache::Kind::Lines, "lines"},
    {IndexCache::Kind::Restarts, "restarts"},
};

const char *suffixOf(IndexCache::Kind kind)
{
    for (const KindName &name : KindNames) {
        if (name.kind == kind) {
            return name.suffix;
        }
    }
    return nullptr;
}

// Whether a file name in the directory has the form of ours: an entry, or the temporary
// file of a write (the entry's name and a random suffix). The name alone proves nothing:
// see writtenByCache().
bool isOurs(const QString &name, bool *temporary)
{
    const int dash = name.indexOf(QLatin1Char('-'));
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dash <= 0 || dot <= dash + 1) {
        return false;
    }
    for (int i = 0; i < dot; ++i) {
        const QChar c = name.at(i);
        if (i != dash && !(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    const QStringRef rest = name.midRef(dot + 1);
    for (const KindName &kind : KindNames) {
        const QLatin1String suffix(kind.suffix);
        if (rest == suffix) {
            *temporary = false;
            return true;
        }
        if (rest.startsWith(suffix) && rest.size() > suffix.size() + 1 && rest.at(suffix.size()) == QLatin1Char('.')) {
            *temporary = true;
            return true;
        }
    }
    return false;
}

// What an entry says of its file: the file as it was at the save, and the part described.
struct Identity {
    LogFile::Identity file;
    qint64 fileCovered = 0;
    quint32 headHash = 0;
    quint32 tailHash = 0;
    quint64 contentHash = 0; // of the whole covered part
};

// Where the fields of the file's state lie in an entry whose program version takes
// versionLength bytes: the magic, the format version, the program version, the kind, then
// device, inode, covered part, modification time, size and change time.
constexpr int identityStart(int versionLength)
{
    return int(sizeof Magic) + 4 + 1 + versionLength + 1;
}
constexpr int ModifiedField = 3 * 8;
constexpr int SizeField = 4 * 8;
constexpr int ChangedField = 5 * 8;

quint32 crcOf(const char *data, qint64 length, quint32 crc = 0)
{
    uLong value = crc;
    while (length > 0) {
        const uInt piece = uInt(std::min<qint64>(length, 1 << 30));
        value = ::crc32(value, reinterpret_cast<const Bytef *>(data), piece);
        data += piece;
        length -= piece;
    }
    return quint32(value);
}

// The hash of length bytes at offset; false when the file no longer holds them all.
bool hashAt(int fd, qint64 offset, qint64 length, quint32 &hash)
{
    const QByteArray bytes = LogFile::readAt(fd, offset, length);
    if (bytes.size() != length) {
        return false;
    }
    hash = crcOf(bytes.constData(), bytes.size());
    return true;
}

bool hashCovered(int fd, qint64 fileCovered, quint32 &head, quint32 &tail)
{
    const qint64 hashed = std::min(fileCovered, IndexCache::HashedBytes);
    return hashAt(fd, 0, hashed, head) && hashAt(fd, fileCovered - hashed, hashed, tail);
}

// The hash of the first length bytes of the file; false when it no longer holds them all.
bool hashContent(int fd, qint64 length, quint64 &hash)
{
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    if (XXH3_64bits_reset(&state) != XXH_OK) {
        return false;
    }
    std::vector<char> buffer(size_t(std::min(length, HashChunk)));
    for (qint64 at = 0; at < length;) {
        const qint64 want = std::min<qint64>(length - at, qint64(buffer.size()));
        const qint64 got = LogFile::readAt(fd, at, buffer.data(), want);
        if (got != want) {
            return false;
        }
        XXH3_64bits_update(&state, buffer.data(), size_t(got));
        at += got;
    }
    hash = quint64(XXH3_64bits_digest(&state));
    return true;
}

// Whether the file at path begins like an entry: only what the cache wrote is removed by
// its trimming, whatever else the directory (or the one a link leads to) holds.
bool writtenByCache(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    char head[sizeof Magic];
    const bool ours = LogFile::readAt(fd, 0, head, sizeof head) == qint64(sizeof head) && std::memcmp(head, Magic, sizeof Magic) == 0;
    ::close(fd);
    return ours;
}

// Writes through a buffer into the save file, keeping the CRC of everything written.
class Writer
{
public:
    explicit Writer(QIODevice &file)
        : m_file(file)
    {
        m_buffer.reserve(WriteChunk + 64);
    }

    void bytes(const char *data, qint64 length)
    {
        while (length > 0) {
            const qint64 piece = std::min<qint64>(length, WriteChunk);
            m_buffer.append(data, int(piece));
            data += piece;
            length -= piece;
            flushIfFull();
        }
    }
    void u8(quint8 value)
    {
        m_buffer.append(char(value));
        flushIfFull();
    }
    // Little-endian, whatever the machine.
    template<typename Unsigned>
    void little(Unsigned value)
    {
        char out[sizeof(Unsigned)];
        for (size_t i = 0; i < sizeof(Unsigned); ++i) {
            out[i] = char(value >> (8 * i));
        }
        bytes(out, qint64(sizeof(Unsigned)));
    }
    void u32(quint32 value)
    {
        little(value);
    }
    void u64(quint64 value)
    {
        little(value);
    }
    void varint(quint64 value)
    {
        char out[10];
        int n = 0;
        while (value >= 0x80) {
            out[n++] = char(quint8(value) | 0x80);
            value >>= 7;
        }
        out[n++] = char(value);
        m_buffer.append(out, n);
        flushIfFull();
    }

    qint64 written() const
    {
        return m_written + m_buffer.size();
    }
    // Writes what is buffered now.
    void flush()
    {
        if (m_buffer.isEmpty()) {
            return;
        }
        m_crc = crcOf(m_buffer.constData(), m_buffer.size(), m_crc);
        if (m_ok && m_file.write(m_buffer) != m_buffer.size()) {
            m_ok = false;
        }
        m_written += m_buffer.size();
        m_buffer.resize(0);
    }
    // Writes what is buffered, then the CRC of everything; false on any write failure.
    bool finish()
    {
        flush();
        const quint32 crc = m_crc;
        u32(crc);
        flush();
        return m_ok;
    }

private:
    void flushIfFull()
    {
        if (m_buffer.size() >= WriteChunk) {
            flush();
        }
    }

    QIODevice &m_file;
    QByteArray m_buffer;
    qint64 m_written = 0;
    quint32 m_crc = 0;
    bool m_ok = true;
};

// Reads a bounded range; every read past the end, or an impossible value, makes it fail
// for good, and every later read answers zero.
class Reader
{
public:
    Reader(const char *begin, const char *end)
        : m_at(begin)
        , m_end(end)
    {
    }

    bool ok() const
    {
        return m_ok;
    }
    qint64 left() const
    {
        return m_end - m_at;
    }
    bool atEnd() const
    {
        return m_at == m_end;
    }
    void fail()
    {
        m_ok = false;
        m_at = m_end;
    }

    const char *bytes(qint64 length)
    {
        if (!m_ok || length < 0 || length > left()) {
            fail();
            return nullptr;
        }
        const char *at = m_at;
        m_at += length;
        return at;
    }
    quint8 u8()
    {
        const char *at = bytes(1);
        return at ? quint8(*at) : 0;
    }
    // Little-endian, whatever the machine; 0 past the end.
    template<typename Unsigned>
    Unsigned little()
    {
        const char *at = bytes(qint64(sizeof(Unsigned)));
        Unsigned value = 0;
        for (size_t i = 0; at && i < sizeof(Unsigned); ++i) {
            value |= Unsigned(quint8(at[i])) << (8 * i);
        }
        return value;
    }
    quint32 u32()
    {
        return little<quint32>();
    }
    quint64 u64()
    {
        return little<quint64>();
    }
    // A signed 64-bit value that must not be negative.
    qint64 size64()
    {
        const quint64 value = u64();
        if (value > quint64(std::numeric_limits<qint64>::max())) {
            fail();
            return 0;
        }
        return qint64(value);
    }
    quint64 varint()
    {
        quint64 value = 0;
        for (int shift = 0; m_ok && m_at < m_end; shift += 7) {
            const quint8 byte = quint8(*m_at++);
            // The tenth byte holds the top bit only; anything longer is not ours.
            if (shift == 63 && byte > 1) {
                break;
            }
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80)) {
                return value;
            }
            if (shift == 63) {
                break;
            }
        }
        fail();
        return 0;
    }
    // A varint that must fit a non-negative qint64.
    qint64 count()
    {
        const quint64 value = varint();
        if (value > quint64(std::numeric_limits<qint64>::max())) {
            fail();
            return 0;
        }
        return qint64(value);
    }

private:
    const char *m_at;
    const char *m_end;
    bool m_ok = true;
};

quint64 zigzag(qint64 value)
{
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

// A stamp holds the priority in its top four bits and the minute below: the minute is
// stored as the difference to the previous stamp's, which is 0 or small in a journal, so
// most stamps take one byte.
constexpr quint32 MinuteMask = Timeline::MinuteField;

void writeStamps(Writer &out, const std::vector<quint32> &stamps)
{
    qint64 previous = 0;
    for (const quint32 stamp : stamps) {
        const qint64 minute = qint64(Timeline::minuteFieldOf(stamp));
        out.varint((zigzag(minute - previous) << 4) | quint64(Timeline::priorityOf(stamp)));
        previous = minute;
    }
}

bool readStamps(Reader &in, qint64 count, std::vector<quint32> &stamps)
{
    stamps.resize(size_t(count));
    qint64 previous = 0;
    for (quint32 &stamp : stamps) {
        const quint64 value = in.varint();
        const quint64 delta = value >> 4;
        // A difference beyond the minute's range cannot come from a valid stamp.
        if (delta > quint64(2) * MinuteMask + 1) {
            return false;
        }
        const qint64 minute = previous + unzigzag(delta);
        if (minute < 0 || minute > qint64(MinuteMask)) {
            return false;
        }
        stamp = Timeline::stampOf(quint32(minute), int(value & 0xf));
        previous = minute;
    }
    return in.ok();
}

void writeLines(Writer &out, const IndexCache::LineIndex &index)
{
    out.varint(quint64(index.covered));
    out.varint(quint64(index.unread));
    out.u8(quint8((index.tailTaken ? 1 : 0) | (index.tailUnread ? 2 : 0)));
    out.varint(quint64(index.context.size()));
    out.bytes(index.context.constData(), index.context.size());
    out.varint(index.offsets.size());
    qint64 previous = 0;
    for (const qint64 offset : index.offsets) {
        out.varint(quint64(offset - previous));
        previous = offset;
    }
    out.varint(index.stamps.size());
    writeStamps(out, index.stamps);
}

bool readLines(Reader &in, IndexCache::LineIndex &index)
{
    index.covered = in.count();
    index.unread = in.count();
    const quint8 flags = in.u8();
    if (flags > 3) {
        return false;
    }
    index.tailTaken = flags & 1;
    index.tailUnread = flags & 2;
    const qint64 contextSize = in.count();
    if (!in.ok() || contextSize > in.left()) {
        return false;
    }
    const char *context = in.bytes(contextSize);
    index.context = context ? QByteArray(context, int(contextSize)) : QByteArray();
    // Every value takes a byte at least: a count beyond the bytes left is damage, and
    // nothing is allocated for it.
    const qint64 count = in.count();
    if (!in.ok() || count > in.left()) {
        return false;
    }
    // Every line counted, event or not, takes a byte of the covered part at least.
    if (index.unread > index.covered || count > index.covered - index.unread) {
        return false;
    }
    index.offsets.resize(size_t(count));
    qint64 previous = 0;
    bool first = true;
    for (qint64 &offset : index.offsets) {
        const quint64 delta = in.varint();
        // Strictly ascending (no line twice), and every line starts inside the covered part.
        if ((!first && delta == 0) || delta >= quint64(index.covered - previous)) {
            return false;
        }
        offset = previous + qint64(delta);
        previous = offset;
        first = false;
    }
    const qint64 stamps = in.count();
    if (!in.ok() || (stamps != 0 && stamps != count) || stamps > in.left()) {
        return false;
    }
    return readStamps(in, stamps, index.stamps) && in.atEnd();
}

bool validToSave(const IndexCache::LineIndex &index)
{
    if (index.covered < 0 || index.unread < 0 || index.unread > index.covered || qint64(index.offsets.size()) > index.covered - index.unread
        || (!index.stamps.empty() && index.stamps.size() != index.offsets.size())) {
        return false;
    }
    qint64 previous = -1;
    for (const qint64 offset : index.offsets) {
        if (offset <= previous || offset >= index.covered) {
            return false;
        }
        previous = offset;
    }
    return true;
}

void touch(const QString &path)
{
    // The modification time is the last use: trim() removes the oldest first.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Reads a whole entry, no more than limit bytes; false when it is missing or too big.
bool readEntry(const QString &path, qint64 limit, QByteArray &bytes, struct stat &entryStat)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fstat(fd, &entryStat) == 0 && S_ISREG(entryStat.st_mode) && entryStat.st_size <= limit && entryStat.st_size < std::numeric_limits<int>::max();
    if (ok) {
        bytes = LogFile::readAt(fd, 0, entryStat.st_size);
        ok = bytes.size() == entryStat.st_size;
    }
    ::close(fd);
    return ok;
}

QString entryPath(const QString &directory, quint64 device, quint64 inode, IndexCache::Kind kind)
{
    return directory + QLatin1Char('/') + QString::number(device, 16) + QLatin1Char('-') + QString::number(inode, 16) + QLatin1Char('.')
        + QLatin1String(suffixOf(kind));
}

// Writes the entry of the file behind fd atomically: the payload is written by
// payload(Writer &).
template<typename Payload>
bool saveEntry(IndexCache &cache, qint64 limit, int fd, IndexCache::Kind kind, qint64 fileCovered, Payload payload)
{
    Identity identity;
    if (!cache.isEnabled() || !suffixOf(kind) || !LogFile::identify(fd, identity.file) || fileCovered < 0 || fileCovered > identity.file.size) {
        return false;
    }
    identity.fileCovered = fileCovered;
    // The state recorded is the one before hashing: a file written meanwhile has another
    // change time by the next load, which then hashes it again.
    if (!hashCovered(fd, fileCovered, identity.headHash, identity.tailHash) || !hashContent(fd, fileCovered, identity.contentHash)
        || !QDir().mkpath(cache.directory())) {
        return false;
    }

    // Written whole under a temporary name, then renamed over the entry's name: readers see
    // the old entry or the new one, and a link at the name is replaced, never written
    // through. Not synced to disk: an entry cut short by a crash fails its checksum and goes.
    const QString path = entryPath(cache.directory(), identity.file.device, identity.file.inode, kind);
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        return false;
    }
    Writer out(file);
    out.bytes(Magic, sizeof Magic);
    // At once, so that a leftover of this write is known for the cache's own.
    out.flush();
    out.u32(FormatVersion);
    const quint8 versionLength = quint8(std::min<size_t>(std::strlen(ProgramVersion), 255));
    out.u8(versionLength);
    out.bytes(ProgramVersion, versionLength);
    out.u8(quint8(kind));
    out.u64(identity.file.device);
    out.u64(identity.file.inode);
    out.u64(quint64(identity.fileCovered));
    out.u64(quint64(identity.file.modified));
    out.u64(quint64(identity.file.size));
    out.u64(quint64(identity.file.changed));
    out.u32(identity.headHash);
    out.u32(identity.tailHash);
    out.u64(identity.contentHash);
    const qint64 payloadStart = out.written();
    payload(out);
    out.u64(quint64(out.written() - payloadStart));
    // An entry bigger than the whole cache would only push everything else out, itself
    // last.
    if (!out.finish() || out.written() > limit || !file.flush()
        || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        return false;
    }
    file.setAutoRemove(false);
    cache.noteWritten(out.written());
    return true;
}

// Writes bytes as the entry at path, atomically; false when the cache cannot be written.
bool replaceEntry(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()
        || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

// The entry read with the file's state now in place of the one it recorded: its covered
// part was found unchanged, so the next load trusts the change time again.
QByteArray refreshed(QByteArray bytes, int versionLength, const LogFile::Identity &now)
{
    char *identity = bytes.data() + identityStart(versionLength);
    const auto put = [identity](int field, qint64 value) {
        for (int i = 0; i < 8; ++i) {
            identity[field + i] = char(quint64(value) >> (8 * i));
        }
    };
    put(ModifiedField, now.modified);
    put(SizeField, now.size);
    put(ChangedField, now.changed);
    const quint32 crc = crcOf(bytes.constData(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) {
        bytes[bytes.size() - 4 + i] = char(crc >> (8 * i));
    }
    return bytes;
}

// Reads the entry of the file behind fd and hands its payload to payload(Reader &), which
// answers whether it was sound. A missing entry is a miss; anything untrusted is removed.
//
// The entry is trusted while the file's change time is the one recorded: no program can
// set it back, so a file rewritten in place and given its old modification time, or
// another file on the inode of a deleted one, shows. A change time that moved (a rename
// by logrotate, an append, a change of owner) leaves the content open: the covered part
// is hashed again whole, and only when it is the same is the entry used, and kept with
// the new state.
template<typename Payload>
bool loadEntry(const IndexCache &cache, qint64 limit, int fd, IndexCache::Kind kind, Payload payload)
{
    LogFile::Identity now;
    if (!cache.isEnabled() || !suffixOf(kind) || !LogFile::identify(fd, now)) {
        return false;
    }
    const QString path = entryPath(cache.directory(), now.device, now.inode, kind);
    QByteArray bytes;
    struct stat entryStat {
    };
    bool ok = readEntry(path, limit, bytes, entryStat);
    if (!ok && entryStat.st_ino == 0) {
        return false; // no entry: a plain miss
    }
    // Why the entry is not used, for a user's report of a log read again.
    const char *why = ok ? nullptr : "cannot be read or is too large";
    const auto failedAt = [&ok, &why](const char *reason) {
        if (!ok && !why) {
            why = reason;
        }
    };

    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    ok = ok && bytes.size() >= TrailerBytes;
    failedAt("is cut short");
    bool refresh = false;
    quint8 versionLength = 0;
    if (ok) {
        Reader trailer(end - TrailerBytes, end);
        const quint64 payloadLength = trailer.u64();
        const quint32 crc = trailer.u32();
        ok = crc == crcOf(begin, bytes.size() - 4);
        failedAt("fails its checksum");
        Reader in(begin, end - TrailerBytes);
        const char *magic = in.bytes(sizeof Magic);
        ok = ok && magic && std::memcmp(magic, Magic, sizeof Magic) == 0 && in.u32() == FormatVersion;
        versionLength = in.u8();
        const char *version = in.bytes(versionLength);
        ok = ok && version && QByteArray(version, versionLength) == QByteArray(ProgramVersion).left(255) && in.u8() == quint8(kind);
        failedAt("was written by another version");
        Identity saved;
        saved.file.device = in.u64();
        saved.file.inode = in.u64();
        saved.fileCovered = in.size64();
        saved.file.modified = qint64(in.u64());
        saved.file.size = in.size64();
        saved.file.changed = qint64(in.u64());
        saved.headHash = in.u32();
        saved.tailHash = in.u32();
        saved.contentHash = in.u64();
        ok = ok && in.ok() && payloadLength == quint64(in.left());
        failedAt("has a damaged header");
        // The file must still hold the part the entry describes.
        ok = ok && saved.file.device == now.device && saved.file.inode == now.inode && now.size >= saved.fileCovered && saved.fileCovered <= saved.file.size;
        failedAt("describes another file or more than the file holds");
        const bool unchanged = saved.file.changed == now.changed && saved.file.size == now.size && saved.file.modified == now.modified;
        if (ok && unchanged) {
            quint32 head = 0;
            quint32 tail = 0;
            ok = hashCovered(fd, saved.fileCovered, head, tail) && head == saved.headHash && tail == saved.tailHash;
            failedAt("does not match the file's first and last bytes");
        } else if (ok) {
            quint64 content = 0;
            ok = hashContent(fd, saved.fileCovered, content) && content == saved.contentHash;
            failedAt("does not match the file's content since it changed");
            refresh = ok;
        }
        ok = ok && payload(in);
        failedAt("holds a damaged index");
    }
    if (!ok) {
        qCDebug(KELV_VIEWER_LOG) << "Index cache entry" << path << why << "- the log is read again";
        // Only the entry that was read: another writer may have put a good one in its
        // place meanwhile.
        struct stat now {
        };
        if (::lstat(QFile::encodeName(path).constData(), &now) == 0 && now.st_dev == entryStat.st_dev && now.st_ino == entryStat.st_ino) {
            QFile::remove(path);
        }
        return false;
    }
    // A cache that cannot be written only costs another hash at the next load.
    if (refresh) {
        qCDebug(KELV_VIEWER_LOG) << "Index cache entry" << path << "kept: the file changed, the part it describes did not";
    }
    if (!refresh || !replaceEntry(path, refreshed(bytes, versionLength, now))) {
        touch(path);
    }
    return true;
}
}

QString IndexCache::defaultDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/kelv-event-viewer");
}

IndexCache::IndexCache(const QString &directory, qint64 limit)
    : m_directory(directory)
    , m_limit(std::max<qint64>(limit, 0))
    , m_enabled(!directory.isEmpty())
{
}

IndexCache &IndexCache::shared()
{
    static IndexCache cache;
    static std::once_flag configured;
    std::call_once(configured, [] {
        if (qgetenv("KELV_INDEX_CACHE") == "0") {
            cache.m_enabled = false;
        }
    });
    return cache;
}

bool IndexCache::loadLines(int fd, LineIndex &index)
{
    return loadEntry(*this, m_limit, fd, Kind::Lines, [&index](Reader &in) {
        LineIndex read;
        if (!readLines(in, read)) {
            return false;
        }
        index = std::move(read);
        return true;
    });
}

bool IndexCache::saveLines(int fd, qint64 fileCovered, const LineIndex &index)
{
    return validToSave(index) && saveEntry(*this, m_limit, fd, Kind::Lines, fileCovered, [&index](Writer &out) {
               writeLines(out, index);
           });
}

bool IndexCache::loadBlob(int fd, Kind kind, QByteArray &blob)
{
    return kind != Kind::Lines && loadEntry(*this, m_limit, fd, kind, [&blob](Reader &in) {
               const qint64 length = in.left();
               blob = QByteArray(in.bytes(length), int(length));
               return true;
           });
}

bool IndexCache::saveBlob(int fd, Kind kind, qint64 fileCovered, const QByteArray &blob)
{
    return kind != Kind::Lines && saveEntry(*this, m_limit, fd, kind, fileCovered, [&blob](Writer &out) {
               out.bytes(blob.constData(), blob.size());
           });
}

void IndexCache::noteWritten(qint64 bytes)
{
    const qint64 before = m_writtenSinceTrim.fetch_add(bytes);
    if (before < 0 || before + bytes >= m_limit / 64) {
        m_writtenSinceTrim = 0;
        trim();
    }
}

void IndexCache::trim()
{
    if (!m_enabled) {
        return;
    }
    QFileInfoList files = QDir(m_directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-StaleTemporarySecs);
    qint64 total = 0;
    QFileInfoList entries;
    for (const QFileInfo &info : qAsConst(files)) {
        bool temporary = false;
        if (!isOurs(info.fileName(), &temporary) || !writtenByCache(info.filePath())) {
            continue;
        }
        if (temporary && info.lastModified() < staleBefore) {
            QFile::remove(info.filePath());
            continue;
        }
        total += info.size();
        entries.append(info);
    }
    if (total <= m_limit) {
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime aTime = a.lastModified();
        const QDateTime bTime = b.lastModified();
        return aTime != bTime ? aTime < bTime : a.fileName() < b.fileName();
    });
    for (const QFileInfo &info : qAsConst(entries)) {
        if (total <= m_limit) {
            break;
        }
        // Another process may have removed it already: it no longer counts either way.
        QFile::remove(info.filePath());
        total -= info.size();
    }
}
