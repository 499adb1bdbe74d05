#pragma once

#include "LogRotation.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui
{
class LogInfoWindow;
}

// Facts about one log file, as "Show log info" presents them.
struct LogInfo {
    QString path;
    quint64 size = 0;
    QDateTime birth; // invalid when the file system does not record it
    QDateTime modified;
    LogRotation rotation;

    // Reads the facts of path from the file system (size 0 and invalid dates when it is
    // gone); the rotation scheme only when withRotation (the main log).
    static LogInfo gather(const QString &path, bool withRotation);
};

// Shows a LogInfo: path, size, birth and modification times, rotation scheme.
class LogInfoWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LogInfoWindow(QWidget *parent = nullptr);
    ~LogInfoWindow() override;

    // Fills the five value labels.
    void setLogInfo(const LogInfo &info);

    // "1536 bytes", "12 kilobytes", "3 megabytes", "1.5 gigabytes", ... (translated).
    static QString sizeText(quint64 size);
    // "100 megabytes", "weekly", ...; empty for no scheme.
    static QString rotationText(const LogRotation &rotation);

private:
    std::unique_ptr<Ui::LogInfoWindow> ui;
};
