/*
 * Drives three dialogs through their widgets: the filter name dialog, the favourite IDs editor and
 * the application settings dialog. Every test works on the shared ConfigHandler configuration.
 * init resets it before each test function, so each one starts with no filters, three favourites,
 * a fixed log path and 1000 messages per page. The private helpers find children by object name
 * and read the editor's list and the stored favourites back as string lists. The editor and the
 * settings dialog are filled from the configuration by loadFavorites or loadSettings and write
 * back only on Save.
 */
#include "ConfigHandler.h"
#include "FavoriteIdsEditor.h"
#include "FilterDialogsTestSupport.h"
#include "FilterHandler.h"
#include "JournalSettings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

// The filter name dialog, the favourite IDs editor and the application settings dialog.
class SettingsDialogsTest : public QObject
{
    Q_OBJECT

private:
    // Stops the whole run with qFatal when a named child is missing, so that no test dereferences
    // a null pointer.
    template<typename T>
    static T *child(QWidget *parent, const char *name)
    {
        auto *widget = parent->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    // Every dialog here is expected to hold its standard buttons in a child named buttonBox.
    static QPushButton *button(QWidget *dialog, QDialogButtonBox::StandardButton which)
    {
        return child<QDialogButtonBox>(dialog, "buttonBox")->button(which);
    }
    // Returns the item texts in row order, the order the editor displays them in.
    static QStringList listed(QWidget *editor)
    {
        auto *list = child<QListWidget>(editor, "listWidget");
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }
    // Reads the stored favourites in the container's own iteration order, and the comparisons
    // below rely on that order.
    static QStringList favorites()
    {
        QStringList ids;
        for (const QString &id : ConfigHandler::config().favorites)
            ids << id;
        return ids;
    }

private Q_SLOTS:
    // Runs before each test function; restoring the shared configuration keeps one test's saves
    // from leaking into the next.
    void init()
    {
        ConfigHandler::Config &config = ConfigHandler::config();
        config.filters.clear();
        config.favorites = {QStringLiteral("auth"), QStringLiteral("boot"), QStringLiteral("login")};
        config.mainLogPath = QStringLiteral("/tavrel/log/orvan/events");
        config.messagesPerPage = 1000;
    }

    // ---- filter name dialog ----

    void nameDialogNeedsAName()
    {
        FilterHandler handler;
        QCOMPARE(handler.windowTitle(), QStringLiteral("Filter saving"));
        // Save stays disabled while the name is empty, both at the start and after the field is
        // cleared again.
        QVERIFY(!button(&handler, QDialogButtonBox::Save)->isEnabled());
        handler.setFilterName(QStringLiteral("x"));
        QVERIFY(button(&handler, QDialogButtonBox::Save)->isEnabled());
        child<QLineEdit>(&handler, "filterName")->clear();
        QVERIFY(!button(&handler, QDialogButtonBox::Save)->isEnabled());
    }

    void nameDialogAsksBeforeRewriting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("saved");
        QTest::newRow("new name") << QStringLiteral("fresh") << int(QMessageBox::No) << false << true;
        QTest::newRow("existing, No") << QStringLiteral("kept") << int(QMessageBox::No) << true << false;
        QTest::newRow("existing, Yes") << QStringLiteral("kept") << int(QMessageBox::Yes) << true << true;
        // Differs from the stored name only in case and is not asked about, so the existing-name
        // check is case-sensitive.
        QTest::newRow("differs in case only") << QStringLiteral("Kept") << int(QMessageBox::No) << false << true;
    }

    void nameDialogAsksBeforeRewriting()
    {
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, saved);
        FilterPack existing;
        existing.name = QStringLiteral("kept");
        // Puts one filter into the configuration; the size check at the end shows that the dialog
        // never stores a filter itself and only emits saveFilter.
        ConfigHandler::storeFilter(existing);

        FilterHandler handler;
        QSignalSpy spy(&handler, &FilterHandler::saveFilter);
        handler.setFilterName(name);
        handler.show();
        // A box that opens unasked blocks the test, so only the asked rows answer one.
        auto reply = asked ? answerNextMessageBox(QMessageBox::StandardButton(answer)) : std::make_shared<MessageBoxAnswer>();
        // Any rewrite question opens during the click itself, so the reply already records whether
        // a box was answered, and its text, when the click returns.
        button(&handler, QDialogButtonBox::Save)->click();
        QCOMPARE(reply->answered, asked);
        if (asked)
            QCOMPARE(reply->text, QStringLiteral("Filter with this name already exists. Do you want to rewrite selected filter?"));
        QCOMPARE(spy.count(), saved ? 1 : 0);
        if (saved)
            QCOMPARE(spy.first().first().toString(), name);
        // The dialog closes in every row, including the one where the rewrite is refused and
        // nothing is emitted.
        QVERIFY(!handler.isVisible());
        QCOMPARE(ConfigHandler::config().filters.size(), 1);
    }

    void nameDialogCancelSendsNothing()
    {
        FilterHandler handler;
        QSignalSpy spy(&handler, &FilterHandler::saveFilter);
        handler.setFilterName(QStringLiteral("x"));
        handler.show();
        button(&handler, QDialogButtonBox::Cancel)->click();
        QVERIFY(!handler.isVisible());
        QCOMPARE(spy.count(), 0);
    }

    // ---- favourite IDs ----

    void favoritesOpenInOrder()
    {
        // Inserted last yet expected first: the editor lists the IDs in ascending order, with
        // digits before letters.
        ConfigHandler::config().favorites.insert(QStringLiteral("123"));
        FavoriteIdsEditor editor;
        editor.loadFavorites();
        QCOMPARE(editor.windowTitle(), QStringLiteral("Favorite message IDs"));
        QCOMPARE(listed(&editor), (QStringList{QStringLiteral("123"), QStringLiteral("auth"), QStringLiteral("boot"), QStringLiteral("login")}));
        // Nothing has been typed, selected or changed, so Save, plus and minus all start disabled.
        QVERIFY(!button(&editor, QDialogButtonBox::Save)->isEnabled());
        QVERIFY(!child<QToolButton>(&editor, "buttonPlus")->isEnabled());
        QVERIFY(!child<QToolButton>(&editor, "buttonMinus")->isEnabled());
        QVERIFY(child<QLabel>(&editor, "labelWarning")->isHidden());
    }

    void duplicateCheckIsOnSimplifiedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("duplicate");
        QTest::addColumn<bool>("addable");
        QTest::newRow("same") << QStringLiteral("boot") << true << false;
        // Leading and trailing spaces and tabs are trimmed before the comparison, so this still
        // counts as the listed ID.
        QTest::newRow("spaces around") << QStringLiteral("  boot \t") << true << false;
        // Case is kept as typed, so a differently cased ID counts as new and can be added.
        QTest::newRow("other case") << QStringLiteral("Boot") << false << true;
        QTest::newRow("new") << QStringLiteral("shutdown") << false << true;
        QTest::newRow("prefix of a listed ID") << QStringLiteral("boo") << false << true;
        // Text that simplifies to nothing is neither reported as a duplicate nor addable.
        QTest::newRow("spaces only") << QStringLiteral("   ") << false << false;
        QTest::newRow("tab and newline") << QStringLiteral("\t\n") << false << false;
    }

    void duplicateCheckIsOnSimplifiedText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, duplicate);
        QFETCH(bool, addable);
        FavoriteIdsEditor editor;
        editor.loadFavorites();
        editor.show();
        child<QLineEdit>(&editor, "lineEdit")->setText(typed);
        QCOMPARE(child<QLabel>(&editor, "labelWarning")->isVisible(), duplicate);
        // The warning text is fixed, and it is checked even in rows where the label stays hidden.
        QCOMPARE(child<QLabel>(&editor, "labelWarning")->text(), QStringLiteral("This ID is already in the favorites."));
        QCOMPARE(child<QToolButton>(&editor, "buttonPlus")->isEnabled(), addable);
        child<QLineEdit>(&editor, "lineEdit")->clear();
        // Clearing the field resets both the warning and the plus button.
        QVERIFY(!child<QLabel>(&editor, "labelWarning")->isVisible());
        QVERIFY(!child<QToolButton>(&editor, "buttonPlus")->isEnabled());
    }

    void blankIdIsNeverAdded()
    {
        FavoriteIdsEditor editor;
        editor.loadFavorites();
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const QStringList before = listed(&editor);
        auto *line = child<QLineEdit>(&editor, "lineEdit");
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral("   "));
        // Return with blank text must not add anything through the default button either.
        QTest::keyClick(line, Qt::Key_Return);
        // The slot itself refuses too, whatever enabled the button.
        QVERIFY(QMetaObject::invokeMethod(&editor, "on_buttonPlus_clicked"));
        QCOMPARE(listed(&editor), before);
        // With the list unchanged there is nothing to save.
        QVERIFY(!button(&editor, QDialogButtonBox::Save)->isEnabled());
    }

    void addRemoveAndSave()
    {
        FavoriteIdsEditor editor;
        editor.loadFavorites();
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto *line = child<QLineEdit>(&editor, "lineEdit");
        line->setFocus();
        // Outer spaces are dropped and the inner run is collapsed to one, so the entry becomes
        // "new id".
        QTest::keyClicks(line, QStringLiteral("  new   id "));
        // Return adds the ID and does not close the dialog.
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(editor.isVisible());
        // Adding empties the field, ready for the next ID.
        QCOMPARE(line->text(), QString());
        QCOMPARE(listed(&editor).last(), QStringLiteral("new id"));
        QVERIFY(button(&editor, QDialogButtonBox::Save)->isEnabled());

        auto *list = child<QListWidget>(&editor, "listWidget");
        // Rows 0 and 2 of auth, boot, login and new id are auth and login; removing both leaves
        // boot and new id.
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        QVERIFY(child<QToolButton>(&editor, "buttonMinus")->isEnabled());
        child<QToolButton>(&editor, "buttonMinus")->click();
        QCOMPARE(listed(&editor), (QStringList{QStringLiteral("boot"), QStringLiteral("new id")}));
        // Removal leaves no selection, so minus is disabled again.
        QVERIFY(!child<QToolButton>(&editor, "buttonMinus")->isEnabled());

        // Whoever listens to accepted() already sees the new set.
        QStringList seenOnAccept;
        connect(&editor, &QDialog::accepted, this, [&seenOnAccept] {
            seenOnAccept = favorites();
        });
        // Save writes the configuration before accepted() is emitted, and the lambda confirms this
        // by reading the configuration there.
        button(&editor, QDialogButtonBox::Save)->click();
        const QStringList expected = {QStringLiteral("boot"), QStringLiteral("new id")};
        QCOMPARE(favorites(), expected);
        QCOMPARE(seenOnAccept, expected);
        QVERIFY(!editor.isVisible());
    }

    void cancelKeepsTheFavorites()
    {
        const QStringList before = favorites();
        FavoriteIdsEditor editor;
        editor.loadFavorites();
        editor.show();
        child<QLineEdit>(&editor, "lineEdit")->setText(QStringLiteral("extra"));
        child<QToolButton>(&editor, "buttonPlus")->click();
        child<QListWidget>(&editor, "listWidget")->item(0)->setSelected(true);
        child<QToolButton>(&editor, "buttonMinus")->click();
        // The added and removed entries lived only in the editor, so Cancel leaves the stored set
        // as it was.
        button(&editor, QDialogButtonBox::Cancel)->click();
        QCOMPARE(favorites(), before);
        // Reopening shows the stored set again.
        editor.loadFavorites();
        QCOMPARE(listed(&editor), before);
    }

    // ---- application settings ----

    void settingsSaveAndWarning()
    {
        JournalSettings dialog;
        QSignalSpy changed(&dialog, &JournalSettings::settingsChanged);
        dialog.loadSettings();
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Application settings"));
        auto *path = child<QLineEdit>(&dialog, "path");
        auto *messages = child<QSpinBox>(&dialog, "messages");
        auto *warning = child<QLabel>(&dialog, "labelWarning");
        QPushButton *save = button(&dialog, QDialogButtonBox::Save);
        QCOMPARE(path->text(), QStringLiteral("/tavrel/log/orvan/events"));
        QCOMPARE(messages->value(), 1000);
        // Save is enabled only while some value differs from what was loaded.
        QVERIFY(!save->isEnabled());
        QVERIFY(!warning->isVisible());

        messages->setValue(500);
        QVERIFY(save->isEnabled());
        QVERIFY(!warning->isVisible());
        messages->setValue(1000);
        // Going back to the loaded value disables Save again, so the dialog compares with the
        // loaded values and not with the previous edit.
        QVERIFY(!save->isEnabled());

        path->setText(QStringLiteral("/tmp/other.log"));
        QVERIFY(save->isEnabled());
        // Only a path change shows the restart warning; the page size change above did not.
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text(), QStringLiteral("New main log file path will be applied after restart."));
        path->setText(QStringLiteral("/tavrel/log/orvan/events"));
        QVERIFY(!save->isEnabled());
        QVERIFY(!warning->isVisible());

        // The spin box clamps to the range 100 to 10000: 5 becomes 100 and 20000 becomes 10000.
        messages->setValue(5);
        QCOMPARE(messages->value(), 100);
        messages->setValue(20000);
        QCOMPARE(messages->value(), 10000);
        path->setText(QStringLiteral("/tmp/other.log"));
        // Saving emits settingsChanged once and writes both the clamped page size and the new path
        // into the shared configuration.
        save->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ConfigHandler::config().messagesPerPage, 10000);
        QCOMPARE(ConfigHandler::config().mainLogPath, QStringLiteral("/tmp/other.log"));
        QVERIFY(!dialog.isVisible());
    }

    void settingsCancelChangesNothing()
    {
        JournalSettings dialog;
        QSignalSpy changed(&dialog, &JournalSettings::settingsChanged);
        dialog.loadSettings();
        dialog.show();
        child<QSpinBox>(&dialog, "messages")->setValue(300);
        button(&dialog, QDialogButtonBox::Cancel)->click();
        // Cancel neither signals nor writes, so the value set by init is still 1000.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(ConfigHandler::config().messagesPerPage, 1000);
        // Filled afresh before every showing.
        dialog.loadSettings();
        QCOMPARE(child<QSpinBox>(&dialog, "messages")->value(), 1000);
        QVERIFY(!button(&dialog, QDialogButtonBox::Save)->isEnabled());
    }
};

KELV_FILTER_DIALOGS_TEST_MAIN(SettingsDialogsTest)
#include "settingsdialogstest.moc"
