#pragma once

#include "Event.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// Runs from the tests' initMain: before the application object exists and before the
// dictionary, the registry or the interface language are first used, since all three are
// fixed for the life of the process.
inline void useUiTestEnvironment()
{
    qputenv("KELV_EVENT_VIEWER_ROOT", QByteArray(KELV_TEST_DATA "/ui"));
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// One journal line with the given priority word and message body members.
inline std::unique_ptr<Event> makeEvent(const QByteArray &priority, const QByteArray &bodyMembers,
                                        const QByteArray &source = "pam")
{
    QByteArray body = "\"message_id\":\"1042\",\"name_en\":\"User logged in\",\"name_ru\":\"Вход\"";
    if (!bodyMembers.isEmpty()) {
        body += ',' + bodyMembers;
    }
    return Event::fromJsonLine("{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"HOST\":\"ws1\",\"FACILITY\":\"auth\","
                               "\"PRIORITY\":\"" + priority + "\",\"MSG\":{\"" + source + "\":{" + body + "}}}\n");
}
