/*
 * Reads the small JSON data directories and turns JSON members into text. forEachNamedEntry parses
 * each file as an array and, for each object element, finds its name and title members through
 * memberIgnoringCase, then converts both with text. memberText builds on text, adding compact JSON
 * for arrays and objects.
 */
#include "JsonFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString JsonFiles::text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        // Doubles and booleans go through QVariant's string conversion; null, undefined, arrays
        // and objects fall to the empty string.
        return value.toVariant().toString();
    default:
        return QString();
    }
}

QString JsonFiles::memberText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Array:
        // Compact output has no white space, so the array [1, 2] becomes "[1,2]".
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        // An integral number is held as a 64-bit integer, any other as the shortest
        // double text that reads back the same.
        return text(value);
    }
}

namespace
{
// The member whose name equals name ignoring case (the first one in key order).
QJsonValue memberIgnoringCase(const QJsonObject &object, const QString &name)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    // Undefined rather than Null lets callers tell a missing member from one present as null.
    return QJsonValue(QJsonValue::Undefined);
}
}

void JsonFiles::forEachNamedEntry(const QString &dir, const QString &language, const std::function<void(const QString &, const QString &)> &entry)
{
    const QDir directory(dir);
    if (dir.isEmpty() || !directory.exists())
        return;
    const QString nameKey = QStringLiteral("name");
    const QStringList files = directory.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &fileName : files) {
        QFile file(directory.filePath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        if (data.isEmpty())
            continue;
        // A parse error gives a null document, which the isArray test then rejects.
        const QJsonDocument document = QJsonDocument::fromJson(data);
        if (!document.isArray())
            continue;
        const QJsonArray elements = document.array();
        for (const QJsonValue &element : elements) {
            // toObject gives an empty object for non-object elements, so they are skipped just
            // like {}.
            const QJsonObject object = element.toObject();
            if (object.isEmpty())
                continue;
            const QJsonValue name = memberIgnoringCase(object, nameKey);
            QJsonValue title = memberIgnoringCase(object, language);
            if (title.isUndefined())
                title = memberIgnoringCase(object, QLatin1String(FallbackLanguage));
            // A null name still passes here but becomes empty text and is skipped below; a null
            // title gives an empty title.
            if (name.isUndefined() || title.isUndefined())
                continue;
            const QString simpleName = text(name).simplified();
            if (simpleName.isEmpty())
                continue;
            entry(simpleName, text(title).simplified());
        }
    }
}
