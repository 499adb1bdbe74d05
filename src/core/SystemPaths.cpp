/*
 * Reads the root override from KELV_EVENT_VIEWER_ROOT without trailing slashes, where a bare "/"
 * counts as no override, and prefixes it to fixed absolute paths.
 */
#include "SystemPaths.h"

#include <QDir>

QString SystemPaths::root()
{
    QString dir = QString::fromLocal8Bit(qgetenv("KELV_EVENT_VIEWER_ROOT"));
    // "/x//" becomes "/x", so that joining it with an absolute path gives no doubled slash; "/" is
    // kept here and emptied below.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir == QLatin1String("/") ? QString() : dir;
}

QString SystemPaths::resolve(const char *absolutePath)
{
    return root() + QString::fromUtf8(absolutePath);
}
