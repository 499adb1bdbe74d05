#pragma once

// The reference judgments of one journal line and their comparison with the fast line
// test. Shared by the fuzz target, its replay driver and the differential test, so all
// three hold the fast path to the same standard: every certain answer must equal what
// the reference parse says.

#include "Event.h"
#include "FastLine.h"

#include <QByteArray>
#include <QString>

namespace FastLineOracle
{
// A text field the fast path read as certain must be exactly the record's.
inline bool sameText(const FastText &fast, const QString &reference)
{
    switch (fast.kind) {
    case FastText::String:
        return QString::fromUtf8(fast.text.data(), int(fast.text.size())) == reference;
    case FastText::Absent:
        return reference.isEmpty();
    case FastText::Other:
    case FastText::Duplicate:
        return true; // the fast path claims nothing about these
    }
    return false;
}

inline QString parameterValueText(const Event &event, int id)
{
    const AuxPar *parameter = event.parameter(id);
    return parameter ? parameter->value.toString() : QString();
}

// Null when the fast answers agree with the reference; otherwise what differs.
inline const char *disagreement(FastLineScanner &scanner, const QByteArray &line)
{
    using FastLine::Verdict;
    // The narrower readings, and a line parsed where it lies with arbitrary bytes after
    // it, must answer as the full reading does (which runs last: callers read its fields).
    QByteArray padded = line + QByteArray(int(FastLine::Padding), '7');
    padded[line.size()] = '"';
    const Verdict paddedVerdict = scanner.scan(padded.constData(), line.size(), FastLineScanner::AllReadings, true);
    const Verdict alone = scanner.scan(line.constData(), line.size(), FastLineScanner::VerdictReading);
    const qint64 aloneMsecs = scanner.fields().eventMsecs;
    const bool aloneLocal = scanner.fields().eventLocal;
    scanner.scan(line.constData(), line.size(), FastLineScanner::SummaryReading);
    const FastLineFields::Summary summaryAlone = scanner.fields().summary;
    const qint64 summaryAloneMsecs = scanner.fields().summaryMsecs;
    const qint32 summaryAlonePriority = scanner.fields().summaryPriority;

    const Verdict verdict = scanner.scan(line.constData(), line.size());
    const FastLineFields &f = scanner.fields();
    if (verdict != f.event) {
        return "scan() and fields().event differ";
    }
    if (paddedVerdict != verdict) {
        return "a line parsed in place reads differently";
    }
    if (alone != verdict || (verdict == Verdict::Event && (aloneMsecs != f.eventMsecs || aloneLocal != f.eventLocal))) {
        return "the verdict reading alone differs from the full reading";
    }
    if (summaryAlone != f.summary
        || (f.summary == FastLineFields::Summary::Count
            && (summaryAloneMsecs != f.summaryMsecs || summaryAlonePriority != f.summaryPriority))) {
        return "the summary reading alone differs from the full reading";
    }
    if (verdict != Verdict::Unsure) {
        const std::unique_ptr<Event> event = Event::fromJsonLineReference(line);
        if ((verdict == Verdict::Event) != bool(event)) {
            return verdict == Verdict::Event ? "fast path accepts a line the reference rejects"
                                             : "fast path rejects a line the reference accepts";
        }
        if (event) {
            if (f.eventMsecs != event->dateTime().toMSecsSinceEpoch()) {
                return "event date differs";
            }
            if (QString::fromUtf8(f.sourceKey.data(), int(f.sourceKey.size())) != event->source()) {
                return "source key differs";
            }
            if (!sameText(f.messageId, event->messageId()) || !sameText(f.nameEn, event->nameEn())
                || !sameText(f.nameRu, event->nameRu())) {
                return "message id or names differ";
            }
            if (!sameText(f.typeEn, parameterValueText(*event, AuxParId::TypeEn))
                || !sameText(f.typeRu, parameterValueText(*event, AuxParId::TypeRu))) {
                return "event type texts differ";
            }
            if (!sameText(f.labels[0], parameterValueText(*event, AuxParId::Obj))
                || !sameText(f.labels[1], parameterValueText(*event, AuxParId::ObjNew))
                || !sameText(f.labels[2], parameterValueText(*event, AuxParId::Subj))) {
                return "access labels differ";
            }
            if (f.priority.kind == FastText::String
                && Event::priorityFromUtf8(f.priority.text.data(), int(f.priority.text.size())) != event->priority()) {
                return "priority differs";
            }
            if ((f.priority.kind == FastText::Absent || f.priority.kind == FastText::Other)
                && event->priority() != Event::NoPriority) {
                return "priority differs";
            }
        }
    }
    if (f.summary != FastLineFields::Summary::Unsure) {
        const FastLine::ReferenceSummary reading = FastLine::referenceSummary(line);
        if ((f.summary == FastLineFields::Summary::Count) != reading.counted) {
            return f.summary == FastLineFields::Summary::Count ? "summary counts a line the reference skips"
                                                                : "summary skips a line the reference counts";
        }
        if (reading.counted
            && (reading.priority != f.summaryPriority || reading.msecs != f.summaryMsecs
                || reading.source != QString::fromUtf8(f.sourceKey.data(), int(f.sourceKey.size())))) {
            return "summary reading differs";
        }
    }
    return nullptr;
}
}
