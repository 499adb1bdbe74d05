#pragma once

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPair>
#include <QString>

// Desktop integration used by the viewer at start-up and while it builds its windows.
// All functions run on the GUI thread; none of them reports failure to its caller.

// Records the program's version and title for the about box. Call once, right after the
// application object exists. Both are NUL-terminated UTF-8 texts; null counts as empty.
void kelvInit(const char *version, const char *title);

// Loads the catalogue "<catalogue>_<language>.qm" for the system locale, plus Qt's own
// translations, and installs both on the application. The catalogue is searched in the
// installed translations directory and, for a program run from its build tree, there too.
// Returns whether the program's own catalogue was found (callers may ignore it).
bool kelvTranslatorInstall(const QString &catalogue);

// The program's "Help" menu: an about box for the program and Qt's own about box.
// Lives as a child of the given window; the window adds it as its last menu.
class KelvHelpMenu : public QMenu
{
    Q_OBJECT
public:
    explicit KelvHelpMenu(QWidget *parent = nullptr);
    ~KelvHelpMenu() override;

    QAction *aboutAppAction() const
    {
        return m_aboutApp;
    }
    QAction *aboutQtAction() const
    {
        return m_aboutQt;
    }

private Q_SLOTS:
    void showAboutApp();

private:
    QAction *m_aboutApp = nullptr;
    QAction *m_aboutQt = nullptr;
};

namespace KelvIcon
{
// One emblem: the corner it sits in and the theme name of the emblem icon.
using Emblem = QPair<Qt::Corner, QString>;

// The base icon with each emblem painted into its corner at a third to a half of the
// icon's size, at every size the base icon offers (or the usual sizes when it offers
// none). An emblem that the theme does not have is left out; with no emblem to paint,
// the base icon comes back unchanged.
QIcon withEmblems(const QIcon &base, const Emblem &emblem);
QIcon withEmblems(const QIcon &base, const QList<Emblem> &emblems);
// Same, with an emblem icon given directly instead of by theme name (for tests and
// emblems that are not part of the theme).
QIcon withEmblemIcons(const QIcon &base, const QList<QPair<Qt::Corner, QIcon>> &emblems);
}
