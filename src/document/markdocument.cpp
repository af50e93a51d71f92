#include "document/markdocument.h"

#include "commands/commandexecutor.h"
#include "document/comparerules.h"
#include "document/markobject.h"
#include "settings/appsettings.h"

#include <QDebug>
#include <QThread>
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
// The text-barcode link members belong to the text and barcode classes. Until
// they exist these read "no link" and change nothing; resolveLinks is written
// against them so that only these bodies change when the classes arrive.
bool isText(const MarkObject*) { return false; }
bool isBarcode(const MarkObject*) { return false; }
quint64 sourceBarcodeId(const MarkObject*) { return 0; }
void setSourceBarcodeId(MarkObject*, quint64) {}
quint64 customHrtTextId(const MarkObject*) { return 0; }
void setCustomHrtTextId(MarkObject*, quint64) {}
int hrtMode(const MarkObject*) { return 0; }
void setHrtMode(MarkObject*, int) {}
constexpr int kHrtBuiltIn = 1;
constexpr int kHrtCustomText = 2;
} // namespace LinkSeam

} // namespace

MarkDocument::MarkDocument(QObject* parent)
    : QObject(parent)
    , m_params(new MarkParams[MarkParams::kSlotCount])
{
    initParams();
    m_executor = new CommandExecutor(this, this);
    m_rebuildTimer = new QTimer(this);
    m_rebuildTimer->setSingleShot(true);
    connect(m_rebuildTimer, &QTimer::timeout, this, &MarkDocument::onRebuildTimer);
}

MarkDocument::~MarkDocument()
{
    m_pendingRebuilds.clear();
    m_pendingGroupRefreshes.clear();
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
    m_index.clear();
    for (auto& object : m_objects)
        object.reset(); // in list order
    m_objects.clear();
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

quint64 MarkDocument::addObject(std::unique_ptr<MarkObject> object)
{
    if (!object)
        return 0;
    quint64 id = object->id();
    if (id != 0) {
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

    if (m_batchImport) {
        object->setMarkOrder(int(m_objects.size()));
    } else if (object->markOrder() == 0) {
        int highest = -1;
        for (const auto& o : m_objects)
            highest = std::max(highest, o->markOrder());
        object->setMarkOrder(highest + 1);
    }

    m_index.insert(id, object.get());
    m_objects.push_back(std::move(object));
    markModified();
    if (!m_batchImport)
        emit objectAdded(id);
    return id;
}

void MarkDocument::adoptLoadedObjects(ObjectList objects)
{
    // Later records win an id, as a plain index insert would have had it.
    QHash<quint64, std::size_t> lastWithId;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i])
            continue;
        const quint64 id = objects[i]->id();
        if (id != 0 && !m_index.contains(id)) {
            lastWithId.insert(id, i);
            m_idCounter = std::max(m_idCounter, id);
        }
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        std::unique_ptr<MarkObject>& object = objects[i];
        if (!object)
            continue;
        const quint64 id = object->id();
        if (id == 0 || lastWithId.value(id, std::size_t(-1)) != i) {
            quint64 fresh = allocateId();
            for (quint64 candidate = 1; fresh == 0 && candidate != 0; ++candidate) {
                if (!m_index.contains(candidate) && !lastWithId.contains(candidate))
                    fresh = candidate; // range used up: take a free id at load time
            }
            qWarning() << "[MarkDocument] 载入对象 id 为 0 或重复，重新分配：" << "id=" << id
                       << " 新 id=" << fresh;
            object->setId(fresh);
        }
        object->setDocument(this);
        m_index.insert(object->id(), object.get());
        m_objects.push_back(std::move(object));
    }
}

std::unique_ptr<MarkObject> MarkDocument::removeObject(quint64 id)
{
    if (!m_index.contains(id))
        return nullptr;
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
    const MarkObject* object = findById(id);
    if (!object || object->parentGroupId() == 0)
        return;
    const quint64 parentId = object->parentGroupId();
    if (m_batchDepth > 0) {
        m_pendingGroupRefreshes.insert(parentId);
    } else if (MarkObject* parent = findById(parentId)) {
        parent->markDirty();
        emit objectChanged(parentId);
    }
}

void MarkDocument::resolveLinks()
{
    using namespace LinkSeam;
    for (const auto& o : m_objects) {
        if (!isText(o.get()))
            continue;
        const quint64 source = sourceBarcodeId(o.get());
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
            setCustomHrtTextId(barcode, 0);
            if (hrtMode(barcode) & kHrtCustomText)
                setHrtMode(barcode, hrtMode(barcode) & kHrtBuiltIn);
        }
    }
}

void MarkDocument::clearObjects()
{
    emit documentAboutToReset();
    destroyObjects();
    markModified();
    emit documentReset();
}

void MarkDocument::reset()
{
    emit documentAboutToReset();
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
    releaseLock();
    if (!m_editable) {
        m_editable = true;
        emit editableChanged(true);
    }
    if (m_modified) {
        m_modified = false;
        emit modifiedChanged(false);
    }
    emit documentReset();
    emit documentParamsChanged();
    m_executor->clearHistory();
    m_executor->clearSelection();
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
    if (m_batchDepth++ == 0)
        emit batchStarted();
}

void MarkDocument::endBatch()
{
    if (m_batchDepth <= 0)
        return;
    if (--m_batchDepth > 0)
        return;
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
    m_batchImport = true;
}

void MarkDocument::endBatchImport()
{
    m_batchImport = false;
    emit documentReset();
}

MarkDocument::BatchGuard::BatchGuard(MarkDocument* document)
    : m_document(document)
{
    if (m_document)
        m_document->beginBatch();
}

MarkDocument::BatchGuard::~BatchGuard()
{
    commit();
}

void MarkDocument::BatchGuard::commit()
{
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
    if (m_debounceMs >= 0)
        return m_debounceMs;
    return std::clamp(AppSettings::instance()->geometryCacheDebounceMs(), 0, kMaxGeometryDebounceMs);
}

void MarkDocument::scheduleGeometryRebuild(quint64 id, bool immediate)
{
    if (id == 0)
        return;
    if (immediate) {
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
    return m_params[validSlot(slot) ? slot : 0];
}

void MarkDocument::setParams(int slot, const MarkParams& block)
{
    if (!validSlot(slot))
        return;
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

void MarkDocument::notifyParamsChanged(int slot)
{
    markModified();
    emit paramsChanged(slot);
}

void MarkDocument::loadParamsFromBytes(const QByteArray& bytes)
{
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
    for (int i = 0; i < 16; ++i)
        m_params[i].color = kDefaultColors[i];
}

void MarkDocument::setDocumentParams(const DocumentMarkParams& params)
{
    double v = params.endTcUs;
    if (v > DocumentMarkParams::kMaxEndTcUs)
        v = DocumentMarkParams::kMaxEndTcUs;
    if (!(v > 0.0))
        v = 0.0; // negative, zero or NaN
    if (CompareRules::shiftedEqual(m_documentParams.endTcUs, v))
        return;
    m_documentParams.endTcUs = v;
    markModified();
    emit documentParamsChanged();
}

// ---- modified flag ------------------------------------------------------------

void MarkDocument::markModified()
{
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
