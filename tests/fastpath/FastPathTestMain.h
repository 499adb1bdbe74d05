#pragma once

#include <QCoreApplication>
#include <QtTest>

// The process-wide tables read their data once, so each test process fixes its world
// first: the fast-path tests' data root, an English interface and a time zone with summer
// time (local dates then carry offsets that change during the year).
#define KELV_FAST_PATH_TEST_MAIN(TestClass)                                                                                \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        qputenv("LC_ALL", "en_US.UTF-8");                                                                              \
        qputenv("LANG", "en_US.UTF-8");                                                                                \
        qunsetenv("LANGUAGE");                                                                                         \
        qputenv("KELV_EVENT_VIEWER_ROOT", KELV_TEST_DATA "/fastpath/root");                                               \
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");                                                                   \
        qunsetenv("KELV_REFERENCE_PATH");                                                                              \
        QCoreApplication app(argc, argv);                                                                              \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
