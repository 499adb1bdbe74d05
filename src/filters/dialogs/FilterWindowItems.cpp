/*
 * Moves filter conditions between the filter window's widgets and a FilterPack. editorValue and
 * setEditorValue convert an editor to a QVariant and back. Each condition row uses them to write
 * its ticked condition into the pack's parameter or group map with addTo, and to show it again
 * with showFrom, while problem reports why a ticked row cannot be used. The event-type and
 * priority items fill the two checkable lists, and every entry starts ticked.
 */
#include "FilterWindowItems.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>

QVariant editorValue(const QWidget *editor)
{
    // Widgets of any other type yield an invalid QVariant.
    if (const auto *lineEdit = qobject_cast<const QLineEdit *>(editor))
        return lineEdit->text();
    if (const auto *spinBox = qobject_cast<const QSpinBox *>(editor))
        return spinBox->value();
    if (const auto *combo = qobject_cast<const QComboBox *>(editor))
        return combo->currentData(Qt::UserRole);
    return {};
}

void setEditorValue(QWidget *editor, const QVariant &value)
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(editor)) {
        lineEdit->setText(value.toString());
    } else if (auto *spinBox = qobject_cast<QSpinBox *>(editor)) {
        spinBox->setValue(value.toInt());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // An invalid value, which showFrom passes when the pack lacks the condition, selects the
        // first item.
        if (!value.isValid()) {
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
            return;
        }
        // The stored value is the item's data (a source key, a signal number, a yes/no
        // flag), which a saved filter gives back as text; the item text is only shown.
        int row = -1;
        for (int i = 0; i < combo->count() && row < 0; ++i) {
            const QVariant data = combo->itemData(i, Qt::UserRole);
            if (data.isValid() && data == value)
                row = i;
        }
        // When no item's data equals the value, its text is looked up; if neither matches, the
        // current item stays.
        if (row < 0)
            row = combo->findText(value.toString());
        if (row >= 0)
            combo->setCurrentIndex(row);
    }
}

ConditionCheckBox::ConditionCheckBox(QWidget *editor, QWidget *parent)
    : QCheckBox(parent)
    , m_editor(editor)
{
}

QString ConditionCheckBox::problem() const
{
    const auto *line = qobject_cast<const QLineEdit *>(m_editor);
    // Only a fully checked row with an empty line edit fails; for a row labelled Source the
    // message is "Source" is empty., with its suffix translated.
    if (isTicked() && line && line->text().isEmpty())
        return QStringLiteral("\"%1\"%2").arg(text(), QCoreApplication::translate("FilterWindow", " is empty."));
    return {};
}

AuxParCheckBox::AuxParCheckBox(int id, QWidget *editor, QWidget *parent)
    : ConditionCheckBox(editor, parent)
    , m_id(id)
{
}

void AuxParCheckBox::addTo(FilterPack &pack) const
{
    // Keyed by registry id, so a second row with the same id adds nothing.
    if (isTicked() && !pack.parameterValues.contains(m_id))
        pack.parameterValues.insert(m_id, editorValue(editor()));
}

void AuxParCheckBox::showFrom(const FilterPack &pack)
{
    const auto it = pack.parameterValues.constFind(m_id);
    const bool has = it != pack.parameterValues.cend();
    setChecked(has);
    setEditorValue(editor(), has ? it.value() : QVariant());
}

QString AuxParCheckBox::problem() const
{
    QString message = ConditionCheckBox::problem();
    const auto *line = qobject_cast<const QLineEdit *>(editor());
    // The label check runs only when the base found nothing, the row is ticked, its editor is a
    // line edit and the id is Obj or Subj; 1:0:0:0:63 passes, while 1:0:0:0 fails for having four
    // numbers.
    if (!message.isEmpty() || !isTicked() || !line || (m_id != AuxParId::Obj && m_id != AuxParId::Subj))
        return message;
    // The whole text: a label inside other text can never equal an event's label.
    static const QRegularExpression label(QStringLiteral("\\A\\d+:\\d+:\\d+:\\d+:\\d+\\z"));
    if (!label.match(line->text()).hasMatch())
        return QStringLiteral("\"%1\"%2").arg(text(), QCoreApplication::translate("FilterWindow", " is incorrect."));
    return {};
}

AuxParCustomCheckBox::AuxParCustomCheckBox(const ParameterGroup *group, QWidget *editor, QWidget *parent)
    : ConditionCheckBox(editor, parent)
    , m_group(group)
{
    // A null group leaves the row untitled; the group pointer is the groupValues key, so rows
    // match only when they point at the same definition.
    if (group)
        setText(group->title);
}

void AuxParCustomCheckBox::addTo(FilterPack &pack) const
{
    if (isTicked() && !pack.groupValues.contains(m_group))
        pack.groupValues.insert(m_group, editorValue(editor()));
}

void AuxParCustomCheckBox::showFrom(const FilterPack &pack)
{
    const auto it = pack.groupValues.constFind(m_group);
    const bool has = it != pack.groupValues.cend();
    setChecked(has);
    setEditorValue(editor(), has ? it.value() : QVariant());
}

EventTypeItem::EventTypeItem(const QString &key)
    : m_key(key)
{
    const QString title = Dictionary::instance().eventTypeTitle(key);
    // The dictionary's "custom-events" entry has no title of its own.
    setText(title.isEmpty() ? QCoreApplication::translate("FilterWindow", "Custom events") : title);
    // Starting ticked and read-only, the list opens with every type selected.
    setData(key, CheckableComboBox::DataRole);
    setCheckable(true);
    setCheckState(Qt::Checked);
    setEditable(false);
}

PriorityItem::PriorityItem(Event::Priority priority)
    : m_priority(priority)
{
    setText(Dictionary::instance().priorityName(priority));
    setData(qint32(priority), CheckableComboBox::DataRole);
    setCheckable(true);
    setCheckState(Qt::Checked);
    setEditable(false);
    // Colour follows the enum's order: Emergency through Critical red, Error through Warning dark
    // yellow, and the rest a plain black brush.
    if (priority >= Event::Emergency && priority <= Event::Critical)
        setForeground(QBrush(Qt::red));
    else if (priority >= Event::Error && priority <= Event::Warning)
        setForeground(QBrush(Qt::darkYellow));
    else
        setForeground(QBrush(Qt::SolidPattern));
}
