#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

// The interface language, the system data root and the settings home are all fixed
// on first use, so they are set before the application object exists.
#define KELV_FILTERS_TEST_MAIN(TestObject, Locale)                                                                                                             \
    int main(int argc, char **argv)                                                                                                                            \
    {                                                                                                                                                          \
        qputenv("LC_ALL", Locale);                                                                                                                             \
        qputenv("LANG", Locale);                                                                                                                               \
        qputenv("KELV_EVENT_VIEWER_ROOT", KELV_TEST_DATA "/filters/root");                                                                                     \
        QTemporaryDir configHome;                                                                                                                              \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));                                                                                      \
        QCoreApplication app(argc, argv);                                                                                                                      \
        TestObject test;                                                                                                                                       \
        return QTest::qExec(&test, argc, argv);                                                                                                                \
    }
