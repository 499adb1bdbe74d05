/*
 * Tests the auxiliary-parameter registry. Each parameter id is built from one JSON body member and
 * checked for validity, display text and cloning. The file also checks the registry's lookups by
 * id and key, its prototypes, which ids can be filtered, the parameter groups read from the
 * fixture root, the editor widget each type makes, and the line-edit value helpers. Every slot
 * with a matching _data function runs once per row, reading its columns through QFETCH. The
 * English texts expected below hold only because the macro at the end sets the locale, root and
 * time zone before the registry or dictionary is first used.
 */
#include "CoreTestMain.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>

#include <memory>

// Each private slot is one test function, and QTest::qExec runs them in declaration order; a slot
// named x_data supplies the rows that x is run over.
class AuxParTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valueFromBody_data();
    void valueFromBody();
    void sourceText_data();
    void sourceText();
    void registryLookups();
    void prototypesFollowTheTable();
    void filterable_data();
    void filterable();
    void groupDefinitions();
    void editors();
    void lineEditValues();
};

// The rows come from a local table so that each case reads on one line. An empty member leaves the
// key out of the body, which is a different case from the JSON literal null.
void AuxParTest::valueFromBody_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("member"); // JSON text of the body member; empty: absent
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");

    // The rows pin down several parsing rules. -1 is invalid for both Pid and EndTime while -5 is
    // valid, so the rejection is of that one value, not of negative numbers. Signals 34 to 49 are
    // named upward from SIGRTMIN, and 50 to 64 downward from SIGRTMAX, since 64 - 50 = 14. For the
    // yes/no types, success is expected for "success, then failed", so the true word wins when
    // both appear.
    const struct {
        const char *name;
        int id;
        const char *member;
        bool valid;
        const char *text;
    } rows[] = {
        // Integer
        {"pid number", AuxParId::Pid, "1234", true, "1234"},
        {"pid -1", AuxParId::Pid, "-1", false, ""},
        {"pid numeric text", AuxParId::Pid, "\"77\"", true, "77"},
        {"pid text", AuxParId::Pid, "\"abc\"", false, ""},
        {"pid null", AuxParId::Pid, "null", false, ""},
        {"pid absent", AuxParId::Pid, "", false, ""},
        {"uid 0", AuxParId::Uid, "0", true, "0"},
        // LongLong: the test is on the 64-bit value
        {"unixtime 2^32-1", AuxParId::UnixTime, "4294967295", true, "4294967295"},
        {"start_time text", AuxParId::StartTime, "\"1700000000\"", true, "1700000000"},
        {"end_time -1", AuxParId::EndTime, "-1", false, ""},
        {"end_time -5", AuxParId::EndTime, "-5", true, "-5"},
        // MAC labels: five decimal fields; the stand-in library names levels "Level n"
        {"subj", AuxParId::Subj, "\"1:2:0:0:0\"", true, "MAC level: Level 1, MIC level: High, MAC categories: 0x0"},
        {"obj categories", AuxParId::Obj, "\"0:0:5:0:0\"", true, "MAC level: Level 0, MIC level: Low, MAC categories: 0,2"},
        {"obj_new unnamed level", AuxParId::ObjNew, "\"9:0:0:0:0\"", true, "MAC level: , MIC level: Low, MAC categories: 0x0"},
        {"subj four fields", AuxParId::Subj, "\"1:2:0:0\"", false, ""},
        {"subj six fields", AuxParId::Subj, "\"1:2:0:0:0:0\"", false, ""},
        {"subj letter", AuxParId::Subj, "\"1:x:0:0:0\"", false, ""},
        {"subj empty fields", AuxParId::Subj, "\"::::\"", false, ""},
        {"subj number", AuxParId::Subj, "12", false, ""},
        // Signals
        {"signal 9", AuxParId::Signal, "9", true, "SIGKILL"},
        {"signal 31", AuxParId::Signal, "31", true, "SIGSYS"},
        {"signal 32 has no name", AuxParId::Signal, "32", true, ""},
        {"signal 34", AuxParId::Signal, "34", true, "SIGRTMIN"},
        {"signal 49", AuxParId::Signal, "49", true, "SIGRTMIN+15"},
        {"signal 50", AuxParId::Signal, "50", true, "SIGRTMAX-14"},
        {"signal 64", AuxParId::Signal, "64", true, "SIGRTMAX"},
        // Yes/no: substring tests, true words first
        {"result failed", AuxParId::ResultBool, "\"failed\"", true, "failed"},
        {"result fail", AuxParId::ResultBool, "\"fail\"", true, "failed"},
        {"result ok", AuxParId::ResultBool, "\"ok\"", false, ""},
        {"result success", AuxParId::ResultBool, "\"success\"", true, "success"},
        {"result both words", AuxParId::ResultBool, "\"success, then failed\"", true, "success"},
        {"result 10", AuxParId::ResultBool, "10", true, "success"},
        {"result 0", AuxParId::ResultBool, "0", true, "failed"},
        {"result case-sensitive", AuxParId::ResultBool, "\"SUCCESS\"", false, ""},
        {"state true", AuxParId::StateBool, "true", true, "enabled"},
        {"state false", AuxParId::StateBool, "false", true, "disabled"},
        {"state text", AuxParId::StateBool, "\"disabled\"", false, ""},
        {"onsudo yes", AuxParId::OnSudoBool, "\"yes\"", true, "yes"},
        {"onsudo unknown holds no", AuxParId::OnSudoBool, "\"unknown\"", true, "no"},
        {"success 1", AuxParId::SuccessBool, "\"1\"", true, "success"},
        {"success null", AuxParId::SuccessBool, "null", false, ""},
        // Time
        {"time ISO", AuxParId::Time, "\"2024-03-01T10:15:02+03:00\"", true, "2024-03-01T10:15:02+03:00"},
        {"time not ISO", AuxParId::Time, "\"01.03.2024\"", false, ""},
        {"time number", AuxParId::Time, "1700000000", false, ""},
        // Strings
        {"terminal", AuxParId::Terminal, "\"tty2\"", true, "tty2"},
        {"terminal empty", AuxParId::Terminal, "\"\"", false, ""},
        {"user number", AuxParId::User, "42", true, "42"},
        {"args array", AuxParId::Args, "[\"-l\"]", false, ""},
    };
    // QByteArray built from "" is empty, which is how the absent rows reach the isEmpty branch
    // below.
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.id << QByteArray(row.member) << row.valid << QString::fromUtf8(row.text);
}

void AuxParTest::valueFromBody()
{
    QFETCH(int, id);
    QFETCH(QByteArray, member);
    QFETCH(bool, valid);
    QFETCH(QString, text);

    const AuxParRegistry &registry = AuxParRegistry::instance();
    QJsonObject body;
    // The body is {"<key>":<member>}, using the prototype's own key, so Pid with "1234" becomes
    // {"pid":1234}.
    if (!member.isEmpty()) {
        const QByteArray json = "{\"" + registry.prototype(id)->key().toUtf8() + "\":" + member + "}";
        body = QJsonDocument::fromJson(json).object();
        // If a row's member is not valid JSON, the object comes back empty and the row would
        // silently turn into the absent case; printing the document makes that failure visible
        // instead.
        QVERIFY2(!body.isEmpty(), json.constData());
    }
    const std::unique_ptr<AuxPar> parameter(registry.createFromBody(id, body));
    QVERIFY(parameter);
    QCOMPARE(parameter->id(), id);
    // Invalid rows all expect empty text, so this also checks that a rejected value shows nothing.
    QCOMPARE(parameter->isValid(), valid);
    QCOMPARE(parameter->text(), text);

    // A clone is the same class with the same value.
    const std::unique_ptr<AuxPar> copy(parameter->clone());
    QCOMPARE(copy->id(), id);
    QCOMPARE(copy->value, parameter->value);
    QCOMPARE(copy->text(), text);
}

// Source names are looked up by exact key. "PAM" misses, and the key "unrecognized" shows the same
// text as any unknown key.
void AuxParTest::sourceText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("known") << QStringLiteral("pam") << QStringLiteral("Pluggable authentication modules");
    QTest::newRow("unknown") << QStringLiteral("mystery") << QStringLiteral("Unrecognized source");
    QTest::newRow("case matters") << QStringLiteral("PAM") << QStringLiteral("Unrecognized source");
    QTest::newRow("the unrecognized entry itself") << QStringLiteral("unrecognized") << QStringLiteral("Unrecognized source");
}

void AuxParTest::sourceText()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    // A freshly created parameter is invalid until value is assigned. Assigning any string key
    // makes it valid, even an unknown one, whose text is then the fallback.
    const std::unique_ptr<AuxPar> source(AuxParRegistry::instance().create(AuxParId::Source));
    QVERIFY(!source->isValid());
    source->value = key;
    QVERIFY(source->isValid());
    QCOMPARE(source->text(), text);
}

void AuxParTest::registryLookups()
{
    // instance() is expected to hand back the same object on every call, which the address
    // comparison checks.
    const AuxParRegistry &registry = AuxParRegistry::instance();
    QCOMPARE(&registry, &AuxParRegistry::instance());
    // -1, Count and 1000 all lie outside 0..Count-1, and every lookup path must then give null.
    // That includes createFromBody, even when the body holds a usable pid member.
    for (int id : {-1, AuxParId::Count, 1000}) {
        QVERIFY(!registry.create(id));
        QVERIFY(!registry.prototype(id));
        QVERIFY(!registry.createFromBody(id, QJsonObject{{QStringLiteral("pid"), 1}}));
    }
    // idForKey is case-sensitive and returns -1 for unknown, upper-case or empty keys.
    QCOMPARE(registry.idForKey(QStringLiteral("pid")), AuxParId::Pid);
    QCOMPARE(registry.idForKey(QStringLiteral("type_ru")), AuxParId::TypeRu);
    QCOMPARE(registry.idForKey(QStringLiteral("PID")), -1);
    QCOMPARE(registry.idForKey(QString()), -1);
}

// ids() must list 0..Count-1 in order, with each prototype reporting its own index. The key set
// having Count members proves that no two ids share a key.
void AuxParTest::prototypesFollowTheTable()
{
    const AuxParRegistry &registry = AuxParRegistry::instance();
    QCOMPARE(registry.ids().size(), AuxParId::Count);
    QSet<QString> keys;
    for (int i = 0; i < registry.ids().size(); ++i) {
        const int id = registry.ids().at(i);
        QCOMPARE(id, i);
        const AuxPar *prototype = registry.prototype(id);
        QVERIFY(prototype);
        QCOMPARE(prototype->id(), id);
        QVERIFY(!prototype->isValid());
        QVERIFY(!prototype->title().isEmpty());
        keys.insert(prototype->key());
        const std::unique_ptr<AuxPar> created(registry.create(id));
        // create returns a new object rather than the prototype itself, starting from the
        // prototype's value.
        QVERIFY(created.get() != prototype);
        QCOMPARE(created->value, prototype->value);
    }
    QCOMPARE(keys.size(), AuxParId::Count);
    QCOMPARE(registry.prototype(AuxParId::AccountType)->key(), QStringLiteral("account_type"));
    QCOMPARE(registry.prototype(AuxParId::Pid)->title(), QStringLiteral("Process ID"));
    QCOMPARE(registry.prototype(AuxParId::VendorId)->title(), QStringLiteral("Vendor ID"));
}

// The time fields and the two type fields are expected to be unfilterable; the shown ids are a
// sample of the filterable ones.
void AuxParTest::filterable_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("filterable");
    for (int id : {AuxParId::EndTime, AuxParId::StartTime, AuxParId::Time, AuxParId::TypeEn, AuxParId::TypeRu, AuxParId::UnixTime})
        QTest::addRow("hidden %d", id) << id << false;
    for (int id : {AuxParId::AccountType, AuxParId::Host, AuxParId::Source, AuxParId::Undefined, AuxParId::VendorId})
        QTest::addRow("shown %d", id) << id << true;
}

void AuxParTest::filterable()
{
    QFETCH(int, id);
    QFETCH(bool, filterable);
    QCOMPARE(AuxParRegistry::isFilterable(id), filterable);
}

void AuxParTest::groupDefinitions()
{
    // addresses.json and zz-devices.json; broken.json, the element without an English
    // title and the untitled element are skipped.
    const AuxParRegistry &registry = AuxParRegistry::instance();
    QStringList titles;
    for (const ParameterGroup *group : registry.groups())
        titles.append(group->title);
    // The exact list fixes both which groups load and their order.
    QCOMPARE(titles,
             (QStringList{QStringLiteral("Address (devices)"), QStringLiteral("Device"), QStringLiteral("Device port"), QStringLiteral("Remote address"),
                          QStringLiteral("Session ID")}));

    const ParameterGroup *remote = registry.groupByTitle(QStringLiteral("Remote address"));
    QVERIFY(remote);
    // Keys keep the order of the definition file, and a group starts with an empty value.
    QCOMPARE(remote->keys, (QStringList{QStringLiteral("rhost"), QStringLiteral("addr")}));
    QCOMPARE(remote->value, QString());
    QCOMPARE(registry.groupByTitle(QStringLiteral("Session ID"))->keys, QStringList{QStringLiteral("ses")});
    QVERIFY(!registry.groupByTitle(QStringLiteral("remote address")));

    // addr appears in two groups, yet groupForKey returns "Address (devices)", not "Remote
    // address", which also lists it.
    QCOMPARE(registry.groupForKey(QStringLiteral("addr")), registry.groupByTitle(QStringLiteral("Address (devices)")));
    QCOMPARE(registry.groupForKey(QStringLiteral("rhost")), remote);
    QVERIFY(!registry.groupForKey(QStringLiteral("RHOST")));
    QVERIFY(!registry.groupForKey(QStringLiteral("nolang")));
    QVERIFY(registry.isGroupKey(QStringLiteral("devname")));
    // A key from an untitled element is not a group key, because that element was skipped as a
    // whole.
    QVERIFY(!registry.isGroupKey(QStringLiteral("untitled")));
    QVERIFY(!registry.isGroupKey(QStringLiteral("pid")));
}

void AuxParTest::editors()
{
    const AuxParRegistry &registry = AuxParRegistry::instance();

    // createEditor returns a widget without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QWidget> pid(registry.prototype(AuxParId::Pid)->createEditor());
    auto *spin = qobject_cast<QSpinBox *>(pid.get());
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 32768);
    QVERIFY(!pid->parent());

    std::unique_ptr<QWidget> subj(registry.prototype(AuxParId::Subj)->createEditor());
    auto *line = qobject_cast<QLineEdit *>(subj.get());
    QVERIFY(line);
    QCOMPARE(line->placeholderText(), QStringLiteral("0:0:0:0:0"));
    std::unique_ptr<QWidget> categories(registry.prototype(AuxParId::Categories)->createEditor());
    QCOMPARE(qobject_cast<QLineEdit *>(categories.get())->placeholderText(), QStringLiteral("0x0"));

    // Time offers no editor, and the prototype returns null for it.
    QVERIFY(!registry.prototype(AuxParId::Time)->createEditor());

    std::unique_ptr<QWidget> state(registry.prototype(AuxParId::StateBool)->createEditor());
    auto *stateCombo = qobject_cast<QComboBox *>(state.get());
    QVERIFY(stateCombo);
    QCOMPARE(stateCombo->count(), 2);
    QCOMPARE(stateCombo->itemText(0), QStringLiteral("enabled"));
    QCOMPARE(stateCombo->itemData(0), QVariant(true));
    QCOMPARE(stateCombo->itemText(1), QStringLiteral("disabled"));
    QCOMPARE(stateCombo->itemData(1), QVariant(false));

    std::unique_ptr<QWidget> signal(registry.prototype(AuxParId::Signal)->createEditor());
    auto *signalCombo = qobject_cast<QComboBox *>(signal.get());
    QVERIFY(signalCombo);
    // 62 entries are signals 1 to 31, then 34 to 64. Index 31 is therefore signal 34 (SIGRTMIN)
    // and index 61 is 64; 32 and 33 have no entry.
    QCOMPARE(signalCombo->count(), 62);
    QCOMPARE(signalCombo->itemText(0), QStringLiteral("SIGHUP"));
    QCOMPARE(signalCombo->itemData(0), QVariant(1));
    QCOMPARE(signalCombo->itemText(31), QStringLiteral("SIGRTMIN"));
    QCOMPARE(signalCombo->itemData(61), QVariant(64));

    // Every source of the dictionary, ascending by display name.
    std::unique_ptr<QWidget> source(registry.prototype(AuxParId::Source)->createEditor());
    auto *sourceCombo = qobject_cast<QComboBox *>(source.get());
    QVERIFY(sourceCombo);
    QCOMPARE(sourceCombo->count(), Dictionary::instance().sources().size());
    QStringList texts;
    for (int i = 0; i < sourceCombo->count(); ++i) {
        texts.append(sourceCombo->itemText(i));
        // Each item's data is the source key and its text is the dictionary's name for that key,
        // so a filter can use the key while the user sees the name.
        QCOMPARE(Dictionary::instance().sourceName(sourceCombo->itemData(i).toString()), sourceCombo->itemText(i));
    }
    QStringList sorted = texts;
    // std::sort compares with QString's operator<, so ascending here means by UTF-16 code units,
    // not by locale collation.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(texts, sorted);
}

void AuxParTest::lineEditValues()
{
    std::unique_ptr<QWidget> editor(AuxParRegistry::instance().prototype(AuxParId::User)->createEditor());
    AuxParRegistry::setLineEditValue(editor.get(), QStringLiteral("alice"));
    QCOMPARE(qobject_cast<QLineEdit *>(editor.get())->text(), QStringLiteral("alice"));
    QCOMPARE(AuxParRegistry::lineEditValue(editor.get()), QVariant(QStringLiteral("alice")));

    // The helpers act only on a QLineEdit: on a spin box nothing changes (its value stays 0) and
    // the read gives an invalid QVariant.
    QSpinBox spin;
    AuxParRegistry::setLineEditValue(&spin, QStringLiteral("12"));
    QCOMPARE(spin.value(), 0);
    QVERIFY(!AuxParRegistry::lineEditValue(&spin).isValid());
    // A null widget is accepted by both helpers, reading as an invalid QVariant and writing as a
    // no-op.
    QVERIFY(!AuxParRegistry::lineEditValue(nullptr).isValid());
    AuxParRegistry::setLineEditValue(nullptr, QStringLiteral("ignored"));
}

// English locale and the fixture root, so the expected titles and the groups under
// groupDefinitions match what the root holds.
KELV_CORE_TEST_MAIN(AuxParTest, "en_US.UTF-8", KELV_CORE_FIXTURE_ROOT)

#include "auxpartest.moc"
