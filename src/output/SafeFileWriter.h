#pragma once

#include <QSaveFile>
#include <QString>

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A file written so that its target appears only complete: the bytes go to a temporary
// file beside it, which replaces the target on commit. A target that exists and is not a
// regular file once links are followed (a FIFO, a device, a directory) is refused before
// anything is written, so that a name never replaces one of those. A link to a regular
// file writes that file.
//
// When the target's directory is not writable but the target is, the target is written
// in place (QSaveFile's direct write fallback); a failure then leaves it partly written.
//
// Every write goes straight to the descriptor, so a refused write gives the system's own
// reason ("No space left on device"). One thread at a time; several writers may run at once.
class SafeFileWriter
{
public:
    explicit SafeFileWriter(const QString &fileName);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // False, with error() saying why, when the target is not a regular file or cannot be
    // written.
    bool open();

    bool write(const std::string &bytes)
    {
        return write(bytes.data(), bytes.size());
    }
    bool write(const char *data, size_t size);
    // Runs of bytes in order, gathered into few system calls.
    bool write(const std::vector<std::string_view> &runs);

    // A write was refused; error() gives its reason and commit() will not replace the target.
    bool failed() const
    {
        return m_failed;
    }
    QString error() const
    {
        return m_error;
    }

    // Replaces the target with what was written; false (target untouched, error() set)
    // when a write failed, the target became something other than a regular file
    // meanwhile, or the file could not be finished.
    bool commit();
    // Drops what was written; the target stays as it was. Also done by the destructor of
    // a writer that was neither committed nor discarded.
    void discard();

    // Why fileName cannot be a target: it exists and is not a regular file after
    // following links. Empty when it may be written.
    static QString refusal(const QString &fileName);
    // Writes all of data to fd in calls of at most WriteCall bytes, again after a signal:
    // 0 once everything is written, otherwise the error (ENOSPC when a call wrote nothing).
    static int writeWhole(int fd, const char *data, size_t size);

private:
    bool fail(int error);

    QSaveFile m_file;
    QString m_fileName;
    QString m_error;
    bool m_failed = false;
    bool m_open = false;
    off_t m_written = 0; // bytes written through the descriptor
    off_t m_flushed = 0; // of those, handed to the disk early
};
