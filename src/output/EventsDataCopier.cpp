#include "EventsDataCopier.h"

#include "AuxPar.h"
#include "Dictionary.h"
#include "Event.h"
#include "Language.h"

#include <QDateTime>

namespace
{
// time is already the date pair; the type parameters are the "Event type" pair.
bool describedElsewhere(int id)
{
    return id == AuxParId::Time || id == AuxParId::TypeEn || id == AuxParId::TypeRu;
}
}

EventsDataCopier::EventsDataCopier(QObject *parent)
    : QObject(parent)
{
}

EventsDataCopier &EventsDataCopier::instance()
{
    // Function-local static: built once even when first used on several threads at once.
    static EventsDataCopier copier;
    return copier;
}

EventParameterList EventsDataCopier::eventParameters(const Event *event) const
{
    EventParameterList pairs;
    if (!event) {
        return pairs;
    }
    pairs.append({tr("Event name"), Language::isRussian() ? event->nameRu() : event->nameEn()});
    pairs.append({tr("Message ID"), event->messageId()});
    pairs.append({tr("Date and time"), event->dateTime().toString(Qt::ISODate)});
    pairs.append({tr("Event type"), event->typeName()});
    const Dictionary &dictionary = Dictionary::instance();
    if (dictionary.hasPriority(event->priority())) {
        pairs.append({tr("Priority"), dictionary.priorityName(event->priority())});
    }
    for (const auto &parameter : event->parameters()) {
        if (parameter && parameter->isValid() && !describedElsewhere(parameter->id())) {
            pairs.append({parameter->title(), parameter->text()});
        }
    }
    for (const auto &group : event->groups()) {
        if (group && !group->value.isEmpty()) {
            pairs.append({group->title, group->value});
        }
    }
    return pairs;
}
