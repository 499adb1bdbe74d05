/*
 * Supplies the widgets behind registry parameters. createEditor builds one editor for each
 * EditorSpec kind, and two functions read and write a line edit's text. installAuxParEditors hands
 * these three functions to AuxParDetail as hooks, and the registry reaches the widgets only
 * through those pointers.
 */
#include "AuxParEditors.h"

#include "AuxPar.h"
#include "AuxParRegistry.h"
#include "Dictionary.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
QString translated(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

QWidget *createEditor(const AuxPar &parameter, const AuxParDetail::EditorSpec &spec)
{
    using AuxParDetail::EditorKind;
    QWidget *editor = nullptr;
    switch (spec.kind) {
    case EditorKind::NoEditor:
        return nullptr;
    case EditorKind::LineEdit: {
        auto *lineEdit = new QLineEdit;
        // A null or empty placeholder leaves the line edit without one.
        if (spec.placeholder && *spec.placeholder)
            lineEdit->setPlaceholderText(QString::fromLatin1(spec.placeholder));
        editor = lineEdit;
        break;
    }
    case EditorKind::SpinBox: {
        auto *spinBox = new QSpinBox;
        // The range is set only when minimum is below maximum; otherwise the spin box keeps Qt's
        // default of 0 to 99.
        if (spec.minimum < spec.maximum)
            spinBox->setRange(spec.minimum, spec.maximum);
        editor = spinBox;
        break;
    }
    // Returned as it is, empty and without the object name set below.
    case EditorKind::EmptyCombo:
        return new QComboBox;
    case EditorKind::BoolCombo: {
        auto *combo = new QComboBox;
        // The item data is a bool, so editorValue reports true or false rather than the translated
        // word.
        combo->addItem(translated(spec.trueWord), true);
        combo->addItem(translated(spec.falseWord), false);
        editor = combo;
        break;
    }
    case EditorKind::SignalCombo: {
        auto *combo = new QComboBox;
        const QMap<int, QString> &names = Dictionary::instance().signalNames();
        // QMap iterates in ascending key order, so signals are listed by number, with the number
        // as data.
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            combo->addItem(it.value(), it.key());
        editor = combo;
        break;
    }
    case EditorKind::SourceCombo: {
        auto *combo = new QComboBox;
        const QHash<QString, QString> &sources = Dictionary::instance().sources();
        std::vector<std::pair<QString, QString>> items; // (display name, key)
        items.reserve(sources.size());
        for (auto it = sources.constBegin(); it != sources.constEnd(); ++it)
            items.emplace_back(it.value(), it.key());
        // QHash order is arbitrary; sorting the pairs lists sources by display name, then by key,
        // while each item's data stays the key.
        std::sort(items.begin(), items.end());
        for (const auto &item : items)
            combo->addItem(item.first, item.second);
        editor = combo;
        break;
    }
    }
    // Lets forms and tests find the editor of a parameter by its JSON key.
    editor->setObjectName(parameter.key());
    return editor;
}

QVariant lineEditValue(const QWidget *editor)
{
    const auto *lineEdit = qobject_cast<const QLineEdit *>(editor);
    // Any editor other than a line edit reads as an invalid QVariant and is left unchanged when
    // written.
    return lineEdit ? QVariant(lineEdit->text()) : QVariant();
}

void setLineEditValue(QWidget *editor, const QVariant &value)
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(editor))
        lineEdit->setText(value.toString());
}
}

void installAuxParEditors()
{
    AuxParDetail::setEditorHooks({&createEditor, &lineEditValue, &setLineEditValue});
}
