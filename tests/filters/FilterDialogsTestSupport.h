/*
 * Support for the filter dialog tests. A main() macro fixes the locale, the offscreen platform,
 * the data root and a temporary config home before the QApplication exists. answerNextMessageBox
 * polls for a modal QMessageBox and clicks a chosen button on it. A test calls
 * answerNextMessageBox before the action that opens the box, then reads the returned
 * MessageBoxAnswer after that action has returned.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The dialogs' tests run offscreen on the filters fixture, in English, with a settings
// home of their own; all of it is fixed before the application object exists.
#define KELV_FILTER_DIALOGS_TEST_MAIN(TestObject)                                                                                                              \
    int main(int argc, char **argv)                                                                                                                            \
    {                                                                                                                                                          \
        qputenv("LC_ALL", "en_US.UTF-8");                                                                                                                      \
        qputenv("LANG", "en_US.UTF-8");                                                                                                                        \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                                                               \
        qputenv("KELV_EVENT_VIEWER_ROOT", KELV_TEST_DATA "/filters/root");                                                                                     \
        QTemporaryDir configHome;                                                                                                                              \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));                                                                                      \
        QApplication app(argc, argv);                                                                                                                          \
        TestObject test;                                                                                                                                       \
        return QTest::qExec(&test, argc, argv);                                                                                                                \
    }

// Answers the next message box that opens within five seconds with button; the result
// tells afterwards whether one was answered, and its text.
struct MessageBoxAnswer {
    // Set by the timer only when it found a box; it stays false if none appeared before polling
    // gave up.
    bool answered = false;
    // The box's text, taken before the click closes it.
    QString text;
};

// Polls every 10 ms for the active modal widget. After 500 empty ticks, about five seconds, the
// timer stops and deletes itself and leaves answered false. The timer runs on the event loop, so
// it only sees a box while something, such as the box's own exec, is spinning that loop.
inline std::shared_ptr<MessageBoxAnswer> answerNextMessageBox(QMessageBox::StandardButton button)
{
    auto result = std::make_shared<MessageBoxAnswer>();
    // Parented to qApp so it outlives this function; deleteLater frees it on either exit path.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    // The lambda captures by value and is not mutable, so the tick count lives behind a shared
    // pointer to persist between calls.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, result, button, ticks] {
        // qobject_cast gives null for any modal widget that is not a QMessageBox, and that counts
        // as an empty tick.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (++*ticks > 500) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        result->answered = true;
        result->text = box->text();
        // The click closes the box and ends its modal loop, which hands control back to the code
        // that opened it.
        box->button(button)->click();
    });
    timer->start();
    // The caller holds the same object the lambda later fills.
    return result;
}
