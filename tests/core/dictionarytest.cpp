/*
 * Checks the single Dictionary instance: its built-in priority, month and signal tables, the
 * source and event-type titles it loads from the data root, and how Event and the parameter
 * registry pick a language for their texts. The same source is built once per configuration macro,
 * which sets the locale, the expected interface language and the root. Row data comes from
 * addEntry, where a null expected text marks a key that must be absent. Rows shared by all
 * configurations follow the #if blocks; the rows that differ between configurations sit inside
 * them.
 */
#include "CoreTestMain.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"
#include "Event.h"
#include "Language.h"

#include <QComboBox>

// Built once per case: with the fixture root in an English, a Russian, a German and a C
// locale interface, and with a root that has none of the data directories. The language and the tables are
// fixed once per process, hence one process per case.
#if defined(KELV_DICTIONARY_RUSSIAN)
#define KELV_LOCALE "ru_RU.UTF-8"
#define KELV_LANGUAGE "Russian"
#define KELV_ROOT KELV_CORE_FIXTURE_ROOT
#elif defined(KELV_DICTIONARY_GERMAN)
// The data files carry no German titles: their English ones stand in.
#define KELV_LOCALE "de_DE.UTF-8"
#define KELV_LANGUAGE "German"
#define KELV_ROOT KELV_CORE_FIXTURE_ROOT
#elif defined(KELV_DICTIONARY_C)
#define KELV_LOCALE "C"
#define KELV_LANGUAGE "C"
#define KELV_ROOT KELV_CORE_FIXTURE_ROOT
#elif defined(KELV_DICTIONARY_MISSING)
#define KELV_LOCALE "en_US.UTF-8"
#define KELV_LANGUAGE "English"
// A root with no data directories: everything read from disk is empty, while the built-in tables
// checked in builtInTables still hold in this configuration too.
#define KELV_ROOT KELV_TEST_DATA "/core/no-such-root"
#else
#define KELV_LOCALE "en_US.UTF-8"
#define KELV_LANGUAGE "English"
#define KELV_ROOT KELV_CORE_FIXTURE_ROOT
#endif

namespace
{
// Passed as the expected text to mean that the key must not be found; the row then expects an
// empty name and present == false.
const char *const absent = nullptr;

void addEntry(const char *name, const char *key, const char *expected)
{
    // The presence flag comes from the pointer, not the text: "" gives a present key with an empty
    // title, unlike absent. The custom-events row relies on this.
    QTest::newRow(name) << QString::fromUtf8(key) << (expected ? QString::fromUtf8(expected) : QString()) << bool(expected);
}
}

class DictionaryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void interfaceLanguage();
    void builtInTables();
    void sources_data();
    void sources();
    void eventTypes_data();
    void eventTypes();
    void eventTexts();
};

void DictionaryTest::interfaceLanguage()
{
    // Under the C locale the language is reported as "C", not as English.
    QCOMPARE(Language::interfaceLanguage(), QStringLiteral(KELV_LANGUAGE));
#if defined(KELV_DICTIONARY_RUSSIAN)
    QVERIFY(Language::isRussian());
#else
    QVERIFY(!Language::isRussian());
#endif
    // Both calls return the same object, so there is exactly one dictionary per process.
    QCOMPARE(&Dictionary::instance(), &Dictionary::instance());
    // The sources directory is the root followed by a fixed path that ends in a slash.
    QCOMPARE(Dictionary::instance().sourcesDir(), QStringLiteral(KELV_ROOT "/etc/kelv-event-viewer/sources/"));
}

void DictionaryTest::builtInTables()
{
    const Dictionary &dictionary = Dictionary::instance();
    // Index level - 1: priority levels run from 1 (emergency) to 8 (debug).
    const char *const priorities[] = {"emergency", "alert", "critical", "error", "warning", "notice", "info", "debug"};
    for (int level = 1; level <= 8; ++level) {
        QVERIFY(dictionary.hasPriority(Event::Priority(level)));
        // No translator is installed, so the source texts show.
        QCOMPARE(dictionary.priorityName(Event::Priority(level)), QString::fromLatin1(priorities[level - 1]));
    }
    QCOMPARE(dictionary.priorityNames().size(), 8);
    // NoPriority and any level above 8 have no name: priorityName gives an empty string rather
    // than failing.
    QVERIFY(!dictionary.hasPriority(Event::NoPriority));
    QCOMPARE(dictionary.priorityName(Event::NoPriority), QString());
    QCOMPARE(dictionary.priorityName(Event::Priority(9)), QString());

    QCOMPARE(dictionary.month(QStringLiteral("Jan")), 1);
    QCOMPARE(dictionary.month(QStringLiteral("May")), 5);
    QCOMPARE(dictionary.month(QStringLiteral("Dec")), 12);
    // Month lookup uses three-letter English abbreviations and is case-sensitive; an unknown or
    // empty name gives 0.
    QCOMPARE(dictionary.month(QStringLiteral("jan")), 0);
    QCOMPARE(dictionary.month(QString()), 0);

    // Numbers 1 to 64 minus the gaps at 32 and 33 give 62 names; the real-time names count from
    // SIGRTMIN at 34 up to SIGRTMAX at 64.
    QCOMPARE(dictionary.signalNames().size(), 62);
    QCOMPARE(dictionary.signalName(1), QStringLiteral("SIGHUP"));
    QCOMPARE(dictionary.signalName(16), QStringLiteral("SIGSTKFLT"));
    QCOMPARE(dictionary.signalName(35), QStringLiteral("SIGRTMIN+1"));
    QCOMPARE(dictionary.signalName(63), QStringLiteral("SIGRTMAX-1"));
    for (int missing : {0, 32, 33, 65, -9})
        QCOMPARE(dictionary.signalName(missing), QString());
}

void DictionaryTest::sources_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");

#if defined(KELV_DICTIONARY_MISSING)
    addEntry("pam", "pam", absent);
    addEntry("unrecognized", "unrecognized", absent);
#elif defined(KELV_DICTIONARY_RUSSIAN)
    addEntry("white space simplified", "pam", "Модули аутентификации");
    // The first entry has no Russian title: its English one is used, and it stays first.
    addEntry("English title when no Russian one", "sudo", "Privilege elevation");
    addEntry("keys matched ignoring case", "sshd", "Сервер SSH");
    addEntry("second file", "udev", "Менеджер устройств");
    addEntry("unrecognized", "unrecognized", "Нераспознанный источник");
#else
    addEntry("white space simplified", "pam", "Pluggable authentication modules");
    addEntry("first entry wins", "sudo", "Privilege elevation");
    addEntry("keys matched ignoring case", "sshd", "SSH server");
    addEntry("second file", "udev", "Device manager");
    addEntry("unrecognized", "unrecognized", "Unrecognized source");
#endif
    // These keys are absent in every configuration, whatever the language.
    addEntry("neither the language nor English", "login", absent);
    addEntry("malformed file", "netmgr", absent);
    addEntry("object instead of array", "auditd", absent);
    addEntry("hidden file", "hidden", absent);
    addEntry("subdirectory", "inner", absent);
    addEntry("blank name", "", absent);
    // The key is used as given: " pam", with its leading space, does not find "pam".
    addEntry("key not simplified on lookup", " pam", absent);
}

void DictionaryTest::sources()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, present);
    const Dictionary &dictionary = Dictionary::instance();
    // hasSource and sourceName must agree: an absent key always gives an empty name.
    QCOMPARE(dictionary.hasSource(key), present);
    QCOMPARE(dictionary.sourceName(key), name);
}

void DictionaryTest::eventTypes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("present");

    // Present with an empty title in every configuration, even with no data root, which is why the
    // missing-root run counts exactly one event type.
    addEntry("custom events", "custom-events", "");
#if defined(KELV_DICTIONARY_MISSING)
    addEntry("auth", "auth", absent);
#else
#if defined(KELV_DICTIONARY_RUSSIAN)
    addEntry("titled", "auth", "Аутентификация");
    addEntry("upper-case name", "Zeta", "Типы зета");
    addEntry("English title when no Russian one", "legacy", "Legacy types");
#else
    addEntry("titled", "auth", "Authentication");
    addEntry("upper-case name", "Zeta", "Zeta types");
    addEntry("English title only", "legacy", "Legacy types");
#endif
    // Both directories are listed as event types, but with empty titles.
    addEntry("not JSON", "broken", "");
    addEntry("no group-params", "nogroup", "");
#endif
    // A directory without a file named after it, and a hidden directory, are not event types.
    addEntry("no file named after the directory", "nofile", absent);
    addEntry("hidden directory", ".hidden", absent);
}

void DictionaryTest::eventTypes()
{
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(bool, present);
    const Dictionary &dictionary = Dictionary::instance();
    // Presence and title are checked separately, since an empty title does not mean the type is
    // absent.
    QCOMPARE(dictionary.eventTypes().contains(key), present);
    QCOMPARE(dictionary.eventTypeTitle(key), title);
#if defined(KELV_DICTIONARY_MISSING)
    QCOMPARE(dictionary.eventTypes().size(), 1);
#else
    QCOMPARE(dictionary.eventTypes().size(), 7);
#endif
}

void DictionaryTest::eventTexts()
{
    // Carries name and type in both languages, and an rhost member that feeds the remote-address
    // group.
    const QByteArray both = R"({"ISODATE":"2024-03-01T10:15:02+03:00","MSG":{"sshd":{"name_en":"Login","name_ru":"Вход",)"
                            R"("type_en":"Sessions","type_ru":"Сеансы","rhost":"gate"}}})";
    // Has only an English type and a source the dictionary does not know.
    const QByteArray englishOnly = R"({"ISODATE":"2024-03-01T10:15:02+03:00","MSG":{"nosuch":{"type_en":"Sessions"}}})";
    const std::unique_ptr<Event> event = Event::fromJsonLine(both);
    const std::unique_ptr<Event> older = Event::fromJsonLine(englishOnly);
    QVERIFY(event && older);

#if defined(KELV_DICTIONARY_RUSSIAN)
    QCOMPARE(event->name(), QStringLiteral("Вход"));
    QCOMPARE(event->typeName(), QStringLiteral("Сеансы"));
    // Without type_ru the English type is shown rather than nothing.
    QCOMPARE(older->typeName(), QStringLiteral("Sessions"));
    QCOMPARE(event->sourceText(), QStringLiteral("Сервер SSH"));
    QCOMPARE(older->sourceText(), QStringLiteral("Нераспознанный источник"));
    // Groups are found by their title in the interface language.
    QCOMPARE(event->group(QStringLiteral("Удалённый адрес"))->value, QStringLiteral("gate"));
    // A group without a Russian title keeps its English one.
    QVERIFY(event->group(QStringLiteral("Device port")));
    // The registry still holds five groups, including those with only an English title.
    QCOMPARE(AuxParRegistry::instance().groups().size(), std::size_t(5));
#else
    QCOMPARE(event->name(), QStringLiteral("Login"));
    QCOMPARE(event->typeName(), QStringLiteral("Sessions"));
    QCOMPARE(older->typeName(), QStringLiteral("Sessions"));
#endif
#if !defined(KELV_DICTIONARY_RUSSIAN) && !defined(KELV_DICTIONARY_MISSING)
    // Any language without titles of its own reads the English ones: no source, group or
    // parameter row goes blank.
    QCOMPARE(event->sourceText(), QStringLiteral("SSH server"));
    QCOMPARE(older->sourceText(), QStringLiteral("Unrecognized source"));
    QCOMPARE(event->group(QStringLiteral("Remote address"))->value, QStringLiteral("gate"));
    QCOMPARE(AuxParRegistry::instance().groups().size(), std::size_t(5));
    // rhost is taken by a group, so nothing is left for the Undefined parameter; compare the
    // missing-root case below, where it lands there.
    QCOMPARE(event->parameter(AuxParId::Undefined)->text(), QString());
#endif

#if defined(KELV_DICTIONARY_MISSING)
    // No sources at all: every source shows the (empty) unrecognized name, the
    // filter's source list is empty and no groups exist.
    QCOMPARE(event->sourceText(), QString());
    QCOMPARE(older->sourceText(), QString());
    QVERIFY(AuxParRegistry::instance().groups().empty());
    QVERIFY(event->groups().empty());
    // With no groups loaded, rhost is an unknown member and shows up in the Undefined text as
    // "key: value".
    QCOMPARE(event->parameter(AuxParId::Undefined)->text(), QStringLiteral("rhost: gate"));
    // The Source parameter's editor is a combo box filled from the loaded sources; with none
    // loaded it has no items. The unique_ptr owns the editor.
    std::unique_ptr<QWidget> editor(AuxParRegistry::instance().prototype(AuxParId::Source)->createEditor());
    QCOMPARE(qobject_cast<QComboBox *>(editor.get())->count(), 0);
#endif
}

KELV_CORE_TEST_MAIN(DictionaryTest, KELV_LOCALE, KELV_ROOT)

#include "dictionarytest.moc"
