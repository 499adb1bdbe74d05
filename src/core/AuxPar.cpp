/*
 * Gives each kind of auxiliary parameter its validity check, display text and editor, all derived
 * from the one stored value. The numeric and boolean kinds start at the -1 marker and count as set
 * only when the value converts to something other than -1; the text kinds count as set when
 * non-empty. Display texts come from the dictionary, the access-control name functions or Qt's
 * "QObject" translation context. Editors are never built here: each kind describes the editor it
 * wants and hands that to the installed hook, so with no hook every editor is null. The table
 * macro at the end generates key, title, clone and editor for each named parameter.
 */
#include "AuxPar.h"

#include "Dictionary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <vdq.h>

namespace
{
// Initial value of the numeric and boolean kinds; a value equal to it means unset, so -1 itself
// can never be held as a real number.
constexpr int noValue = -1;

// Whether value converts to an int other than the "no value" marker.
bool holdsInt(const QVariant &value)
{
    // A text such as "abc" fails toInt and counts as unset, as does -1; 0 counts as set.
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number != noValue;
}

// One name from the access-control library; it hands over malloc'd text (or null).
QString takeVdqText(char *text)
{
    // Copies the text and frees it, so each result of a vdq function must pass through here
    // exactly once.
    if (!text)
        return QString();
    const QString result = QString::fromLocal8Bit(text);
    std::free(text);
    return result;
}

QString translated(const char *text)
{
    // Every text shares the "QObject" context, so the catalogue must list them under it.
    return QCoreApplication::translate("QObject", text);
}
}

// --- Integer -------------------------------------------------------------------------

AuxParBaseInteger::AuxParBaseInteger()
    : AuxPar(noValue)
{
}

bool AuxParBaseInteger::isValid() const
{
    return holdsInt(value);
}

QString AuxParBaseInteger::text() const
{
    return isValid() ? QString::number(value.toInt()) : QString();
}

QWidget *AuxParBaseInteger::createEditor() const
{
    return AuxParDetail::createEditor(*this, AuxParDetail::EditorKind::SpinBox, 0, 0, "", "", "");
}

// --- LongLong ------------------------------------------------------------------------

AuxParBaseLongLong::AuxParBaseLongLong()
    : AuxPar(noValue)
{
}

bool AuxParBaseLongLong::isValid() const
{
    // Same rule as holdsInt, on 64-bit numbers, so values beyond the int range are still accepted.
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok && number != noValue;
}

QString AuxParBaseLongLong::text() const
{
    return isValid() ? QString::number(value.toLongLong()) : QString();
}

QWidget *AuxParBaseLongLong::createEditor() const
{
    return AuxParDetail::createEditor(*this, AuxParDetail::EditorKind::LineEdit, 0, 0, "", "", "");
}

// --- Mac -----------------------------------------------------------------------------

namespace
{
constexpr int macFieldCount = 5;

// The five decimal fields of a label, or false when the text is not one.
bool macFields(const QVariant &value, int (&fields)[macFieldCount])
{
    // KeepEmptyParts makes "1::2:3:4" five pieces with an empty one, which then fails toInt,
    // instead of four pieces.
    const QStringList pieces = value.toString().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() != macFieldCount)
        return false;
    for (int i = 0; i < macFieldCount; ++i) {
        bool ok = false;
        fields[i] = pieces.at(i).toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}
}

// An empty string marks an unset label, since it fails the five-field parse.
AuxParBaseMac::AuxParBaseMac()
    : AuxPar(QString())
{
}

bool AuxParBaseMac::isValid() const
{
    int fields[macFieldCount];
    return macFields(value, fields);
}

QString AuxParBaseMac::text() const
{
    int fields[macFieldCount];
    if (!macFields(value, fields))
        return QString();
    // Only the first three fields are shown. For "2:1:6:0:0" the texts are "Level 2", "Medium" and
    // "1,2", since 6 has bits 1 and 2 set; a level outside 0..3 gets a null text and leaves its
    // place empty.
    return QCoreApplication::translate("QObject", "MAC level: %1, MIC level: %2, MAC categories: %3")
        .arg(takeVdqText(vdq_lev_get_text(fields[0], nullptr)),
             takeVdqText(vdq_ilev_get_text(fields[1], nullptr)),
             takeVdqText(vdq_cat_get_text(static_cast<long long>(fields[2]), nullptr)));
}

QWidget *AuxParBaseMac::createEditor() const
{
    return AuxParDetail::createEditor(*this, AuxParDetail::EditorKind::LineEdit, 0, 0, "", "", "");
}

// --- Signal --------------------------------------------------------------------------

AuxParBaseSignal::AuxParBaseSignal()
    : AuxPar(noValue)
{
}

bool AuxParBaseSignal::isValid() const
{
    return holdsInt(value);
}

QString AuxParBaseSignal::text() const
{
    // The number is named by the dictionary; unset values show nothing.
    return isValid() ? Dictionary::instance().signalName(value.toInt()) : QString();
}

QWidget *AuxParBaseSignal::createEditor() const
{
    return AuxParDetail::createEditor(*this, AuxParDetail::EditorKind::EmptyCombo, 0, 0, "", "", "");
}

// --- Source --------------------------------------------------------------------------

AuxParBaseSource::AuxParBaseSource()
    : AuxPar(QString())
{
}

bool AuxParBaseSource::isValid() const
{
    return !value.toString().isEmpty();
}

QString AuxParBaseSource::text() const
{
    const Dictionary &dictionary = Dictionary::instance();
    const QString key = value.toString();
    // Unlike the other kinds this does not test isValid: an empty or unknown key shows the
    // dictionary's name for "unrecognized".
    if (!key.isEmpty() && dictionary.hasSource(key))
        return dictionary.sourceName(key);
    return dictionary.sourceName(QStringLiteral("unrecognized"));
}

QWidget *AuxParBaseSource::createEditor() const
{
    return AuxParDetail::createEditor(*this, AuxParDetail::EditorKind::EmptyCombo, 0, 0, "", "", "");
}

// --- String --------------------------------------------------------------------------

AuxParBaseString::AuxParBaseString()
    : AuxPar(QString())
{
}

bool AuxParBaseString::isValid() const
{
    return !value.toString().isEmpty();
}

QString AuxParBaseString::text() const
{
    // Returns the stored text as it is, empty when unset.
    return value.toString();
}

QWidget *AuxParBaseString::createEditor() const
{
    return AuxParDetail::createEditor(*this, AuxParDetail::EditorKind::LineEdit, 0, 0, "", "", "");
}

// --- Time ----------------------------------------------------------------------------

AuxParBaseTime::AuxParBaseTime() = default;

bool AuxParBaseTime::isValid() const
{
    return value.toDateTime().isValid();
}

QString AuxParBaseTime::text() const
{
    const QDateTime dateTime = value.toDateTime();
    // Shown as ISO 8601 text; an unset or unparsable value shows nothing.
    return dateTime.isValid() ? dateTime.toString(Qt::ISODate) : QString();
}

QWidget *AuxParBaseTime::createEditor() const
{
    // Time values get no editor and the hook is never asked.
    return nullptr;
}

// --- Bool ----------------------------------------------------------------------------

AuxParBaseBool::AuxParBaseBool()
    : AuxPar(noValue)
{
}

bool AuxParBaseBool::isValid() const
{
    bool ok = false;
    const int number = value.toInt(&ok);
    // Checked first because -1 converts to true; without it the unset marker would read as a set
    // true value.
    if (ok && number == noValue)
        return false;
    // Any other value counts as set when its type converts to bool.
    return value.canConvert<bool>();
}

QString AuxParBaseBool::text() const
{
    if (!isValid())
        return QString();
    // The true and false words are translated only at display time; the combo editor receives them
    // untranslated.
    return translated(value.toBool() ? trueWord() : falseWord());
}

QWidget *AuxParBaseBool::createEditor() const
{
    return AuxParDetail::createEditor(*this, AuxParDetail::EditorKind::BoolCombo, 0, 0, "", trueWord(), falseWord());
}

// --- Editors -------------------------------------------------------------------------

namespace
{
AuxParDetail::EditorHooks &hooks()
{
    // One hooks object for the whole program, starting with an empty create function.
    static AuxParDetail::EditorHooks installed;
    return installed;
}
}

void AuxParDetail::setEditorHooks(const EditorHooks &newHooks)
{
    // Replaces the whole set at once; every later createEditor call uses the new hooks.
    hooks() = newHooks;
}

const AuxParDetail::EditorHooks &AuxParDetail::editorHooks()
{
    return hooks();
}

QWidget *AuxParDetail::createEditor(const AuxPar &parameter,
                                    EditorKind kind,
                                    int minimum,
                                    int maximum,
                                    const char *placeholder,
                                    const char *trueWord,
                                    const char *falseWord)
{
    // NoEditor and a missing create hook both give null, so every caller must handle a null
    // editor.
    if (kind == EditorKind::NoEditor || !hooks().create)
        return nullptr;
    // Range and texts are passed on as given, untranslated; the hook decides how to use them.
    return hooks().create(parameter, EditorSpec{kind, minimum, maximum, placeholder, trueWord, falseWord});
}

// --- The 55 parameters ---------------------------------------------------------------

#define KELV_AUXPAR_DEFINE(Id, Name, Key, Title, Kind, Editor, Min, Max, Placeholder, TrueWord, FalseWord)                                                     \
    QString AuxPar##Name::key() const                                                                                                                          \
    {                                                                                                                                                          \
        return QStringLiteral(Key);                                                                                                                            \
    }                                                                                                                                                          \
    QString AuxPar##Name::title() const                                                                                                                        \
    {                                                                                                                                                          \
        return translated(Title);                                                                                                                              \
    }                                                                                                                                                          \
    AuxPar *AuxPar##Name::clone() const                                                                                                                        \
    {                                                                                                                                                          \
        return new AuxPar##Name(*this);                                                                                                                        \
    }                                                                                                                                                          \
    QWidget *AuxPar##Name::createEditor() const                                                                                                                \
    {                                                                                                                                                          \
        return AuxParDetail::createEditor(*this, AuxParDetail::EditorKind::Editor, Min, Max, Placeholder, TrueWord, FalseWord);                                \
    }
// Expands once per table row, giving each parameter class its key, a title translated on each
// call, a clone that copies the whole object including its value, and its own editor built from
// the row's editor kind, range, placeholder and words.
KELV_AUXPAR_TABLE(KELV_AUXPAR_DEFINE)
#undef KELV_AUXPAR_DEFINE
