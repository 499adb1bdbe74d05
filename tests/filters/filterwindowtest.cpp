/*
 * Drives a FilterWindow through its child widgets, found by object name, and checks what the form
 * shows, what it emits and what it stores. Each test slot gets a fresh ConfigHandler and window
 * from init. These are wired so that the window's saveConfig signal writes the settings, and every
 * configWritten makes the window reload its list of saved filters. The private helpers turn short
 * text steps into widget edits, read back the warning label and the button states, and press the
 * checkable combos either through the window system or directly. Data-driven slots pair steps or
 * rows with the expected warning, summary text or time bounds.
 */
#include "FilterWindow.h"
#include "CheckableComboBox.h"
#include "ConfigHandler.h"
#include "Dictionary.h"
#include "FilterDialogsTestSupport.h"
#include "FilterHandler.h"
#include "FilterWindowItems.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QToolButton>
#include <QWindow>

#include <memory>

// Qt Test runs init before and cleanup after every private slot, so the only state shared between
// slots is ConfigHandler's static filter list, which init clears.
class FilterWindowTest : public QObject
{
    Q_OBJECT

private:
    // Receives the window's saveConfig; destroyed after m_window in cleanup.
    std::unique_ptr<ConfigHandler> m_config;
    std::unique_ptr<FilterWindow> m_window;

    // Looks up a descendant of the window by type and object name. qFatal ends the whole run at
    // the first missing name, so callers may dereference the result without checking.
    template<typename T>
    T *child(const QString &name) const
    {
        auto *widget = m_window->findChild<T *>(name);
        if (!widget)
            qFatal("no child %s", qPrintable(name));
        return widget;
    }
    // An empty text means the form passed validation; the validation slot compares it against an
    // empty expected message.
    QString warning() const
    {
        return child<QLabel>(QStringLiteral("labelWarning"))->text();
    }
    // Expected enabled exactly when warning() is empty, as the validation slot checks row by row.
    bool applyEnabled() const
    {
        return child<QDialogButtonBox>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Apply)->isEnabled();
    }
    // The tests expect this button enabled only when the form differs from the selected saved
    // filter.
    bool saveEnabled() const
    {
        return child<QToolButton>(QStringLiteral("saveButton"))->isEnabled();
    }
    // The tests rely on both checkable combos keeping a QStandardItemModel, so that rows can be
    // ticked directly with setCheckState.
    QStandardItemModel *model(const char *combo) const
    {
        return qobject_cast<QStandardItemModel *>(child<QComboBox>(QLatin1String(combo))->model());
    }
    // The event-type row showing text.
    QStandardItem *typeItem(const QString &text) const
    {
        // findItems defaults to an exact, case-sensitive match on column 0; if two rows share a
        // text, the first one wins.
        const QList<QStandardItem *> found = model("eventTypesFilter")->findItems(text);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Scans every checkbox but keeps only the two parameter-row classes, so a main-tab checkbox
    // with the same text is never returned. The first match in findChildren order wins.
    QCheckBox *auxBox(const QString &text) const
    {
        for (QCheckBox *box : m_window->findChildren<QCheckBox *>()) {
            if ((qobject_cast<AuxParCheckBox *>(box) || qobject_cast<AuxParCustomCheckBox *>(box)) && box->text() == text)
                return box;
        }
        // qFatal ends the process, so the null return below is never reached.
        qFatal("no parameter %s", qPrintable(text));
        return nullptr;
    }
    // Precondition: box comes from auxBox. For a checkbox of any other class, the second cast
    // yields null.
    static QWidget *editorOf(QCheckBox *box)
    {
        if (auto *aux = qobject_cast<AuxParCheckBox *>(box))
            return aux->editor();
        return qobject_cast<AuxParCustomCheckBox *>(box)->editor();
    }
    // Presses the middle of box and releases it after hold ms, through the window system
    // (to the top-level window, as a real pointer does) or straight to the box.
    void clickBox(QWidget *box, int hold, bool throughWindow) const
    {
        // Centre of the box in its own coordinates.
        const QPoint center = box->rect().center();
        // windowHandle() is null until the widget has been shown, so every caller shows the window
        // first.
        if (throughWindow) {
            QWindow *window = m_window->windowHandle();
            // QTest's QWindow overloads take positions relative to the top-level window, so the
            // centre is mapped into m_window's coordinates.
            const QPoint at = box->mapTo(m_window.get(), center);
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
            // The last argument is the delay in milliseconds before the release is sent, which is
            // how the hold time reaches the combo.
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at, hold);
        } else {
            QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, center);
            QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, center, hold);
        }
    }
    // Invokes saveFilter by name through the meta-object, so it must stay an invokable slot taking
    // one QString. A failed QVERIFY here returns from this helper only; the calling test keeps
    // running with the failure recorded.
    void saveAs(const QString &name)
    {
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "saveFilter", Q_ARG(QString, name)));
    }
    // Row 0 is the "Not selected" entry. Requiring row > 0 therefore rejects both a missing name
    // (findText gives -1) and that placeholder. Changing the current index is what loads the
    // filter into the form.
    void select(const QString &name)
    {
        auto *saved = child<QComboBox>(QStringLiteral("savedFilters"));
        const int row = saved->findText(name);
        QVERIFY(row > 0);
        saved->setCurrentIndex(row);
    }
    // One step of a validation case: "tick NAME", "text NAME=VALUE", "aux TITLE=VALUE",
    // "untick all MODEL", "from future", "from after to".
    void run(const QString &step)
    {
        // Splits at the first space only. For "aux Object label=abc", verb is "aux" and rest is
        // "Object label=abc", because section(' ', 1) keeps everything after the first field.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("tick")) {
            child<QCheckBox>(rest)->setChecked(true);
        } else if (verb == QLatin1String("text")) {
            // section('=', 1) returns from the first '=' to the end, so "text id=a=b" sets "a=b".
            // A name without '=' sets an empty text.
            child<QLineEdit>(rest.section(QLatin1Char('='), 0, 0))->setText(rest.section(QLatin1Char('='), 1));
        } else if (verb == QLatin1String("aux")) {
            // For "Object label=abc", the box titled "Object label" is ticked before its editor
            // gets "abc". The cast below assumes a line-edit editor and yields null for a spin box
            // or combo.
            QCheckBox *box = auxBox(rest.section(QLatin1Char('='), 0, 0));
            box->setChecked(true);
            qobject_cast<QLineEdit *>(editorOf(box))->setText(rest.section(QLatin1Char('='), 1));
        } else if (step == QLatin1String("untick all types")) {
            // Row 0 is "Select all"; unticking it unticks every type row, as
            // selectAllFollowsTheTypes shows.
            model("eventTypesFilter")->item(0)->setCheckState(Qt::Unchecked);
        } else if (step == QLatin1String("untick all priorities")) {
            // The priority list has no "Select all" row (its eight rows map to priorities 1 to 8),
            // so each row is unticked separately.
            QStandardItemModel *priorities = model("priorityFilter");
            for (int row = 0; row < priorities->rowCount(); ++row)
                priorities->item(row)->setCheckState(Qt::Unchecked);
        } else if (step == QLatin1String("from future")) {
            // One day ahead of the wall clock, so the start is later than now whatever the current
            // seconds are.
            child<QDateTimeEdit>(QStringLiteral("dateTimeFrom"))->setDateTime(QDateTime::currentDateTime().addDays(1));
        } else if (step == QLatin1String("from after to")) {
            // Sets From to 2024-01-02 10:00 and To to 2024-01-01 10:00, a whole day earlier.
            child<QDateTimeEdit>(QStringLiteral("dateTimeFrom"))->setDateTime(QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
            child<QDateTimeEdit>(QStringLiteral("dateTimeTo"))->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
        } else if (step == QLatin1String("one minute, end seconds first")) {
            // From 10:00:40 and To 10:00:10 fall in the same minute with To's seconds smaller.
            // After rounding to whole minutes (From 10:00:00, To 10:00:59.999), the order is
            // valid.
            child<QDateTimeEdit>(QStringLiteral("dateTimeFrom"))->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(10, 0, 40)));
            child<QDateTimeEdit>(QStringLiteral("dateTimeTo"))->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(10, 0, 10)));
        } else {
            // QFAIL returns from run only; a misspelt step in a data row fails the test but lets
            // the remaining steps run.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

private Q_SLOTS:
    void init()
    {
        // Filters stored by an earlier test would otherwise reach the new window through the
        // static list.
        ConfigHandler::config().filters.clear();
        m_config = std::make_unique<ConfigHandler>();
        m_window = std::make_unique<FilterWindow>();
        // These two connections close the save loop: saveConfig writes the settings, and
        // configWritten makes the window reload its saved list. The saving and rewriting tests
        // depend on this loop to see new or changed names.
        connect(m_window.get(), &FilterWindow::saveConfig, m_config.get(), &ConfigHandler::writeConfig);
        connect(m_config.get(), &ConfigHandler::configWritten, m_window.get(), &FilterWindow::reloadSavedFilters);
    }

    void cleanup()
    {
        // The window goes first, so it never outlives the config it is connected to.
        m_window.reset();
        m_config.reset();
    }

    void formMatchesTheWindow()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Message filter"));
        QCOMPARE(m_window->size(), QSize(850, 592));
        QCOMPARE(child<QComboBox>(QStringLiteral("savedFilters"))->itemText(0), QStringLiteral("Not selected"));
        QVERIFY(!child<QToolButton>(QStringLiteral("removeButton"))->isEnabled());
        auto *types = child<QComboBox>(QStringLiteral("eventTypesFilter"));
        // -1 means no current row, which is what lets the placeholder text show.
        QCOMPARE(types->currentIndex(), -1);
        QCOMPARE(types->placeholderText(), QStringLiteral("Event types"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("nameExcludes"))->placeholderText(), QStringLiteral("succeeded"));
        QStandardItemModel *typesModel = model("eventTypesFilter");
        QCOMPARE(typesModel->item(0)->text(), QStringLiteral("Select all"));
        // Row 1 is a separator, marked through AccessibleDescriptionRole with "separator", as
        // QComboBox::insertSeparator marks it.
        QCOMPARE(typesModel->item(1)->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("separator"));
        // Fixture: two named types and the dictionary's own custom-events entry.
        QCOMPARE(typesModel->rowCount(), 2 + int(Dictionary::instance().eventTypes().size()));
        QVERIFY(typeItem(QStringLiteral("Custom events")));
        QStandardItemModel *priorities = model("priorityFilter");
        // Eight priority rows, of which row 0 is red and row 3 dark yellow.
        QCOMPARE(priorities->rowCount(), 8);
        QCOMPARE(priorities->item(0)->foreground().color(), QColor(Qt::red));
        QCOMPARE(priorities->item(3)->foreground().color(), QColor(Qt::darkYellow));

        // Every filterable parameter and every group, sorted by their texts.
        const QList<AuxParCheckBox *> aux = m_window->findChildren<AuxParCheckBox *>();
        const QList<AuxParCustomCheckBox *> custom = m_window->findChildren<AuxParCustomCheckBox *>();
        // These fixed counts change whenever a parameter or group row is added to the window.
        QCOMPARE(aux.size(), 49);
        QCOMPARE(custom.size(), 2);
        auto *layout = child<QWidget>(QStringLiteral("scrollAreaAuxContents"))->findChild<QGridLayout *>(QStringLiteral("auxLayout"));
        QVERIFY(layout);
        QStringList texts;
        // Reads column 0 of rows 0 to 50 of the grid. This assumes one checkbox per row with no
        // gaps; a missing row makes itemAtPosition return null.
        for (int row = 0; row < aux.size() + custom.size(); ++row)
            texts << qobject_cast<QCheckBox *>(layout->itemAtPosition(row, 0)->widget())->text();
        QStringList sorted = texts;
        // std::sort uses QString's operator<, which compares UTF-16 code units, so "Z" precedes
        // "a". The layout must follow that order, not a locale one.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(texts, sorted);
    }

    void validation_data()
    {
        // Each row lists steps for run and the exact expected warning; an empty message means the
        // form is valid.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("message");

        // Expecting this empty text also means Apply and "Save as" must be enabled.
        const QString empty;
        // The untouched form has no condition ticked.
        QTest::newRow("nothing ticked") << QStringList{} << QStringLiteral("No filters selected.");
        QTest::newRow("start in the future") << QStringList{QStringLiteral("tick checkBoxFrom"), QStringLiteral("from future")}
                                             << QStringLiteral("Start time is greater than current.");
        QTest::newRow("start after end") << QStringList{QStringLiteral("tick checkBoxFrom"), QStringLiteral("tick checkBoxTo"), QStringLiteral("from after to")}
                                         << QStringLiteral("Start time is greater than end time.");
        // Both within one minute, whatever seconds the editors hold unseen.
        QTest::newRow("start and end in one minute")
            << QStringList{QStringLiteral("tick checkBoxFrom"), QStringLiteral("tick checkBoxTo"), QStringLiteral("one minute, end seconds first")} << empty;
        // Only To is ticked, so the From-after-To order is not checked; the comparison applies
        // only when both bounds are ticked.
        QTest::newRow("end before start, no start") << QStringList{QStringLiteral("tick checkBoxTo"), QStringLiteral("from after to")} << empty;
        QTest::newRow("empty ID") << QStringList{QStringLiteral("tick checkBoxId")} << QStringLiteral("Message ID is empty");
        // With both fields ticked and empty, the ID warning wins, so the ID check runs before the
        // search check.
        QTest::newRow("ID before search") << QStringList{QStringLiteral("tick checkBoxSearch"), QStringLiteral("tick checkBoxId")}
                                          << QStringLiteral("Message ID is empty");
        QTest::newRow("no event types") << QStringList{QStringLiteral("tick checkBoxTypeContains"), QStringLiteral("untick all types")}
                                        << QStringLiteral("No event types selected.");
        // Unticked types do not matter while checkBoxTypeContains is off; the ID condition keeps
        // the form from being empty.
        QTest::newRow("types unticked but unused") << QStringList{QStringLiteral("untick all types"),
                                                                  QStringLiteral("tick checkBoxId"),
                                                                  QStringLiteral("text id=a")}
                                                   << empty;
        QTest::newRow("name contains empty") << QStringList{QStringLiteral("tick checkBoxNameContains")}
                                             << QStringLiteral("\"Event name contains text\" is empty.");
        QTest::newRow("name excludes empty") << QStringList{QStringLiteral("tick checkBoxNameExcludes")}
                                             << QStringLiteral("\"Event name doesn't contain\" is empty.");
        const QStringList bothNames = {QStringLiteral("tick checkBoxNameContains"),
                                       QStringLiteral("tick checkBoxNameExcludes"),
                                       QStringLiteral("text nameContains=auth")};
        // "au" lies inside "auth", so the excluded text could never match an event that the
        // contained text selects.
        QTest::newRow("excluded text inside contained") << (bothNames + QStringList{QStringLiteral("text nameExcludes=au")})
                                                        << QStringLiteral("\"Event name doesn't contain\" is a part of \"Event name contains text\".");
        // "AU" is not found in "auth" when case counts, so this row is valid.
        QTest::newRow("part test is case-sensitive") << (bothNames + QStringList{QStringLiteral("text nameExcludes=AU")}) << empty;
        QTest::newRow("no priorities") << QStringList{QStringLiteral("tick checkBoxPriority"), QStringLiteral("untick all priorities")}
                                       << QStringLiteral("No message priorities selected.");
        QTest::newRow("empty search") << QStringList{QStringLiteral("tick checkBoxSearch")} << QStringLiteral("The search field is empty");
        QTest::newRow("search filled") << QStringList{QStringLiteral("tick checkBoxSearch"), QStringLiteral("text searchLine=root")} << empty;
        QTest::newRow("empty parameter") << QStringList{QStringLiteral("aux Object label=")} << QStringLiteral("\"Object label\" is empty.");
        QTest::newRow("bad label") << QStringList{QStringLiteral("aux Object label=abc")} << QStringLiteral("\"Object label\" is incorrect.");
        // Five colon-separated numbers are accepted.
        QTest::newRow("good label") << QStringList{QStringLiteral("aux Subject label=0:0:0:0:0")} << empty;
        // A label inside other text could never equal an event's label.
        QTest::newRow("label inside other text") << QStringList{QStringLiteral("aux Object label=label x1:2:3:4:5y")}
                                                 << QStringLiteral("\"Object label\" is incorrect.");
        // A trailing space or a sixth number is rejected, so the whole text must be a label, not
        // just begin with one.
        QTest::newRow("label with a trailing space") << QStringList{QStringLiteral("aux Subject label=0:0:0:0:0 ")}
                                                     << QStringLiteral("\"Subject label\" is incorrect.");
        QTest::newRow("label with six numbers") << QStringList{QStringLiteral("aux Subject label=1:2:3:4:5:6")}
                                                << QStringLiteral("\"Subject label\" is incorrect.");
        // Exactly MaxSearchLength characters pass.
        QTest::newRow("longest keyword") << QStringList{QStringLiteral("tick checkBoxSearch"),
                                                        QStringLiteral("text searchLine=") + QString(FilterWindow::MaxSearchLength, QLatin1Char('k'))}
                                         << empty;
        // One character more fails. The expected text names 4096, so these two rows agree only
        // while MaxSearchLength is 4096.
        QTest::newRow("keyword too long") << QStringList{QStringLiteral("tick checkBoxSearch"),
                                                         QStringLiteral("text searchLine=") + QString(FilterWindow::MaxSearchLength + 1, QLatin1Char('k'))}
                                          << QStringLiteral("The keyword is longer than 4096 characters.");
        // "Peer" is a group row; an empty group value is reported by its title.
        QTest::newRow("empty group") << QStringList{QStringLiteral("aux Peer=")} << QStringLiteral("\"Peer\" is empty.");
        // With a main-tab field and a parameter both empty, the main-tab warning is the one shown.
        QTest::newRow("main tab before parameters") << QStringList{QStringLiteral("aux Peer="), QStringLiteral("tick checkBoxSearch")}
                                                    << QStringLiteral("The search field is empty");
    }

    // After the steps run in order, the label, Apply and "Save as" must agree: both buttons are
    // enabled exactly when there is no warning.
    void validation()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, message);
        for (const QString &step : std::as_const(steps))
            run(step);
        QCOMPARE(warning(), message);
        QCOMPARE(applyEnabled(), message.isEmpty());
        QCOMPARE(child<QToolButton>(QStringLiteral("saveAsButton"))->isEnabled(), message.isEmpty());
    }

    // Value editors stay disabled until their checkbox is ticked, on the main tab and among the
    // parameter rows alike.
    void valueWidgetsFollowTheirCheckBoxes()
    {
        auto *id = child<QLineEdit>(QStringLiteral("id"));
        QVERIFY(!id->isEnabled());
        run(QStringLiteral("tick checkBoxId"));
        QVERIFY(id->isEnabled());
        QCheckBox *pid = auxBox(QStringLiteral("Process ID"));
        QVERIFY(!editorOf(pid)->isEnabled());
        pid->setChecked(true);
        QVERIFY(editorOf(pid)->isEnabled());
    }

    // "Select all" mirrors the rows. Unticking one type unticks it, re-ticking every type ticks it
    // again, and unticking it clears every row, including "Custom events".
    void selectAllFollowsTheTypes()
    {
        QStandardItemModel *types = model("eventTypesFilter");
        QStandardItem *selectAll = types->item(0);
        QStandardItem *devices = typeItem(QStringLiteral("Devices"));
        devices->setCheckState(Qt::Unchecked);
        QCOMPARE(selectAll->checkState(), Qt::Unchecked);
        devices->setCheckState(Qt::Checked);
        QCOMPARE(selectAll->checkState(), Qt::Checked);
        selectAll->setCheckState(Qt::Unchecked);
        // Qt::Unchecked is 0, so the negation holds only for an unticked row.
        QVERIFY(!typeItem(QStringLiteral("Authorization"))->checkState());
        QVERIFY(!typeItem(QStringLiteral("Custom events"))->checkState());
    }

    void typeListTicksWithoutChoosing()
    {
        // Key, popup and mouse events below need a shown, exposed window.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        run(QStringLiteral("tick checkBoxTypeContains"));
        auto *types = child<QComboBox>(QStringLiteral("eventTypesFilter"));
        // Down on the closed combo does not choose a row; the index stays at -1, so the summary
        // text keeps showing.
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentIndex(), -1);

        // A click on a row of the open list ticks or unticks it and leaves the list open.
        types->showPopup();
        QAbstractItemView *list = types->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex devices = typeItem(QStringLiteral("Devices"))->index();
        // All types start ticked, so this click unticks Devices, and "Select all" falls to
        // Unchecked with it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(devices).center());
        QCOMPARE(typeItem(QStringLiteral("Devices"))->checkState(), Qt::Unchecked);
        QCOMPARE(model("eventTypesFilter")->item(0)->checkState(), Qt::Unchecked);
        QVERIFY(list->isVisible());
        QCOMPARE(types->currentIndex(), -1);
        // Space on "Select all" in the open list ticks every row again; Return only closes.
        list->setCurrentIndex(model("eventTypesFilter")->index(0, 0));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(typeItem(QStringLiteral("Devices"))->checkState(), Qt::Checked);
        QVERIFY(list->isVisible());
        types->hidePopup();
        // After the list closes, the filter still carries the re-ticked types.
        QVERIFY(!m_window->currentFilter().eventTypes.isEmpty());
    }

    // The click that opens a list is released over whatever entry the list shows under the
    // pointer; that release must not tick or untick it.
    void openingNeverChangesTheList_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::newRow("event types") << QStringLiteral("eventTypesFilter");
        QTest::newRow("priorities") << QStringLiteral("priorityFilter");
    }

    void openingNeverChangesTheList()
    {
        QFETCH(QString, combo);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Ticks the conditions that own both lists before any click on them.
        run(QStringLiteral("tick checkBoxTypeContains"));
        run(QStringLiteral("tick checkBoxPriority"));
        auto *box = child<CheckableComboBox>(combo);
        // Snapshot of the ticked data; every open below must leave it equal.
        const QVariantList before = box->checkedData();
        // With every row ticked by default, the summary reads "All".
        QCOMPARE(box->currentText(), QStringLiteral("All"));
        QAbstractItemView *list = box->view();
        // Three rounds over rows 0 and 2: round 1 presses the box frame, rounds 0 and 2 press the
        // summary field. That makes six press and release pairs, each released over a different
        // spot.
        for (int round = 0; round < 3; ++round) {
            for (int row : {0, 2}) {
                // The summary field and the box's own frame (its arrow) both open the list.
                QWidget *pressed = round == 1 ? static_cast<QWidget *>(box) : box->lineEdit();
                QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, pressed->rect().center());
                QTRY_VERIFY(list->isVisible());
                // The release is sent to the list's viewport at the row's centre, as if the
                // pointer had moved onto that entry while opening.
                QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(box->model()->index(row, 0)).center());
                QCOMPARE(box->checkedData(), before);
                QVERIFY(list->isVisible());
                box->hidePopup();
            }
        }
        // A whole click on the closed box, as a user or a test robot makes it, opens the
        // list and leaves it open and unchanged.
        for (QWidget *clicked : {static_cast<QWidget *>(box), static_cast<QWidget *>(box->lineEdit())}) {
            QTest::mouseClick(clicked, Qt::LeftButton, Qt::NoModifier, clicked->rect().center());
            QTRY_VERIFY(list->isVisible());
            // Waits 50 ms to catch a list that closes shortly after it opened.
            QTest::qWait(50);
            QVERIFY(list->isVisible());
            QCOMPARE(box->checkedData(), before);
            box->hidePopup();
        }
        // Row 0 is still ticked after all the opening clicks.
        QCOMPARE(box->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(box->currentText(), QStringLiteral("All"));
        // The closed box ignores the wheel and the arrow keys.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(box->checkedData(), before);
        // Arrow keys leave the index at -1 and the ticks unchanged.
        QCOMPARE(box->currentIndex(), -1);
    }

    // A click as the windowing system delivers it: the press opens the list, which takes
    // the pointer, so the release goes to the open list wherever the pointer is. However
    // long the button is held, the list stays open, and a click on an entry ticks or
    // unticks it without closing the list; a further click on the box closes it.
    void clickOpensTheListAndKeepsItOpen_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("hold");
        QTest::addColumn<bool>("throughWindow");
        // Two combos times three hold times times two delivery routes gives twelve rows.
        for (const char *combo : {"eventTypesFilter", "priorityFilter"}) {
            for (int hold : {0, 120, 500}) {
                // throughWindow true sends the events to the top-level QWindow; false sends them
                // straight to the box widget.
                QTest::addRow("%s, held %d ms", combo, hold) << QString::fromLatin1(combo) << hold << true;
                QTest::addRow("%s, held %d ms, sent to the box", combo, hold) << QString::fromLatin1(combo) << hold << false;
            }
        }
    }

    // Ticks both conditions, opens the list with one click, then ticks off one entry and closes
    // the list with a second click.
    void clickOpensTheListAndKeepsItOpen()
    {
        QFETCH(QString, combo);
        QFETCH(int, hold);
        QFETCH(bool, throughWindow);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        run(QStringLiteral("tick checkBoxTypeContains"));
        run(QStringLiteral("tick checkBoxPriority"));
        auto *box = child<CheckableComboBox>(combo);
        QAbstractItemView *list = box->view();
        const QVariantList before = box->checkedData();

        clickBox(box, hold, throughWindow);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(box->checkedData(), before);

        // With a "Select all" row, row 2 is the first real entry after it and the separator; the
        // priority list has none, so row 1 is its second priority.
        const int row = box->selectAllRow() >= 0 ? 2 : 1;
        const QModelIndex entry = box->model()->index(row, 0);
        // Scrolls the entry into view so its visual rect lies inside the viewport before it is
        // clicked.
        list->scrollTo(entry);
        const QPoint at = list->visualRect(entry).center();
        if (throughWindow) {
            // The open list lives in its own popup window, so the click goes to that QWindow at a
            // point mapped into the popup's coordinates.
            QWindow *popup = list->window()->windowHandle();
            QVERIFY(popup);
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, list->viewport()->mapTo(list->window(), at));
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        QVERIFY(list->isVisible());
        // Only that entry changes: one fewer ticked row than the full set, and the list stays
        // open.
        QCOMPARE(box->isChecked(row), false);
        QCOMPARE(box->checkedCount(), box->checkRowCount() - 1);

        // A further click on the box closes the list, and does not open it again.
        clickBox(box, 0, throughWindow);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(box->checkedCount(), box->checkRowCount() - 1);
    }

    void closedBoxSummarisesTheChoice_data()
    {
        // Values are priority numbers 1 to 8, one more than their row in the list.
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QString>("summary");
        // No ticks show "None", one or two show their names joined by ", ", three to seven show a
        // count, and all eight show "All".
        QTest::newRow("none") << QList<int>{} << QStringLiteral("None");
        QTest::newRow("one") << QList<int>{6} << QStringLiteral("notice");
        QTest::newRow("two") << QList<int>{6, 7} << QStringLiteral("notice, info");
        QTest::newRow("three") << QList<int>{1, 6, 7} << QStringLiteral("3 selected");
        QTest::newRow("all but one") << QList<int>{1, 2, 3, 4, 5, 6, 7} << QStringLiteral("7 selected");
        QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << QStringLiteral("All");
    }

    void closedBoxSummarisesTheChoice()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QString, summary);
        auto *priorities = child<CheckableComboBox>(QStringLiteral("priorityFilter"));
        QSignalSpy changed(priorities, &CheckableComboBox::checkedChanged);
        QStandardItemModel *items = model("priorityFilter");
        for (int row = 0; row < items->rowCount(); ++row)
            items->item(row)->setCheckState(ticked.contains(row + 1) ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(priorities->currentText(), summary);
        QCOMPARE(priorities->summaryText(), summary);
        // Every row starts ticked, so only rows that become unticked emit. For {6, 7}, six rows
        // change, giving six signals.
        QCOMPARE(changed.count(), 8 - ticked.size());
        // A saved filter shows its own choice in the same words.
        FilterPack pack;
        pack.name = QStringLiteral("p");
        // For "none", the stored filter has priorities switched off, yet loading it must still
        // show "None". The ID condition gives the pack a valid condition of its own.
        pack.checkPriorities = !ticked.isEmpty();
        pack.checkId = true;
        pack.id = QStringLiteral("x");
        pack.priorities = ticked;
        // Stored directly rather than through the window, so the list has to be reloaded by hand.
        ConfigHandler::storeFilter(pack);
        m_window->reloadSavedFilters();
        // Reset brings back the default "All", so the final summary comes from loading the filter,
        // not from what is left in the form.
        child<QDialogButtonBox>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Reset)->click();
        QCOMPARE(priorities->currentText(), QStringLiteral("All"));
        select(QStringLiteral("p"));
        QCOMPARE(priorities->currentText(), summary);
    }

    void selectAllIsOneChangeAndSummarisesAsAll()
    {
        auto *types = child<CheckableComboBox>(QStringLiteral("eventTypesFilter"));
        QSignalSpy changed(types, &CheckableComboBox::checkedChanged);
        // Unticking "Select all" counts as one checkedChanged, not one per row.
        model("eventTypesFilter")->item(0)->setCheckState(Qt::Unchecked);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(types->currentText(), QStringLiteral("None"));
        typeItem(QStringLiteral("Devices"))->setCheckState(Qt::Checked);
        QCOMPARE(types->currentText(), QStringLiteral("Devices"));
        model("eventTypesFilter")->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(types->currentText(), QStringLiteral("All"));
        QCOMPARE(types->checkedCount(), types->checkRowCount());
        // Three changes give three signals: unticking all, ticking Devices, and ticking all again.
        QCOMPARE(changed.count(), 3);
    }

    void packFromTheWidgets()
    {
        run(QStringLiteral("tick checkBoxId"));
        run(QStringLiteral("text id=auth_failed"));
        run(QStringLiteral("tick checkBoxTypeContains"));
        typeItem(QStringLiteral("Devices"))->setCheckState(Qt::Unchecked);
        QCheckBox *pid = auxBox(QStringLiteral("Process ID"));
        pid->setChecked(true);
        // The Process ID editor is a spin box.
        qobject_cast<QSpinBox *>(editorOf(pid))->setValue(1000);
        auxBox(QStringLiteral("Peer"))->setChecked(true);
        qobject_cast<QLineEdit *>(editorOf(auxBox(QStringLiteral("Peer"))))->setText(QStringLiteral("host1"));
        // Minutes are what the editor shows; the bound covers the whole minute.
        child<QDateTimeEdit>(QStringLiteral("dateTimeTo"))->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 0)));

        QSignalSpy applied(m_window.get(), &FilterWindow::applyFilters);
        QSignalSpy accepted(m_window.get(), &QDialog::accepted);
        // The window is shown before Apply is clicked.
        m_window->show();
        child<QDialogButtonBox>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Apply)->click();
        QCOMPARE(applied.count(), 1);
        QCOMPARE(accepted.count(), 1);
        // First emission, first argument. QSignalSpy can only store it this way because FilterPack
        // is registered as a metatype.
        const FilterPack pack = applied.first().first().value<FilterPack>();
        QVERIFY(pack.name.isEmpty());
        // checkFrom and checkTo stay false while the bound itself is still filled (see pack.to
        // below), because only the checkbox decides whether a bound applies.
        QVERIFY(pack.checkId && pack.checkEventTypes && !pack.checkFrom && !pack.checkTo && !pack.checkSearch);
        QVERIFY(!pack.caseSensitive && !pack.wholeWord);
        QCOMPARE(pack.id, QStringLiteral("auth_failed"));
        QVERIFY(pack.eventTypes.contains(QStringLiteral("Authorization")));
        QVERIFY(!pack.eventTypes.contains(QStringLiteral("Devices")));
        // All eight priorities are present although the priority condition is off.
        QCOMPARE(pack.priorities.size(), 8);
        QCOMPARE(pack.to, QDateTime(QDate(2024, 3, 1), QTime(12, 30, 59, 999)));
        // Only ticked parameters are included: Process ID in parameterValues, and the Peer group
        // in groupValues keyed by its group.
        QCOMPARE(pack.parameterValues.size(), 1);
        QCOMPARE(pack.parameterValues.value(AuxParId::Pid), QVariant(1000));
        QCOMPARE(pack.groupValues.size(), 1);
        QCOMPARE(pack.groupValues.cbegin().key().group->title, QStringLiteral("Peer"));
        QCOMPARE(pack.groupValues.cbegin().value(), QVariant(QStringLiteral("host1")));
    }

    void returnAppliesAndNeverResets()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QSignalSpy applied(m_window.get(), &FilterWindow::applyFilters);
        run(QStringLiteral("tick checkBoxId"));
        auto *id = child<QLineEdit>(QStringLiteral("id"));
        id->setFocus();
        // While the form is invalid, Return neither applies nor clears the ticked ID condition.
        QTest::keyClick(id, Qt::Key_Return); // invalid: nothing happens
        QCOMPARE(applied.count(), 0);
        QVERIFY(child<QCheckBox>(QStringLiteral("checkBoxId"))->isChecked());
        // Types into the empty field, so the applied ID is exactly "auth".
        QTest::keyClicks(id, QStringLiteral("auth"));
        QTest::keyClick(id, Qt::Key_Return);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.first().first().value<FilterPack>().id, QStringLiteral("auth"));
    }

    // The editors show minutes; the seconds they hold unseen (the current time's, when the
    // window was made) never narrow the filter.
    void boundsCoverWholeMinutes_data()
    {
        QTest::addColumn<QTime>("entered");
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        // 00:00:37.412 becomes From 00:00 and To 00:00:59.999.
        QTest::newRow("midnight, seconds left over") << QTime(0, 0, 37, 412) << QTime(0, 0) << QTime(0, 0, 59, 999);
        QTest::newRow("whole minute") << QTime(12, 30) << QTime(12, 30) << QTime(12, 30, 59, 999);
        // The last instant of the day keeps To unchanged rather than rolling into the next day.
        QTest::newRow("last instant of the day") << QTime(23, 59, 59, 999) << QTime(23, 59) << QTime(23, 59, 59, 999);
    }

    void boundsCoverWholeMinutes()
    {
        QFETCH(QTime, entered);
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        const QDate day(2024, 3, 1);
        // Both editors hold the same instant before the bounds are ticked. After rounding, From is
        // at or before To, so no warning is expected.
        child<QDateTimeEdit>(QStringLiteral("dateTimeFrom"))->setDateTime(QDateTime(day, entered));
        child<QDateTimeEdit>(QStringLiteral("dateTimeTo"))->setDateTime(QDateTime(day, entered));
        run(QStringLiteral("tick checkBoxFrom"));
        run(QStringLiteral("tick checkBoxTo"));
        QCOMPARE(warning(), QString());
        const FilterPack pack = m_window->currentFilter();
        QCOMPARE(pack.from, QDateTime(day, from));
        QCOMPARE(pack.to, QDateTime(day, to));
        // Shown year first, in the order of every other date of the program.
        QCOMPARE(child<QDateTimeEdit>(QStringLiteral("dateTimeTo"))->text(), QDateTime(day, entered).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }

    // Saved with real clicks from "Not selected": the new filter becomes the current one
    // and the form keeps its values, ready to apply.
    void savingKeepsTheForm()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        run(QStringLiteral("tick checkBoxId"));
        run(QStringLiteral("text id=auth"));
        run(QStringLiteral("tick checkBoxSearch"));
        run(QStringLiteral("text searchLine=root"));
        // "Save as" opens a FilterHandler dialog, which the next lines find as a child of the
        // window and confirm with Save.
        QTest::mouseClick(child<QToolButton>(QStringLiteral("saveAsButton")), Qt::LeftButton);
        auto *handler = m_window->findChild<FilterHandler *>();
        QTRY_VERIFY(handler->isVisible());
        QTest::mouseClick(handler->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save), Qt::LeftButton);

        QCOMPARE(ConfigHandler::config().filters.size(), 1);
        auto *saved = child<QComboBox>(QStringLiteral("savedFilters"));
        // No filter exists yet, so the proposed default name takes index 0.
        QCOMPARE(saved->currentText(), QStringLiteral("Event_Log_Filter_0"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("id"))->text(), QStringLiteral("auth"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("searchLine"))->text(), QStringLiteral("root"));
        QVERIFY(child<QCheckBox>(QStringLiteral("checkBoxId"))->isChecked());
        QCOMPARE(warning(), QString());
        QVERIFY(applyEnabled());
        // The form equals the filter it was just saved as.
        QVERIFY(!saveEnabled());
        QVERIFY(child<QToolButton>(QStringLiteral("removeButton"))->isEnabled());

        // Any later write of the settings leaves the form alone, edited or not.
        run(QStringLiteral("text id=auth2"));
        // Writing the settings emits configWritten, which reloads the saved list; selection and
        // edits must survive it.
        m_config->writeConfig();
        QCOMPARE(saved->currentText(), QStringLiteral("Event_Log_Filter_0"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("id"))->text(), QStringLiteral("auth2"));
        QVERIFY(saveEnabled());
        // Reset returns the selection to "Not selected", and a draft there must survive a later
        // write as well.
        child<QDialogButtonBox>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Reset)->click();
        run(QStringLiteral("tick checkBoxId"));
        run(QStringLiteral("text id=draft"));
        m_config->writeConfig();
        QCOMPARE(saved->currentIndex(), 0);
        QCOMPARE(child<QLineEdit>(QStringLiteral("id"))->text(), QStringLiteral("draft"));
    }

    // "Save filter" is enabled exactly when the form differs from the selected saved filter.
    void saveButtonAgainstTheSavedFilter_data()
    {
        QTest::addColumn<QString>("edit");
        // "text" rows go through run; the other strings are read only by the change lambda below.
        QTest::newRow("message ID") << QStringLiteral("text id=auth2");
        QTest::newRow("a type of the filter unticked") << QStringLiteral("untick Authorization");
        QTest::newRow("a type the filter lacks ticked") << QStringLiteral("tick type Devices");
        QTest::newRow("a priority unticked") << QStringLiteral("untick priority");
        QTest::newRow("case sensitive") << QStringLiteral("case sensitive");
        QTest::newRow("whole words") << QStringLiteral("whole words");
        QTest::newRow("start minute") << QStringLiteral("from minute");
        QTest::newRow("end minute") << QStringLiteral("to minute");
    }

    void saveButtonAgainstTheSavedFilter()
    {
        QFETCH(QString, edit);
        run(QStringLiteral("tick checkBoxId"));
        run(QStringLiteral("text id=auth"));
        run(QStringLiteral("tick checkBoxTypeContains"));
        typeItem(QStringLiteral("Devices"))->setCheckState(Qt::Unchecked);
        // Saving also selects the new filter, as the next check shows.
        saveAs(QStringLiteral("mine"));
        QCOMPARE(ConfigHandler::config().filters.size(), 1);
        QCOMPARE(child<QComboBox>(QStringLiteral("savedFilters"))->currentText(), QStringLiteral("mine"));
        QVERIFY(!saveEnabled());
        // Shown again from the record, the filter still equals the form.
        child<QDialogButtonBox>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Reset)->click();
        select(QStringLiteral("mine"));
        QVERIFY(child<QToolButton>(QStringLiteral("removeButton"))->isEnabled());
        QCOMPARE(child<QLineEdit>(QStringLiteral("id"))->text(), QStringLiteral("auth"));
        QCOMPARE(typeItem(QStringLiteral("Devices"))->checkState(), Qt::Unchecked);
        QVERIFY(!saveEnabled());

        auto *search = m_window->findChild<QWidget *>(QStringLiteral("SearchParametersEditor"));
        auto *from = child<QDateTimeEdit>(QStringLiteral("dateTimeFrom"));
        auto *to = child<QDateTimeEdit>(QStringLiteral("dateTimeTo"));
        // change(false) makes the edit and change(true) undoes it. For example, "to minute" moves
        // To back 60 s and then forward 60 s. The From and To checkboxes stay unticked, yet the
        // minute still counts for Save.
        const auto change = [&](bool back) {
            if (edit.startsWith(QLatin1String("text ")))
                run(back ? QStringLiteral("text id=auth") : edit);
            else if (edit == QLatin1String("untick Authorization"))
                typeItem(QStringLiteral("Authorization"))->setCheckState(back ? Qt::Checked : Qt::Unchecked);
            else if (edit == QLatin1String("tick type Devices"))
                typeItem(QStringLiteral("Devices"))->setCheckState(back ? Qt::Unchecked : Qt::Checked);
            else if (edit == QLatin1String("untick priority"))
                model("priorityFilter")->item(0)->setCheckState(back ? Qt::Checked : Qt::Unchecked);
            else if (edit == QLatin1String("case sensitive"))
                search->findChild<QCheckBox *>(QStringLiteral("registerCheckBox"))->setChecked(!back);
            else if (edit == QLatin1String("whole words"))
                search->findChild<QCheckBox *>(QStringLiteral("wholewordCheckBox"))->setChecked(!back);
            else if (edit == QLatin1String("from minute"))
                from->setDateTime(from->dateTime().addSecs(back ? -60 : 60));
            else if (edit == QLatin1String("to minute"))
                to->setDateTime(to->dateTime().addSecs(back ? 60 : -60));
        };
        change(false);
        QVERIFY(saveEnabled());
        change(true);
        QVERIFY(!saveEnabled());
    }

    // A filter whose only condition is the Peer group is saved, compared on the group's text, and
    // differs once the group is unticked and an ID is added.
    void groupConditionAloneEnablesSave()
    {
        QCheckBox *peer = auxBox(QStringLiteral("Peer"));
        peer->setChecked(true);
        auto *value = qobject_cast<QLineEdit *>(editorOf(peer));
        value->setText(QStringLiteral("host1"));
        saveAs(QStringLiteral("peer"));
        select(QStringLiteral("peer"));
        QVERIFY(!saveEnabled());
        value->setText(QStringLiteral("host2"));
        QVERIFY(saveEnabled());
        value->setText(QStringLiteral("host1"));
        QVERIFY(!saveEnabled());
        peer->setChecked(false);
        run(QStringLiteral("tick checkBoxId"));
        run(QStringLiteral("text id=x"));
        QVERIFY(saveEnabled());
    }

    void showSearchFocusesTheKeyword()
    {
        run(QStringLiteral("text searchLine=root"));
        // showSearch must show the window, tick the search condition and focus the keyword with
        // its text selected.
        m_window->showSearch();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto *search = child<QLineEdit>(QStringLiteral("searchLine"));
        QVERIFY(m_window->isVisible());
        QVERIFY(child<QCheckBox>(QStringLiteral("checkBoxSearch"))->isChecked());
        QVERIFY(search->isEnabled());
        // QTRY because focus arrives through the event loop after the window is exposed.
        QTRY_COMPARE(QApplication::focusWidget(), search);
        QCOMPARE(search->selectedText(), QStringLiteral("root"));
        QVERIFY(applyEnabled());
    }

    void savedFilterSurvivesTheSettingsFile()
    {
        QCheckBox *pid = auxBox(QStringLiteral("Process ID"));
        pid->setChecked(true);
        qobject_cast<QSpinBox *>(editorOf(pid))->setValue(1000);
        // Combo boxes keep data (a signal number, a yes/no flag) that differs from their texts.
        QCheckBox *signal = auxBox(QStringLiteral("Signal"));
        signal->setChecked(true);
        auto *signalCombo = qobject_cast<QComboBox *>(editorOf(signal));
        QVERIFY(signalCombo && signalCombo->count() > 3);
        // Index 3 needs more than three entries; its data, not its text, is what the filter
        // stores.
        signalCombo->setCurrentIndex(3);
        const QVariant signalNumber = signalCombo->currentData();
        QCheckBox *result = auxBox(QStringLiteral("Result"));
        result->setChecked(true);
        auto *resultCombo = qobject_cast<QComboBox *>(editorOf(result));
        resultCombo->setCurrentIndex(1);
        run(QStringLiteral("tick checkBoxSearch"));
        run(QStringLiteral("text searchLine=root"));
        saveAs(QStringLiteral("kept"));

        // Values come back from the file as texts; the window shows and compares them alike.
        ConfigHandler::config().filters.clear();
        ConfigHandler::readConfig();
        QCOMPARE(ConfigHandler::config().filters.size(), 1);
        m_window->reloadSavedFilters();
        // Reset unticks Process ID, so the checks after select prove the values were loaded from
        // the record.
        child<QDialogButtonBox>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Reset)->click();
        QVERIFY(!pid->isChecked());
        select(QStringLiteral("kept"));
        QVERIFY(pid->isChecked());
        QCOMPARE(qobject_cast<QSpinBox *>(editorOf(pid))->value(), 1000);
        QCOMPARE(signalCombo->currentData(), signalNumber);
        QCOMPARE(signalCombo->currentIndex(), 3);
        QCOMPARE(resultCombo->currentIndex(), 1);
        // Values read back as texts compare equal to the form's values, so Save stays disabled.
        QVERIFY(!saveEnabled());
    }

    void rewriteAndDelete()
    {
        run(QStringLiteral("tick checkBoxId"));
        run(QStringLiteral("text id=first"));
        saveAs(QStringLiteral("one"));
        select(QStringLiteral("one"));
        run(QStringLiteral("text id=second"));

        // Answers the next message box with No; the returned record is read after the click for
        // whether a box appeared and its text.
        auto no = answerNextMessageBox(QMessageBox::No);
        QTest::mouseClick(child<QToolButton>(QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(no->answered);
        QCOMPARE(no->text, QStringLiteral("Do you want to rewrite selected filter?"));
        QCOMPARE(ConfigHandler::config().filters.first().id, QStringLiteral("first"));

        auto yes = answerNextMessageBox(QMessageBox::Yes);
        QTest::mouseClick(child<QToolButton>(QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(yes->answered);
        // Yes overwrites the stored ID of the selected filter.
        QCOMPARE(ConfigHandler::config().filters.first().id, QStringLiteral("second"));
        // The selection comes back after the write.
        QCOMPARE(child<QComboBox>(QStringLiteral("savedFilters"))->currentText(), QStringLiteral("one"));
        QVERIFY(!saveEnabled());

        auto keep = answerNextMessageBox(QMessageBox::No);
        QTest::mouseClick(child<QToolButton>(QStringLiteral("removeButton")), Qt::LeftButton);
        QVERIFY(keep->answered);
        QCOMPARE(keep->text, QStringLiteral("Do you want to delete selected filter?"));
        // Answering No to the delete question keeps the filter.
        QCOMPARE(ConfigHandler::config().filters.size(), 1);

        auto remove = answerNextMessageBox(QMessageBox::Yes);
        QTest::mouseClick(child<QToolButton>(QStringLiteral("removeButton")), Qt::LeftButton);
        QVERIFY(remove->answered);
        QVERIFY(ConfigHandler::config().filters.isEmpty());
        // Only "Not selected" is left; the form is cleared with it, so no condition remains
        // ticked.
        QCOMPARE(child<QComboBox>(QStringLiteral("savedFilters"))->count(), 1);
        QVERIFY(!child<QToolButton>(QStringLiteral("removeButton"))->isEnabled());
        QCOMPARE(warning(), QStringLiteral("No filters selected."));
    }

    void saveAsProposesTheSmallestFreeName()
    {
        run(QStringLiteral("tick checkBoxId"));
        run(QStringLiteral("text id=x"));
        // Names 0 and 2 are taken, so the lowest free index is 1.
        saveAs(QStringLiteral("Event_Log_Filter_0"));
        saveAs(QStringLiteral("Event_Log_Filter_2"));
        QTest::mouseClick(child<QToolButton>(QStringLiteral("saveAsButton")), Qt::LeftButton);
        auto *handler = m_window->findChild<FilterHandler *>();
        QVERIFY(handler && handler->isVisible());
        QCOMPARE(handler->findChild<QLineEdit *>(QStringLiteral("filterName"))->text(), QStringLiteral("Event_Log_Filter_1"));

        // Confirming the proposal stores the filter under it.
        handler->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        // The new filter is added after the two existing ones.
        QCOMPARE(ConfigHandler::config().filters.size(), 3);
        QCOMPARE(ConfigHandler::config().filters.last().name, QStringLiteral("Event_Log_Filter_1"));
    }

    void searchOptionsFollowTheSavedFilter()
    {
        // Both search options are off by default.
        QCOMPARE(m_window->currentFilter().caseSensitive, false);
        QCOMPARE(m_window->currentFilter().wholeWord, false);
        FilterPack pack;
        pack.name = QStringLiteral("options");
        pack.checkSearch = true;
        pack.search = QStringLiteral("root");
        pack.caseSensitive = true;
        pack.wholeWord = true;
        ConfigHandler::storeFilter(pack);
        m_window->reloadSavedFilters();
        select(QStringLiteral("options"));
        // The search options popup is found by object name among the window's descendants.
        auto *popup = m_window->findChild<QWidget *>(QStringLiteral("SearchParametersEditor"));
        QVERIFY(popup);
        QVERIFY(popup->findChild<QCheckBox *>(QStringLiteral("registerCheckBox"))->isChecked());
        QVERIFY(popup->findChild<QCheckBox *>(QStringLiteral("wholewordCheckBox"))->isChecked());
        QVERIFY(m_window->currentFilter().caseSensitive);

        // Reset returns to "Not selected" and clears both options, the keyword and its condition.
        child<QDialogButtonBox>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Reset)->click();
        QCOMPARE(child<QComboBox>(QStringLiteral("savedFilters"))->currentIndex(), 0);
        QVERIFY(!popup->findChild<QCheckBox *>(QStringLiteral("registerCheckBox"))->isChecked());
        QVERIFY(!popup->findChild<QCheckBox *>(QStringLiteral("wholewordCheckBox"))->isChecked());
        QCOMPARE(child<QLineEdit>(QStringLiteral("searchLine"))->text(), QString());
        QVERIFY(!child<QCheckBox>(QStringLiteral("checkBoxSearch"))->isChecked());
    }

    void searchActionOpensThePopup()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The line edit owns an action named searchParametersAction that opens the search options.
        QAction *action = child<QLineEdit>(QStringLiteral("searchLine"))->findChild<QAction *>(QStringLiteral("searchParametersAction"));
        QVERIFY(action);
        action->trigger();
        auto *popup = m_window->findChild<QWidget *>(QStringLiteral("SearchParametersEditor"));
        QVERIFY(popup->isVisible());
        // The editor must open as a Qt::Popup window.
        QVERIFY(popup->windowFlags() & Qt::Popup);
        popup->close();
    }
};

// The class declares Q_OBJECT inside a .cpp file, so the moc-generated file for it is included on
// the next line.
KELV_FILTER_DIALOGS_TEST_MAIN(FilterWindowTest)
#include "filterwindowtest.moc"
