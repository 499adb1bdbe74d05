/*
 * Widgets and list items behind the filter dialog. editorValue and setEditorValue read and write a
 * parameter's value in whichever editor it was given, choosing by the editor's concrete class, so
 * a value read from an editor shows the same way when written back. The two check-box classes pair
 * a registry parameter or parameter group with that editor. The standard items carry an event-type
 * key or a priority as checkable list rows that start ticked, and the delegate draws separator
 * rows as a line.
 */
#include "FilterWindowItems.h"

#include "Dictionary.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>

// A null editor or one of any other class yields an invalid QVariant, since qobject_cast gives
// null for both.
QVariant editorValue(const QWidget *editor)
{
    if (const auto *lineEdit = qobject_cast<const QLineEdit *>(editor))
        return lineEdit->text();
    if (const auto *spinBox = qobject_cast<const QSpinBox *>(editor))
        return spinBox->value();
    if (const auto *combo = qobject_cast<const QComboBox *>(editor))
        return combo->currentData(Qt::UserRole);
    return {};
}

// For a line edit or spin box an invalid value becomes empty text or 0, which the spin box clamps
// to its range.
void setEditorValue(QWidget *editor, const QVariant &value)
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(editor)) {
        lineEdit->setText(value.toString());
    } else if (auto *spinBox = qobject_cast<QSpinBox *>(editor)) {
        spinBox->setValue(value.toInt());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (!value.isValid()) {
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
            return;
        }
        // The stored value is the item's data (a source key, a signal number, a yes/no
        // flag), which a saved filter gives back as text; the item text is only shown.
        int row = -1;
        // Stops at the first item whose valid data equals value; items without data are never
        // matched this way.
        for (int i = 0; i < combo->count() && row < 0; ++i) {
            const QVariant data = combo->itemData(i, Qt::UserRole);
            if (data.isValid() && data == value)
                row = i;
        }
        if (row < 0)
            row = combo->findText(value.toString());
        // When neither data nor text matches, the combo box keeps its current item.
        if (row >= 0)
            combo->setCurrentIndex(row);
    }
}

AuxParCheckBox::AuxParCheckBox(int id, QWidget *editor, QWidget *parent)
    : QCheckBox(parent)
    , m_id(id)
    , m_editor(editor)
{
}

AuxParCustomCheckBox::AuxParCustomCheckBox(const ParameterGroup *group, QWidget *editor, QWidget *parent)
    : QCheckBox(parent)
    , m_group(group)
    , m_editor(editor)
{
    // A null group leaves the check box without text.
    if (group)
        setText(group->title);
}

EventTypeItem::EventTypeItem(const QString &key)
    : m_key(key)
{
    const QString title = Dictionary::instance().eventTypeTitle(key);
    // The dictionary's "custom-events" entry has no title of its own.
    setText(title.isEmpty() ? QCoreApplication::translate("FilterWindow", "Custom events") : title);
    setCheckable(true);
    setCheckState(Qt::Checked);
    setEditable(false);
}

PriorityItem::PriorityItem(Event::Priority priority)
    : m_priority(priority)
{
    setText(Dictionary::instance().priorityName(priority));
    setCheckable(true);
    setCheckState(Qt::Checked);
    setEditable(false);
    // The ranges rely on the order of Event::Priority: Emergency through Critical are red, Error
    // through Warning dark yellow, and every other level gets a plain black brush.
    if (priority >= Event::Emergency && priority <= Event::Critical)
        setForeground(QBrush(Qt::red));
    else if (priority >= Event::Error && priority <= Event::Warning)
        setForeground(QBrush(Qt::darkYellow));
    else
        setForeground(QBrush(Qt::SolidPattern));
}

ComboBoxDelegate::ComboBoxDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

void ComboBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")) {
        const int y = option.rect.center().y();
        // Saving and restoring the painter keeps the Mid pen from reaching the rows painted after
        // this one.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.left(), y, option.rect.right(), y);
        painter->restore();
        return;
    }
    QItemDelegate::paint(painter, option, index);
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QItemDelegate::sizeHint(option, index);
}
