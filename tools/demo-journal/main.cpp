// demo-journal: writes a realistic security-event journal for demonstrations, and can keep
// appending fresh events at a given rate so that a viewer following the file sees it grow.
//
//   demo-journal [--lines N] [--days D] [--seed S] [--bad-every K]
//                [--output FILE [--append]] [--follow RATE] [--duration SECONDS]
//
// The N history lines are spread over the D days before now, oldest first; every K-th line
// is defective (0: none). With --follow, new events dated "now" are appended at RATE lines
// per second until the program is stopped or the duration has passed. Each line reaches the
// file in one write, so a reader never sees half a line.
#include "DemoJournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
struct Options {
    qint64 lines = 20000;
    double days = 7;
    quint32 seed = 20240301;
    qint64 badEvery = 250;
    QString output;
    bool append = false;
    double followRate = 0;
    double duration = 0;
};

void usage()
{
    std::fputs(
        "usage: demo-journal [--lines N] [--days D] [--seed S] [--bad-every K]\n"
        "                    [--output FILE [--append]] [--follow RATE] [--duration SECONDS]\n",
        stderr);
}

bool parse(const QStringList &args, Options &options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--append")) {
            options.append = true;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const QString value = args.at(++i);
        bool ok = false;
        if (arg == QLatin1String("--lines"))
            options.lines = value.toLongLong(&ok), ok = ok && options.lines >= 0;
        else if (arg == QLatin1String("--days"))
            options.days = value.toDouble(&ok), ok = ok && options.days > 0;
        else if (arg == QLatin1String("--seed"))
            options.seed = value.toUInt(&ok);
        else if (arg == QLatin1String("--bad-every"))
            options.badEvery = value.toLongLong(&ok), ok = ok && options.badEvery >= 0;
        else if (arg == QLatin1String("--output"))
            options.output = value, ok = !value.isEmpty();
        else if (arg == QLatin1String("--follow"))
            options.followRate = value.toDouble(&ok), ok = ok && options.followRate > 0 && options.followRate <= 100000;
        else if (arg == QLatin1String("--duration"))
            options.duration = value.toDouble(&ok), ok = ok && options.duration >= 0;
        if (!ok)
            return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), options)) {
        usage();
        return 2;
    }

    int fd = STDOUT_FILENO;
    if (!options.output.isEmpty()) {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.append ? O_APPEND : O_TRUNC);
        fd = ::open(QFile::encodeName(options.output).constData(), flags, 0644);
        if (fd < 0) {
            std::perror("demo-journal: cannot open the output file");
            return 1;
        }
        if (!options.append) // later appends of --follow must not overwrite
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    }

    DemoJournal journal(options.seed);
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 spanMs = qint64(options.days * 24 * 3600 * 1000);
    const QDateTime start = now.addMSecs(-spanMs);
    // History in blocks, so a million lines do not cost a million system calls.
    QByteArray block;
    for (qint64 i = 0; i < options.lines; ++i) {
        const QDateTime when = start.addMSecs(options.lines > 1 ? spanMs * i / options.lines : 0);
        const bool defective = options.badEvery > 0 && (i + 1) % options.badEvery == 0;
        block += defective ? journal.defectiveLine(when) : journal.eventLine(when);
        if (block.size() > (1 << 20)) {
            if (!writeAll(fd, block))
                return 1;
            block.clear();
        }
    }
    if (!writeAll(fd, block))
        return 1;

    if (options.followRate > 0) {
        using Clock = std::chrono::steady_clock;
        const auto interval = std::chrono::duration<double>(1.0 / options.followRate);
        const auto began = Clock::now();
        auto next = began;
        for (qint64 i = 1;; ++i) {
            if (options.duration > 0 && Clock::now() - began >= std::chrono::duration<double>(options.duration))
                break;
            const QDateTime when = QDateTime::currentDateTime();
            const bool defective = options.badEvery > 0 && i % options.badEvery == 0;
            if (!writeAll(fd, defective ? journal.defectiveLine(when) : journal.eventLine(when)))
                return 1;
            next += std::chrono::duration_cast<Clock::duration>(interval);
            std::this_thread::sleep_until(next);
        }
    }
    if (fd != STDOUT_FILENO)
        ::close(fd);
    return 0;
}
