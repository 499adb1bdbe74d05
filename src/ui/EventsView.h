#pragma once

#include <QPointer>
#include <QTableView>

#include <memory>

class QLabel;

namespace Ui
{
class EventsView;
}

// The events table of a log tab. Reports its own geometry (the tab keeps its load warning
// centred over it) and the Enter key (the tab opens the details of the selected event).
// Scrolled to the end, it stays at the end when it is resized, unless told to hold still.
class EventsView : public QTableView
{
    Q_OBJECT
public:
    explicit EventsView(QWidget *parent = nullptr);
    ~EventsView() override;

    // Public, as in QAbstractItemView: the log tab fits columns one by one.
    using QTableView::sizeHintForColumn;

    void setModel(QAbstractItemModel *model) override;
    // Shown centred in the table while the model has no rows; an empty text shows
    // nothing (e.g. while the first count runs).
    void setEmptyText(const QString &text);
    QString emptyText() const;
    // Whether a view scrolled to the end stays there as rows come or less fits (true at
    // construction). Off while the log tab holds the view still for the user.
    void setKeepsToEnd(bool keep);

Q_SIGNALS:
    // Position in the parent and size, after every move and resize.
    void geometryChanged(int x, int y, int w, int h);
    // Return or keypad Enter; the key is still handled by the table afterwards.
    void showDetailsRequest();
    // End without modifiers: the user asks for the newest events. The key is taken.
    void endRequest();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void reportGeometry();
    void updateEmptyLabel();

    QLabel *m_emptyLabel = nullptr; // child of the viewport, object name "emptyTableLabel"
    QPointer<QAbstractItemModel> m_watchedModel;
    int m_lastMaximum = -1; // of the vertical scroll bar, before its latest change
    bool m_keepsToEnd = true;

    std::unique_ptr<Ui::EventsView> ui;
};
