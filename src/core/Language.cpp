#include "Language.h"

#include <QLocale>

const QString &Language::interfaceLanguage()
{
    static const QString name = QLocale::languageToString(QLocale::system().language());
    return name;
}

bool Language::isRussian()
{
    static const bool russian = interfaceLanguage() == QLatin1String("Russian");
    return russian;
}
