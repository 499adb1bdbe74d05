#include "FilterMatcher.h"

#include "AuxParRegistry.h"
#include "Event.h"
#include "Language.h"

#include <QCoreApplication>
#include <QRegExp>

#include <array>

namespace
{
// Priority words as the search sees them; level 7 is "informational", unlike the
// dictionary's short "info".
const char *const priorityWords[] = {
    "",
    QT_TRANSLATE_NOOP("QObject", "emergency"),
    QT_TRANSLATE_NOOP("QObject", "alert"),
    QT_TRANSLATE_NOOP("QObject", "critical"),
    QT_TRANSLATE_NOOP("QObject", "error"),
    QT_TRANSLATE_NOOP("QObject", "warning"),
    QT_TRANSLATE_NOOP("QObject", "notice"),
    QT_TRANSLATE_NOOP("QObject", "informational"),
    QT_TRANSLATE_NOOP("QObject", "debug"),
};
constexpr int priorityWordCount = sizeof(priorityWords) / sizeof(priorityWords[0]);

// One character that is neither a basic Latin or Cyrillic letter nor a digit.
const QString &wordBoundary()
{
    static const QString boundary = QStringLiteral("[^A-Za-z\u0410-\u044F0-9]");
    return boundary;
}

QString searchPattern(const QString &keyword, bool wholeWord)
{
    const QString escaped = QRegExp::escape(keyword);
    if (!wholeWord) {
        return escaped;
    }
    const QString &w = wordBoundary();
    const QString caret = QStringLiteral("^");
    const QString dollar = QStringLiteral("$");
    return QStringList{w + escaped + w, caret + escaped + w, w + escaped + dollar, caret + escaped + dollar}.join(QLatin1Char('|'));
}
}

struct FilterMatcher::Private {
    // Indexed by parameter id; hidden ids never get a condition.
    std::array<QVariant, AuxParId::Count> parameterConditions;
    std::array<bool, AuxParId::Count> hasParameterCondition{};
    bool anyParameterCondition = false;
    QHash<QString, QVariant> groupConditions; // by group title

    // Not thread-safe: QRegExp keeps the state of its last match.
    QRegExp regex;
    QString keyword;
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    std::array<QString, priorityWordCount> priorityTexts;
};

FilterMatcher::FilterMatcher(const FilterPack &pack)
    : m_pack(pack)
    , d(std::make_unique<Private>())
{
    for (auto it = m_pack.parameterValues.cbegin(); it != m_pack.parameterValues.cend(); ++it) {
        const int id = it.key();
        if (id < 0 || id >= AuxParId::Count || !AuxParRegistry::isFilterable(id)) {
            continue;
        }
        d->parameterConditions[id] = it.value();
        d->hasParameterCondition[id] = true;
        d->anyParameterCondition = true;
    }
    for (auto it = m_pack.groupValues.cbegin(); it != m_pack.groupValues.cend(); ++it) {
        if (it.key().group) {
            d->groupConditions.insert(it.key().group->title, it.value());
        }
    }

    if (m_pack.checkSearch) {
        d->keyword = m_pack.search;
        d->caseSensitivity = m_pack.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        d->regex = QRegExp(searchPattern(m_pack.search, m_pack.wholeWord), d->caseSensitivity, QRegExp::RegExp);
        for (int i = 0; i < priorityWordCount; ++i) {
            d->priorityTexts[i] = searchPriorityText(i);
        }
    }
}

FilterMatcher::~FilterMatcher() = default;

QString FilterMatcher::searchPriorityText(int priority)
{
    if (priority < 1 || priority >= priorityWordCount) {
        return QString();
    }
    return QCoreApplication::translate("QObject", priorityWords[priority]);
}

bool FilterMatcher::matches(const Event &event) const
{
    const FilterPack &p = m_pack;
    if (p.checkFrom && event.dateTime() < p.from) {
        return false;
    }
    if (p.checkTo && p.to < event.dateTime()) {
        return false;
    }
    if (p.checkId && event.messageId() != p.id) {
        return false;
    }

    QString typeText;
    bool typeTextKnown = false;
    const auto eventType = [&]() -> const QString & {
        if (!typeTextKnown) {
            typeText = event.typeName();
            typeTextKnown = true;
        }
        return typeText;
    };

    if (p.checkEventTypes && !p.eventTypes.contains(eventType())) {
        return false;
    }
    if (p.checkTypeExcludes && eventType().indexOf(p.typeExcludes, 0, Qt::CaseInsensitive) >= 0) {
        return false;
    }
    if (p.checkNameContains && !event.name().contains(p.nameContains, Qt::CaseInsensitive)) {
        return false;
    }
    if (p.checkNameExcludes && event.name().contains(p.nameExcludes, Qt::CaseInsensitive)) {
        return false;
    }
    if (p.checkPriorities && !p.priorities.contains(event.priority())) {
        return false;
    }

    if (d->anyParameterCondition) {
        for (const auto &parameter : event.parameters()) {
            if (!parameter) {
                continue;
            }
            const int id = parameter->id();
            if (id < 0 || id >= AuxParId::Count || !d->hasParameterCondition[id]) {
                continue;
            }
            if (!(d->parameterConditions[id] == parameter->value)) {
                return false;
            }
        }
    }

    if (!d->groupConditions.isEmpty()) {
        for (const auto &group : event.groups()) {
            if (!group) {
                continue;
            }
            const auto found = d->groupConditions.constFind(group->title);
            if (found != d->groupConditions.cend() && !(found.value() == QVariant(group->value))) {
                return false;
            }
        }
    }

    if (!p.checkSearch) {
        return true;
    }

    // QRegExp folds case per character through toLower, and a literal keyword can only
    // match where QString's case-insensitive search also finds it; the substring test
    // is therefore a safe and much cheaper first sieve for both case modes.
    const auto hit = [this](const QString &text) {
        return text.contains(d->keyword, d->caseSensitivity) && d->regex.indexIn(text) >= 0;
    };
    for (const auto &parameter : event.parameters()) {
        if (parameter && AuxParRegistry::isFilterable(parameter->id()) && hit(parameter->text())) {
            return true;
        }
    }
    if (hit(event.dateTime().toString(Qt::ISODate)) || hit(event.messageId()) || hit(eventType()) || hit(event.name())) {
        return true;
    }
    const int priority = event.priority();
    const QString &priorityText = priority >= 0 && priority < priorityWordCount ? d->priorityTexts[priority] : QString();
    return hit(priorityText);
}
