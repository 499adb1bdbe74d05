#pragma once

#include <QTableView>

#include <memory>

namespace Ui
{
class EventsView;
}

// The events table of a log tab. Reports its own geometry (the tab keeps its load warning
// centred over it) and the Enter key (the tab opens the details of the selected event).
class EventsView : public QTableView
{
    Q_OBJECT
public:
    explicit EventsView(QWidget *parent = nullptr);
    ~EventsView() override;

Q_SIGNALS:
    // Position in the parent and size, after every move and resize.
    void geometryChanged(int x, int y, int w, int h);
    // Return or keypad Enter; the key is still handled by the table afterwards.
    void showDetailsRequest();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reportGeometry();

    std::unique_ptr<Ui::EventsView> ui;
};
