#pragma once

#include "Event.h"

#include <QColor>

// The colours that mark priorities, shared by the events table and the timeline strip.
namespace PriorityColors
{
// The colour of a priority's text in the table; invalid for the priorities shown in the
// palette's own text colour.
QColor color(Event::Priority priority);
}
