#pragma once

#include "Event.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>

// Shared by the notification tests: files of the configuration directory, stand-in
// programs and the answering of message boxes.

inline bool writeFile(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// An executable shell script at path.
inline bool writeScript(const QString &path, const QByteArray &body)
{
    if (!writeFile(path, "#!/bin/sh\n" + body))
        return false;
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// Clicks away every message box that comes up while it lives, remembering their texts.
class MessageBoxAnswerer : public QObject
{
public:
    explicit MessageBoxAnswerer(QObject *parent = nullptr)
        : QObject(parent)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer->start(20);
    }
    QStringList texts;
};

inline std::unique_ptr<Event> eventWithId(const QString &id, const QString &nameEn = QStringLiteral("User logged in"))
{
    return Event::fromJsonLine(
        "{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"HOST\":\"ws1\",\"PRIORITY\":\"notice\","
        "\"MSG\":{\"pam\":{\"message_id\":\""
        + id.toUtf8() + "\",\"name_en\":\"" + nameEn.toUtf8() + "\",\"name_ru\":\"Вход\"}}}\n");
}
