#include "Language.h"

#include <QCalendar>
#include <QDateTime>
#include <QLocale>

namespace
{
// Some of Qt's own process-wide data behind dates and locales (the calendar registry,
// the system locale) is filled in lazily and without a lock. Every first use of the
// event model passes through here under a one-time guard, so filling it in now keeps
// parser threads that start together from racing on it.
QString computeInterfaceLanguage()
{
    const QLocale system = QLocale::system();
    const QCalendar gregorian;
    const QDateTime now = QDateTime::currentDateTime();
    (void)gregorian.partsFromDate(now.date());
    (void)now.toString(Qt::ISODate);
    (void)now.offsetFromUtc();
    return QLocale::languageToString(system.language());
}
}

const QString &Language::interfaceLanguage()
{
    static const QString name = computeInterfaceLanguage();
    return name;
}

bool Language::isRussian()
{
    static const bool russian = interfaceLanguage() == QLatin1String("Russian");
    return russian;
}
