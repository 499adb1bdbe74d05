#pragma once

#include <QString>
#include <QStringList>

// Several JSON keys of a message body shown under one title. The registry holds the
// definitions; every event holds one copy per definition with the value it found.
struct ParameterGroup {
    QString value; // text found in the event (empty when none)
    QStringList keys; // keys that can carry the group; in an event's copy, the one key found
    QString title; // display title; identifies the group
};
