#pragma once

#include "FilterPack.h"
#include "ParameterGroup.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <set>

class QSettings;

// Every persistent setting of the viewer in one process-wide record, read once at start.
// Writing sets every setting but the saved filters, and of those only the ones that differ
// from what the file holds (another writer of the file makes it a whole write); the main
// log path only once it was stored or chosen.
// GUI thread only; the record has no lock.
class ConfigHandler : public QObject
{
    Q_OBJECT
public:
    struct Config {
        QList<qint32> visibleParameters; // registry ids whose column is shown
        QList<const ParameterGroup *> visibleGroups; // the registry's group definitions, not owned
        QList<FilterPack> filters; // saved filters, in saved order
        QStringList recentFiles; // oldest first, at most maxRecentFiles
        std::set<QString> favorites; // favourite message IDs, ascending
        QByteArray geometry;
        QByteArray state;
        bool maximized = false;
        bool showTimeline = true; // the strip above the table of every log tab
        bool timelineLogScale = false; // the strip's bars on a logarithmic scale
        QPoint pos;
        QSize size; // invalid (-1, -1) until a size was stored
        QString mainLogPath;
        // Whether the file held "Main log path" or the user chose one; only then is it
        // written, so a later run under another system root reads its own main log.
        bool mainLogPathSet = false;
        qint32 messagesPerPage = 0; // kept as read; the log tab clamps it
    };

    static constexpr int maxRecentFiles = 5;

    explicit ConfigHandler(QObject *parent = nullptr);
    ~ConfigHandler() override;

    // The process-wide record, created empty on first call.
    static Config &config();

    // Replaces the record's contents with those of the user's settings file.
    static void readConfig();
    // The same from any settings store (readConfig() opens the user's file).
    static void readFrom(QSettings &settings);
    // Writes the whole record into a settings store without syncing it.
    static void writeTo(QSettings &settings);

    // Appends path unless already listed; drops the oldest entries to stay within the limit.
    static void addRecentFile(const QString &path);
    static bool isFavorite(const QString &id);
    // The user's choice of main log: kept in the record and written from now on.
    static void setMainLogPath(const QString &path);

    // Replaces the first saved filter of the same name in place, else appends.
    static void storeFilter(const FilterPack &pack);
    // Removes the first saved filter of that name; false when there is none.
    static bool removeFilter(const QString &name);

    // Key of entry `index` of the recent-file and favourite lists: prefix plus one
    // character whose code is the index. Valid for 0 <= index < maxListEntries.
    static QString entryKey(const QString &prefix, int index);
    // Number of distinct one-character entry keys; longer lists are neither read nor written.
    static constexpr int maxListEntries = 0xD800;

public Q_SLOTS:
    // Writes the record (see above) into the user's file, then emits configWritten().
    // Keys already in the file keep their lines; the file keeps the QSettings format.
    void writeConfig();

Q_SIGNALS:
    void configWritten();
};
