/*
 * A combo box whose rows are check boxes, optionally headed by a "select all" row with a separator
 * under it, and whose read-only line edit shows a summary of the ticks. Every tick goes through
 * the model's dataChanged signal to itemChanged, which keeps "select all" in step, refreshes the
 * summary and emits checkedChanged. The flag m_following marks changes the class makes itself, so
 * their echoes are ignored and batch operations refresh once at the end. Event filters on the line
 * edit, list, viewport and popup frame take the mouse and keys, so a click toggles a row and the
 * list stays open.
 */
#include "CheckableComboBox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QWheelEvent>

namespace
{
// Marks the "select all" entry; the caller's data lives in DataRole.
constexpr int SelectAllRole = Qt::UserRole + 0x5a1;

// A null item or a partly checked one counts as not ticked.
bool isTicked(const QStandardItem *item)
{
    return item && item->checkState() == Qt::Checked;
}
}

CheckableComboBox::CheckableComboBox(QWidget *parent)
    : QComboBox(parent)
    , m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    // The summary is the current text, so that it reads like any other combo box's value;
    // the line edit only shows it.
    setEditable(true);
    // NoInsert keeps Return in the line edit from adding the summary as a row, and without a
    // completer the summary is never matched against the rows.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    setItemDelegate(new ComboBoxDelegate(this));
    // Installed after the popup container's own filters, so these run first.
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    // The frame of the open list, which receives the pointer's events outside the list.
    if (QWidget *container = view()->parentWidget())
        container->installEventFilter(this);

    // Only the top-left item of a check-state change is handled, which covers the one-item changes
    // that setCheckState makes; a change of other roles, such as text, only refreshes the summary.
    connect(m_model, &QStandardItemModel::dataChanged, this, [this](const QModelIndex &topLeft, const QModelIndex &, const QVector<int> &roles) {
        if (roles.isEmpty() || roles.contains(Qt::CheckStateRole))
            itemChanged(m_model->itemFromIndex(topLeft));
        else
            updateSummary();
    });
    connect(m_model, &QStandardItemModel::rowsInserted, this, &CheckableComboBox::updateSummary);
    connect(m_model, &QStandardItemModel::rowsRemoved, this, &CheckableComboBox::updateSummary);
    connect(m_model, &QStandardItemModel::modelReset, this, &CheckableComboBox::updateSummary);
    // No entry is ever current: the box is a list of check boxes under its summary.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int row) {
        // Any row that becomes current, for example by the combo box's own choice of an entry, is
        // dropped again; the resulting signal with -1 then rewrites the summary.
        if (row >= 0)
            setCurrentIndex(-1);
        else
            updateSummary();
    });
    setCurrentIndex(-1);
    updateSummary();
}

CheckableComboBox::~CheckableComboBox() = default;

int CheckableComboBox::addCheckItem(const QString &text, const QVariant &data, bool checked)
{
    auto *item = new QStandardItem(text);
    // Without valid data the row reports an invalid QVariant in checkedData and matches any other
    // such row in setCheckedData.
    if (data.isValid())
        item->setData(data, DataRole);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return addCheckItem(item);
}

int CheckableComboBox::addCheckItem(QStandardItem *item)
{
    item->setCheckable(true);
    item->setEditable(false);
    if (!item->data(Qt::CheckStateRole).isValid())
        item->setCheckState(Qt::Unchecked);
    // m_following keeps the append's own signals from reaching itemChanged, so adding a row emits
    // no checkedChanged. "Select all" is then set from the new count: for example, it is unticked
    // once an unticked row joins three ticked ones.
    m_following = true;
    m_model->appendRow(item);
    // item() returns null for row -1, so this step is skipped when there is no "select all" row.
    if (QStandardItem *selectAll = m_model->item(selectAllRow()))
        selectAll->setCheckState(checkedCount() == checkRowCount() ? Qt::Checked : Qt::Unchecked);
    m_following = false;
    updateSummary();
    return item->row();
}

void CheckableComboBox::setSelectAllText(const QString &text)
{
    // Read before m_selectAllText changes, since selectAllRow returns -1 whenever the text is
    // empty and the old row could then no longer be found to remove.
    const int row = selectAllRow();
    m_selectAllText = text;
    m_following = true;
    if (text.isEmpty()) {
        if (row >= 0) {
            // The separator inserted with the row is removed with it when it still lies directly
            // below.
            const bool separatorBelow =
                m_model->item(row + 1) && m_model->item(row + 1)->data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
            m_model->removeRows(row, separatorBelow ? 2 : 1);
        }
    } else if (row >= 0) {
        m_model->item(row)->setText(text);
    } else {
        auto *item = new QStandardItem(text);
        item->setCheckable(true);
        item->setEditable(false);
        item->setData(true, SelectAllRole);
        item->setCheckState(checkedCount() == checkRowCount() ? Qt::Checked : Qt::Unchecked);
        m_model->insertRow(0, item);
        insertSeparator(1);
    }
    m_following = false;
    updateSummary();
}

int CheckableComboBox::selectAllRow() const
{
    if (m_selectAllText.isEmpty())
        return -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row)->data(SelectAllRole).toBool())
            return row;
    }
    return -1;
}

bool CheckableComboBox::isCheckRow(int row) const
{
    const QStandardItem *item = m_model->item(row);
    // Rows without a check box, such as the separator, and the "select all" row are not check
    // rows, so they count in no total and carry no data out.
    return item && item->isCheckable() && !item->data(SelectAllRole).toBool();
}

bool CheckableComboBox::isChecked(int row) const
{
    return isTicked(m_model->item(row));
}

void CheckableComboBox::setChecked(int row, bool checked)
{
    // Goes through the model, so unlike setCheckedData each changed row reaches itemChanged and
    // emits checkedChanged on its own.
    if (QStandardItem *item = m_model->item(row); item && item->isCheckable())
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckableComboBox::setAllChecked(bool checked)
{
    // Rows are ticked by matching data, so rows that share one data value are always ticked or
    // unticked together.
    QVariantList all;
    if (checked) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (isCheckRow(row))
                all.append(m_model->item(row)->data(DataRole));
        }
    }
    setCheckedData(all);
}

int CheckableComboBox::checkedCount() const
{
    int count = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        count += isCheckRow(row) && isChecked(row);
    return count;
}

int CheckableComboBox::checkRowCount() const
{
    int count = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        count += isCheckRow(row);
    return count;
}

QVariantList CheckableComboBox::checkedData() const
{
    QVariantList data;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (isCheckRow(row) && isChecked(row))
            data.append(m_model->item(row)->data(DataRole));
    }
    return data;
}

QStringList CheckableComboBox::checkedTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (isCheckRow(row) && isChecked(row))
            texts.append(m_model->item(row)->text());
    }
    return texts;
}

void CheckableComboBox::setCheckedData(const QVariantList &data)
{
    bool changed = false;
    m_following = true;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!isCheckRow(row))
            continue;
        QStandardItem *item = m_model->item(row);
        const Qt::CheckState state = data.contains(item->data(DataRole)) ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state) {
            item->setCheckState(state);
            changed = true;
        }
    }
    // With the signals of each row ignored, "select all" is aligned once, and checkedChanged goes
    // out once, only when some row changed.
    if (QStandardItem *selectAll = m_model->item(selectAllRow()))
        selectAll->setCheckState(checkedCount() == checkRowCount() ? Qt::Checked : Qt::Unchecked);
    m_following = false;
    updateSummary();
    if (changed)
        Q_EMIT checkedChanged();
}

QString CheckableComboBox::summaryText() const
{
    const int checked = checkedCount();
    // With no check rows at all the count is 0, so the summary reads "None", not "All". With five
    // rows, two ticked read as their texts joined and three read as "3 selected".
    if (checked == 0)
        return tr("None");
    if (checked == checkRowCount())
        return tr("All");
    if (checked <= 2)
        return checkedTexts().join(QLatin1String(", "));
    return tr("%1 selected").arg(checked);
}

void CheckableComboBox::showPopup()
{
    // The release of the click that opened the list lands on whatever entry now lies
    // under the pointer; only a press made inside the open list may toggle.
    m_pressedRow = -1;
    m_openingPress = false;
    // Set by the last press that closed the list from the box; any other press outside
    // the list goes on to the widget under it as usual.
    if (QWidget *container = view()->parentWidget())
        container->setAttribute(Qt::WA_NoMouseReplay, false);
    QComboBox::showPopup();
    QAbstractItemView *list = view();
    // Makes the first checkable row current, which is "select all" when there is one, so Space
    // ticks at once.
    if (!list->currentIndex().isValid()) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->item(row)->isCheckable()) {
                list->setCurrentIndex(m_model->index(row, 0));
                break;
            }
        }
    }
}

void CheckableComboBox::showPopupFromPress()
{
    // Reached while the list is open only when the press was not taken by the list first.
    if (view()->isVisible()) {
        hidePopup();
        return;
    }
    showPopup();
    // Set only when the list did open, so the frame's filter swallows only the release of this
    // press.
    m_openingPress = view()->isVisible();
}

bool CheckableComboBox::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *list = view();
    // The popup frame; the check against this keeps the box's own events out of this branch.
    if (watched == list->parentWidget() && watched != this) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            // The open list holds the pointer: the release of the press that opened it
            // comes here, wherever the pointer is, and would close it again at once.
            if (m_openingPress) {
                m_openingPress = false;
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            m_openingPress = false;
            // A press on the box closes the list; handed on to the box, it would open
            // the list again.
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
            if (rect().contains(mapFromGlobal(global)))
                static_cast<QWidget *>(watched)->setAttribute(Qt::WA_NoMouseReplay);
            break;
        }
        default:
            break;
        }
    } else if (watched == list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            m_openingPress = false;
            // The press only records its row and makes it current; swallowing it keeps the view
            // from choosing the entry and closing the list.
            const QModelIndex index = list->indexAt(static_cast<QMouseEvent *>(event)->pos());
            m_pressedRow = index.isValid() ? index.row() : -1;
            if (index.isValid())
                list->setCurrentIndex(index);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const QModelIndex index = list->indexAt(static_cast<QMouseEvent *>(event)->pos());
            // A row toggles only when press and release fall on it; dragging from one row to
            // another, or releasing over no row, ticks nothing.
            if (index.isValid() && index.row() == m_pressedRow)
                toggle(index.row());
            m_pressedRow = -1;
            m_openingPress = false;
            // The list stays open for the next tick.
            return true;
        }
        default:
            break;
        }
    } else if (watched == list && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Space:
        case Qt::Key_Select:
            // With no current row the row is -1 and toggle finds no item, so nothing changes.
            toggle(list->currentIndex().row());
            return true;
        case Qt::Key_Enter:
        case Qt::Key_Return:
            // Closes the list without choosing an entry.
            hidePopup();
            return true;
        default:
            break;
        }
    } else if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Every press on the line edit is swallowed, so only the left button acts, and the
            // summary can never be selected or edited.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                showPopupFromPress();
            return true;
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return true;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CheckableComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        showPopupFromPress();
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

void CheckableComboBox::keyPressEvent(QKeyEvent *event)
{
    // Alt with Up or Down opens the list; plain Up and Down go to the parent instead of moving a
    // current entry.
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_F4:
        showPopup();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt)
            showPopup();
        else
            event->ignore();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QComboBox::keyPressEvent(event);
        return;
    default:
        // Everything else would step or search through the entries (or type into the
        // summary): the box has no current entry to move.
        event->ignore();
        return;
    }
}

void CheckableComboBox::wheelEvent(QWheelEvent *event)
{
    // Left to the parent, which scrolls; the wheel never changes the ticked entries.
    event->ignore();
}

void CheckableComboBox::changeEvent(QEvent *event)
{
    // The summary words come from tr, so they are rebuilt in the new language.
    if (event->type() == QEvent::LanguageChange)
        updateSummary();
    QComboBox::changeEvent(event);
}

void CheckableComboBox::itemChanged(QStandardItem *item)
{
    // Echoes of the class's own changes are dropped here; the code that set m_following refreshes
    // the summary itself.
    if (m_following || !item)
        return;
    if (!item->isCheckable()) {
        updateSummary();
        return;
    }
    if (QStandardItem *selectAll = m_model->item(selectAllRow())) {
        m_following = true;
        // Ticking "select all" copies its state to every check row; ticking any other row sets
        // "select all" from the counts, so 2 of 3 ticked unticks it. m_following keeps these
        // nested changes from coming back here.
        if (item == selectAll) {
            const Qt::CheckState state = selectAll->checkState();
            for (int row = 0; row < m_model->rowCount(); ++row) {
                if (isCheckRow(row))
                    m_model->item(row)->setCheckState(state);
            }
        } else {
            selectAll->setCheckState(checkedCount() == checkRowCount() ? Qt::Checked : Qt::Unchecked);
        }
        m_following = false;
    }
    updateSummary();
    // One checkedChanged for each outside change, however many rows it touched.
    Q_EMIT checkedChanged();
}

void CheckableComboBox::toggle(int row)
{
    QStandardItem *item = m_model->item(row);
    // Disabled rows and rows without a check box, such as the separator, cannot be toggled.
    if (item && item->isCheckable() && item->isEnabled())
        item->setCheckState(isTicked(item) ? Qt::Unchecked : Qt::Checked);
}

void CheckableComboBox::updateSummary()
{
    QLineEdit *line = lineEdit();
    // Skipped during batches, which call it again once m_following is cleared.
    if (!line || m_following)
        return;
    const QString summary = summaryText();
    if (line->text() != summary) {
        // Written only when the text differs, with the cursor set to 0 so the start of a long
        // summary shows.
        line->setText(summary);
        line->setCursorPosition(0);
    }
}

ComboBoxDelegate::ComboBoxDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

void ComboBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")) {
        const int y = option.rect.center().y();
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
    // Separator rows keep the base size hint, so they take the height of a full entry.
    return QItemDelegate::sizeHint(option, index);
}
