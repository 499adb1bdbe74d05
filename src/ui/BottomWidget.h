#pragma once

#include <QWidget>

#include <cstddef>
#include <memory>

class Event;
struct FilterPack;

namespace Ui
{
class BottomWidget;
}

// The panel under the events table: the parameters of the last selected event on the
// left and, in filtered tabs, the conditions of the tab's filter on the right.
class BottomWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BottomWidget(QWidget *parent = nullptr);
    ~BottomWidget() override;

    // Lists the event's description pairs sorted by title; null empties the table.
    // The event is only read, never kept; long values are clipped (DisplayText).
    void showEvent(const Event *event);
    void showEvent(std::nullptr_t) { showEvent(static_cast<const Event *>(nullptr)); }
    // The event shown has left the table: its rows go. Before the first event the
    // label stays.
    void clearEvent();
    bool showsEvent() const;
    // One row per condition the pack uses.
    void showFilter(const FilterPack &filter);
    // Unfiltered tabs have no filter to show.
    void hideFilter();

protected:
    using QWidget::showEvent;

private:
    std::unique_ptr<Ui::BottomWidget> ui;
};
