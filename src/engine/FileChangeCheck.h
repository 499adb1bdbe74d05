#pragma once

#include "LineReader.h"
#include "LogFile.h"
#include "LogSource.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <vector>

// Whether a log file is still what an index was built from. Three checks:
// - the checkpoints of one update: bytes its readers read, found again at the same
//   offsets once the update is over, or the update read a file that changed under it;
// - the file mark: the identity of the file indexed, its first bytes and the bytes
//   before the resume point; an update that finds them all, in a file not smaller than
//   before, may only add what grew, anything else rebuilds; a file of the same size
//   whose change time moved was rewritten in place (its modification time may have been
//   set back, its change time cannot be) and rebuilds too;
// - the format mark: the line that decided the format check, so that the check is not
//   repeated while that line stays.
//
// Threads: the recording calls (record, disturb) come from the readers of an update, on
// any thread, and are guarded by the object's own mutex. Everything else runs on the
// thread that runs the update, with no reader running.
class FileChangeCheck
{
public:
    using Checkpoint = ReadSample;
    // Bytes of the first and last read of every range that are checked.
    static constexpr qint64 CheckpointBytes = 4096;

    // Whether the stream of source is the one marked, not smaller than size and with the
    // marked bytes in place, and, at size still, with the change time marked: it only
    // grew (or did not change).
    bool grewFrom(LogSource &source, const LogFile::Identity &identity, qint64 size) const;
    // The mark no longer holds (the file changed under an update): the next one rebuilds.
    void forgetFile()
    {
        m_fileMark.valid = false;
    }

    // Starts the record of an update; grown: it builds on what the mark describes, whose
    // bytes must then still be there afterwards.
    void begin(bool grown);
    // What one reader read: its block samples, the first bytes of its range and the bytes
    // before where it stopped. head counts as the start of the file when atStart, tail as
    // the bytes before the resume point when atEnd. Any thread.
    void record(std::vector<Checkpoint> &&samples, Checkpoint &&head, Checkpoint &&tail, bool atStart, bool atEnd);
    // A reader met the end of the file before the end of its range: the file shrank.
    // Any thread.
    void disturb()
    {
        m_disturbed = true;
    }
    // Whether everything the update recorded is still in the file, which is not smaller
    // than size; when it is, the file mark becomes the identity and the bytes recorded.
    bool finish(LogSource &source, const LogFile::Identity &identity, qint64 size);

    // Whether the stream of source passed the format check with its deciding line still in
    // place.
    bool formatKnown(LogSource &source, const LogFile::Identity &identity) const;
    // The file passed the format check with line (the bytes at its offset) deciding.
    void rememberFormat(const LogFile::Identity &identity, Checkpoint &&line);
    void forgetFormat()
    {
        m_formatMark.valid = false;
    }

private:
    struct Mark {
        bool valid = false;
        quint64 device = 0;
        quint64 inode = 0;
        Checkpoint head; // the start of the file; the deciding line for the format mark
        Checkpoint tail;
        qint64 changed = 0; // the change time of the file indexed, as the update began
        bool sameFile(const LogFile::Identity &identity) const
        {
            return valid && device == identity.device && inode == identity.inode;
        }
    };

    Mark m_fileMark;
    Mark m_formatMark; // head: the deciding line

    mutable std::mutex m_mutex; // guards the three members below while readers run
    std::vector<Checkpoint> m_checkpoints;
    Checkpoint m_headCheck; // the start of the file as read
    Checkpoint m_tailCheck; // the bytes before the resume point as read
    std::atomic<bool> m_disturbed{false};
};
