#pragma once

#include <QString>
#include <QtGlobal>

// How logrotate rotates one log, as far as the viewer tells the user.
struct LogRotation {
    enum Kind : quint32 {
        None = 0,
        SizeBytes = 1,
        SizeKilobytes = 2,
        SizeMegabytes = 3,
        SizeGigabytes = 4,
        Daily = 5,
        Weekly = 6,
        Monthly = 7,
        Yearly = 8,
    };

    quint32 kind = None;
    quint32 amount = 0; // the size number for the size kinds, else 0

    bool operator==(const LogRotation &other) const
    {
        return kind == other.kind && amount == other.amount;
    }

    // The scheme for logPath in the logrotate file configPath, read from the first
    // section whose head names the log: one or more file names or globs (quoted or not,
    // on one or several lines) before "{", up to the "}" that closes it. In it the first
    // period word ("daily", ...) ends the reading, and each "size" line replaces the
    // result so far; global directives, other logs' sections and scripts do not count.
    // A file that cannot be read, or no recognised line, gives None.
    // Under a system root override (KELV_EVENT_VIEWER_ROOT) a logPath inside the root
    // also matches the path the file names without the root.
    static LogRotation read(const QString &logPath, const QString &configPath);
    // The same for the system's logrotate file of the journal.
    static LogRotation read(const QString &logPath);
};
