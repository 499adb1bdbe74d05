/*
 * Tracks whether a log file is still the one an index was built from, using its device, inode,
 * size, change stamp, and sampled byte checkpoints. begin() starts a scan and, when the file only
 * grew, seeds the checks with the last mark's head and tail. record() adds samples under the
 * mutex. finish() reads the file's identity again, tests every checkpoint, and stores a new mark
 * only if all still hold. A separate format mark remembers one line that identified the file's
 * format.
 */
#include "FileChangeCheck.h"

#include <algorithm>
#include <iterator>

using Lock = std::lock_guard<std::mutex>;

bool FileChangeCheck::grewFrom(LogSource &source, const LogFile::Identity &identity, qint64 size) const
{
    // Example: a file that grew from 100 to 150 bytes passes if the old head and tail still hold.
    // At equal size the change stamp must match, and a smaller size never passes.
    return m_fileMark.sameFile(identity) && identity.size >= size && (identity.size != size || identity.changed == m_fileMark.changed)
        && source.holds(m_fileMark.head) && source.holds(m_fileMark.tail);
}

void FileChangeCheck::begin(bool grown)
{
    Lock lock(m_mutex);
    m_checkpoints.clear();
    m_headCheck = m_fileMark.head;
    // On a full scan the tail check starts empty, so only a tail recorded at the end sets it.
    m_tailCheck = grown ? m_fileMark.tail : Checkpoint();
    if (grown) {
        m_checkpoints.push_back(m_fileMark.head);
        m_checkpoints.push_back(m_fileMark.tail);
    }
    m_disturbed = false;
}

void FileChangeCheck::record(std::vector<Checkpoint> &&samples, Checkpoint &&head, Checkpoint &&tail, bool atStart, bool atEnd)
{
    Lock lock(m_mutex);
    // Head and tail checks change only for samples at the file's start or end and only when
    // non-empty, yet both always join the checkpoints finish() tests.
    if (atStart && !head.bytes.isEmpty()) {
        m_headCheck = head;
    }
    if (atEnd && !tail.bytes.isEmpty()) {
        m_tailCheck = tail;
    }
    samples.push_back(std::move(head));
    samples.push_back(std::move(tail));
    m_checkpoints.insert(m_checkpoints.end(), std::make_move_iterator(samples.begin()), std::make_move_iterator(samples.end()));
}

bool FileChangeCheck::finish(LogSource &source, const LogFile::Identity &identity, qint64 size)
{
    LogFile::Identity now;
    // A scan flagged as disturbed, an identity that cannot be read, or a file now shorter than the
    // indexed size all fail before the lock is taken.
    if (m_disturbed.load() || !source.identify(now) || now.size < size) {
        return false;
    }
    Lock lock(m_mutex);
    const bool same = std::all_of(m_checkpoints.begin(), m_checkpoints.end(), [&source](const Checkpoint &checkpoint) {
        return source.holds(checkpoint);
    });
    if (same) {
        // The mark takes the caller's identity, not the one just read, together with the head and
        // tail checks of this scan.
        m_fileMark = {true, identity.device, identity.inode, m_headCheck, m_tailCheck, identity.changed};
    }
    return same;
}

bool FileChangeCheck::formatKnown(LogSource &source, const LogFile::Identity &identity) const
{
    return m_formatMark.sameFile(identity) && source.holds(m_formatMark.head);
}

void FileChangeCheck::rememberFormat(const LogFile::Identity &identity, Checkpoint &&line)
{
    m_formatMark = {true, identity.device, identity.inode, std::move(line), {}};
}
