#pragma once

#include <QByteArray>
#include <QtGlobal>

// The fixed world every run of the fuzz target sees: data directories of the speed
// tests, an English interface and a time zone with summer time, so that local dates
// have offsets that change during the year. KELV_FUZZ_LOCALE=ru_RU.UTF-8 gives a run
// the Russian interface instead, whose names and types come from other members.
inline void setUpFuzzEnvironment()
{
    qputenv("KELV_EVENT_VIEWER_ROOT", QByteArray(KELV_FUZZ_ROOT));
    const QByteArray locale = qEnvironmentVariableIsEmpty("KELV_FUZZ_LOCALE") ? QByteArray("en_US.UTF-8") : qgetenv("KELV_FUZZ_LOCALE");
    qputenv("LC_ALL", locale);
    qputenv("LANG", locale);
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
}
