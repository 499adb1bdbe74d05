#pragma once

#include "AsyncLoader.h"
#include "EventGenerator.h"
#include "LogParser.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <memory>

// Runs from the tests' initMain: before the application object exists and before the
// dictionary, the registry or the interface language are first used.
inline void useOutputTestEnvironment()
{
    qputenv("KELV_EVENT_VIEWER_ROOT", QByteArray(KELV_TEST_DATA "/ui"));
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// One journal event line; body holds extra message body members.
inline QByteArray journalLine(int n,
                              const QByteArray &body = QByteArray(),
                              const char *priority = "notice",
                              const char *source = "pam",
                              const QDateTime &when = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC))
{
    QByteArray members = "\"message_id\":\"id" + QByteArray::number(n) + "\",\"name_en\":\"Event " + QByteArray::number(n) + "\",\"type_en\":\"Sessions\"";
    if (!body.isEmpty())
        members += ',' + body;
    return "{\"ISODATE\":\"" + when.addSecs(n).toString(Qt::ISODate).toUtf8() + "\",\"HOST\":\"ws1\",\"PRIORITY\":\"" + priority + "\",\"MSG\":{\"" + source
        + "\":{" + members + "}}}\n";
}

// A journal file with a parser, a loader and a generator over it, as a log tab has them;
// the loader's requests run on the calling thread, or on a thread of its own as in a tab.
class LogFixture
{
public:
    enum class Loader { OnThisThread, OnItsThread };

    explicit LogFixture(const QByteArray &content, Loader where = Loader::OnThisThread)
    {
        m_path = m_dir.filePath(QStringLiteral("events"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        file.close();
        m_parser = std::make_unique<LogParser>(m_path);
        m_loader = std::make_unique<AsyncLoader>(m_parser.get());
        m_generator.setLoader(m_loader.get());
        m_generator.setCount(m_parser->count());
        if (where == Loader::OnItsThread) {
            m_loader->moveToThread(&m_thread);
            m_thread.start();
        }
    }
    ~LogFixture()
    {
        m_parser->stop();
        m_thread.quit();
        m_thread.wait();
    }

    QString path() const
    {
        return m_path;
    }
    const EventGenerator *generator() const
    {
        return &m_generator;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<LogParser> m_parser;
    QThread m_thread; // the loader's, when it has one
    std::unique_ptr<AsyncLoader> m_loader;
    EventGenerator m_generator;
};

inline QByteArray journalOf(int events)
{
    QByteArray out;
    for (int i = 0; i < events; ++i)
        out += journalLine(i);
    return out;
}
