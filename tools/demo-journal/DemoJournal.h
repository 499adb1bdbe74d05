#pragma once

#include <QByteArray>
#include <QDateTime>

#include <random>

// Makes journal lines that look like those of a working system: the eight usual sources,
// their typical events with typed body members, realistic priorities, and now and then a
// defective line of the kinds a real journal holds (cut off, two messages, no date...).
class DemoJournal
{
public:
    explicit DemoJournal(quint32 seed);

    // One event line (with its trailing newline) dated at the given time.
    QByteArray eventLine(const QDateTime &when);
    // One line that a reader must skip (with its trailing newline).
    QByteArray defectiveLine(const QDateTime &when);

private:
    int pick(int bound); // uniform in [0, bound)
    template<typename T, std::size_t N>
    const T &pickFrom(const T (&items)[N])
    {
        return items[pick(int(N))];
    }
    QString label();

    std::mt19937 m_random;
    int m_nextPid = 1200;
};
