/*
 * Builds the text descriptions of events for the clipboard and for display. eventParameters gives
 * one event's (title, value) pairs; eventLine gives one tab-separated line of fixed fields
 * followed by the chosen parameters and groups; clipboardText chooses between the two by counting
 * the non-null events it is given. The one instance is reached through instance(), and priority
 * names come from the Dictionary singleton.
 */
#include "EventsDataCopier.h"

#include "AuxPar.h"
#include "Dictionary.h"
#include "Event.h"
#include "Language.h"

#include <QDateTime>
#include <QStringBuilder>

namespace
{
// time is already the date pair; the type parameters are the "Event type" pair.
bool describedElsewhere(int id)
{
    // Time is left out because the date pair already shows it, and both type ids because "Event
    // type" already shows the type.
    return id == AuxParId::Time || id == AuxParId::TypeEn || id == AuxParId::TypeRu;
}

// A field of a tab-separated line.
void appendField(QString &line, QString value)
{
    // Each tab, LF or CR becomes a space so that a value cannot add a field or a line: "a\tb"
    // becomes "a b".
    for (QChar &c : value) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    line += value;
    // Every field, the last one included, ends with a tab, so a line with only the five fixed
    // fields ends in its fifth tab.
    line += QLatin1Char('\t');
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
    // The priority pair appears only when the Dictionary knows the priority, while eventLine
    // writes that field every time so that the columns stay aligned.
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

QString EventsDataCopier::eventLine(const Event &event, const QList<int> &parameterIds, const QStringList &groupTitles) const
{
    QString line;
    appendField(line, event.dateTime().toString(Qt::ISODate));
    appendField(line, event.messageId());
    appendField(line, event.typeName());
    appendField(line, Dictionary::instance().priorityName(event.priority()));
    appendField(line, event.name());
    // An absent or invalid parameter still takes an empty field, which keeps every line's columns
    // in step.
    for (int id : parameterIds) {
        if (id == AuxParId::TypeEn || id == AuxParId::TypeRu) {
            continue;
        }
        const AuxPar *parameter = event.parameter(id);
        appendField(line, parameter && parameter->isValid() ? parameter->text() : QString());
    }
    for (const QString &title : groupTitles) {
        const ParameterGroup *group = event.group(title);
        // A missing group also gives an empty field, for the same alignment.
        appendField(line, group ? group->value : QString());
    }
    return line;
}

QString EventsDataCopier::clipboardText(const std::vector<Event *> &events, const QList<int> &parameterIds, const QStringList &groupTitles) const
{
    // Nulls are dropped first so that the single-event form is chosen by real events: a list of
    // [null, e] gets the pair form.
    std::vector<const Event *> copied;
    for (const Event *event : events) {
        if (event) {
            copied.push_back(event);
        }
    }
    QString text;
    if (copied.size() == 1) {
        for (const EventParameter &pair : eventParameters(copied.front())) {
            text += pair.first % QLatin1String(": ") % pair.second % QLatin1Char('\n');
        }
        return text;
    }
    // A line feed goes before every line but the first, so unlike the single-event form this text
    // has no final line feed.
    for (const Event *event : copied) {
        if (!text.isEmpty()) {
            text += QLatin1Char('\n');
        }
        text += eventLine(*event, parameterIds, groupTitles);
    }
    return text;
}
