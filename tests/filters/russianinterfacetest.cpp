#include "Event.h"
#include "FilterMatcher.h"
#include "FiltersTestMain.h"
#include "Language.h"

#include <QTest>

namespace
{
const QByteArray authLine = R"({"ISODATE": "2024-03-01T10:15:02", "PRIORITY": "notice",
    "MSG": {"pam": {"message_id": "auth_failed", "name_en": "authorization failed",
    "name_ru": "ошибка авторизации", "type_en": "Authorization", "type_ru": "Авторизация"}}})";
const QByteArray englishTypeOnlyLine = R"({"ISODATE": "2024-03-01T10:15:02", "PRIORITY": "notice",
    "MSG": {"kernel": {"message_id": "m2", "name_en": "Device attached", "type_en": "Devices"}}})";
}

// The names and event types that a Russian interface tests against.
class RussianInterfaceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void conditions_data();
    void conditions();
};

void RussianInterfaceTest::initTestCase()
{
    QVERIFY(Language::isRussian());
}

void RussianInterfaceTest::conditions_data()
{
    QTest::addColumn<FilterPack>("pack");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");

    FilterPack nameContains;
    nameContains.checkNameContains = true;
    nameContains.nameContains = QString::fromUtf8("ОШИБКА");
    QTest::newRow("name contains: Russian name, any case") << nameContains << authLine << true;
    nameContains.nameContains = QStringLiteral("authorization");
    QTest::newRow("name contains: English name not used") << nameContains << authLine << false;

    FilterPack types;
    types.checkEventTypes = true;
    types.eventTypes = QStringList{QString::fromUtf8("Авторизация")};
    QTest::newRow("event types: Russian type") << types << authLine << true;
    types.eventTypes = QStringList{QStringLiteral("Authorization")};
    QTest::newRow("event types: English type not used") << types << authLine << false;
    types.eventTypes = QStringList{QStringLiteral("Devices")};
    QTest::newRow("event types: English type without a Russian one") << types << englishTypeOnlyLine << true;

    FilterPack search;
    search.checkSearch = true;
    search.wholeWord = true;
    search.search = QString::fromUtf8("Ошибка");
    QTest::newRow("search: Russian name") << search << authLine << true;
    search.search = QString::fromUtf8("ошибк");
    QTest::newRow("search: part of a Cyrillic word") << search << authLine << false;
}

void RussianInterfaceTest::conditions()
{
    QFETCH(FilterPack, pack);
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);
    const auto event = Event::fromJsonLine(line);
    QVERIFY(event);
    QCOMPARE(FilterMatcher(pack).matches(*event), expected);
}

KELV_FILTERS_TEST_MAIN(RussianInterfaceTest, "ru_RU.UTF-8")
#include "russianinterfacetest.moc"
