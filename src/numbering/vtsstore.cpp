/*
 * Keeps the per-object counters: it loads them from their folder, registers them with the source
 * pool, binds them to objects and removes them when nothing needs them. m_sources owns the live
 * counters by id, and m_nameUse counts their names. Deleting an object does not delete its counter
 * at once; the id waits in m_letGo until a save shows that neither the document, its undo history
 * nor another saved file still needs it. follow connects a document's signals to this, so copies
 * get counters of their own and a reset clears out orphans.
 */
#include "numbering/vtsstore.h"

#include "commands/commandexecutor.h"
#include "document/jsonvalues.h"
#include "document/markdocument.h"
#include "numbering/counterfile.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingformat.h"
#include "numbering/numberinground.h"
#include "numbering/numbersourcepool.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUuid>

#include <utility>

using NumberedObjects::configOf;

namespace {

const char* const kTag = "[VtsStore]";

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString sanitized(const QString& base)
{
    const QString s = CounterFile::sanitizeName(base);
    // A name of which nothing usable is left still needs a file name and a display name.
    return s.isEmpty() ? QStringLiteral("SN") : s;
}

bool isLocalId(const QString& id)
{
    // An object without a source id counts locally, just like one that names the local source.
    return id.isEmpty() || id == QLatin1String(NumberingConfig::kLocalSource);
}

} // namespace

VtsStore* VtsStore::instance()
{
    static VtsStore store;
    return &store;
}

bool VtsStore::ensureDir(QString* error)
{
    // The folder is looked up again on each call, as it may have been deleted while the program
    // runs; ensureFolder then sets m_dir anew.
    if (!m_dir.isEmpty() && QDir(m_dir).exists())
        return true;
    return CounterFile::ensureFolder(QLatin1String(kFolderName), kTag, &m_dir, error);
}

// Checks the file and, when out is given, hands a new source to the caller, who must take
// ownership of it. A wrong schema or a missing id makes the file unusable; other missing fields
// get defaults.
bool VtsStore::readSource(const QString& path, VtsSource** out, QString* error)
{
    QJsonObject top;
    if (!CounterFile::readObject(path, &top, error))
        return false;
    if (top.value(QStringLiteral("schema")).toString() != QLatin1String(VtsSource::kSchema)) {
        setError(error, QStringLiteral("schema 不匹配"));
        return false;
    }
    const QString id = top.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) {
        setError(error, QStringLiteral("缺少 id"));
        return false;
    }
    const QJsonObject meta = top.value(QStringLiteral("meta")).toObject();
    const QJsonValue owner = meta.value(QStringLiteral("objectId"));
    // Owner 0 means that no object owns the counter: byObject never matches it and pruneOrphans
    // leaves it alone. Negative numbers become 0 below.
    const qint64 objectId = owner.isDouble() ? JsonValues::counter64(owner, 0) : 0;
    const QJsonValue next = top.value(QStringLiteral("next"));
    const QJsonValue name = top.value(QStringLiteral("name"));
    if (out)
        *out = new VtsSource(id, name.isString() ? name.toString() : QFileInfo(path).completeBaseName(), path,
                             next.isDouble() ? JsonValues::counter64(next, 1) : 1, quint64(qMax<qint64>(objectId, 0)),
                             meta.value(QStringLiteral("ownerDoc")).toString());
    return true;
}

void VtsStore::registerSource(const std::shared_ptr<VtsSource>& source)
{
    if (!source)
        return;
    SourceConfig config;
    config.logicalId = source->logicalId();
    config.type = QStringLiteral("vts");
    QString error;
    NumberingSourcePool::instance()->addRuntimeSource(config, source, &error);
    if (!error.isEmpty())
        qWarning().noquote() << kTag << "注册源失败:" << error;
    source->start(nullptr);
    // A source replaced under the same id gives its name back first; otherwise m_nameUse would
    // count it for good and the name would stay taken.
    if (const std::shared_ptr<VtsSource> replaced = m_sources.value(config.logicalId))
        forgetName(replaced->name);
    m_sources.insert(config.logicalId, source);
    ++m_nameUse[source->name.toCaseFolded()];
}

void VtsStore::forgetName(const QString& name)
{
    // Loaded files may carry the same name twice. The count then drops from 2 to 1 and the name
    // stays taken; at 0 the entry must go, because uniqueName only asks whether it exists.
    const auto it = m_nameUse.find(name.toCaseFolded());
    if (it != m_nameUse.end() && --*it <= 0)
        m_nameUse.erase(it);
}

void VtsStore::removeSource(const QString& id)
{
    // This copy keeps the source alive to the end. It also protects id itself, which may be a
    // reference to the source's own field, as in deleteForObject.
    const std::shared_ptr<VtsSource> source = m_sources.value(id);
    if (!source)
        return;
    // The pool may hold another source under this id (it refused ours).
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    if (pool->getSource(id) == source)
        pool->removeRuntimeSource(id, nullptr);
    else
        source->stop();
    // The file has to go as well, or the next loadAll would register the counter again.
    QFile::remove(source->filePath);
    forgetName(source->name);
    m_sources.remove(id);
    m_madeHere.remove(id);
    m_letGo.remove(id);
    m_savedInto.remove(id);
    m_ownerCounted.remove(id);
}

void VtsStore::loadAll()
{
    QString error;
    if (!ensureDir(&error)) {
        qWarning().noquote() << kTag << "目录不可用:" << error;
        return;
    }
    // Sorted by name, so when two files carry the same id the first one in name order wins.
    const QStringList files =
        QDir(m_dir).entryList({QStringLiteral("*") + QLatin1String(CounterFile::kExtension)}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString path = m_dir + QLatin1Char('/') + file;
        VtsSource* read = nullptr;
        QString readError;
        if (!readSource(path, &read, &readError)) {
            qWarning().noquote() << kTag << "跳过损坏文件:" << path << readError;
            continue;
        }
        // Owned from here on, so that a duplicate skipped below is freed.
        std::shared_ptr<VtsSource> source(read);
        // This also finds counters that are already live: calling loadAll again does not set them
        // back to the position in their file.
        if (m_sources.contains(source->id)) {
            qWarning().noquote() << kTag << "UUID 重复，跳过:" << path;
            continue;
        }
        registerSource(source);
    }
    qInfo().noquote() << kTag << "已加载" << m_sources.size() << "个源，目录:" << m_dir;
}

void VtsStore::saveAll()
{
    int written = 0;
    for (const auto& source : std::as_const(m_sources)) {
        // A failed save leaves dirty set, so the counter is tried again at the next call.
        if (!source->dirty)
            continue;
        QString error;
        if (source->save(&error))
            ++written;
        else
            qWarning().noquote() << kTag << "保存失败:" << source->filePath << error;
    }
    if (written > 0)
        qInfo().noquote() << kTag << "已写回" << written << "个源";
}

void VtsStore::saveAll(MarkDocument* doc)
{
    // Without a document, or with one that has no path yet, the other overload skips the
    // bookkeeping and just writes the changed counters.
    saveAll(doc, doc ? doc->filePath() : QString());
}

// Brings the counters in line with a document that was written to savedPath. It may delete counter
// files for good, so it belongs after the document's own save: a file that still names a deleted
// counter would lose its position.
void VtsStore::saveAll(MarkDocument* doc, const QString& savedPath)
{
    if (doc && !savedPath.isEmpty()) {
        QSet<QString> named;
        QSet<quint64> present;
        for (const auto& object : doc->objects()) {
            present.insert(object->id());
            if (const NumberingConfig* config = configOf(object.get()))
                named.insert(config->sourceLogicalId);
        }
        // The history outlives the save: what an undo or redo can bring back
        // must find its counter (and its position) again at the next save.
        QSet<QString> held;
        if (const CommandExecutor* executor = doc->executor()) {
            for (const MarkObject* object : executor->heldObjects()) {
                if (const NumberingConfig* config = configOf(object))
                    held.insert(config->sourceLogicalId);
            }
        }
        // Deleted objects whose counters only this document could name: they
        // go once no file that may hold the object still does (the one saved
        // now no longer does), nor can the history bring them back.
        const QSet<QString> letGo = std::exchange(m_letGo, {});
        // m_letGo is empty now, so an id goes on waiting only if it is put back below. One that an
        // object names again, for instance after an undo, simply drops out.
        for (const QString& id : letGo) {
            const VtsSource* source = byId(id);
            if (!source || named.contains(id))
                continue;
            // The owner's file held the object once, whoever saved it.
            if (!source->ownerDoc.isEmpty() && !m_ownerCounted.contains(id)) {
                // Counted once per deletion wait. If the owner's file A has been saved without the
                // object, a later save to B must not add A again, or the counter would wait for A
                // although A no longer holds it.
                m_savedInto[id].insert(source->ownerDoc);
                m_ownerCounted.insert(id);
            }
            // With a counter saved into A and B, saving A leaves B in the set and the counter
            // waits; saving B then empties the set and it can go.
            m_savedInto[id].remove(savedPath);
            if (source->ownerDoc.isEmpty() && !m_madeHere.contains(id))
                continue; // another document's, as far as this one can tell
            // When neither branch applies, the owning object is still in the document but uses
            // another source: the counter stays and no longer waits for removal.
            if (held.contains(id) || !m_savedInto.value(id).isEmpty())
                m_letGo.insert(id);
            else if (!present.contains(source->objectId))
                removeSource(id);
        }
        // Only what the saved file names: an owner id alone may be another
        // document's object. A copy saved elsewhere leaves the document's
        // own file the owner.
        const bool ownFile = savedPath == doc->filePath();
        for (const QString& id : std::as_const(named)) {
            VtsSource* source = byId(id);
            if (!source)
                continue;
            // Recorded for copies saved elsewhere too, so that a later deletion waits until those
            // files have let go of the counter.
            m_savedInto[id].insert(savedPath);
            if (ownFile && source->ownerDoc.isEmpty()) {
                // The first save of a new document gives its counters their owner path. dirty
                // makes the saveAll at the end write it, which is why that call comes last.
                source->ownerDoc = savedPath;
                source->dirty = true;
            }
        }
    }
    saveAll();
}

bool VtsStore::writeSource(VtsSource* source, QString* error)
{
    return source && source->save(error);
}

// Tells whether the counter belongs to this document. Unsaved documents all have an empty path, so
// equal paths prove nothing there; the counter must then also have been created in this session.
// Both pointers must be valid.
bool VtsStore::ownedHere(const VtsSource* source, const MarkDocument* doc) const
{
    if (source->ownerDoc != doc->filePath())
        return false;
    return !source->ownerDoc.isEmpty() || m_madeHere.contains(source->id);
}

// Several objects can share one counter, as ensureForObject finds counters by name. exceptObjectId
// leaves out the object whose deletion is being decided.
bool VtsStore::namedByOthers(const MarkDocument* doc, const QString& id, quint64 exceptObjectId) const
{
    for (const auto& object : doc->objects()) {
        if (object->id() == exceptObjectId)
            continue;
        const NumberingConfig* config = configOf(object.get());
        if (config && config->sourceLogicalId == id)
            return true;
    }
    return false;
}

VtsSource* VtsStore::byObject(quint64 objectId, const MarkDocument* doc) const
{
    if (objectId == 0)
        return nullptr;
    if (doc) {
        // The source an object names comes before the one created for it: if object 7 names the
        // counter made for object 3, that counter is returned.
        if (const NumberingConfig* config = configOf(doc->findById(objectId))) {
            if (VtsSource* named = byId(config->sourceLogicalId))
                return named;
        }
    }
    for (const auto& source : m_sources) {
        // Object ids are unique only within a document, so with a document the owner must match
        // too. This scan also finds the counter of an object that is no longer there, which pure
        // lookup by config could not.
        if (source->objectId == objectId && (!doc || ownedHere(source.get(), doc)))
            return source.get();
    }
    return nullptr;
}

// The pointer is borrowed from m_sources and ends with removeSource; callers must not delete it or
// keep it beyond that.
VtsSource* VtsStore::byId(const QString& id) const
{
    const auto it = m_sources.constFind(id);
    return it == m_sources.constEnd() ? nullptr : it->get();
}

VtsSource* VtsStore::byName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // Case is ignored, as in m_nameUse. If loaded files share a name, which of them is found
    // depends on the hash order.
    for (const auto& source : m_sources) {
        if (source->name.compare(name, Qt::CaseInsensitive) == 0)
            return source.get();
    }
    return nullptr;
}

QList<VtsSource*> VtsStore::sources() const
{
    QList<VtsSource*> out;
    out.reserve(m_sources.size());
    for (const auto& source : m_sources)
        out.append(source.get());
    return out;
}

QString VtsStore::uniqueName(const QString& base) const
{
    const QString clean = sanitized(base);
    QString candidate = clean;
    // With "Line" and "line (2)" in use, "Line" becomes "Line (3)", since names are compared
    // without case.
    for (int n = 2; m_nameUse.contains(candidate.toCaseFolded()); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(clean).arg(n);
    return candidate;
}

QString VtsStore::uniqueFileName(const QString& base) const
{
    const QString clean = sanitized(base);
    const QDir dir(m_dir);
    QString candidate = clean + QLatin1String(CounterFile::kExtension);
    // Asks the folder rather than m_nameUse, because files that loadAll skipped still occupy their
    // names. m_dir must be set, so ensureDir comes first. The name is not reserved until a file is
    // written under it.
    for (int n = 2; dir.exists(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(clean).arg(n).arg(QLatin1String(CounterFile::kExtension));
    return dir.filePath(candidate);
}

// Makes, saves and registers a new counter, but does not touch the object: the caller has to store
// the returned id in its config, or the object goes on using its old source.
VtsSource* VtsStore::createForObject(MarkDocument* doc, quint64 objectId, const NumberingConfig& config,
                                     const QString& name, QString* error)
{
    if (!doc || objectId == 0)
        return nullptr;
    QString dirError;
    if (!ensureDir(&dirError)) {
        setError(error, dirError);
        return nullptr;
    }
    QString base = name;
    if (base.isEmpty()) {
        if (const MarkObject* object = doc->findById(objectId))
            base = object->name();
    }
    if (base.isEmpty())
        base = QStringLiteral("SN");
    const QString unique = uniqueName(base);
    // The local counter's position: a countdown may stand at 0.
    auto source = std::make_shared<VtsSource>(QUuid::createUuid().toString(QUuid::WithoutBraces), unique,
                                              uniqueFileName(unique), Numbering::localValue(config), objectId,
                                              doc->filePath());
    // Saved before it is registered, so a failed write leaves neither the pool nor the store with
    // a counter that has no file.
    if (!source->save(error))
        return nullptr;
    registerSource(source);
    m_madeHere.insert(source->id);
    return source.get();
}

// Looks for the object's own counter first, then for one with the given name, which may then be
// shared, and creates one only if both fail. config matters only in that last case.
VtsSource* VtsStore::ensureForObject(MarkDocument* doc, quint64 objectId, const NumberingConfig& config,
                                     const QString& name, QString* error)
{
    if (!doc || objectId == 0)
        return nullptr;
    if (VtsSource* owned = byObject(objectId, doc))
        return owned;
    if (!name.isEmpty()) {
        if (VtsSource* named = byName(name))
            return named;
    }
    return createForObject(doc, objectId, config, name, error);
}

// Call this once per document and context: Qt does not detect duplicate lambda connections, so a
// second call would run each handler twice. The connections end when either the document or the
// context is destroyed.
void VtsStore::follow(MarkDocument* doc, QObject* context)
{
    if (!doc)
        return;
    connect(doc, &MarkDocument::objectAdded, context, [doc](quint64 id) { instance()->adoptCopiedObject(doc, id); });
    connect(doc, &MarkDocument::objectRemoved, context, [doc](quint64 id) { instance()->deleteForObject(doc, id); });
    connect(doc, &MarkDocument::documentReset, context, [doc] { instance()->pruneOrphans(doc); });
}

bool VtsStore::deleteForObject(MarkDocument* doc, quint64 objectId)
{
    VtsSource* source = byObject(objectId, doc);
    if (!source)
        return false;
    // Without a document there is no save or undo to wait for, so the counter goes at once.
    if (!doc) {
        removeSource(source->id);
        return true;
    }
    if (namedByOthers(doc, source->id, objectId))
        return false;
    // Only noted here; saveAll with the document decides when the counter and its file are
    // removed. True therefore means let go, not deleted.
    m_letGo.insert(source->id);
    return true;
}

int VtsStore::pruneOrphans(MarkDocument* doc)
{
    if (!doc)
        return 0;
    QSet<QString> named;
    for (const auto& object : doc->objects()) {
        const NumberingConfig* config = configOf(object.get());
        if (config && !config->sourceLogicalId.isEmpty())
            named.insert(config->sourceLogicalId);
    }
    // The ids are collected first, because removeSource changes m_sources and must not run while
    // it is being walked.
    QStringList orphans;
    for (const auto& source : std::as_const(m_sources)) {
        // A deleted object's counter waits for the save: undo may bring the
        // object back.
        if (source->objectId == 0 || named.contains(source->id) || m_letGo.contains(source->id))
            continue;
        // Limited to this document's counters; an owner id missing here may well exist in another
        // document.
        if (ownedHere(source.get(), doc) && !doc->findById(source->objectId))
            orphans.append(source->id);
    }
    for (const QString& id : std::as_const(orphans))
        removeSource(id);
    return int(orphans.size());
}

// Gives each enabled object that wants picks a new counter, all in one macro so that a single undo
// takes it back. An object whose counter cannot be made keeps its source and is reported in
// errors, while the rest go on. The result is the number of objects changed.
int VtsStore::rebindObjects(MarkDocument* doc, const QString& undoText, QList<QString>* errors, bool countsLocally,
                            const std::function<bool(const NumberingConfig&, QString*)>& wants)
{
    if (!doc || !doc->executor())
        return 0;
    CommandExecutor* executor = doc->executor();
    executor->beginMacro(undoText);
    // The ids are copied so that the commands issued below do not run inside a walk over the
    // document's own object list.
    QList<quint64> ids;
    for (const auto& object : doc->objects())
        ids.append(object->id());
    int count = 0;
    QHash<quint64, NumberingConfig> before;
    for (quint64 id : std::as_const(ids)) {
        const NumberingConfig* current = configOf(doc->findById(id));
        QString name;
        if (!current || !current->enabled || !wants(*current, &name))
            continue;
        NumberingConfig config = *current;
        // The new counter hands out first what the object would have marked
        // next, so its first job marks the same serial and none is skipped.
        NumberingConfig start = config;
        // Only the counter's starting point uses this value; the config stored in the object keeps
        // its own position and gets just the new source id.
        if (countsLocally) {
            start.currentValue = Numbering::shownValue(config);
            start.currentValueSet = true;
        }
        QString error;
        VtsSource* source = createForObject(doc, id, start, name, &error);
        if (!source) {
            if (errors)
                errors->append(QStringLiteral("对象 %1: %2").arg(id).arg(error));
            continue;
        }
        // Must be copied before setNumberingConfig changes the object, as showAfterChange compares
        // against the earlier config.
        before.insert(id, *current);
        config.sourceLogicalId = source->logicalId();
        executor->setNumberingConfig(id, config);
        ++count;
    }
    // The objects show what their new counters hand out next: the next job
    // marks the text it finds.
    NumberingRound::showAfterChange(doc, before);
    executor->endMacro();
    return count;
}

int VtsStore::migrateLocal(MarkDocument* doc, QList<QString>* errors)
{
    const NumberingSourcePool* pool = NumberingSourcePool::instance();
    return rebindObjects(doc, tr("迁移跳号到 vts 源"), errors, true,
                         [pool](const NumberingConfig& config, QString* name) {
                             // The name stays empty here, so createForObject falls back to the
                             // object's own name.
                             if (isLocalId(config.sourceLogicalId))
                                 return true;
                             // Objects on a live source that keeps no counter of its own move over
                             // as well, and the new counter is named after that source. A source
                             // that is not in the pool is left to rebuildMissing.
                             const std::shared_ptr<INumberSource> source = pool->getSource(config.sourceLogicalId);
                             if (!source || source->ownsCounter())
                                 return false;
                             *name = config.sourceLogicalId;
                             return true;
                         });
}

// Each object gets its own counter, even where several named the same missing source: the first
// may be called "A" and the next "A (2)". They start from the position in each object's config,
// since the lost source cannot be asked.
int VtsStore::rebuildMissing(MarkDocument* doc, QList<QString>* errors)
{
    const NumberingSourcePool* pool = NumberingSourcePool::instance();
    return rebindObjects(doc, tr("重建跳号源"), errors, false,
                         [pool](const NumberingConfig& config, QString* name) {
                             if (isLocalId(config.sourceLogicalId) || pool->getSource(config.sourceLogicalId))
                                 return false;
                             *name = config.sourceLogicalId;
                             return true;
                         });
}

VtsSource* VtsStore::adoptCopiedObject(MarkDocument* doc, quint64 objectId)
{
    // Nothing is adopted while m_joining is above 0; added objects then keep the source they name.
    if (!doc || m_joining > 0)
        return nullptr;
    MarkObject* object = doc->findById(objectId);
    const NumberingConfig* current = configOf(object);
    if (!current || !current->enabled || isLocalId(current->sourceLogicalId))
        return nullptr;
    const VtsSource* original = byId(current->sourceLogicalId);
    // An object that returns through undo is the owner itself and keeps its counter. Sources that
    // are not in this store stay shared, because byId does not find them.
    if (!original || (original->objectId == objectId && ownedHere(original, doc)))
        return nullptr;
    NumberingConfig config = *current;
    QString error;
    VtsSource* copy = createForObject(doc, objectId, config, original->name, &error);
    if (!copy) {
        qWarning().noquote() << kTag << "复制建源失败" << error;
        return nullptr;
    }
    // createForObject started from the position in the config, which may lag behind the live
    // counter. If the original stands at 42, the copy also begins at 42, and from there the two
    // count separately.
    copy->next = original->next;
    copy->dirty = true;
    // On failure the copy is still used; dirty stays set, so a later saveAll writes the position.
    if (!copy->save(&error))
        qWarning().noquote() << kTag << "保存失败:" << copy->filePath << error;
    config.sourceLogicalId = copy->logicalId();
    // Stored straight into the object, not through the executor as in rebindObjects, because this
    // runs in response to the object being added.
    NumberedObjects::storeConfig(object, config);
    return copy;
}
