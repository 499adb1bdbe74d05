/*
 * Checks FilterPack equality and the GroupKey that keys its group conditions. The rows show that
 * == ignores the name, compares groups by title rather than by pointer, treats a number and its
 * text as equal, and accepts event types and priorities when the left list lies within the right
 * one, while parameter conditions must match one for one. equality() tests == and != on each row,
 * and the last slot checks that GroupKey equality and hashing follow the title and that FilterPack
 * is a registered metatype.
 */
#include "FilterPack.h"
#include "FiltersTestMain.h"

#include <QTest>

class FilterPackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void equality_data();
    void equality();
    void groupKeysCompareByTitle();
};

void FilterPackTest::equality_data()
{
    QTest::addColumn<FilterPack>("left");
    QTest::addColumn<FilterPack>("right");
    QTest::addColumn<bool>("equal");

    const FilterPack empty;
    QTest::newRow("defaults") << empty << empty << true;

    FilterPack named = empty;
    named.name = QStringLiteral("other");
    QTest::newRow("name ignored") << empty << named << true;

    // Static so the groups outlive this data slot: packs hold their addresses as keys and are
    // fetched later in equality().
    static const ParameterGroup peer{QString(), {QStringLiteral("peer")}, QStringLiteral("Peer")};
    // Another definition with the same title: the registry may be rebuilt between saving
    // a filter and comparing it.
    static const ParameterGroup peerAgain{QString(), {QStringLiteral("peer")}, QStringLiteral("Peer")};
    static const ParameterGroup port{QString(), {QStringLiteral("port")}, QStringLiteral("Port")};
    FilterPack grouped = empty;
    grouped.groupValues.insert(&peer, QStringLiteral("host1"));
    FilterPack sameTitle = empty;
    sameTitle.groupValues.insert(&peerAgain, QStringLiteral("host1"));
    FilterPack otherHost = empty;
    otherHost.groupValues.insert(&peer, QStringLiteral("host2"));
    FilterPack otherGroup = empty;
    otherGroup.groupValues.insert(&port, QStringLiteral("host1"));
    FilterPack groupNumber = empty;
    groupNumber.groupValues.insert(&port, 54003);
    FilterPack groupText = empty;
    groupText.groupValues.insert(&port, QStringLiteral("54003"));
    QTest::newRow("group: added") << empty << grouped << false;
    QTest::newRow("group: removed") << grouped << empty << false;
    // A different group object with the same title and value compares equal, so a saved filter
    // still matches after the registry is rebuilt.
    QTest::newRow("group: same title and value") << grouped << sameTitle << true;
    QTest::newRow("group: other value") << grouped << otherHost << false;
    QTest::newRow("group: other title") << grouped << otherGroup << false;
    QTest::newRow("group: number equals its text") << groupNumber << groupText << true;

    FilterPack oneType = empty;
    oneType.eventTypes = QStringList{QStringLiteral("Devices")};
    FilterPack twoTypes = empty;
    twoTypes.eventTypes = QStringList{QStringLiteral("Authorization"), QStringLiteral("Devices")};
    // Types compare as containment, not equality: one within two is equal, two against one is not,
    // and an empty left list equals any list.
    QTest::newRow("types: left within right") << oneType << twoTypes << true;
    QTest::newRow("types: right has more") << twoTypes << oneType << false;
    QTest::newRow("types: empty left") << empty << twoTypes << true;

    FilterPack onePriority = empty;
    onePriority.priorities = {4};
    FilterPack twoPriorities = empty;
    twoPriorities.priorities = {6, 4};
    // {4} lies within {6, 4} whatever the order, while the reverse direction is unequal.
    QTest::newRow("priorities: left within right") << onePriority << twoPriorities << true;
    QTest::newRow("priorities: right has more") << twoPriorities << onePriority << false;

    FilterPack number = empty;
    number.parameterValues.insert(32, 1000);
    FilterPack text = empty;
    text.parameterValues.insert(32, QStringLiteral("1000"));
    FilterPack otherValue = empty;
    otherValue.parameterValues.insert(32, 1001);
    FilterPack otherId = empty;
    otherId.parameterValues.insert(33, 1000);
    FilterPack twoConditions = number;
    twoConditions.parameterValues.insert(49, 0);
    // Values compare as text, so 1000 equals "1000" both ways, but a different id or an extra
    // condition on either side makes the packs unequal.
    QTest::newRow("parameter: number equals its text") << number << text << true;
    QTest::newRow("parameter: text equals number") << text << number << true;
    QTest::newRow("parameter: other value") << number << otherValue << false;
    QTest::newRow("parameter: other id") << number << otherId << false;
    QTest::newRow("parameter: more on the right") << number << twoConditions << false;
    QTest::newRow("parameter: more on the left") << twoConditions << number << false;

    FilterPack flag = empty;
    flag.wholeWord = true;
    QTest::newRow("one flag differs") << empty << flag << false;

    FilterPack from = empty;
    from.from = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
    QTest::newRow("from differs") << from << empty << false;

    FilterPack search = empty;
    search.search = QStringLiteral("root");
    QTest::newRow("search differs") << empty << search << false;

    FilterPack excludes = empty;
    excludes.nameExcludes = QStringLiteral("x");
    QTest::newRow("name excludes differs") << excludes << empty << false;
}

void FilterPackTest::equality()
{
    QFETCH(FilterPack, left);
    QFETCH(FilterPack, right);
    QFETCH(bool, equal);
    QCOMPARE(left == right, equal);
    QCOMPARE(left != right, !equal);
}

void FilterPackTest::groupKeysCompareByTitle()
{
    // Same title with different other fields: the keys are equal and hash alike, so in a QHash the
    // second insert overwrites the first and leaves one entry holding 2.
    const ParameterGroup registryCopy{QString(), {QStringLiteral("src_ip")}, QStringLiteral("Source address")};
    const ParameterGroup eventCopy{QStringLiteral("10.0.0.1"), {QStringLiteral("srcaddr")}, QStringLiteral("Source address")};
    const ParameterGroup other{QString(), {QStringLiteral("peer")}, QStringLiteral("Peer")};

    QVERIFY(GroupKey(&registryCopy) == GroupKey(&eventCopy));
    QCOMPARE(qHash(GroupKey(&registryCopy)), qHash(GroupKey(&eventCopy)));
    QVERIFY(!(GroupKey(&registryCopy) == GroupKey(&other)));

    QHash<GroupKey, QVariant> values;
    values.insert(&registryCopy, 1);
    values.insert(&eventCopy, 2);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.value(&registryCopy), QVariant(2));

    // A key without a group must neither crash nor equal a titled group.
    QVERIFY(GroupKey() == GroupKey());
    QVERIFY(!(GroupKey() == GroupKey(&other)));
    // QTest::addColumn and QFETCH need FilterPack as a registered metatype.
    QVERIFY(QMetaType::type("FilterPack") != QMetaType::UnknownType);
}

KELV_FILTERS_TEST_MAIN(FilterPackTest, "en_US.UTF-8")
#include "filterpacktest.moc"
