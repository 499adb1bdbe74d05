#pragma once

#include "AuxParTable.h"

#include <QString>
#include <QVariant>

#include <utility>

class QWidget;

// One typed event parameter. Not a QObject: events hold 55 of these each.
// An object belongs to the event, filter pack or registry that created it.
class AuxPar
{
public:
    virtual ~AuxPar() = default;

    virtual bool isValid() const = 0;
    virtual int id() const = 0;
    virtual QString key() const = 0;
    // Translated in the context "QObject".
    virtual QString title() const = 0;
    // Display text of the value; empty when not valid.
    virtual QString text() const = 0;
    // A new object of the same class with a copy of value; the caller owns it.
    virtual AuxPar *clone() const = 0;
    // A new parentless editor for a filter value, or null; the caller owns it. GUI thread only.
    virtual QWidget *createEditor() const = 0;

    QVariant value;

protected:
    AuxPar() = default;
    // The kinds' default values, built in place: a record constructs 55 parameters.
    explicit AuxPar(int initial)
        : value(initial)
    {
    }
    explicit AuxPar(const QString &initial)
        : value(initial)
    {
    }
    // Holding its value from the start: the record reading makes its parameters this way
    // rather than set the value after the default (every class inherits it).
    explicit AuxPar(QVariant &&initial) noexcept
        : value(std::move(initial))
    {
    }
    AuxPar(const AuxPar &) = default;
    AuxPar &operator=(const AuxPar &) = default;
};

// The eight value kinds: validity, display text and default editor.
class AuxParBaseInteger : public AuxPar
{
public:
    AuxParBaseInteger();
    explicit AuxParBaseInteger(QVariant &&value) noexcept
        : AuxPar(std::move(value))
    {
    }
    bool isValid() const override;
    QString text() const override;
    QWidget *createEditor() const override;
};

class AuxParBaseLongLong : public AuxPar
{
public:
    AuxParBaseLongLong();
    explicit AuxParBaseLongLong(QVariant &&value) noexcept
        : AuxPar(std::move(value))
    {
    }
    bool isValid() const override;
    QString text() const override;
    QWidget *createEditor() const override;
};

// A mandatory-access-control label "a:b:c:d:e".
class AuxParBaseMac : public AuxPar
{
public:
    AuxParBaseMac();
    explicit AuxParBaseMac(QVariant &&value) noexcept
        : AuxPar(std::move(value))
    {
    }
    bool isValid() const override;
    QString text() const override;
    QWidget *createEditor() const override;
};

class AuxParBaseSignal : public AuxPar
{
public:
    AuxParBaseSignal();
    explicit AuxParBaseSignal(QVariant &&value) noexcept
        : AuxPar(std::move(value))
    {
    }
    bool isValid() const override;
    QString text() const override;
    QWidget *createEditor() const override;
};

// A message source key, shown through the dictionary (or its "unrecognized" name).
class AuxParBaseSource : public AuxPar
{
public:
    AuxParBaseSource();
    explicit AuxParBaseSource(QVariant &&value) noexcept
        : AuxPar(std::move(value))
    {
    }
    bool isValid() const override;
    QString text() const override;
    QWidget *createEditor() const override;
};

class AuxParBaseString : public AuxPar
{
public:
    AuxParBaseString();
    explicit AuxParBaseString(QVariant &&value) noexcept
        : AuxPar(std::move(value))
    {
    }
    bool isValid() const override;
    QString text() const override;
    QWidget *createEditor() const override;
};

class AuxParBaseTime : public AuxPar
{
public:
    AuxParBaseTime();
    explicit AuxParBaseTime(QVariant &&value) noexcept
        : AuxPar(std::move(value))
    {
    }
    bool isValid() const override;
    QString text() const override;
    QWidget *createEditor() const override;
};

// A yes/no value; each concrete class names its true and false words.
class AuxParBaseBool : public AuxPar
{
public:
    AuxParBaseBool();
    explicit AuxParBaseBool(QVariant &&value) noexcept
        : AuxPar(std::move(value))
    {
    }
    bool isValid() const override;
    QString text() const override;
    QWidget *createEditor() const override;

protected:
    // Untranslated words (context "QObject").
    virtual const char *trueWord() const = 0;
    virtual const char *falseWord() const = 0;
};

namespace AuxParDetail
{
// EmptyCombo: the bare default of the signal and source kinds, whose rows fill it.
enum class EditorKind { LineEdit, SpinBox, NoEditor, BoolCombo, SignalCombo, SourceCombo, EmptyCombo };

// What one table row says of its editor.
struct EditorSpec {
    EditorKind kind = EditorKind::NoEditor;
    int minimum = 0;
    int maximum = 0;
    const char *placeholder = "";
    const char *trueWord = "";
    const char *falseWord = "";
};

// The editor widgets live with the filter dialogs, so that the event model and the engine
// need no widgets; the dialogs install these once (GUI thread) before asking for editors.
struct EditorHooks {
    QWidget *(*create)(const AuxPar &parameter, const EditorSpec &spec) = nullptr;
    QVariant (*lineEditValue)(const QWidget *editor) = nullptr;
    void (*setLineEditValue)(QWidget *editor, const QVariant &value) = nullptr;
};
void setEditorHooks(const EditorHooks &hooks);
const EditorHooks &editorHooks();

// The editor of one table row; shared by all 55 classes. Null until the hooks are installed.
QWidget *createEditor(const AuxPar &parameter, EditorKind kind, int minimum, int maximum, const char *placeholder,
                      const char *trueWord, const char *falseWord);
}

// Only the yes/no kind needs per-class words; the other kinds add nothing.
#define KELV_AUXPAR_EXTRA_Integer(TrueWord, FalseWord)
#define KELV_AUXPAR_EXTRA_LongLong(TrueWord, FalseWord)
#define KELV_AUXPAR_EXTRA_Mac(TrueWord, FalseWord)
#define KELV_AUXPAR_EXTRA_Signal(TrueWord, FalseWord)
#define KELV_AUXPAR_EXTRA_Source(TrueWord, FalseWord)
#define KELV_AUXPAR_EXTRA_String(TrueWord, FalseWord)
#define KELV_AUXPAR_EXTRA_Time(TrueWord, FalseWord)
#define KELV_AUXPAR_EXTRA_Bool(TrueWord, FalseWord)                                                                    \
protected:                                                                                                             \
    const char *trueWord() const override { return TrueWord; }                                                         \
    const char *falseWord() const override { return FalseWord; }

// The 55 concrete parameters, one class per table row.
#define KELV_AUXPAR_DECLARE(Id, Name, Key, Title, Kind, Editor, Min, Max, Placeholder, TrueWord, FalseWord)           \
    class AuxPar##Name final : public AuxParBase##Kind                                                                 \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr int Identifier = Id;                                                                          \
        using AuxParBase##Kind::AuxParBase##Kind;                                                                      \
        int id() const override { return Id; }                                                                         \
        QString key() const override;                                                                                  \
        QString title() const override;                                                                                \
        AuxPar *clone() const override;                                                                                \
        QWidget *createEditor() const override;                                                                        \
        KELV_AUXPAR_EXTRA_##Kind(TrueWord, FalseWord)                                                                  \
    };
KELV_AUXPAR_TABLE(KELV_AUXPAR_DECLARE)
#undef KELV_AUXPAR_DECLARE

// Ids by name, for code that needs a particular parameter (AuxParId::Host == 16).
namespace AuxParId
{
#define KELV_AUXPAR_ID(Id, Name, ...) inline constexpr int Name = Id;
KELV_AUXPAR_TABLE(KELV_AUXPAR_ID)
#undef KELV_AUXPAR_ID
inline constexpr int Count = 55;
}
