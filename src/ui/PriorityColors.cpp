/*
 * Gives the text colour for an event priority: red for the three most severe, dark yellow for
 * error and warning, otherwise an invalid colour.
 */
#include "PriorityColors.h"

namespace PriorityColors
{
QColor color(Event::Priority priority)
{
    switch (priority) {
    case Event::Emergency:
    case Event::Alert:
    case Event::Critical:
        return QColor(Qt::red);
    case Event::Error:
    case Event::Warning:
        return QColor(Qt::darkYellow);
    default:
        return {};
    }
}
}
