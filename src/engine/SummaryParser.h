#pragma once

#include "AbstractLogParser.h"

#include <QDateTime>

// Counts of events by priority and source for the last hour, day and week, kept up to
// date as the log grows. Reads only PRIORITY, ISODATE and the MSG key of each line; no
// Event is built. Fills m_counts; the index of offsets stays empty.
class SummaryParser : public AbstractLogParser
{
    Q_OBJECT
public:
    explicit SummaryParser(const QString &path, QObject *parent = nullptr);
    ~SummaryParser() override;

    // Worker of a full recount or of a growth step: counts the lines starting in [from, to)
    // against the windows ending at the time the scan began.
    void DoF(qint64 from, qint64 to);

    // The source key under which events of unlisted sources are counted.
    static QString unrecognizedSource();

protected:
    void scan(QIODevice &file) override;
    void resetIndex() override;
    void takeBackTail() override;

private:
    // Where one counted line went; kept for an unterminated last line so that it can be
    // taken back when the line is complete and counted again.
    struct Contribution {
        Event::Priority priority = Event::NoPriority;
        QString source;
        int windows = 0; // 3: hour, day and week; 2: day and week; 1: week
    };

    QDateTime m_now; // end of the windows of the running scan; set before workers start
    Contribution m_tail; // guarded by m_mutex while workers run
};
