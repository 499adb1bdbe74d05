#pragma once

// The reference reading of one journal line compared with the fast full-record reading,
// field by field. Shared by the decoder's fuzz target, its replay driver and the
// differential test, so that all three hold the fast reading to the same standard: a
// record it builds equals the reference record in every field, and a line it rejects the
// reference rejects too.

#include "AuxPar.h"
#include "Event.h"
#include "EventDecoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

namespace FastEventOracle
{
inline bool sameDateTime(const QDateTime &a, const QDateTime &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    return a.timeSpec() == b.timeSpec() && a.offsetFromUtc() == b.offsetFromUtc() && a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch()
        && a.toString(Qt::ISODateWithMs) == b.toString(Qt::ISODateWithMs);
}

// Same type and same value; date-times also in their time spec and offset.
inline bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.userType() != b.userType())
        return false;
    if (a.userType() == QMetaType::QDateTime)
        return sameDateTime(a.toDateTime(), b.toDateTime());
    return a == b;
}

// Null when the records are equal in every field; otherwise which field differs.
inline const char *recordDifference(const Event &a, const Event &b)
{
    if (a.number() != b.number() || a.priority() != b.priority())
        return "number or priority differs";
    if (a.facility() != b.facility())
        return "facility differs";
    if (!sameDateTime(a.dateTime(), b.dateTime()))
        return "date differs";
    if (a.messageId() != b.messageId() || a.nameEn() != b.nameEn() || a.nameRu() != b.nameRu())
        return "message id or names differ";
    for (int id = 0; id < AuxParId::Count; ++id) {
        const AuxPar *x = a.parameter(id);
        const AuxPar *y = b.parameter(id);
        if (!x || !y || x->id() != id || y->id() != id)
            return "a parameter is missing";
        if (!sameValue(x->value, y->value))
            return "a parameter value differs";
    }
    if (a.groups().size() != b.groups().size())
        return "group count differs";
    for (size_t i = 0; i < a.groups().size(); ++i) {
        const ParameterGroup &x = *a.groups()[i];
        const ParameterGroup &y = *b.groups()[i];
        if (x.title != y.title || x.value != y.value || x.keys != y.keys)
            return "a group differs";
    }
    return nullptr;
}

// Null when every answer of the fast reading agrees with the reference reading of line
// (an Unsure answer claims nothing); otherwise what differs.
inline const char *disagreement(const QByteArray &line)
{
    std::unique_ptr<Event> fast;
    const EventDecoder::Outcome outcome = EventDecoder::decodeFast(line.constData(), size_t(line.size()), fast);
    if (outcome != EventDecoder::Decoded && fast)
        return "a record without the answer Decoded";
    if (outcome == EventDecoder::Decoded && !fast)
        return "Decoded without a record";
    const std::unique_ptr<Event> reference = Event::fromJsonLineReference(line);
    if (outcome == EventDecoder::NotEvent && reference)
        return "fast reading rejects a line the reference accepts";
    if (outcome == EventDecoder::Decoded && !reference)
        return "fast reading accepts a line the reference rejects";
    if (outcome == EventDecoder::Decoded) {
        if (const char *difference = recordDifference(*fast, *reference))
            return difference;
    }
    // The reading every caller uses: fast where sure, the reference otherwise.
    const std::unique_ptr<Event> combined = Event::fromJsonLine(line);
    if (bool(combined) != bool(reference))
        return "Event::fromJsonLine accepts differently";
    if (combined) {
        if (const char *difference = recordDifference(*combined, *reference))
            return difference;
    }
    return nullptr;
}
}
