/*
 * Checks that FilterMatcher, built from a FilterPack, accepts or rejects events parsed from JSON
 * lines by Event::fromJsonLine, and that KeywordSearch finds keywords exactly where an escaped
 * QRegExp search does. Each *_data slot pairs a pack, or search settings, with a line and an
 * expected verdict, and the slot of the same name builds a matcher and compares matches() with
 * that verdict. One matcher is also run over several events in a row to show it carries no state
 * between calls. KeywordSearch is compared with the expression over every case-mapping pair and
 * many boundary characters, then timed on a one-megabyte keyword.
 */
#include "FilterMatcher.h"
#include "AuxParRegistry.h"
#include "Event.h"
#include "FiltersTestMain.h"
#include "KeywordSearch.h"

#include <QElapsedTimer>
#include <QRegExp>
#include <QTest>

namespace
{
// A pam event with most kinds of condition to test against.
const QByteArray authLine = R"({"ISODATE": "2024-03-01T10:15:02", "HOST": "ws1", "FACILITY": "authpriv",
    "PRIORITY": "notice", "MSG": {"pam": {"message_id": "auth_failed", "name_en": "authorization failed",
    "name_ru": "ошибка авторизации", "type_en": "Authorization", "type_ru": "Авторизация", "pid": 1234,
    "user": "alice", "result": "failed", "src_ip": "10.0.0.1"}}})";
// Carries neither pid nor a source address.
const QByteArray deviceLine = R"({"ISODATE": "2024-03-01T11:00:00", "PRIORITY": "err",
    "MSG": {"kernel": {"message_id": "AUTH", "name_en": "Device attached", "type_en": "Devices"}}})";

QByteArray searchLine(const QByteArray &priorityWord, const QString &user)
{
    return R"({"ISODATE": "2024-03-01T10:15:02", "FACILITY": "authpriv", "PRIORITY": ")" + priorityWord
        + R"(", "MSG": {"pam": {"message_id": "m1", "name_en": "Session", "type_en": "Tests", "user": ")" + user.toUtf8() + R"(", "src_ip": "192.168.7.7"}}})";
}

// Returns a default pack whose only condition is a pid value, which rows give either as a number
// or as text so both forms can be checked against the event's pid 1234.
FilterPack withPid(const QVariant &value)
{
    FilterPack pack;
    pack.parameterValues.insert(AuxParId::Pid, value);
    return pack;
}
}

class FilterMatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void conditions_data();
    void conditions();
    void search_data();
    void search();
    void matcherIsReusable();
    void keywordSearchAgreesWithTheExpression();
    void keywordSearchIsLinear();
};

// Each block enables one condition on top of the default pack, which enables none and so accepts
// both events, and then shows where that condition starts to reject.
void FilterMatcherTest::conditions_data()
{
    QTest::addColumn<FilterPack>("pack");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");

    const FilterPack none;
    QTest::newRow("nothing enabled, auth") << none << authLine << true;
    QTest::newRow("nothing enabled, device") << none << deviceLine << true;

    FilterPack types = none;
    types.checkEventTypes = true;
    // A check flag whose list is still empty rejects the event: enabling a list condition without
    // choosing any entry lets nothing through.
    QTest::newRow("event types: empty list") << types << authLine << false;
    types.eventTypes = QStringList{QStringLiteral("Devices"), QStringLiteral("Authorization")};
    QTest::newRow("event types: listed") << types << authLine << true;
    // One letter short of the event's "Authorization": types compare as whole text, not by prefix.
    types.eventTypes = QStringList{QStringLiteral("Authorizatio")};
    QTest::newRow("event types: exact text only") << types << authLine << false;

    FilterPack priorities = none;
    priorities.checkPriorities = true;
    QTest::newRow("priorities: empty list") << priorities << authLine << false;
    priorities.priorities = {Event::Error, Event::Notice};
    QTest::newRow("priorities: listed") << priorities << authLine << true;
    priorities.priorities = {Event::Error};
    QTest::newRow("priorities: not listed") << priorities << authLine << false;

    // The same moment as authLine's ISODATE, so "from" and "to" are inclusive bounds; moving
    // either one second past the event rejects it.
    const QDateTime eventTime(QDate(2024, 3, 1), QTime(10, 15, 2));
    FilterPack from = none;
    from.checkFrom = true;
    from.from = eventTime;
    QTest::newRow("from: equal") << from << authLine << true;
    from.from = eventTime.addSecs(1);
    QTest::newRow("from: one second later") << from << authLine << false;
    FilterPack to = none;
    to.checkTo = true;
    to.to = eventTime;
    QTest::newRow("to: equal") << to << authLine << true;
    to.to = eventTime.addSecs(-1);
    QTest::newRow("to: one second earlier") << to << authLine << false;

    FilterPack id = none;
    id.checkId = true;
    // Ids compare exactly and with case: "auth" is neither the pam event's "auth_failed" nor the
    // kernel event's "AUTH", and only "AUTH" itself matches.
    id.id = QStringLiteral("auth");
    QTest::newRow("id: prefix of the event's") << id << authLine << false;
    QTest::newRow("id: other letter case") << id << deviceLine << false;
    id.id = QStringLiteral("AUTH");
    QTest::newRow("id: exact") << id << deviceLine << true;

    FilterPack typeExcludes = none;
    typeExcludes.checkTypeExcludes = true;
    // "AUTHOR" occurs in "Authorization" when case is ignored, so the auth event is excluded while
    // the device type "Devices" passes.
    typeExcludes.typeExcludes = QStringLiteral("AUTHOR");
    QTest::newRow("type excludes: any case") << typeExcludes << authLine << false;
    QTest::newRow("type excludes: absent") << typeExcludes << deviceLine << true;
    // An empty excludes text is contained in every type, so with the check on even the device
    // event is dropped.
    typeExcludes.typeExcludes.clear();
    QTest::newRow("type excludes: empty text excludes all") << typeExcludes << deviceLine << false;

    FilterPack nameContains = none;
    nameContains.checkNameContains = true;
    nameContains.nameContains = QStringLiteral("AUTH");
    QTest::newRow("name contains: any case") << nameContains << authLine << true;
    QTest::newRow("name contains: absent") << nameContains << deviceLine << false;
    FilterPack nameExcludes = none;
    nameExcludes.checkNameExcludes = true;
    // "Failed" differs from the "failed" in "authorization failed" only in case and still excludes
    // the event.
    nameExcludes.nameExcludes = QStringLiteral("Failed");
    QTest::newRow("name excludes: any case") << nameExcludes << authLine << false;
    QTest::newRow("name excludes: absent") << nameExcludes << deviceLine << true;

    QTest::newRow("pid: other value") << withPid(100) << authLine << false;
    QTest::newRow("pid: same number") << withPid(1234) << authLine << true;
    QTest::newRow("pid: same number as text") << withPid(QStringLiteral("1234")) << authLine << true;
    // Every record carries every parameter; a pid missing from the line is an invalid
    // value, which no condition equals.
    QTest::newRow("pid: not in the line") << withPid(100) << deviceLine << false;

    FilterPack hidden = none;
    // UnixTime, TypeEn and Time are given values the event cannot match, yet the row expects a
    // pass, so conditions on these ids do not decide the verdict.
    hidden.parameterValues.insert(AuxParId::UnixTime, 1);
    hidden.parameterValues.insert(AuxParId::TypeEn, QStringLiteral("nothing like it"));
    hidden.parameterValues.insert(AuxParId::Time, QStringLiteral("never"));
    QTest::newRow("hidden ids never reject") << hidden << authLine << true;

    FilterPack outOfRange = none;
    // Ids -1 and 55 can be stored in the pack but leave the verdict unchanged.
    outOfRange.parameterValues.insert(-1, 1);
    outOfRange.parameterValues.insert(55, 1);
    QTest::newRow("unknown ids ignored") << outOfRange << authLine << true;

    FilterPack yesNo = none;
    // A yes/no condition of false passes against the line's result "failed", both as a bool and as
    // the text "false".
    yesNo.parameterValues.insert(AuxParId::ResultBool, false);
    QTest::newRow("yes/no condition") << yesNo << authLine << true;
    yesNo.parameterValues.insert(AuxParId::ResultBool, QStringLiteral("false"));
    QTest::newRow("yes/no condition reloaded as text") << yesNo << authLine << true;

    // Groups are looked up in the registry by title; QVERIFY stops the data slot if the title is
    // not registered, since every group row below needs the pointer.
    const ParameterGroup *address = AuxParRegistry::instance().groupByTitle(QStringLiteral("Source address"));
    QVERIFY(address);
    FilterPack group = none;
    group.groupValues.insert(address, QStringLiteral("10.0.0.1"));
    QTest::newRow("group: same value") << group << authLine << true;
    group.groupValues.insert(address, QStringLiteral("10.0.0.2"));
    QTest::newRow("group: other value") << group << authLine << false;
    QTest::newRow("group: not in the line") << group << deviceLine << false;
    // Numbers and booleans of a group compare by their JSON text.
    const ParameterGroup *peer = AuxParRegistry::instance().groupByTitle(QStringLiteral("Peer"));
    QVERIFY(peer);
    // Builds a pam event whose "peer" field is raw JSON, so the value can be a number, a number
    // with a fraction or a boolean rather than a string.
    const auto peerLine = [](const QByteArray &value) {
        return R"({"ISODATE": "2024-03-01T10:15:02", "PRIORITY": "notice", "MSG": {"pam": {"message_id": "m1", "peer": )" + value + "}}}";
    };
    FilterPack peerText = none;
    peerText.groupValues.insert(peer, QStringLiteral("54003"));
    QTest::newRow("group: number as text") << peerText << peerLine("54003") << true;
    // "54003.0" still matches the text "54003": the number is compared as it is written back after
    // parsing, where the zero fraction is dropped.
    QTest::newRow("group: number written with a fraction") << peerText << peerLine("54003.0") << true;
    QTest::newRow("group: other number") << peerText << peerLine("54004") << false;
    FilterPack peerNumber = none;
    peerNumber.groupValues.insert(peer, 54003);
    QTest::newRow("group: number as number") << peerNumber << peerLine("54003") << true;
    FilterPack peerTrue = none;
    peerTrue.groupValues.insert(peer, QStringLiteral("true"));
    QTest::newRow("group: boolean") << peerTrue << peerLine("true") << true;
    QTest::newRow("group: other boolean") << peerTrue << peerLine("false") << false;
    FilterPack nullGroup = none;
    // A default GroupKey points at no group; its condition is ignored, so the event passes.
    nullGroup.groupValues.insert(GroupKey(), QStringLiteral("x"));
    QTest::newRow("group: key without a group") << nullGroup << authLine << true;

    // The first failing condition decides; a later passing one does not rescue it.
    FilterPack several = none;
    // Priority, name and search all pass for authLine; adding a pid of 1, which the event's 1234
    // does not equal, makes the same pack reject it.
    several.checkPriorities = true;
    several.priorities = {Event::Notice};
    several.checkNameContains = true;
    several.nameContains = QStringLiteral("authorization");
    several.checkSearch = true;
    several.search = QStringLiteral("alice");
    QTest::newRow("all conditions pass") << several << authLine << true;
    several.parameterValues.insert(AuxParId::Pid, 1);
    QTest::newRow("one condition fails") << several << authLine << false;
}

void FilterMatcherTest::conditions()
{
    QFETCH(FilterPack, pack);
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);
    // QVERIFY ends the row if the line fails to parse, so the matcher never dereferences an empty
    // result.
    const auto event = Event::fromJsonLine(line);
    QVERIFY(event);
    QCOMPARE(FilterMatcher(pack).matches(*event), expected);
}

// The loop emits the same boundary rows twice, prefixed "substring: " and "whole word: "; where
// only the whole-word mode rejects, the expected value is !wholeWord.
void FilterMatcherTest::search_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QByteArray>("priority");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("expected");

    const QString root = QStringLiteral("root");
    for (const bool wholeWord : {false, true}) {
        const char *mode = wholeWord ? "whole word: " : "substring: ";
        auto row = [mode](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QLatin1String(mode) + QLatin1String(name)));
        };
        row("inside a sentence") << root << false << wholeWord << QByteArray("notice") << QStringLiteral("user root logged in") << true;
        row("whole text") << root << false << wholeWord << QByteArray("notice") << root << true;
        row("prefix of a word") << root << false << wholeWord << QByteArray("notice") << QStringLiteral("rootkit") << !wholeWord;
        row("suffix of a word") << root << false << wholeWord << QByteArray("notice") << QStringLiteral("chroot") << !wholeWord;
        // A letter from the Cyrillic range counts as part of a word, so with it in front "root" is
        // no whole word.
        row("after a Cyrillic letter") << root << false << wholeWord << QByteArray("notice") << QStringLiteral("\u044Froot") << !wholeWord;
        // Letters outside the basic alphabets bound words.
        row("after yo") << root << false << wholeWord << QByteArray("notice") << QStringLiteral("\u0401root") << true;
        // The keyword "info" is searched in a line whose priority is "info", and the row expects a
        // hit only in substring mode: the text searched for the priority is longer than "info" and
        // continues with letters.
        row("informational is not info") << QStringLiteral("info") << false << wholeWord << QByteArray("info") << QStringLiteral("alice") << !wholeWord;
    }
    // Keyword characters are literal: "a.b" hits "xa.by" and, in the next row, misses "axb".
    QTest::newRow("meta-characters are literal") << QStringLiteral("a.b") << false << false << QByteArray("notice") << QStringLiteral("xa.by") << true;
    QTest::newRow("dot does not match any character") << QStringLiteral("a.b") << false << false << QByteArray("notice") << QStringLiteral("axb") << false;
    // A keyword that starts and ends with non-letters still needs boundaries around it; here
    // spaces provide them.
    QTest::newRow("brackets and plus") << QStringLiteral("[x]+(") << false << true << QByteArray("notice") << QStringLiteral("say [x]+( now") << true;
    QTest::newRow("case ignored") << QStringLiteral("error") << false << false << QByteArray("notice") << QStringLiteral("Error") << true;
    QTest::newRow("case ignored, Cyrillic") << QStringLiteral("\u043E\u0448\u0438\u0431\u043A\u0430") << false << true << QByteArray("notice")
                                            << QStringLiteral("\u041E\u0428\u0418\u0411\u041A\u0410 7") << true;
    QTest::newRow("case matters") << QStringLiteral("error") << true << false << QByteArray("notice") << QStringLiteral("Error") << false;
    QTest::newRow("priority word") << QStringLiteral("warning") << true << true << QByteArray("warning") << QStringLiteral("alice") << true;
    QTest::newRow("message id") << QStringLiteral("m1") << true << true << QByteArray("notice") << QStringLiteral("alice") << true;
    // The ISODATE text is searched as it is written in the line.
    QTest::newRow("date and time") << QStringLiteral("2024-03-01T10:15:02") << true << false << QByteArray("notice") << QStringLiteral("alice") << true;
    QTest::newRow("event type") << QStringLiteral("tests") << false << true << QByteArray("notice") << QStringLiteral("alice") << true;
    QTest::newRow("event name") << QStringLiteral("session") << false << true << QByteArray("notice") << QStringLiteral("alice") << true;
    // "module" appears nowhere in searchLine, yet the row expects a hit, so text the event derives
    // for its source is searched as well.
    QTest::newRow("source display name") << QStringLiteral("module") << false << true << QByteArray("notice") << QStringLiteral("alice") << true;
    // Facility and source address are present in the line but outside the searched text, so the
    // next two rows expect misses.
    QTest::newRow("facility is not searched") << QStringLiteral("authpriv") << false << false << QByteArray("notice") << QStringLiteral("alice") << false;
    QTest::newRow("group values are not searched") << QStringLiteral("192.168.7.7") << false << false << QByteArray("notice") << QStringLiteral("alice")
                                                   << false;
    QTest::newRow("no hit anywhere") << QStringLiteral("mallory") << false << false << QByteArray("notice") << QStringLiteral("alice") << false;
}

// Builds a pack with only the search condition, using the row's case and whole-word flags, and
// matches the row's event.
void FilterMatcherTest::search()
{
    QFETCH(QString, keyword);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(QByteArray, priority);
    QFETCH(QString, user);
    QFETCH(bool, expected);

    FilterPack pack;
    pack.checkSearch = true;
    pack.search = keyword;
    pack.caseSensitive = caseSensitive;
    pack.wholeWord = wholeWord;
    const auto event = Event::fromJsonLine(searchLine(priority, user));
    QVERIFY(event);
    QCOMPARE(FilterMatcher(pack).matches(*event), expected);
}

// Users alternate between whole-word hits and misses, and "root" repeats at the end, so any state
// kept after a miss would show as a wrong verdict on a later event.
void FilterMatcherTest::matcherIsReusable()
{
    // The expression is built once; its match state must not leak from one event to the next.
    FilterPack pack;
    pack.checkSearch = true;
    pack.wholeWord = true;
    pack.search = QStringLiteral("root");
    const FilterMatcher matcher(pack);
    const QStringList users{QStringLiteral("root"), QStringLiteral("rootkit"), QStringLiteral("x root"), QStringLiteral("chroot"), QStringLiteral("root")};
    const QList<bool> expected{true, false, true, false, true};
    for (int i = 0; i < users.size(); ++i) {
        const auto event = Event::fromJsonLine(searchLine("notice", users.at(i)));
        QVERIFY(event);
        QCOMPARE(matcher.matches(*event), expected.at(i));
    }
}

namespace
{
// The search as a regular expression once did it: a substring sieve, then the escaped
// keyword, for a whole word between boundary characters or the ends of the text.
bool expressionHits(const QString &keyword, Qt::CaseSensitivity caseSensitivity, bool wholeWord, const QString &text)
{
    // Escaping makes the keyword literal; w is any character that is not a Latin letter, a digit
    // or in the Cyrillic range, and the four alternatives put the keyword between two such
    // characters, at the start, at the end, or as the whole text.
    const QString escaped = QRegExp::escape(keyword);
    QString pattern = escaped;
    if (wholeWord) {
        const QString w = QStringLiteral("[^A-Za-z\u0410-\u044F0-9]");
        pattern =
            QStringList{w + escaped + w, QLatin1Char('^') + escaped + w, w + escaped + QLatin1Char('$'), QLatin1Char('^') + escaped + QLatin1Char('$')}.join(
                QLatin1Char('|'));
    }
    QRegExp expression(pattern, caseSensitivity, QRegExp::RegExp);
    // Both checks use the same case rule and both must pass. For "root" in "chroot", contains
    // passes but the whole-word pattern needs a boundary before "root", and "h" is a letter, so
    // the result is false.
    return text.contains(keyword, caseSensitivity) && expression.indexIn(text) >= 0;
}
}

// Builds every case, evaluates each under all four combinations of case sensitivity and whole-word
// mode, counts disagreements with expressionHits and reports the first one.
void FilterMatcherTest::keywordSearchAgreesWithTheExpression()
{
    // Every pair of BMP characters linked by a case mapping, as keyword and as text, and
    // every character of the first Unicode blocks as the neighbour of a whole word.
    QHash<ushort, QVector<ushort>> related;
    // Files each BMP character under its lower, upper and case-folded forms, so one group collects
    // every character sharing a mapping; groups of one have no partner and are skipped when
    // building cases.
    for (int code = 0; code < 0x10000; ++code) {
        const QChar ch(static_cast<ushort>(code));
        if (ch.isSurrogate()) {
            continue;
        }
        for (const QChar mapped : {ch.toLower(), ch.toUpper(), ch.toCaseFolded()}) {
            QVector<ushort> &group = related[mapped.unicode()];
            if (!group.contains(ch.unicode())) {
                group.append(ch.unicode());
            }
        }
    }
    struct Case {
        QString keyword;
        QString text;
    };
    std::vector<Case> cases;
    for (const auto &group : qAsConst(related)) {
        if (group.size() < 2) {
            continue;
        }
        for (const ushort a : group) {
            for (const ushort b : group) {
                // Each ordered pair, a character with itself included, is tried between "-"
                // boundaries and as a prefix followed by the letter "x".
                cases.push_back({QString(QChar(a)), QStringLiteral("-") + QChar(b) + QStringLiteral("-")});
                cases.push_back({QString(QChar(a)), QString(QChar(b)) + QStringLiteral("x")});
            }
        }
    }
    // Every character from 1 to 0x5FF is placed before and after "root", and on both sides with
    // the keyword "ROOT", so the boundary test is exercised at each end in both case modes.
    for (int code = 1; code < 0x600; ++code) {
        const QChar c(static_cast<ushort>(code));
        cases.push_back({QStringLiteral("root"), QString(c) + QStringLiteral("root")});
        cases.push_back({QStringLiteral("root"), QStringLiteral("root") + c});
        cases.push_back({QStringLiteral("ROOT"), QStringLiteral("x") + c + QStringLiteral("root") + c});
    }
    // Characters outside the word ranges whose case mappings fall inside them.
    QString caseNeighbours = QStringLiteral("\u0130\u1E9E\u00DF\u03C2\u0401\u0451");
    // Collects characters at 0x600 and above that KeywordSearch treats as boundaries while one of
    // their case forms is not; the scan must find 0x212A.
    for (int code = 0x600; code < 0x10000; ++code) {
        const QChar c(static_cast<ushort>(code));
        if (!c.isSurrogate() && KeywordSearch::isBoundary(c.unicode())
            && (!KeywordSearch::isBoundary(c.toLower().unicode()) || !KeywordSearch::isBoundary(c.toUpper().unicode())
                || !KeywordSearch::isBoundary(c.toCaseFolded().unicode()))) {
            caseNeighbours.append(c);
        }
    }
    QVERIFY(caseNeighbours.contains(QChar(0x212A)));
    for (const QChar c : std::as_const(caseNeighbours)) {
        cases.push_back({QStringLiteral("root"), QString(c) + QStringLiteral("root")});
        cases.push_back({QStringLiteral("k"), QString(c) + QStringLiteral("k")});
        cases.push_back({QStringLiteral("ik"), QStringLiteral("a ") + c + QStringLiteral("k b")});
    }
    // Periodic keywords and texts, where a substring finder has to fall back correctly.
    cases.push_back({QStringLiteral("aab"), QStringLiteral("aaaab")});
    cases.push_back({QStringLiteral("abab"), QStringLiteral("ababxabab ab")});
    cases.push_back({QStringLiteral("aa"), QStringLiteral("aaa aa")});
    cases.push_back({QStringLiteral("aa"), QStringLiteral("aaa")});
    // Empty keyword, empty text, or both, where the two searches must agree as well.
    cases.push_back({QString(), QStringLiteral("xy")});
    cases.push_back({QString(), QStringLiteral("x y")});
    cases.push_back({QString(), QString()});
    cases.push_back({QStringLiteral("a"), QString()});

    int disagreements = 0;
    QString first;
    for (const Case &c : cases) {
        for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (const bool wholeWord : {false, true}) {
                const bool expected = expressionHits(c.keyword, sensitivity, wholeWord, c.text);
                // The post-increment is zero only at the first mismatch, so every disagreement is
                // counted but only the first is described.
                if (KeywordSearch(c.keyword, sensitivity, wholeWord).hits(c.text) != expected && disagreements++ == 0) {
                    first = QStringLiteral("\"%1\" in \"%2\" (case %3, whole word %4): expected %5")
                                .arg(c.keyword, c.text)
                                .arg(sensitivity == Qt::CaseSensitive)
                                .arg(wholeWord)
                                .arg(expected);
                }
            }
        }
    }
    QVERIFY2(disagreements == 0, qPrintable(QString::number(disagreements) + QStringLiteral(" disagreements, first: ") + first));
}

void FilterMatcherTest::keywordSearchIsLinear()
{
    // A 1 MB keyword that almost occurs everywhere in a 2 MB text: a quadratic search would
    // take hours here, a linear one milliseconds. The bound only guards against the former.
    const int size = 1 << 20;
    const QString keyword = QString(size - 1, QLatin1Char('a')) + QLatin1Char('b');
    const QString text = QString(2 * size, QLatin1Char('A'));
    QElapsedTimer timer;
    timer.start();
    for (const bool wholeWord : {false, true}) {
        FilterPack pack;
        pack.checkSearch = true;
        pack.search = keyword;
        pack.wholeWord = wholeWord;
        const FilterMatcher matcher(pack);
        const auto event = Event::fromJsonLine(searchLine("notice", text));
        QVERIFY(event);
        QVERIFY(!matcher.matches(*event));
        // The first 2^19 characters of the keyword are all "a" and hit the "A" text ignoring case
        // as a substring, but in whole-word mode letters surround every occurrence, so the
        // expected hit is exactly !wholeWord.
        QVERIFY(KeywordSearch(keyword.left(size / 2), Qt::CaseInsensitive, wholeWord).hits(text) == !wholeWord);
    }
    // The bound covers both modes together and all four searches.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed()) + QStringLiteral(" ms")));
}

KELV_FILTERS_TEST_MAIN(FilterMatcherTest, "en_US.UTF-8")
#include "filtermatchertest.moc"
