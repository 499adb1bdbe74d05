#include "FallbackIcons.h"

#include <QIcon>
#include <QStringList>

// The resource lives in a static library: nothing would pull it into the program unless
// it is referenced. Outside any namespace, as Qt's macro requires.
static void initFallbackIconResource()
{
    Q_INIT_RESOURCE(fallbackicons);
}

void FallbackIcons::install()
{
    // Qt looks in the fallback paths only on behalf of a theme; where none is named (a bare
    // desktop, the offscreen platform) the freedesktop base theme stands in.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    const QString path = QLatin1String(folder);
    QStringList paths = QIcon::fallbackSearchPaths();
    if (paths.contains(path))
        return;
    initFallbackIconResource();
    paths << path;
    QIcon::setFallbackSearchPaths(paths);
}
