/*
 * Works out what the next round of a numbering source gives each object and writes those texts on
 * the document. plan gathers the participating objects in document order and peeks the source with
 * one request; nextTextOf and showNextTexts read their answers from it. Objects that count in
 * their own settings are rendered one by one from their shown value, while a shared counter is
 * refreshed for its whole source. EditScope records the layout before an edit, compares it
 * afterwards and sends the differences to the showing functions. restoredConfig writes nothing and
 * only computes settings.
 */
#include "numbering/numberinground.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingformat.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtssource.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

#include <QStringList>

namespace {

// A source that exists but is not running counts as missing here, so callers have a single null
// case to handle. The shared pointer keeps the source alive while they peek.
std::shared_ptr<INumberSource> runningSource(const QString& key)
{
    std::shared_ptr<INumberSource> source = NumberingSourcePool::instance()->getSource(key);
    if (source && source->state() == INumberSource::State::Running)
        return source;
    return nullptr;
}

// The object's own currentValue holds the position: the built-in counter,
// or a source that keeps none of its own.
bool countsInObject(const QString& key)
{
    if (key == QLatin1String(NumberingConfig::kLocalSource))
        return true;
    // Asks the pool directly, since where a position is kept does not depend on the source
    // running. An id the pool does not know gives false and is handled like a shared counter.
    const std::shared_ptr<INumberSource> source = NumberingSourcePool::instance()->getSource(key);
    return source && !source->ownsCounter();
}

} // namespace

namespace {

// The settings come apart from the object so that plan can test assumed ones before they are
// stored.
bool takesPartWith(const MarkObject* object, const NumberingConfig* config)
{
    if (!object || !object->isVisible() || object->type() == MarkObjectType::Group)
        return false;
    if (!config || !config->enabled || !config->isValid())
        return false;
    const auto* text = dynamic_cast<const MarkText*>(object);
    return !(text && text->sourceBarcodeId() != 0);
}

} // namespace

bool NumberingRound::takesPart(const MarkObject* object)
{
    return takesPartWith(object, NumberedObjects::configOf(object));
}

QString NumberingRound::sourceKey(const QString& id)
{
    // Only a blank id is replaced; any other is returned as it stands, spaces included, and keys
    // are compared exactly.
    return id.trimmed().isEmpty() ? QStringLiteral("local") : id;
}

NumberingRound::Plan NumberingRound::plan(MarkDocument* doc, const QString& key,
                                          const QHash<quint64, NumberingConfig>& assumed)
{
    Plan plan;
    if (!doc)
        return plan;
    NumberingRequest request;
    for (const auto& owned : doc->objects()) {
        const MarkObject* object = owned.get();
        if (!object)
            continue;
        const auto it = assumed.constFind(object->id());
        const NumberingConfig* config = NumberedObjects::configOf(object);
        // Assumed settings replace existing ones only; an object without a numbering configuration
        // stays out of the round.
        if (config && it != assumed.constEnd())
            config = &*it;
        if (!takesPartWith(object, config) || sourceKey(config->sourceLogicalId) != key)
            continue;
        // Both lists grow together, so index i means the same object in ids, in the request and in
        // the source's answer.
        plan.ids.append(object->id());
        request.items.append(NumberingItem{object->id(), *config});
    }
    // The ids are already filled in at this point: with ok false a caller can still see whether an
    // object belongs to the round.
    const std::shared_ptr<INumberSource> source = runningSource(key);
    if (!source)
        return plan;
    const NumberingResult peek = source->peekValues(request);
    // An answer of another length could not be matched to the ids by index, so it is dropped
    // whole.
    if (!peek.ok || peek.texts.size() != plan.ids.size() || peek.values.size() != plan.ids.size())
        return plan;
    plan.ok = true;
    plan.texts = peek.texts;
    plan.values = peek.values;
    return plan;
}

bool NumberingRound::nextTextOf(MarkDocument* doc, quint64 id, const QHash<quint64, NumberingConfig>& assumed,
                                QString* text)
{
    // Cleared first, so that a false return leaves no old text behind.
    text->clear();
    const auto it = assumed.constFind(id);
    const NumberingConfig* stored = doc ? NumberedObjects::configOf(doc->findById(id)) : nullptr;
    if (it == assumed.constEnd() && !stored)
        return false;
    const NumberingConfig config = it != assumed.constEnd() ? *it : *stored;
    const QString key = sourceKey(config.sourceLogicalId);
    const Plan round = plan(doc, key, assumed);
    const int at = round.indexOf(id);
    // An object the round takes is not peeked alone when the plan failed: a single peek would
    // ignore the objects before it and could show a value the round gives to another.
    if (at >= 0) {
        if (round.ok)
            *text = round.texts.at(at);
        return !text->isEmpty();
    }
    const std::shared_ptr<INumberSource> source = runningSource(key);
    qint64 value = 0;
    // Cleared again because a failed peek may have written to the text.
    if (!source || !source->peekValue(text, &value, &config))
        text->clear();
    return !text->isEmpty();
}

// Needs a document with an executor, which the callers here check beforehand. An object that is
// neither text nor barcode is left alone.
void NumberingRound::writeText(MarkDocument* doc, const MarkObject* object, const QString& text)
{
    if (dynamic_cast<const MarkText*>(object))
        doc->executor()->setTextForNumbering(object->id(), text);
    else if (dynamic_cast<const MarkBarcode*>(object))
        doc->executor()->setBarcodeTextForNumbering(object->id(), text);
}

void NumberingRound::showNextTexts(MarkDocument* doc, const QString& key, bool showError)
{
    if (!doc || !doc->executor())
        return;
    const Plan round = plan(doc, key);
    const std::shared_ptr<INumberSource> source = runningSource(key);
    for (const auto& owned : doc->objects()) {
        const MarkObject* object = owned.get();
        if (!object || object->type() == MarkObjectType::Group)
            continue;
        const NumberingConfig* config = NumberedObjects::configOf(object);
        if (!config || !config->enabled || sourceKey(config->sourceLogicalId) != key)
            continue;
        const int at = round.indexOf(object->id());
        // An empty text counts as no answer, so it does not wipe what the object shows.
        if (round.ok && at >= 0 && !round.texts.at(at).isEmpty()) {
            writeText(doc, object, round.texts.at(at));
            continue;
        }
        if (!showError)
            continue;
        // Objects no round takes (hidden ones, say) show their own peek.
        QString text;
        qint64 value = 0;
        // at < 0 keeps the single peek to objects outside the round; one inside it whose plan
        // failed gets the error text.
        if (source && at < 0 && source->peekValue(&text, &value, config) && !text.isEmpty())
            writeText(doc, object, text);
        else
            writeText(doc, object, Numbering::sourceErrorText(config->sourceLogicalId));
    }
}

void NumberingRound::showAfterChange(MarkDocument* doc, const QHash<quint64, NumberingConfig>& before)
{
    if (!doc || !doc->executor())
        return;
    // Objects of a shared counter take its values in one round, so each of
    // its objects moves when one joins, leaves or changes its template.
    QStringList sharedKeys;
    // Collects each shared source once, however many changed objects use it. Settings that are
    // switched off take no value and so name no source to refresh.
    auto noteShared = [&](const NumberingConfig& config) {
        const QString key = sourceKey(config.sourceLogicalId);
        if (config.enabled && !countsInObject(key) && !sharedKeys.contains(key))
            sharedKeys.append(key);
    };
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const MarkObject* object = doc->findById(it.key());
        const NumberingConfig* now = NumberedObjects::configOf(object);
        if (!now || *now == *it)
            continue;
        // Both sides count: an object moved from source A to source B shifts the values of those
        // left on A and of those already on B.
        noteShared(*it);
        noteShared(*now);
        // A counter of the object's own affects no other object, so its text is rendered at once.
        // The empty round values make date tokens show the present time.
        if (now->enabled && now->isValid() && countsInObject(sourceKey(now->sourceLogicalId)))
            writeText(doc, object, Numbering::formatText(*now, Numbering::shownValue(*now), {}));
    }
    // Passing false leaves the texts as they are when a source cannot answer.
    for (const QString& key : std::as_const(sharedKeys))
        showNextTexts(doc, key, false);
}

NumberingConfig NumberingRound::restoredConfig(quint64 objectId, const NumberingConfig& now,
                                               const NumberingConfig& target, const NumberingConfig* left)
{
    if (!countsInObject(sourceKey(target.sourceLogicalId)))
        return target; // the position lives in the source, which undo does not touch
    // Compares the position only; other settings may differ without showing that a job has run.
    if (left && left->currentValue == now.currentValue && left->currentValueSet == now.currentValueSet)
        return target;
    qint64 reached = 0;
    if (countsInObject(sourceKey(now.sourceLogicalId))) {
        // Without a position no job has moved this counter, so there is nothing to carry over.
        if (!Numbering::hasLocalPosition(now))
            return target;
        // This is the value the next job would mark, not the stored position one step ahead of it.
        reached = Numbering::shownValue(now);
    } else {
        const std::shared_ptr<INumberSource> source = NumberingSourcePool::instance()->getSource(now.sourceLogicalId);
        const auto* own = dynamic_cast<const VtsSource*>(source.get());
        if (!own || own->objectId != objectId)
            return target; // another counter's serials are not this one's
        reached = own->next;
    }
    // Jobs that counted the other way (the step flipped its sign) marked
    // from where the step left the counter back to `reached`: going on from
    // there would mark those serials again, so the restored settings go on
    // from beyond the first of them. That is fresh ground only when the
    // step left the counter at or beyond the restored settings' own
    // position (what they marked lies behind it); otherwise nothing here
    // tells where their own serials ended.
    qint64 next = reached;
    // Example: the step left a counter showing 20 with step -1, and jobs marked 20, 19 and 18, so
    // reached is 17. Restoring settings that show 20 with step 1 compares 17 with 20 + 1 and goes
    // on from 21. Had the restored settings shown 25, the start at 20 would lie behind them and
    // next would stay 17.
    if (left && target.step != 0 && now.step != 0 && (now.step > 0) != (target.step > 0)
        && countsInObject(sourceKey(now.sourceLogicalId)) && countsInObject(sourceKey(left->sourceLogicalId))) {
        // Picks whichever value lies further along in the direction the restored settings count.
        const auto further = [&target](qint64 a, qint64 b) { return target.step > 0 ? qMax(a, b) : qMin(a, b); };
        const qint64 start = Numbering::shownValue(*left);
        if (further(start, Numbering::shownValue(target)) == start)
            next = further(next, Numbering::advancedBy(start, target.step));
    }
    NumberingConfig kept = target;
    // Stored one step ahead in the restored step: for next = 14 and step 5 the position is 19,
    // which shownValue turns back into 14.
    kept.currentValue = Numbering::advancedBy(next, target.step);
    kept.currentValueSet = true;
    return kept;
}

void NumberingRound::showAgain(MarkDocument* doc, const QList<quint64>& ids)
{
    if (!doc || !doc->executor())
        return;
    QStringList sharedKeys;
    for (const quint64 id : ids) {
        const MarkObject* object = doc->findById(id);
        const NumberingConfig* config = NumberedObjects::configOf(object);
        // Visibility is not asked here, so a hidden object counting in its own settings gets its
        // text renewed as well.
        if (!config || !config->enabled || !config->isValid() || object->type() == MarkObjectType::Group)
            continue;
        const auto* text = dynamic_cast<const MarkText*>(object);
        if (text && text->sourceBarcodeId() != 0)
            continue; // shows its barcode's content
        const QString key = sourceKey(config->sourceLogicalId);
        // An own counter can be rendered alone. A shared one is noted once and refreshed as a
        // whole, which also rewrites objects of that source outside ids.
        if (countsInObject(key))
            writeText(doc, object, Numbering::formatText(*config, Numbering::shownValue(*config), {}));
        else if (!sharedKeys.contains(key))
            sharedKeys.append(key);
    }
    for (const QString& key : std::as_const(sharedKeys))
        showNextTexts(doc, key, false);
}

NumberingRound::Layout NumberingRound::layoutOf(MarkDocument* doc)
{
    Layout layout;
    if (!doc)
        return layout;
    for (const auto& owned : doc->objects()) {
        const MarkObject* object = owned.get();
        if (!object || object->type() == MarkObjectType::Group)
            continue;
        const NumberingConfig* config = NumberedObjects::configOf(object);
        if (!config)
            continue;
        // Settings that are switched off are recorded too, so that switching numbering on shows up
        // as a change; texts are kept only for objects with numbering on.
        layout.configs.insert(object->id(), *config);
        if (config->enabled) {
            const auto* text = dynamic_cast<const MarkText*>(object);
            const auto* barcode = dynamic_cast<const MarkBarcode*>(object);
            layout.texts.insert(object->id(), text ? text->text() : barcode ? barcode->text() : QString());
        }
        const QString key = sourceKey(config->sourceLogicalId);
        // A key appears only once an object takes part, so a source without participants has no
        // entry at all.
        if (takesPart(object) && !countsInObject(key))
            layout.shared[key].append(object->id());
    }
    return layout;
}

// Must be created before the edit, because the snapshot is taken here. The document is held by
// plain pointer and has to outlive the scope.
NumberingRound::EditScope::EditScope(MarkDocument* doc)
    : m_doc(doc)
    , m_before(layoutOf(doc))
{
}

// Runs in three passes: changed settings, then texts that differ under equal settings, then shared
// rounds whose object list differs. Their writes go through the numbering calls of the executor.
NumberingRound::EditScope::~EditScope()
{
    if (!m_doc || !m_doc->executor())
        return;
    const Layout now = layoutOf(m_doc);
    QHash<quint64, NumberingConfig> changed;
    for (auto it = now.configs.cbegin(); it != now.configs.cend(); ++it) {
        const auto was = m_before.configs.constFind(it.key());
        // An object present on one side only is not a change of settings; if it joined or left a
        // shared round, the list comparison at the end notices it.
        if (was != m_before.configs.cend() && !(*was == *it))
            changed.insert(it.key(), *was);
    }
    showAfterChange(m_doc, changed);
    // Settings as they were but another text (an undo restored an older
    // one): shown again, so that the text is what the next job marks.
    QList<quint64> stale;
    for (auto it = now.texts.cbegin(); it != now.texts.cend(); ++it) {
        const auto was = m_before.texts.constFind(it.key());
        // Both texts date from before showAfterChange wrote anything, so its own updates are not
        // mistaken for stale ones. Changed objects are left out because that pass has dealt with
        // them.
        if (was != m_before.texts.cend() && *was != *it && !changed.contains(it.key()))
            stale.append(it.key());
    }
    showAgain(m_doc, stale);
    // A round that lost, gained or reordered objects hands each of the rest
    // another value.
    QStringList keys = now.shared.keys();
    // Keys from before are added because a source that lost its last object is missing from the
    // new layout; value() then gives an empty list for it.
    for (const QString& key : m_before.shared.keys()) {
        if (!keys.contains(key))
            keys.append(key);
    }
    for (const QString& key : std::as_const(keys)) {
        // The comparison includes the order: when objects 3, 5, 8 become 3, 8, object 8 moves up
        // to the place 5 had and needs another text.
        if (m_before.shared.value(key) != now.shared.value(key))
            showNextTexts(m_doc, key, false);
    }
}
