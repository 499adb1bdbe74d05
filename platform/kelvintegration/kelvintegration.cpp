/*
 * Keeps the version and title that kelvInit records in one function-local static, and reads them
 * back when the help menu builds its about entry and about box, so kelvInit must run before any
 * KelvHelpMenu is made or the title stays empty. Translators are loaded by trying each candidate
 * directory in order and installing the first catalogue that loads. Emblem icons are built by
 * drawing the base pixmap centred on a transparent canvas at each size, then each usable emblem
 * into its corner, and collecting every canvas into a new icon.
 */
#include "kelvintegration.h"

#include <KAboutData>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QTranslator>

namespace
{
// Set once by kelvInit on the GUI thread, read by the help menu afterwards.
struct StartData {
    QString version;
    QString title;
};

// The static is built on first use, so it exists even when kelvInit never ran; both fields then
// stay empty.
StartData &startData()
{
    static StartData data;
    return data;
}

// The title is kept untranslated because kelvInit runs before the translators exist;
// this entry puts it into the catalogue under the context used for the about box.
const char *const titleContext = "KelvIntegration";
// Never read at run time: the macro only marks the text for extraction, so the help menu's
// translate call finds a translation only when the title given to kelvInit matches this source
// text exactly.
[[maybe_unused]] const char *const titleSource = QT_TRANSLATE_NOOP("KelvIntegration", "System events journal");

QStringList catalogueDirectories()
{
    // Order is search order: installFrom stops at the first directory holding the catalogue, so a
    // build-tree directory put first wins over both installed ones.
    QStringList dirs;
    const QString appDir = QCoreApplication::applicationDirPath();
    // A relocated install keeps its data beside its bin directory.
    dirs << QDir::cleanPath(appDir + QStringLiteral("/../share/kelv-event-viewer/translations"));
    dirs << QStringLiteral(KELV_INSTALLED_TRANSLATIONS_DIR);
    // Only a program that lives inside the build tree reads the build tree's catalogues,
    // so an installed program never picks up files of a developer's checkout.
    const QString buildDir = QDir::cleanPath(QStringLiteral(KELV_BUILD_DIR));
    // The trailing slash keeps a sibling such as "<build>-old" from matching, and a program whose
    // directory is the build directory itself does not match either.
    if (QDir::cleanPath(appDir).startsWith(buildDir + QLatin1Char('/')))
        dirs.prepend(QStringLiteral(KELV_BUILD_TRANSLATIONS_DIR));
    // removeDuplicates keeps the first occurrence, so when the relocated and installed paths
    // coincide the search order is unchanged.
    dirs.removeDuplicates();
    return dirs;
}

bool installFrom(const QString &name, const QStringList &dirs)
{
    // Parented to the application object so an installed translator lives as long as it; one that
    // loads from no directory is deleted below instead.
    auto *translator = new QTranslator(qApp);
    for (const QString &dir : dirs) {
        if (translator->load(QLocale::system(), name, QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    delete translator;
    return false;
}
}

void kelvInit(const char *version, const char *title)
{
    startData().version = version ? QString::fromUtf8(version) : QString();
    startData().title = title ? QString::fromUtf8(title) : QString();
    if (!startData().version.isEmpty())
        QCoreApplication::setApplicationVersion(startData().version);
}

bool kelvTranslatorInstall(const QString &catalogue)
{
    // Without an application object nothing is installed, not even Qt's own translations.
    if (!QCoreApplication::instance())
        return false;
    const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // Qt's own catalogue is tried first and its outcome is ignored; only the program's catalogue
    // decides the return value.
    installFrom(QStringLiteral("qtbase"), {qtDir});
    // A name with a slash is refused so it cannot point the search outside the listed directories;
    // an empty name has no file to look for.
    if (catalogue.isEmpty() || catalogue.contains(QLatin1Char('/')))
        return false;
    return installFrom(catalogue, catalogueDirectories());
}

KelvHelpMenu::KelvHelpMenu(QWidget *parent)
    : QMenu(tr("&Help"), parent)
{
    setObjectName(QStringLiteral("helpMenu"));
    // Translated once here, so the menu text keeps the language installed when the menu was built.
    const QString title = QCoreApplication::translate(titleContext, startData().title.toUtf8().constData());
    m_aboutApp = addAction(QIcon::fromTheme(QStringLiteral("help-about")), tr("&About %1").arg(title));
    m_aboutApp->setObjectName(QStringLiteral("aboutApp"));
    m_aboutQt = addAction(QIcon::fromTheme(QStringLiteral("qt")), tr("About &Qt"));
    m_aboutQt->setObjectName(QStringLiteral("aboutQt"));
    connect(m_aboutApp, &QAction::triggered, this, &KelvHelpMenu::showAboutApp);
    connect(m_aboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);
}

KelvHelpMenu::~KelvHelpMenu() = default;

void KelvHelpMenu::showAboutApp()
{
    // Translated again on each opening, so the box uses whatever catalogue is installed now.
    const QString title = QCoreApplication::translate(titleContext, startData().title.toUtf8().constData());
    const KAboutData about(QCoreApplication::applicationName(),
                           title,
                           startData().version,
                           tr("Viewer of the operating system's journal of security events."),
                           KAboutLicense::Unknown);
    // Each text is HTML-escaped before going into the rich-text template, so a title containing
    // '<' or '&' shows as written.
    const QString text =
        QStringLiteral("<h3>%1</h3><p>%2</p><p>%3</p>")
            .arg(about.displayName().toHtmlEscaped(), tr("Version %1").arg(about.version()).toHtmlEscaped(), about.shortDescription().toHtmlEscaped());
    QMessageBox::about(parentWidget(), tr("About %1").arg(title), text);
}

namespace KelvIcon
{
namespace
{
// For a 32×32 canvas and a 12×12 emblem, right and bottom are both 20, so a bottom-right emblem
// starts at (20, 20).
QPoint cornerOrigin(Qt::Corner corner, const QSize &canvas, const QSize &emblem)
{
    const int right = canvas.width() - emblem.width();
    const int bottom = canvas.height() - emblem.height();
    switch (corner) {
    case Qt::TopLeftCorner:
        return {0, 0};
    case Qt::TopRightCorner:
        return {right, 0};
    case Qt::BottomLeftCorner:
        return {0, bottom};
    case Qt::BottomRightCorner:
        return {right, bottom};
    }
    // Reached only for a value outside the four corners, which falls back to bottom-right.
    return {right, bottom};
}
}

QIcon withEmblemIcons(const QIcon &base, const QList<QPair<Qt::Corner, QIcon>> &emblems)
{
    // Null emblems are dropped first so that a base whose emblems are all missing is returned as
    // it is rather than redrawn.
    QList<QPair<Qt::Corner, QIcon>> usable;
    for (const auto &emblem : emblems) {
        if (!emblem.second.isNull())
            usable.append(emblem);
    }
    if (usable.isEmpty())
        return base;

    QList<QSize> sizes = base.availableSizes();
    // An icon that reports no sizes is rendered at this fixed set of common sizes instead.
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128)};

    QIcon result;
    for (const QSize &size : std::as_const(sizes)) {
        // A zero-sized entry cannot be drawn into a pixmap and is skipped.
        if (size.isEmpty())
            continue;
        QPixmap canvas(size);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        const QPixmap basePixmap = base.pixmap(size);
        // The base pixmap may come back smaller than asked; integer halving puts a 22×22 pixmap on
        // a 24×24 canvas at (1, 1).
        painter.drawPixmap((size.width() - basePixmap.width()) / 2, (size.height() - basePixmap.height()) / 2, basePixmap);
        // Small icons get a relatively larger emblem, or it would be unreadable.
        const int side = std::max(size.width() <= 22 ? size.width() / 2 : size.width() * 2 / 5, 6);
        // With the side computed above, 16 gives 8, 22 gives 11, 32 gives 12 and 48 gives 19;
        // emblems are drawn in list order, so a later one in the same corner covers an earlier
        // one.
        for (const auto &emblem : std::as_const(usable)) {
            const QPixmap emblemPixmap = emblem.second.pixmap(side, side);
            painter.drawPixmap(cornerOrigin(emblem.first, size, emblemPixmap.size()), emblemPixmap);
        }
        // Painting is finished before the canvas is added to the icon.
        painter.end();
        result.addPixmap(canvas);
    }
    return result;
}

QIcon withEmblems(const QIcon &base, const QList<Emblem> &emblems)
{
    QList<QPair<Qt::Corner, QIcon>> icons;
    // A theme name the theme lacks yields a null icon, which withEmblemIcons then drops.
    for (const Emblem &emblem : emblems)
        icons.append({emblem.first, QIcon::fromTheme(emblem.second)});
    return withEmblemIcons(base, icons);
}

QIcon withEmblems(const QIcon &base, const Emblem &emblem)
{
    return withEmblems(base, QList<Emblem>{emblem});
}
}
