#pragma once

#include "LogSource.h"

#include <QString>

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The journal history as one stream: every rotated log of the main log, oldest first, and
// the main log last (JournalHistory::files). A file that does not end in "\n" is followed
// by one in the stream, so that its last line stays a line of its own.
//
// The files are followed through rotations by their device and inode: a file renamed
// ("events" to "events.1", "events.1" to "events.2") keeps its place in the stream, a
// rotated file compressed a moment later ("events.2" to "events.2.gz") keeps it too, a
// new main log is added at the end, and the oldest files removed at the rotation limit
// leave the stream below start(). Anything else (a file changed or removed in the
// middle, a file that appears before the known ones) starts a new stream with another
// identity, which the index reads anew.
//
// A long history is not held open whole: each file's reader is opened when it is read,
// the readers of files not read lately are freed (a compressed file's inflaters, windows
// and buffers), and the descriptors of all histories together stay within a budget under
// the process's descriptor limit, the files read least lately being closed first (and
// opened again, checked to be the same file, when they are read again).
//
// Threads: as LogSource; m_readers guards the open state of the members during an
// operation, so that workers reading different files open and free them safely.
class HistoryLogSource : public LogSource
{
public:
    explicit HistoryLogSource(const QString &mainLog);
    ~HistoryLogSource() override;

    bool open() override;
    void close() override;
    bool identify(LogFile::Identity &identity) override;
    qint64 read(char *into, qint64 length, qint64 offset) override;
    bool holds(const ReadSample &sample) override;
    qint64 start() const override
    {
        return m_start;
    }
    std::vector<Damage> damage() const override;
    std::vector<Segment> segments() override;
    void adviseSequential() override;
    QString failure() const override
    {
        return m_failure;
    }
    std::unique_ptr<LogSource> frozen() override;

    // Descriptors that the files of every history together may hold open at once.
    static int descriptorBudget();

private:
    struct Member {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
        bool compressed = false;
        std::unique_ptr<LogSource> source; // made anew when the file's path changes
        qint64 base = 0; // stream offset of the file's first byte
        qint64 size = 0; // bytes of the file's stream
        bool newline = false; // a "\n" follows the file in the stream
        QByteArray head; // the first bytes of the file's stream when it was found
        qint64 fileSize = -1; // the file on disk when it was last found
        qint64 modified = 0;
        // During an operation, guarded by m_readers: the source is open, and the readers
        // reading it now.
        bool opened = false;
        int users = 0;
        qint64 end() const
        {
            return base + size + (newline ? 1 : 0);
        }
    };
    struct Found {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 fileSize = 0;
        qint64 modified = 0; // nanoseconds since the epoch
        bool compressed = false;
        // The first HeadBytes of the file's stream, read when first asked for.
        const QByteArray &head() const;
        mutable std::optional<QByteArray> m_head;
        // The same file as member, untouched since it was last found: its first bytes
        // need not be read again.
        bool unchanged(const Member &member) const
        {
            return member.device == device && member.inode == inode && member.fileSize == fileSize && member.modified == modified;
        }
    };
    // A file is the same one when its device, inode and first bytes are: a removed file's
    // inode is soon given to a new one.
    static constexpr int HeadBytes = 256;

    // Places the files found now on the members known; false when they do not follow
    // from them by rotations.
    bool follow(const std::vector<Found> &found);
    void restart(const std::vector<Found> &found);
    // Opens every member's source and learns its size; false when a file is not what it
    // was found to be (renamed meanwhile).
    bool openMembers();
    // Index of the member holding offset; -1 when none does.
    int memberAt(qint64 offset) const;
    // The member's source open for one read (users counted), or null when it cannot be
    // opened or is no longer the file it was; finishUse() ends the read.
    LogSource *use(size_t index);
    void finishUse(size_t index);
    // With m_readers held: opens the member's source (making room within the budget), and
    // closes or frees it.
    bool openMember(size_t index);
    void closeMember(size_t index);
    void makeRoom();
    void settle(size_t index);
    void noteFailure(const QString &path, int error);

    const QString m_mainLog;
    std::vector<Member> m_members; // in stream order
    qint64 m_start = 0;
    quint64 m_generation = 0; // the identity's inode: a new stream gets a new one
    bool m_open = false;
    QString m_failure; // why the last open() failed
    std::mutex m_readers; // guards the members' opened and users, and m_recent
    std::list<size_t> m_recent; // members read lately, the latest first: their readers are kept
};
