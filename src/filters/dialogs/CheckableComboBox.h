#pragma once

#include <QComboBox>
#include <QItemDelegate>
#include <QList>
#include <QString>
#include <QVariant>

class QStandardItem;
class QStandardItemModel;

// A drop-down list of check boxes. The closed box shows a summary of the ticked entries
// ("None", "All", one or two names joined by ", ", or "3 selected") as its current text;
// no entry is ever current. A click on the closed box opens the list, however long the
// button is held, and a further click on the box closes it. A click on an entry of the
// open list toggles it and leaves the list open; Space toggles the entry under the
// keyboard; the click that opens the list, the wheel and the arrow keys of the closed box
// change nothing.
// Entries that are not checkable (a title row, a separator) take no part in any of it.
// GUI thread only.
class CheckableComboBox : public QComboBox
{
    Q_OBJECT
public:
    // Item data role under which addCheckItem keeps its data.
    static constexpr int DataRole = Qt::UserRole;

    explicit CheckableComboBox(QWidget *parent = nullptr);
    ~CheckableComboBox() override;

    // The box's own model (the same object as model()); it owns the items.
    QStandardItemModel *checkModel() const
    {
        return m_model;
    }

    // Appends a checkable entry; returns its row.
    int addCheckItem(const QString &text, const QVariant &data = {}, bool checked = false);
    // Appends item, made checkable, and takes ownership of it; returns its row.
    int addCheckItem(QStandardItem *item);
    // Puts a "select all" entry and a separator at the top of the list: ticking or
    // unticking it does the same to every entry, and it is ticked exactly when every entry
    // is. An empty text removes it.
    void setSelectAllText(const QString &text);
    QString selectAllText() const
    {
        return m_selectAllText;
    }
    // The row of the "select all" entry, or -1.
    int selectAllRow() const;

    // Whether row holds a checkable entry other than "select all".
    bool isCheckRow(int row) const;
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    int checkedCount() const;
    int checkRowCount() const;
    // The data (DataRole) and texts of the ticked entries, in row order.
    QVariantList checkedData() const;
    QStringList checkedTexts() const;
    // Ticks exactly the entries whose data is in data.
    void setCheckedData(const QVariantList &data);

    // The text the closed box shows; a list that counts something else says so here.
    virtual QString summaryText() const;

    void showPopup() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // Emitted once per change of the ticked set, also for changes made through the
    // model; the "select all" follow-up changes come within the same emission.
    void checkedChanged();

protected:
    // A press anywhere on the box opens the list (an editable box would open it only from
    // its arrow).
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Opens the list for a press of the left button on the closed box, closes it on the
    // open one.
    void showPopupFromPress();
    void itemChanged(QStandardItem *item);
    void toggle(int row);
    void updateSummary();

    QStandardItemModel *m_model = nullptr; // child
    QString m_selectAllText;
    int m_pressedRow = -1; // entry under the last press inside the open list; -1 for none
    bool m_openingPress = false; // the press that opened the list is not released yet
    bool m_following = false; // "select all" and the entries are being aligned
};

// Paints the separator rows of a combo box list as a line and every other row as an item
// view does (with its check box).
class ComboBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ComboBoxDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
