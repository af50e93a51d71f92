/*
 * Holds a document's mark objects, its layer parameter blocks and the state around them, and
 * announces changes by signals. The object list owns the objects and gives their order, while a
 * hash from id to raw pointer serves lookups; both have to change together. Objects arrive singly
 * through addObject, from a file through adoptLoadedObjects, or as a block numbered beforehand
 * with a ticket. Group refreshes wait for the end of a batch and geometry rebuilds for a timer;
 * both are kept as ids and looked up again when due, so an object removed meanwhile is skipped.
 */
#include "document/markdocument.h"

#include "commands/commandexecutor.h"
#include "document/comparerules.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "settings/appsettings.h"

#include <QDebug>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

const QRgb kDefaultColors[16] = {
    0xFF000000, 0xFFE61E1E, 0xFF1EB41E, 0xFF1E50E6, 0xFFE6C81E, 0xFFDC1EDC, 0xFF1EC8C8, 0xFF969696,
    0xFFFF8000, 0xFF8000FF, 0xFF008040, 0xFF804000, 0xFFFF80C0, 0xFF4080C0, 0xFFC0C040, 0xFF40C0C0,
};

bool validSlot(int slot)
{
    return slot >= 0 && slot < MarkParams::kSlotCount;
}

namespace LinkSeam {
// The text-barcode link members belong to the text and barcode classes;
// resolveLinks reaches them only through these.
MarkText* asText(MarkObject* o) { return dynamic_cast<MarkText*>(o); }
MarkBarcode* asBarcode(MarkObject* o) { return dynamic_cast<MarkBarcode*>(o); }
const MarkText* asText(const MarkObject* o) { return dynamic_cast<const MarkText*>(o); }
const MarkBarcode* asBarcode(const MarkObject* o) { return dynamic_cast<const MarkBarcode*>(o); }
bool isText(const MarkObject* o) { return asText(o) != nullptr; }
bool isBarcode(const MarkObject* o) { return asBarcode(o) != nullptr; }
// These getters give 0 for an object of the wrong class or a null pointer, the same value as for
// no link, so callers need no type check first.
quint64 sourceBarcodeId(const MarkObject* o) { const MarkText* t = asText(o); return t ? t->sourceBarcodeId() : 0; }
void setSourceBarcodeId(MarkObject* o, quint64 id) { if (MarkText* t = asText(o)) t->setSourceBarcodeId(id); }
quint64 customHrtTextId(const MarkObject* o) { const MarkBarcode* b = asBarcode(o); return b ? b->customHrtTextId() : 0; }
void setCustomHrtTextId(MarkObject* o, quint64 id) { if (MarkBarcode* b = asBarcode(o)) b->setCustomHrtTextId(id); }
int hrtMode(const MarkObject* o) { const MarkBarcode* b = asBarcode(o); return b ? int(b->hrtMode()) : 0; }
void setHrtMode(MarkObject* o, int mode) { if (MarkBarcode* b = asBarcode(o)) b->setHrtMode(MarkBarcode::HrtMode(mode)); }
constexpr int kHrtBuiltIn = MarkBarcode::HrtBuiltIn;
constexpr int kHrtCustomText = MarkBarcode::HrtCustomText;
} // namespace LinkSeam

// After a load gave fresh ids to objects with id 0 or a duplicate id, the
// references between the loaded objects still carry the old ids. Each one
// that names a renumbered id follows the object it evidently meant: a group's
// child entry goes to an object that claims the group as its parent, a
// child's parent id to a group that lists it, a text's source to a barcode
// that names the text and back. Without such evidence a reference keeps
// naming the object that kept the id, and no relation is added.
class LoadedIdRepair
{
public:
    using ObjectList = MarkDocument::ObjectList;

    // Keeps references to the list and both id vectors, so these must outlive the repair and stay
    // unchanged while it runs. Index i means the same object in all three.
    LoadedIdRepair(const ObjectList& objects, const std::vector<quint64>& oldIds,
                   const std::vector<quint64>& newIds)
        : m_objects(objects)
        , m_oldIds(oldIds)
        , m_newIds(newIds)
        , m_parentIndex(objects.size(), kNone)
    {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            m_holders[oldIds[i]].append(i);
            // An object whose id changed makes its old id ambiguous. An id has at most one keeper,
            // since adoptLoadedObjects lets one object hold on to it; an id may also have none, as
            // 0 does.
            if (oldIds[i] != newIds[i])
                m_renumbered.insert(oldIds[i]);
            else
                m_keeper.insert(oldIds[i], i);
        }
    }

    // Every decision is taken on the ids as read; the rewrites follow.
    void run()
    {
        // Parents come first because resolveChildLists reads m_parentIndex. Writing any result
        // before all three are done would let later decisions compare old ids with new ones.
        resolveParents();
        resolveChildLists();
        resolveLinks();
        for (const auto& [index, parent] : m_newParents)
            m_objects[index]->setParentGroupId(parent);
        for (const auto& [group, children] : m_newChildren)
            group->setChildren(children);
        for (const auto& [group, snapshots] : m_newSnapshots)
            group->setChildSnapshots(snapshots);
        for (const auto& [index, source] : m_newSources)
            LinkSeam::setSourceBarcodeId(m_objects[index].get(), source);
        for (const auto& [index, text] : m_newTextIds)
            LinkSeam::setCustomHrtTextId(m_objects[index].get(), text);
    }

private:
    static constexpr std::ptrdiff_t kNone = -1;

    std::ptrdiff_t keeperOf(quint64 id) const
    {
        const auto it = m_keeper.constFind(id);
        return it == m_keeper.constEnd() ? kNone : std::ptrdiff_t(*it);
    }

    // The loaded objects that carried the id, the one that kept it first.
    QList<std::size_t> candidatesFor(quint64 id) const
    {
        QList<std::size_t> all = m_holders.value(id);
        const std::ptrdiff_t keeper = keeperOf(id);
        if (keeper != kNone) {
            // The keeper moves to the front, so it wins when several candidates offer the same
            // evidence.
            all.removeOne(std::size_t(keeper));
            all.prepend(std::size_t(keeper));
        }
        return all;
    }

    MarkGroup* groupAt(std::size_t i) const
    {
        return dynamic_cast<MarkGroup*>(m_objects[i].get());
    }

    void resolveParents()
    {
        for (std::size_t c = 0; c < m_objects.size(); ++c) {
            const quint64 parent = m_objects[c]->parentGroupId();
            if (parent == 0)
                continue;
            // No object lost this id, so the reference is clear. keeperOf gives kNone when the
            // parent is not among the loaded objects, and the stored id then stays as it is.
            if (!m_renumbered.contains(parent)) {
                m_parentIndex[c] = keeperOf(parent);
                continue;
            }
            // Starts with the keeper in case no group lists the child. Example: two groups were
            // read with id 5, the later keeps 5 and the earlier becomes 9. A child 3 naming parent
            // 5 stays with 5 if the keeper lists 3; if only the earlier group lists it, its parent
            // becomes 9.
            std::ptrdiff_t chosen = keeperOf(parent);
            for (const std::size_t g : candidatesFor(parent)) {
                const MarkGroup* group = groupAt(g);
                if (group && group->hasChild(m_oldIds[c])) {
                    chosen = std::ptrdiff_t(g);
                    break;
                }
            }
            m_parentIndex[c] = chosen;
            if (chosen != kNone && m_newIds[std::size_t(chosen)] != parent)
                m_newParents.push_back({c, m_newIds[std::size_t(chosen)]});
        }
    }

    void resolveChildLists()
    {
        for (std::size_t g = 0; g < m_objects.size(); ++g) {
            MarkGroup* group = groupAt(g);
            if (!group)
                continue;
            QList<quint64> children = group->children();
            QHash<quint64, QList<quint64>> placed; // old entry -> new entries, in order
            // An object can satisfy only one entry of the list. With two children read as 7, one
            // keeping 7 and the other now 12, the list 7, 7 becomes 7, 12 and not 7, 7.
            QSet<std::size_t> used;
            bool changed = false;
            for (quint64& entry : children) {
                quint64 now = entry;
                if (m_renumbered.contains(entry)) {
                    for (const std::size_t c : candidatesFor(entry)) {
                        // The candidate must have settled on this very group as its parent,
                        // compared by index because the group's id may itself be ambiguous.
                        if (used.contains(c) || m_parentIndex[c] != std::ptrdiff_t(g))
                            continue;
                        used.insert(c);
                        now = m_newIds[c];
                        break;
                    }
                }
                // Unchanged entries are queued too; otherwise the snapshots below would fall out
                // of step with the children.
                placed[entry].append(now);
                if (now != entry) {
                    entry = now;
                    changed = true;
                }
            }
            if (!changed)
                continue;
            m_newChildren.push_back({group, children});
            QList<MarkGroup::ChildSnapshot> snapshots = group->childSnapshots();
            for (MarkGroup::ChildSnapshot& s : snapshots) {
                // Snapshots take the new ids in the order in which the children used the old one.
                // A snapshot whose id is not in the child list finds an empty queue and keeps its
                // id.
                QList<quint64>& queue = placed[s.id];
                if (!queue.isEmpty())
                    s.id = queue.takeFirst();
            }
            m_newSnapshots.push_back({group, snapshots});
        }
    }

    void resolveLinks()
    {
        using namespace LinkSeam;
        for (std::size_t i = 0; i < m_objects.size(); ++i) {
            const MarkObject* o = m_objects[i].get();
            if (isText(o)) {
                const quint64 source = sourceBarcodeId(o);
                if (!m_renumbered.contains(source))
                    continue;
                for (const std::size_t b : candidatesFor(source)) {
                    const MarkObject* barcode = m_objects[b].get();
                    // The link must be named from both sides. The barcode's text id is still the
                    // one read from the file, so it is compared with the text's old id.
                    if (isBarcode(barcode) && customHrtTextId(barcode) == m_oldIds[i]) {
                        if (m_newIds[b] != source)
                            m_newSources.push_back({i, m_newIds[b]});
                        break;
                    }
                }
            } else if (isBarcode(o)) {
                const quint64 textId = customHrtTextId(o);
                if (!m_renumbered.contains(textId))
                    continue;
                for (const std::size_t t : candidatesFor(textId)) {
                    const MarkObject* text = m_objects[t].get();
                    // The same test from the barcode's side: the text has to name this barcode's
                    // old id.
                    if (isText(text) && sourceBarcodeId(text) == m_oldIds[i]) {
                        if (m_newIds[t] != textId)
                            m_newTextIds.push_back({i, m_newIds[t]});
                        break;
                    }
                }
            }
        }
    }

    // Borrowed from adoptLoadedObjects, not owned.
    const ObjectList& m_objects;
    const std::vector<quint64>& m_oldIds;
    const std::vector<quint64>& m_newIds;
    QHash<quint64, QList<std::size_t>> m_holders;
    QHash<quint64, std::size_t> m_keeper;
    QSet<quint64> m_renumbered;
    std::vector<std::ptrdiff_t> m_parentIndex; // the loaded parent each object meant
    std::vector<std::pair<std::size_t, quint64>> m_newParents;
    std::vector<std::pair<MarkGroup*, QList<quint64>>> m_newChildren;
    std::vector<std::pair<MarkGroup*, QList<MarkGroup::ChildSnapshot>>> m_newSnapshots;
    std::vector<std::pair<std::size_t, quint64>> m_newSources;
    std::vector<std::pair<std::size_t, quint64>> m_newTextIds;
};

} // namespace

MarkDocument::MarkDocument(QObject* parent)
    : QObject(parent)
    , m_params(new MarkParams[MarkParams::kSlotCount])
{
    // The blocks and their colours are set directly, without signals or the modified flag, so a
    // new document does not count as changed for them.
    initParams();
    m_executor = new CommandExecutor(this, this);
    m_rebuildTimer = new QTimer(this);
    // Single shot, so one quiet period brings one flush; the interval is given at each start in
    // scheduleGeometryRebuild.
    m_rebuildTimer->setSingleShot(true);
    connect(m_rebuildTimer, &QTimer::timeout, this, &MarkDocument::onRebuildTimer);
}

MarkDocument::~MarkDocument()
{
    m_pendingRebuilds.clear();
    m_pendingGroupRefreshes.clear();
    // Done here and not left to the members' own destruction, so the index and the pending sets
    // still exist while the objects go.
    destroyObjects();
}

void MarkDocument::initParams()
{
    for (int i = 0; i < MarkParams::kSlotCount; ++i)
        m_params[i] = MarkParams();
    initDefaultColors();
}

void MarkDocument::destroyObjects()
{
    // The index is emptied first, so a lookup made while objects are being destroyed finds nothing
    // instead of a dangling pointer.
    m_index.clear();
    for (auto& object : m_objects)
        object.reset(); // in list order
    m_objects.clear();
}

void MarkDocument::destroyObjectsAside()
{
    // Freeing thousands of objects takes milliseconds. Nothing refers to
    // them once they are out of the list and the index, so a pool thread
    // frees them, in list order, while the caller goes on.
    constexpr std::size_t kAsideFrom = 1000;
    if (m_objects.size() < kAsideFrom) {
        destroyObjects();
        return;
    }
    m_index.clear();
    // The shared pointer makes the lambda copyable although the list holds unique pointers. The
    // exchange leaves m_objects empty, ready for new objects straight away.
    auto objects = std::make_shared<ObjectList>(std::exchange(m_objects, ObjectList()));
    QThreadPool::globalInstance()->start([objects] {
        for (auto& object : *objects)
            object.reset();
    });
}

// ---- objects -----------------------------------------------------------------

quint64 MarkDocument::allocateId()
{
    if (m_idCounter == std::numeric_limits<quint64>::max()) {
        // Wrapping to 0 would hand out "no id" and then reuse ids.
        qWarning() << "[MarkDocument] 对象 id 已用尽，无法分配新 id";
        return 0;
    }
    return ++m_idCounter;
}

// Takes ownership in every case: when it returns 0, for a null object, a duplicate id or no ids
// left, the object passed in is destroyed.
quint64 MarkDocument::addObject(std::unique_ptr<MarkObject> object)
{
    if (!object)
        return 0;
    quint64 id = object->id();
    if (id != 0) {
        // Raising the counter keeps later ids above the given one: with the counter at 12, adding
        // id 40 makes the next allocated id 41.
        m_idCounter = std::max(m_idCounter, id);
        if (m_index.contains(id))
            return 0;
    } else {
        id = allocateId();
        if (id == 0)
            return 0;
        object->setId(id);
    }
    object->setDocument(this);

    // During an import the position in the list is the mark order, which avoids scanning the list
    // for every object. Otherwise an order of 0 counts as unset and becomes the highest plus one;
    // starting from -1 gives the first object 0.
    if (m_batchImport) {
        object->setMarkOrder(int(m_objects.size()));
    } else if (object->markOrder() == 0) {
        int highest = -1;
        for (const auto& o : m_objects)
            highest = std::max(highest, o->markOrder());
        object->setMarkOrder(highest + 1);
    }

    // The raw pointer is taken before the move, which leaves object null.
    m_index.insert(id, object.get());
    m_objects.push_back(std::move(object));
    markModified();
    if (!m_batchImport)
        emit objectAdded(id);
    return id;
}

// Takes over the objects of a file, giving new ids where needed. It emits no signal, leaves the
// modified flag alone and keeps the mark orders as read; announcing the objects is up to the
// caller.
void MarkDocument::adoptLoadedObjects(ObjectList objects)
{
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    const std::size_t count = objects.size();
    std::vector<quint64> oldIds(count);
    // Later records win an id, as a plain index insert would have had it.
    QHash<quint64, std::size_t> lastWithId;
    lastWithId.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const quint64 id = objects[i]->id();
        oldIds[i] = id;
        // An id already in the document is not recorded, so the loaded object that carries it is
        // renumbered in the next loop and the present one is not displaced.
        if (id != 0 && !m_index.contains(id)) {
            lastWithId.insert(id, i);
            m_idCounter = std::max(m_idCounter, id);
        }
    }
    std::vector<quint64> newIds = oldIds;
    bool renumbered = false;
    for (std::size_t i = 0; i < count; ++i) {
        const quint64 id = oldIds[i];
        // Ids 5, 0, 5 show the rule: the last 5 keeps its id and the counter stands at 5, so the
        // first object becomes 6 and the second 7.
        if (id != 0 && lastWithId.value(id, std::size_t(-1)) == i)
            continue;
        quint64 fresh = allocateId();
        // Runs only when allocateId gave 0. It tries ids from 1 upward that neither the document
        // nor the loaded objects use, newIds included because it holds those given out in earlier
        // rounds.
        for (quint64 candidate = 1; fresh == 0 && candidate != 0; ++candidate) {
            if (!m_index.contains(candidate) && !lastWithId.contains(candidate)
                && std::find(newIds.begin(), newIds.end(), candidate) == newIds.end())
                fresh = candidate; // range used up: take a free id at load time
        }
        qWarning() << "[MarkDocument] 载入对象 id 为 0 或重复，重新分配：" << "id=" << id
                   << " 新 id=" << fresh;
        newIds[i] = fresh;
        renumbered = true;
    }
    // Must run before the loop below, which moves the objects out of the list the repair works on.
    if (renumbered)
        LoadedIdRepair(objects, oldIds, newIds).run();

    m_index.reserve(m_index.size() + qsizetype(count));
    m_objects.reserve(m_objects.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_ptr<MarkObject>& object = objects[i];
        object->setId(newIds[i]);
        object->setDocument(this);
        m_index.insert(object->id(), object.get());
        m_objects.push_back(std::move(object));
    }
}

// Hands ownership to the caller, and null if the id is unknown. A listener of objectRemoved no
// longer finds the id in the document, though the object itself is still alive.
std::unique_ptr<MarkObject> MarkDocument::removeObject(quint64 id)
{
    if (!m_index.contains(id))
        return nullptr;
    // Without this the timer would later look up an id that is gone; the timer itself may keep
    // running for others.
    m_pendingRebuilds.remove(id);
    MarkObject* raw = m_index.take(id);
    std::unique_ptr<MarkObject> taken;
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        if (it->get() == raw) {
            taken = std::move(*it);
            m_objects.erase(it);
            break;
        }
    }
    if (taken)
        taken->setDocument(nullptr);
    markModified();
    emit objectRemoved(id);
    return taken;
}

MarkObject* MarkDocument::findById(quint64 id) const
{
    return m_index.value(id, nullptr);
}

MarkObject* MarkDocument::findFirstByName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const auto& o : m_objects) {
        if (o->name() == name)
            return o.get();
    }
    return nullptr;
}

QList<MarkObject*> MarkDocument::findByName(const QString& name) const
{
    QList<MarkObject*> found;
    if (name.isEmpty())
        return found;
    for (const auto& o : m_objects) {
        if (o->name() == name)
            found.append(o.get());
    }
    return found;
}

QList<MarkObject*> MarkDocument::findBySlot(int slot) const
{
    QList<MarkObject*> found;
    for (const auto& o : m_objects) {
        // The test for a negative slot comes before the cast, which would turn -1 into the largest
        // 64-bit number.
        if (slot >= 0 && o->layerId() == quint64(slot))
            found.append(o.get());
    }
    return found;
}

MarkObject* MarkDocument::firstObject() const
{
    return m_objects.empty() ? nullptr : m_objects.front().get();
}

MarkObject* MarkDocument::lastObject() const
{
    return m_objects.empty() ? nullptr : m_objects.back().get();
}

MarkObject* MarkDocument::firstMarkedObject() const
{
    MarkObject* best = nullptr;
    for (const auto& o : m_objects) {
        // The strict comparison lets the object that stands earlier in the list win a tie, here
        // and in lastMarkedObject. Hidden objects are passed over, so the result can be null in a
        // document that has objects.
        if (o->isVisible() && (!best || o->markOrder() < best->markOrder()))
            best = o.get();
    }
    return best;
}

MarkObject* MarkDocument::lastMarkedObject() const
{
    MarkObject* best = nullptr;
    for (const auto& o : m_objects) {
        if (o->isVisible() && (!best || o->markOrder() > best->markOrder()))
            best = o.get();
    }
    return best;
}

void MarkDocument::notifyObjectChanged(quint64 id)
{
    markModified();
    emit objectChanged(id);
    // Looked up after the signal, because a listener may have removed the object.
    const MarkObject* object = findById(id);
    if (!object || object->parentGroupId() == 0)
        return;
    const quint64 parentId = object->parentGroupId();
    // In a batch the parent is only noted. The set holds it once, so a group with 500 changed
    // children is refreshed once, in endBatch.
    if (m_batchDepth > 0) {
        m_pendingGroupRefreshes.insert(parentId);
    } else if (MarkObject* parent = findById(parentId)) {
        parent->markDirty();
        emit objectChanged(parentId);
    }
}

// Makes text and barcode links agree in two passes. The first drops sources that no longer name a
// barcode; the second lets each barcode's text id decide and sets the text's source to match. If
// two barcodes name one text, the one later in the list wins.
void MarkDocument::resolveLinks()
{
    using namespace LinkSeam;
    for (const auto& o : m_objects) {
        if (!isText(o.get()))
            continue;
        const quint64 source = sourceBarcodeId(o.get());
        // findById may give null, which isBarcode answers with false, so a missing object and one
        // of another class are treated alike.
        if (source != 0 && !isBarcode(findById(source)))
            setSourceBarcodeId(o.get(), 0);
    }
    for (const auto& o : m_objects) {
        MarkObject* barcode = o.get();
        if (!isBarcode(barcode))
            continue;
        const quint64 textId = customHrtTextId(barcode);
        if (textId == 0)
            continue;
        MarkObject* text = findById(textId);
        if (isText(text)) {
            if (sourceBarcodeId(text) != barcode->id())
                setSourceBarcodeId(text, barcode->id());
        } else {
            // The text is gone, so the mode must stop asking for it; the mask drops the
            // custom-text flag and keeps the built-in one if it was set.
            setCustomHrtTextId(barcode, 0);
            if (hrtMode(barcode) & kHrtCustomText)
                setHrtMode(barcode, hrtMode(barcode) & kHrtBuiltIn);
        }
    }
}

void MarkDocument::clearObjects()
{
    // Sent while the objects still exist, so that listeners can let go of their pointers.
    emit documentAboutToReset();
    destroyObjects();
    markModified();
    emit documentReset();
}

void MarkDocument::reset()
{
    emit documentAboutToReset();
    // The pending ids have to go because the counter restarts at 0: an id left over from the old
    // objects would soon match a new one.
    m_pendingGroupRefreshes.clear();
    m_index.clear();
    m_pendingRebuilds.clear();
    m_rebuildTimer->stop();
    destroyObjects();
    m_idCounter = 0;
    m_taskCount.store(0);
    emit taskCountChanged(0);
    initParams();
    m_formatVersion = 1;
    m_appVersion.clear();
    m_documentParams = DocumentMarkParams();
    m_filePath.clear();
    m_currentLayer = 0;
    emit currentLayerChanged(0);
    // Frees the lock whichever thread holds it, unlike unlock.
    releaseLock();
    if (!m_editable) {
        m_editable = true;
        emit editableChanged(true);
    }
    // The flag is cleared directly, without marking anything modified, so a reset document starts
    // unchanged.
    if (m_modified) {
        m_modified = false;
        emit modifiedChanged(false);
    }
    emit documentReset();
    emit documentParamsChanged();
    m_executor->clearHistory();
    m_executor->clearSelection();
    // Closes a batch still open, at any depth. An endBatch that comes later, from a BatchGuard for
    // instance, finds depth 0 and does nothing.
    if (m_batchDepth > 0) {
        m_batchDepth = 0;
        emit batchFinished();
    }
}

// ---- flags and state -------------------------------------------------------------

void MarkDocument::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    emit editableChanged(editable);
}

void MarkDocument::setCurrentLayer(int slot)
{
    if (!validSlot(slot) || slot == m_currentLayer)
        return;
    m_currentLayer = slot;
    emit currentLayerChanged(slot);
}

// ---- document lock -------------------------------------------------------------------

bool MarkDocument::tryLock()
{
    const Qt::HANDLE self = QThread::currentThreadId();
    // The mutex guards only the owner and the count and is held just for this call, so a refused
    // thread gets false at once instead of waiting. The owner may lock again; after two successful
    // calls it needs two unlocks.
    QMutexLocker locker(&m_lockMutex);
    if (m_lockCount == 0) {
        m_lockOwner = self;
        m_lockCount = 1;
        return true;
    }
    if (m_lockOwner == self) {
        ++m_lockCount;
        return true;
    }
    return false;
}

void MarkDocument::unlock()
{
    const Qt::HANDLE self = QThread::currentThreadId();
    QMutexLocker locker(&m_lockMutex);
    // A call from a thread that is not the owner, or one too many, has no effect.
    if (m_lockCount > 0 && m_lockOwner == self) {
        if (--m_lockCount == 0)
            m_lockOwner = nullptr;
    }
}

bool MarkDocument::isLocked() const
{
    QMutexLocker locker(&m_lockMutex);
    return m_lockCount > 0;
}

void MarkDocument::releaseLock()
{
    QMutexLocker locker(&m_lockMutex);
    m_lockOwner = nullptr;
    m_lockCount = 0;
}

// ---- batches ------------------------------------------------------------------------

void MarkDocument::beginBatch()
{
    // Batches nest; only the outermost one is announced.
    if (m_batchDepth++ == 0)
        emit batchStarted();
}

void MarkDocument::endBatch()
{
    if (m_batchDepth <= 0)
        return;
    if (--m_batchDepth > 0)
        return;
    // The set is emptied before any signal goes out, so a listener that opens a batch of its own
    // collects into a fresh set and does not disturb this loop.
    const QSet<quint64> refreshes = std::exchange(m_pendingGroupRefreshes, {});
    for (const quint64 id : refreshes) {
        if (MarkObject* group = findById(id)) {
            group->markDirty();
            emit objectChanged(id);
        }
    }
    emit batchFinished();
}

void MarkDocument::beginBatchImport()
{
    // From here addObject takes mark orders from list positions and emits no objectAdded;
    // adoptNumberedBatch works only in this mode. endBatchImport makes up for the missing signals
    // with one documentReset.
    m_batchImport = true;
}

void MarkDocument::reserveObjects(qsizetype count)
{
    if (count <= 0)
        return;
    m_index.reserve(m_index.size() + count);
    m_objects.reserve(m_objects.size() + std::size_t(count));
}

MarkDocument::BatchTicket MarkDocument::batchTicket()
{
    // Records the next id and the present object count, so that objects can be numbered before
    // they join the document. A first id of 0 says that no ids are left. Adding an object in
    // between makes the ticket stale.
    return {this, m_idCounter == std::numeric_limits<quint64>::max() ? 0 : m_idCounter + 1, m_objects.size()};
}

// Numbers the objects and builds their index from the ticket and the list alone, without reading
// the document's own list, index or counter. An empty result means refusal, and then no object was
// changed.
QHash<quint64, MarkObject*> MarkDocument::numberBatch(const BatchTicket& ticket, const ObjectList& objects)
{
    QHash<quint64, MarkObject*> index;
    const quint64 count = quint64(objects.size());
    // The range test subtracts instead of adding, so it cannot overflow: with a first id one below
    // the maximum, two objects pass (1 > 1 is false) and three are refused.
    if (!ticket.document || ticket.firstId == 0 || count == 0
        || count - 1 > std::numeric_limits<quint64>::max() - ticket.firstId
        || std::find(objects.cbegin(), objects.cend(), nullptr) != objects.cend())
        return index;
    index.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i) {
        MarkObject* object = objects[std::size_t(i)].get();
        // With first id 101 and 40 objects before, the batch gets ids 101, 102 and so on and mark
        // orders 40, 41 and so on.
        object->setId(ticket.firstId + i);
        object->setMarkOrder(int(ticket.objectsBefore + i));
        object->setDocument(ticket.document);
        index.insert(ticket.firstId + i, object);
    }
    return index;
}

// Joins a batch from numberBatch to the document without visiting its objects one by one for ids
// or orders. On false, both arguments are untouched and still belong to the caller; on true, both
// are empty.
bool MarkDocument::adoptNumberedBatch(const BatchTicket& ticket, ObjectList& objects,
                                      QHash<quint64, MarkObject*>& index)
{
    // The ticket must still describe the document: the same next id and the same object count.
    // Otherwise the ids could clash and the mark orders would not match the positions.
    if (!m_batchImport || ticket.document != this || objects.empty() || index.size() != qsizetype(objects.size())
        || m_idCounter == std::numeric_limits<quint64>::max() || ticket.firstId != m_idCounter + 1
        || ticket.objectsBefore != m_objects.size())
        return false;
    // The smaller index goes into the larger one.
    if (m_index.size() > index.size()) {
        for (auto it = index.cbegin(); it != index.cend(); ++it)
            m_index.insert(it.key(), it.value());
    } else {
        for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
            index.insert(it.key(), it.value());
        m_index = std::move(index);
    }
    index.clear();
    // The counter moves to the last id used: first id 101 with three objects gives 103.
    m_idCounter = ticket.firstId + quint64(objects.size()) - 1;
    m_objects.insert(m_objects.end(), std::make_move_iterator(objects.begin()), std::make_move_iterator(objects.end()));
    objects.clear();
    markModified();
    return true;
}

void MarkDocument::endBatchImport()
{
    m_batchImport = false;
    // Tells listeners to read the whole document again, in place of a signal for each object.
    emit documentReset();
}

MarkDocument::BatchGuard::BatchGuard(MarkDocument* document)
    : m_document(document)
{
    // A null document is allowed and makes the guard do nothing.
    if (m_document)
        m_document->beginBatch();
}

MarkDocument::BatchGuard::~BatchGuard()
{
    commit();
}

void MarkDocument::BatchGuard::commit()
{
    // The flag lets a caller end the batch early; the destructor then does not end it a second
    // time.
    if (m_committed || !m_document)
        return;
    m_committed = true;
    m_document->endBatch();
}

// ---- deferred geometry rebuild ------------------------------------------------------

void MarkDocument::setGeometryDebounceMs(int ms)
{
    m_debounceMs = std::clamp(ms, 0, kMaxGeometryDebounceMs);
}

// The one place the debounce interval is read, at every scheduling call.
int MarkDocument::geometryDebounceMs() const
{
    // A value set on this document wins over the application setting. Since setGeometryDebounceMs
    // clamps to 0 or more, the setting is no longer consulted after a call to it.
    if (m_debounceMs >= 0)
        return m_debounceMs;
    return std::clamp(AppSettings::instance()->geometryCacheDebounceMs(), 0, kMaxGeometryDebounceMs);
}

void MarkDocument::scheduleGeometryRebuild(quint64 id, bool immediate)
{
    if (id == 0)
        return;
    if (immediate) {
        // Taken out first so that the flush does not rebuild this object as well; the other
        // waiting objects are rebuilt before it.
        m_pendingRebuilds.remove(id);
        flushPendingGeometryRebuilds();
        m_rebuildTimer->stop();
        if (MarkObject* object = findById(id)) {
            object->rebuildGeometryCache();
            emit objectChanged(id);
        }
        return;
    }
    m_pendingRebuilds.insert(id);
    const int interval = geometryDebounceMs();
    if (interval > 0)
        m_rebuildTimer->start(interval); // restarts: rebuild once the changes pause
    else
        flushPendingGeometryRebuilds();
}

void MarkDocument::flushPendingGeometryRebuilds()
{
    if (m_rebuildTimer->isActive())
        m_rebuildTimer->stop();
    // Takes the whole set before rebuilding, so an id scheduled by a listener meanwhile goes into
    // a new set and does not alter the one being walked.
    const QSet<quint64> pending = std::exchange(m_pendingRebuilds, {});
    for (const quint64 id : pending) {
        if (MarkObject* object = findById(id)) {
            object->rebuildGeometryCache();
            emit objectChanged(id);
        }
    }
}

void MarkDocument::cancelPendingRebuild(quint64 id)
{
    m_pendingRebuilds.remove(id);
    // The timer stops only with the last waiting id, since all ids share it.
    if (m_pendingRebuilds.isEmpty() && m_rebuildTimer->isActive())
        m_rebuildTimer->stop();
}

void MarkDocument::onRebuildTimer()
{
    flushPendingGeometryRebuilds();
}

// ---- layer parameter blocks ----------------------------------------------------

const MarkParams& MarkDocument::params(int slot) const
{
    // An invalid slot gives the block of slot 0, so the reference can always be used. It refers to
    // the stored block and shows later changes to it.
    return m_params[validSlot(slot) ? slot : 0];
}

void MarkDocument::setParams(int slot, const MarkParams& block)
{
    if (!validSlot(slot))
        return;
    // Copies the raw bytes, padding included. There is no comparison first, so storing an equal
    // block still marks the document modified and sends the signal.
    std::memcpy(static_cast<void*>(&m_params[slot]), &block, sizeof(MarkParams));
    markModified();
    emit paramsChanged(slot);
}

void MarkDocument::clearParams(int slot)
{
    if (!validSlot(slot))
        return;
    m_params[slot] = MarkParams(); // all zero, opaque black: not the default colour
    markModified();
    emit paramsChanged(slot);
}

// Only announces: it neither changes nor checks the block, and passes the slot on as given.
void MarkDocument::notifyParamsChanged(int slot)
{
    markModified();
    emit paramsChanged(slot);
}

void MarkDocument::loadParamsFromBytes(const QByteArray& bytes)
{
    // Only the exact length of all blocks is accepted, since the copy below reads that many bytes;
    // any other length leaves the blocks as they were.
    if (bytes.size() != MarkParams::kRunSize) {
        qWarning() << "[MarkDocument] loadParamsFromBytes: 长度不符" << bytes.size() << "!="
                   << MarkParams::kRunSize;
        return;
    }
    std::memcpy(static_cast<void*>(m_params.get()), bytes.constData(), MarkParams::kRunSize);
    markModified();
    emit paramsReloaded();
}

QColor MarkDocument::defaultLayerColor(int slot)
{
    if (slot >= 0 && slot < 16)
        return QColor::fromRgba(kDefaultColors[slot]);
    return QColor::fromRgba(MarkParams::kBlack);
}

void MarkDocument::initDefaultColors()
{
    // Slots from 16 on keep the colour MarkParams gives them.
    for (int i = 0; i < 16; ++i)
        m_params[i].color = kDefaultColors[i];
}

void MarkDocument::setDocumentParams(const DocumentMarkParams& params)
{
    double v = params.endTcUs;
    if (v > DocumentMarkParams::kMaxEndTcUs)
        v = DocumentMarkParams::kMaxEndTcUs;
    // Written as a negated comparison because every comparison with NaN is false: both -5 and NaN
    // become 0.
    if (!(v > 0.0))
        v = 0.0; // negative, zero or NaN
    // Compares the limited value, so passing a number above the maximum a second time changes
    // nothing and sends no signal.
    if (CompareRules::shiftedEqual(m_documentParams.endTcUs, v))
        return;
    m_documentParams.endTcUs = v;
    markModified();
    emit documentParamsChanged();
}

// ---- modified flag ------------------------------------------------------------

void MarkDocument::markModified()
{
    // The signal marks the change of state, so a run of edits sends it once until setModified or
    // reset clears the flag.
    if (m_modified)
        return;
    m_modified = true;
    emit modifiedChanged(true);
}

void MarkDocument::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}
