/*
 * Runs the numbering rounds of a document. A round groups the objects by source, asks each running
 * source for one value per object and writes the outcome back. The position lives either in each
 * object's config or inside the source, and that choice decides how a round is applied, reset and
 * undone. Rounds are recorded under their task id, so that those beyond the last executed task can
 * be rolled back, newest first.
 */
#include "numbering/numberingcontroller.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingformat.h"
#include "numbering/numberinground.h"
#include "numbering/numbersourcepool.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <set>

namespace {

const char* const kTag = "[NumberingController]";
const QLatin1String kLocal("local");

using NumberingRound::sourceKey;

QString stateName(INumberSource::State state)
{
    switch (state) {
    case INumberSource::State::Stopped: return QStringLiteral("Stopped");
    case INumberSource::State::Running: return QStringLiteral("Running");
    case INumberSource::State::Error: return QStringLiteral("Error");
    }
    return QStringLiteral("Unknown");
}

using NumberedObjects::configOf;
using NumberedObjects::storeConfig;

// A null object gives an empty string too, since the casts pass null through.
QString textOf(const MarkObject* object)
{
    if (const auto* t = dynamic_cast<const MarkText*>(object))
        return t->text();
    if (const auto* b = dynamic_cast<const MarkBarcode*>(object))
        return b->text();
    return QString();
}

bool usable(MarkDocument* doc)
{
    return doc && doc->executor();
}

// Whether the source of this id counts in each object's currentValue: the
// built-in counter, or a source that keeps no counter of its own.
bool countsInObject(const QString& key, const std::shared_ptr<INumberSource>& source)
{
    // The local key counts in the object even with no source in the pool; any other key without a
    // source does not, so resets leave its objects alone.
    return key == kLocal || (source && !source->ownsCounter());
}

// The object shows its start value and its counter stands one step on, so
// that the next round hands out the value after the one shown.
void startAtStartValue(MarkDocument* doc, MarkObject* object, NumberingConfig config)
{
    // config is a copy, so writing the text cannot change it before the store below, even when the
    // caller passed the object's own config. With start 10 and step 5 the object shows 10 and the
    // next round hands out 15.
    NumberingRound::writeText(doc, object, Numbering::formatText(config, config.startValue, {}));
    storeConfig(object, Numbering::atStartValue(config));
}

// Items keep the order of the group; applyGroupResult later matches results to objects by that
// index alone.
NumberingRequest requestFor(const NumberingController::Group& group)
{
    NumberingRequest request;
    request.items.reserve(group.items.size());
    for (const auto& item : group.items)
        request.items.append(NumberingItem{item.objectId, item.config});
    return request;
}

} // namespace

NumberingController::NumberingController(QObject* parent)
    : QObject(parent)
{
}

void NumberingController::warn(const QString& msg)
{
    qWarning().noquote() << kTag << msg;
    emit warning(msg);
}

// Groups stand in the order their source first appears, and items in document order: sources A,
// local, A give A with two items and local with one. Each item holds a copy of the config, so it
// still has the old position after the object has been changed.
QList<NumberingController::Group> NumberingController::groupObjects(MarkDocument* doc,
                                                                     const QSet<quint64>& ids) const
{
    QList<Group> groups;
    for (const auto& owned : doc->objects()) {
        const MarkObject* object = owned.get();
        // An empty id set means the whole document.
        if (!object || (!ids.isEmpty() && !ids.contains(object->id())))
            continue;
        // takesPart has to turn away objects without a config, because the code after this block
        // dereferences it unchecked. The log entry is only for a visible, enabled object held back
        // by a zero step or negative padding.
        if (!NumberingRound::takesPart(object)) {
            const NumberingConfig* config = configOf(object);
            if (config && config->enabled && !config->isValid() && object->isVisible())
                qWarning().noquote() << kTag << "对象" << object->id() << "跳号配置无效，跳过";
            continue;
        }
        const NumberingConfig* config = configOf(object);
        const auto* text = dynamic_cast<const MarkText*>(object);
        const QString key = sourceKey(config->sourceLogicalId);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.sourceLogicalId == key; });
        if (group == groups.end()) {
            groups.append(Group{key, {}});
            // The append may move the list's storage, so the iterator has to be taken afresh.
            group = groups.end() - 1;
        }
        group->items.append(GroupItem{object->id(), *config, text != nullptr});
    }
    return groups;
}

// Made once per round and shared by all groups, so two objects showing the time or the uuid agree
// with each other.
QHash<QString, QVariant> NumberingController::buildRoundValues(const QList<Group>& groups) const
{
    QHash<QString, QVariant> values;
    const QDateTime now = QDateTime::currentDateTime();
    values.insert(QStringLiteral("datetime"), now);
    values.insert(QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    values.insert(QStringLiteral("timestamp"), qint64(now.toMSecsSinceEpoch()));
    static const QRegularExpression randomToken(QStringLiteral("\\{random:(\\d+)\\}"));
    // Lengths are gathered first so that each gets one number: two formats with {random:6} show
    // the same digits, while {random:4} gets its own.
    std::set<int> lengths;
    for (const Group& group : groups) {
        for (const GroupItem& item : group.items) {
            for (const auto& m : randomToken.globalMatch(item.config.format)) {
                bool ok = false;
                const int n = m.captured(1).toInt(&ok, 10);
                // A length that overflows int, is zero or exceeds the maximum gets no entry in the
                // values.
                if (ok && n >= 1 && n <= Numbering::kMaxRandomDigits)
                    lengths.insert(n);
            }
        }
    }
    for (int n : lengths)
        values.insert(QStringLiteral("random:") + QString::number(n), Numbering::randomDigits(n));
    return values;
}

// A failed save is reported but does not stop the round or the rollback that called it.
void NumberingController::persistSource(const QString& key, INumberSource* source)
{
    QString error;
    if (!source->persist(&error))
        warn(QStringLiteral("跳号源 %1 计数保存失败：%2").arg(key, error));
}

// Groups succeed or fail on their own: one whose source is missing, not running or failing is
// skipped with a warning, and the others still advance.
void NumberingController::advance(MarkDocument* doc, const QSet<quint64>& ids, quint64 taskId, quint64 processSeq)
{
    // Cleared before the early returns, so that a round without objects does not leave the
    // previous count standing.
    m_lastAdvanceCount = 0;
    if (!doc)
        return;
    const QList<Group> groups = groupObjects(doc, ids);
    if (groups.isEmpty()) {
        emit advanced(0, QStringLiteral("无可跳号对象"));
        return;
    }
    const QHash<QString, QVariant> roundValues = buildRoundValues(groups);
    AdvanceRecord record;
    record.taskId = taskId;
    int count = 0;
    QStringList parts;
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    for (const Group& group : groups) {
        // Taken before the source is asked, because applying the result overwrites both position
        // and text. The states join the record only if the group gets through the checks below.
        QList<AdvanceObjectState> states;
        for (const GroupItem& item : group.items) {
            if (const MarkObject* object = doc->findById(item.objectId))
                states.append(AdvanceObjectState{item.objectId, item.config.currentValue,
                                                 item.config.currentValueSet, textOf(object)});
        }
        const QString& key = group.sourceLogicalId;
        const int n = group.items.size();
        const std::shared_ptr<INumberSource> source = pool->getSource(key);
        if (!source) {
            warn(QStringLiteral("跳号源不存在：%1，本组 %2 个对象跳过").arg(key).arg(n));
            continue;
        }
        if (source->state() != INumberSource::State::Running) {
            warn(QStringLiteral("跳号源 %1 未就绪（状态：%2），本组 %3 个对象跳过")
                     .arg(key, stateName(source->state()))
                     .arg(n));
            continue;
        }
        NumberingRequest request = requestFor(group);
        request.taskId = taskId;
        request.processSeq = processSeq;
        request.roundValues = roundValues;
        const NumberingResult result = source->nextValue(request);
        // Before the job is marked, so that a crash cannot hand these out again.
        persistSource(key, source.get());
        if (!result.ok) {
            warn(QStringLiteral("跳号源 %1 取值失败：%2，本组 %3 个对象跳过")
                     .arg(key, result.error.isEmpty() ? QStringLiteral("未知错误") : result.error)
                     .arg(n));
            continue;
        }
        // applyGroupResult reads both lists by item index, so a short one would be read past its
        // end.
        if (result.texts.size() != n || result.values.size() != n) {
            warn(QStringLiteral("跳号源 %1 返回数量不匹配（期望 %2，实际 %3），本组跳过")
                     .arg(key)
                     .arg(n)
                     .arg(result.texts.size()));
            continue;
        }
        // Only a source with its own counter needs its request and result kept for stepBack; for
        // the other groups the object states are enough to undo the round.
        if (applyGroupResult(doc, group, result))
            record.sourceRounds.append(SourceRound{key, request, result});
        count += n;
        record.states += states;
        parts << QStringLiteral("%1:%2").arg(key).arg(n);
    }
    // A round in which every group was skipped leaves nothing to undo and is not recorded.
    if (!record.states.isEmpty() || !record.sourceRounds.isEmpty()) {
        m_records.append(record);
        // The oldest rounds go first; once dropped, they can no longer be rolled back or counted
        // as pending.
        while (m_records.size() > kMaxRecords)
            m_records.removeFirst();
    }
    m_lastAdvanceCount = count;
    emit advanced(count, count > 0 ? QStringLiteral("已跳号 %1 个对象（%2）").arg(count).arg(parts.join(", "))
                                   : QStringLiteral("本轮无对象跳号"));
}

// Returns true when the source keeps its own counter, which tells advance to record the round for
// stepBack.
bool NumberingController::applyGroupResult(MarkDocument* doc, const Group& group, const NumberingResult& result)
{
    if (!usable(doc))
        return false;
    const QString& key = group.sourceLogicalId;
    const std::shared_ptr<INumberSource> source = NumberingSourcePool::instance()->getSource(key);
    if (countsInObject(key, source)) {
        for (int i = 0; i < group.items.size(); ++i) {
            const GroupItem& item = group.items.at(i);
            MarkObject* object = doc->findById(item.objectId);
            if (!object)
                continue;
            NumberingRound::writeText(doc, object, result.texts.at(i));
            NumberingConfig config = item.config;
            // The stored position is the next one to hand out: value 7 with step 2 stores 9. A
            // countdown from 1 by -1 stores 0, and without the flag that 0 would mean "not
            // initialised" and restart at the start value.
            config.currentValue = Numbering::advancedBy(result.values.at(i), config.step);
            config.currentValueSet = true;
            storeConfig(object, config);
        }
        return false;
    }
    for (const GroupItem& item : group.items) {
        if (MarkObject* object = doc->findById(item.objectId)) {
            NumberingConfig config = item.config;
            // The position belongs to the source here, so the object's own is cleared; an old one
            // would otherwise be picked up if the object were switched to the local counter.
            config.currentValue = 0;
            config.currentValueSet = false;
            storeConfig(object, config);
        }
    }
    // The texts of the result are not written for such a source; the display is refreshed from the
    // source itself, and a failed peek leaves the old text.
    showSourceTexts(doc, key, PeekFailure::KeepText);
    return true;
}

void NumberingController::showSourceTexts(MarkDocument* doc, const QString& key, PeekFailure failure)
{
    NumberingRound::showNextTexts(doc, key, failure == PeekFailure::ShowError);
}

// With records for tasks 5, 6 and 7 and task 5 executed, the count is 2.
int NumberingController::pendingAdvanceCount(quint64 executedTaskId) const
{
    return int(std::count_if(m_records.cbegin(), m_records.cend(),
                             [&](const AdvanceRecord& r) { return r.taskId > executedTaskId; }));
}

// Undoes the recorded rounds whose task id is above executedTaskId. Sources are stepped back and
// objects get their earlier position and text; a source that cannot step back only causes a
// warning, and its numbers stay used.
bool NumberingController::rollbackTo(MarkDocument* doc, quint64 executedTaskId)
{
    if (!usable(doc))
        return false;
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    QStringList touched;
    // Newest first, so the oldest undone round has the last word. If positions were 10 before task
    // 6 and 11 before task 7, this restores 11 and then 10; the other direction would end at 11.
    for (int r = m_records.size() - 1; r >= 0; --r) {
        const AdvanceRecord& record = m_records.at(r);
        if (record.taskId <= executedTaskId)
            continue;
        for (int g = record.sourceRounds.size() - 1; g >= 0; --g) {
            const SourceRound& round = record.sourceRounds.at(g);
            const std::shared_ptr<INumberSource> source = pool->getSource(round.sourceLogicalId);
            if (!source || !source->stepBack(round.request, round.result))
                warn(QStringLiteral("跳号源 %1 无法退回本轮的 %2 个编号，这些编号将被跳过")
                         .arg(round.sourceLogicalId)
                         .arg(round.result.values.size()));
            // Saved after each step, so that the stored count follows the one in memory.
            if (source)
                persistSource(round.sourceLogicalId, source.get());
            if (!touched.contains(round.sourceLogicalId))
                touched.append(round.sourceLogicalId);
        }
        for (int s = record.states.size() - 1; s >= 0; --s) {
            const AdvanceObjectState& state = record.states.at(s);
            MarkObject* object = doc->findById(state.objectId);
            // An object deleted since the round gives null here and is passed over.
            const NumberingConfig* current = configOf(object);
            if (!current)
                continue;
            if (current->currentValue != state.previousCurrentValue
                || current->currentValueSet != state.previousCurrentValueSet) {
                // Starts from the present config, not the recorded one, so that a format or step
                // edited since the round survives and only the position goes back.
                NumberingConfig config = *current;
                config.currentValue = state.previousCurrentValue;
                config.currentValueSet = state.previousCurrentValueSet;
                storeConfig(object, config);
            }
            if (!state.previousText.isEmpty())
                NumberingRound::writeText(doc, object, state.previousText);
        }
    }
    // Removed only after the loop, which walks by index and holds references into the list. A
    // second call with the same id then finds nothing to undo twice.
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [&](const AdvanceRecord& r) { return r.taskId > executedTaskId; }),
                    m_records.end());
    // Runs after all rounds are undone, so each source is asked once, at its final position, and
    // its display replaces the recorded texts restored above.
    for (const QString& key : std::as_const(touched))
        showSourceTexts(doc, key, PeekFailure::KeepText);
    return true;
}

// Gives a first position to counters that have none; one that has already counted goes on from
// where it stands.
void NumberingController::startLocalCounters(MarkDocument* doc, const QSet<quint64>& ids)
{
    if (!usable(doc))
        return;
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    for (const Group& group : groupObjects(doc, ids)) {
        if (!countsInObject(group.sourceLogicalId, pool->getSource(group.sourceLogicalId)))
            continue;
        for (const GroupItem& item : group.items) {
            if (Numbering::hasLocalPosition(item.config))
                continue;
            if (MarkObject* object = doc->findById(item.objectId))
                startAtStartValue(doc, object, item.config);
        }
    }
}

// Does nothing for id 0, an object without enabled and valid numbering, or a source that keeps its
// own counter.
void NumberingController::resetOne(MarkDocument* doc, quint64 id)
{
    if (!doc || id == 0)
        return;
    MarkObject* object = doc->findById(id);
    const NumberingConfig* current = configOf(object);
    if (!current || !current->enabled || !current->isValid())
        return;
    const QString key = sourceKey(current->sourceLogicalId);
    if (!countsInObject(key, NumberingSourcePool::instance()->getSource(key)))
        return;
    // The text shows the start value at once and the counter stands one step
    // on, so the next job marks the start value and only once.
    startAtStartValue(doc, object, *current);
}

void NumberingController::resetAll(MarkDocument* doc)
{
    if (!doc)
        return;
    for (const auto& owned : doc->objects()) {
        if (owned && configOf(owned.get()))
            resetOne(doc, owned->id());
    }
}

// Files do not hold the counter position, so after a load every enabled counter kept in an object
// begins at its start value, even if a position is present.
void NumberingController::syncTextsAfterLoad(MarkDocument* doc)
{
    if (!usable(doc))
        return;
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    QStringList ownCounterKeys;
    for (const auto& owned : doc->objects()) {
        MarkObject* object = owned.get();
        if (!object || object->type() == MarkObjectType::Group)
            continue;
        const NumberingConfig* current = configOf(object);
        if (!current || !current->enabled)
            continue;
        const QString key = sourceKey(current->sourceLogicalId);
        // A key whose source is not in the pool takes the second branch, so the problem can show
        // in the text instead of a start value.
        if (countsInObject(key, pool->getSource(key)))
            startAtStartValue(doc, object, *current);
        else if (!ownCounterKeys.contains(key))
            ownCounterKeys.append(key);
    }
    // One refresh per source, however many objects use it.
    for (const QString& key : std::as_const(ownCounterKeys))
        showSourceTexts(doc, key, PeekFailure::ShowError);
}

// Refreshes the shown texts without advancing anything. An empty logicalId means every source in
// use except the local one.
void NumberingController::refreshExternalDisplay(MarkDocument* doc, const QString& logicalId)
{
    if (!usable(doc))
        return;
    QStringList keys;
    for (const auto& owned : doc->objects()) {
        const MarkObject* object = owned.get();
        if (!object || object->type() == MarkObjectType::Group)
            continue;
        const NumberingConfig* config = configOf(object);
        if (!config || !config->enabled)
            continue;
        const QString key = sourceKey(config->sourceLogicalId);
        // Local objects are left out because their text comes from their own config; the last test
        // keeps each source to one refresh.
        if (key == kLocal || (!logicalId.isEmpty() && key != logicalId) || keys.contains(key))
            continue;
        keys.append(key);
    }
    for (const QString& key : std::as_const(keys))
        showSourceTexts(doc, key, PeekFailure::ShowError);
}
