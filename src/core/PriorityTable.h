#pragma once

#include "Event.h"

#include <QtGlobal>

// The one table of priority words, a row per level 1 to 8 and a column per use. Level 0
// (no word recognised) has no row. Read-only; any thread.
namespace PriorityTable
{
struct Row {
    Event::Priority priority;
    // Written into exported journal lines, and read back.
    const char *journalWord;
    // Also read from a journal line; null when the level has no second spelling.
    const char *otherWord;
    // Shown to the user (translated in the context "Dictionary").
    const char *displayName;
    // What the keyword search matches (translated in the context "QObject"); level 7 is the
    // long "informational", unlike the short display name.
    const char *searchWord;
};

// clang-format off
inline constexpr Row rows[] = {
    {Event::Emergency,     "emergency", "emerg",         QT_TRANSLATE_NOOP("Dictionary", "emergency"), QT_TRANSLATE_NOOP("QObject", "emergency")},
    {Event::Alert,         "alert",     nullptr,         QT_TRANSLATE_NOOP("Dictionary", "alert"),     QT_TRANSLATE_NOOP("QObject", "alert")},
    {Event::Critical,      "crit",      "critical",      QT_TRANSLATE_NOOP("Dictionary", "critical"),  QT_TRANSLATE_NOOP("QObject", "critical")},
    {Event::Error,         "error",     "err",           QT_TRANSLATE_NOOP("Dictionary", "error"),     QT_TRANSLATE_NOOP("QObject", "error")},
    {Event::Warning,       "warning",   nullptr,         QT_TRANSLATE_NOOP("Dictionary", "warning"),   QT_TRANSLATE_NOOP("QObject", "warning")},
    {Event::Notice,        "notice",    nullptr,         QT_TRANSLATE_NOOP("Dictionary", "notice"),    QT_TRANSLATE_NOOP("QObject", "notice")},
    {Event::Informational, "info",      "informational", QT_TRANSLATE_NOOP("Dictionary", "info"),      QT_TRANSLATE_NOOP("QObject", "informational")},
    {Event::Debug,         "debug",     nullptr,         QT_TRANSLATE_NOOP("Dictionary", "debug"),     QT_TRANSLATE_NOOP("QObject", "debug")},
};
// clang-format on

// The row of a level; null for 0 and anything outside 1 to 8.
inline constexpr const Row *row(int priority)
{
    return priority >= Event::Emergency && priority <= Event::Debug ? &rows[priority - Event::Emergency] : nullptr;
}

inline constexpr bool rowsInLevelOrder()
{
    int level = Event::Emergency;
    for (const Row &r : rows) {
        if (r.priority != level++)
            return false;
    }
    return level == Event::Debug + 1;
}
static_assert(rowsInLevelOrder(), "a row per level, in level order");
}
