#pragma once

#include "AbstractLogParser.h"
#include "JournalHistory.h"
#include "LogRotation.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

namespace Ui
{
class LogInfoWindow;
}
class QLabel;
class QTableWidget;

// Facts about one log file, or about a journal history, as "Show log info" presents them.
struct LogInfo {
    // One file of a journal history.
    struct File {
        QString path;
        quint64 size = 0;
        qint64 events = -1; // -1: not counted yet
    };

    QString path; // of a history: its main log
    quint64 size = 0; // of a history: all its files together
    QDateTime birth; // invalid when the file system does not record it; of a history: its oldest file's
    QDateTime modified; // of a history: the latest of its files
    LogRotation rotation;
    std::vector<File> files; // the files of a history, oldest first; empty for one log
    std::vector<JournalHistory::Skipped> skipped; // files named as rotated logs that a history leaves out

    // Reads the facts of path from the file system (size 0 and invalid dates when it is
    // gone); the rotation scheme only when withRotation (the main log).
    // For a journal history path (JournalHistory): the files of counts (the parser's
    // figures of its last count), or, before any count, the files the history has now.
    static LogInfo gather(const QString &path, bool withRotation, const std::vector<AbstractLogParser::FileCount> &counts = {});
};

// Shows a LogInfo: path, size, birth and modification times (as the events table writes
// dates), rotation scheme, and for a journal history the table of its files.
class LogInfoWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LogInfoWindow(QWidget *parent = nullptr);
    ~LogInfoWindow() override;

    // Fills the five value labels, and the table of files of a history (hidden for one log).
    void setLogInfo(const LogInfo &info);

    // "512 B", "1.5 KiB", "8.7 MiB", ...: the desktop's byte sizes, in the user's locale.
    static QString sizeText(quint64 size);
    // "100 megabytes", "weekly", ...; empty for no scheme.
    static QString rotationText(const LogRotation &rotation);

    // Why a history leaves a file out, as the "Skipped files" table says it.
    static QString skipReasonText(const JournalHistory::Skipped &file);

private:
    // The "Skipped files" section of a history: hidden when there are none.
    void showSkipped(const std::vector<JournalHistory::Skipped> &skipped);

    std::unique_ptr<Ui::LogInfoWindow> ui;
    QLabel *m_skippedTitle = nullptr; // child widgets
    QTableWidget *m_skippedFiles = nullptr;
};
