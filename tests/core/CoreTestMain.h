#pragma once

#include <QApplication>
#include <QtTest>

#include "AuxParEditors.h"

// The interface language and the data directories are fixed at the first use of the
// process-wide tables, so each test process sets them before anything else runs:
// the locale, the root that stands in for "/", a time zone with summer time (so that
// UTC offsets of different instants differ) and the offscreen platform for editors.
#define KELV_CORE_TEST_MAIN(TestClass, Locale, Root)                                                                                                           \
    int main(int argc, char **argv)                                                                                                                            \
    {                                                                                                                                                          \
        qputenv("LC_ALL", Locale);                                                                                                                             \
        qputenv("LANG", Locale);                                                                                                                               \
        qunsetenv("LANGUAGE");                                                                                                                                 \
        qputenv("KELV_EVENT_VIEWER_ROOT", Root);                                                                                                               \
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");                                                                                                           \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                                                                    \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                                                           \
        QApplication app(argc, argv);                                                                                                                          \
        installAuxParEditors();                                                                                                                                \
        TestClass test;                                                                                                                                        \
        return QTest::qExec(&test, argc, argv);                                                                                                                \
    }

#define KELV_CORE_FIXTURE_ROOT KELV_TEST_DATA "/core/root"
