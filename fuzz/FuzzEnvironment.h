#pragma once

#include <QByteArray>
#include <QtGlobal>

// The fixed world every run of the fuzz target sees: data directories of the speed
// tests, an English interface and a time zone with summer time, so that local dates
// have offsets that change during the year.
inline void setUpFuzzEnvironment()
{
    qputenv("KELV_EVENT_VIEWER_ROOT", QByteArray(KELV_FUZZ_ROOT));
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
}
