#pragma once

#include "document/markparams.h"
#include "document/objectpoints.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QTransform>
#include <atomic>
#include <memory>
#include <vector>

class CommandExecutor;
class MarkObject;
class QTimer;

// The job being designed: owns every mark object, the 256 layer blocks and the
// document-wide parameters, and reports every change through its signals.
// The document checks no permissions; the command executor it owns is the
// mutation interface that checks the editable flag and takes the lock.
class MarkDocument : public QObject
{
    Q_OBJECT
public:
    using ObjectList = std::vector<std::unique_ptr<MarkObject>>;

    static constexpr int kMaxGeometryDebounceMs = 1000;

    // Scoped batch: begins on construction, ends once, at commit() or at scope
    // exit, whichever comes first.
    class BatchGuard
    {
    public:
        explicit BatchGuard(MarkDocument* document);
        ~BatchGuard();
        BatchGuard(const BatchGuard&) = delete;
        BatchGuard& operator=(const BatchGuard&) = delete;
        void commit();

    private:
        MarkDocument* m_document;
        bool m_committed = false;
    };

    explicit MarkDocument(QObject* parent = nullptr);
    ~MarkDocument() override;

    // ---- objects -----------------------------------------------------------
    // Takes ownership; returns the object's id, 0 when refused (null object,
    // id already present, or no id left to allocate). A refused object is
    // destroyed with the caller's pointer.
    quint64 addObject(std::unique_ptr<MarkObject> object);
    // Hands the object back to the caller; null when the id names nothing.
    std::unique_ptr<MarkObject> removeObject(quint64 id);
    // The next id, or 0 when the 64-bit range is used up.
    quint64 allocateId();
    MarkObject* findById(quint64 id) const;
    MarkObject* findFirstByName(const QString& name) const;
    QList<MarkObject*> findByName(const QString& name) const;
    QList<MarkObject*> findBySlot(int slot) const;
    MarkObject* firstObject() const;
    MarkObject* lastObject() const;
    MarkObject* firstMarkedObject() const;
    MarkObject* lastMarkedObject() const;
    const ObjectList& objects() const { return m_objects; }
    void notifyObjectChanged(quint64 id);
    // Counts the changes of its objects' mark orders, reported or not (a
    // reorder sets them without a signal of its own), so that a view can
    // tell its order still holds without reading every object.
    quint64 markOrderRevision() const { return m_markOrderRevision; }
    void noteMarkOrderChange() { ++m_markOrderRevision; }
    void resolveLinks();
    void clearObjects();
    void reset();

    // Appends objects read from a file, in order, without signals. Ids are
    // made unique: an object with id 0, or whose id a later object of the
    // batch also carries, gets a fresh id (logged), so that every object has
    // one index entry and is reached by the deferred rebuild. References that
    // evidently meant a renumbered object (its group's child entry, its
    // children's parent id, the text-barcode link) follow it to the new id.
    void adoptLoadedObjects(ObjectList objects);

    // ---- document file (".nuv") ------------------------------------------------
    // Writes through a temporary file: the old file stays until the new one
    // is complete. Changes nothing in the document.
    bool saveToFile(const QString& path, QString* error = nullptr) const;
    // All or nothing: every section is read and checked before the document
    // changes; a failure leaves it exactly as it was, without signals.
    bool loadFromFile(const QString& path, QString* error = nullptr);

    // ---- geometry extraction (world coordinates, visible objects) -------------
    QList<ObjectPoints> extractAllPaths() const;
    QList<ObjectPoints> extractAllPathsByLayerOrder() const;
    QList<ObjectPoints> extractPathsBySlot(int slot) const;
    QList<QPointF> extractAllPoints() const;
    QRectF allObjectsBounds(bool visibleOnly) const;
    QRectF objectsBounds(const QList<quint64>& ids) const;
    // Maps every top-level object by t (after its own world transform) by
    // rewriting position, rotation and scale; refuses what those cannot
    // express (shear) and changes nothing then.
    bool bakeTransform(const QTransform& t, QString* error = nullptr);

    // ---- flags and state -------------------------------------------------------
    bool isModified() const { return m_modified; }
    void setModified(bool modified);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    int currentLayer() const { return m_currentLayer; }
    void setCurrentLayer(int slot);
    const QString& filePath() const { return m_filePath; }
    void setFilePath(const QString& path) { m_filePath = path; }
    quint64 taskCount() const { return m_taskCount.load(); }
    quint64 idCounter() const { return m_idCounter; }
    qint32 formatVersion() const { return m_formatVersion; }
    const QString& appVersion() const { return m_appVersion; }
    CommandExecutor* executor() const { return m_executor; }

    // ---- document lock (non-blocking, recursive per thread; any thread) ------
    bool tryLock();
    void unlock();
    bool isLocked() const;

    // ---- batches ------------------------------------------------------------------
    void beginBatch();
    void endBatch();
    void beginBatchImport();
    void endBatchImport();
    // Room for that many more objects, before a batch adds them.
    void reserveObjects(qsizetype count);

    // A large batch is numbered where it is made, off the GUI thread, so
    // that adding it costs next to nothing per object here. The ticket holds
    // while the document takes no other object.
    struct BatchTicket
    {
        MarkDocument* document = nullptr;
        quint64 firstId = 0;
        std::size_t objectsBefore = 0;
    };
    BatchTicket batchTicket();
    // On any thread, while the objects are still the caller's alone: each
    // given its id and mark order as a batch import here would, and an
    // index of them. Empty (nothing numbered) when there is a null object or
    // the ids would run out.
    static QHash<quint64, MarkObject*> numberBatch(const BatchTicket& ticket, const ObjectList& objects);
    // Inside a batch import: the numbered objects taken whole, their index
    // merged. False, and nothing taken, when the document is not the
    // ticket's as it was (another object came in meanwhile).
    bool adoptNumberedBatch(const BatchTicket& ticket, ObjectList& objects, QHash<quint64, MarkObject*>& index);

    // ---- deferred geometry rebuild ------------------------------------------------
    // Queues the object's geometry-cache rebuild behind the debounce interval;
    // immediate rebuilds it (and everything pending) at once.
    void scheduleGeometryRebuild(quint64 id, bool immediate);
    void flushPendingGeometryRebuilds();
    void cancelPendingRebuild(quint64 id);
    bool hasPendingGeometryRebuilds() const { return !m_pendingRebuilds.isEmpty(); }
    // The debounce follows the setting "path/geometryCacheDebounceMs"; a
    // document given its own interval here (0..1000 ms, 0 = at once; tests,
    // throw-away documents) keeps it.
    void setGeometryDebounceMs(int ms);

    // ---- layer parameter blocks ----------------------------------------------
    const MarkParams& params(int slot) const;
    void setParams(int slot, const MarkParams& block);
    void clearParams(int slot);
    void notifyParamsChanged(int slot);
    void loadParamsFromBytes(const QByteArray& bytes);
    static QColor defaultLayerColor(int slot);
    void initDefaultColors();
    DocumentMarkParams documentParams() const { return m_documentParams; }
    void setDocumentParams(const DocumentMarkParams& params);

signals:
    void objectAdded(quint64 id);
    void objectRemoved(quint64 id);
    void objectChanged(quint64 id);
    void paramsChanged(int slot);
    void paramsReloaded();
    void documentParamsChanged();
    void documentAboutToReset();
    void documentReset();
    void modifiedChanged(bool modified);
    void currentLayerChanged(int slot);
    void editableChanged(bool editable);
    void batchStarted();
    void batchFinished();
    void taskCountChanged(quint64 count);

private:
    // The executor is the only writer of the task counter.
    friend class CommandExecutor;

    void onRebuildTimer();
    void markModified();
    void initParams();
    void destroyObjects();
    // The same, the objects freed on a pool thread when there are many.
    void destroyObjectsAside();
    void releaseLock();
    int geometryDebounceMs() const;

    qint32 m_formatVersion = 1;
    QString m_appVersion;
    DocumentMarkParams m_documentParams;
    std::unique_ptr<MarkParams[]> m_params; // 16 MiB, so on the heap
    int m_currentLayer = 0;
    quint64 m_idCounter = 0;
    quint64 m_markOrderRevision = 0;
    QHash<quint64, MarkObject*> m_index;
    ObjectList m_objects;
    std::atomic<quint64> m_taskCount{0};
    QString m_filePath;
    bool m_modified = false;
    CommandExecutor* m_executor = nullptr;
    bool m_editable = true;
    mutable QMutex m_lockMutex;
    Qt::HANDLE m_lockOwner = nullptr;
    int m_lockCount = 0;
    QSet<quint64> m_pendingRebuilds;
    QTimer* m_rebuildTimer = nullptr;
    bool m_batchImport = false;
    int m_batchDepth = 0;
    QSet<quint64> m_pendingGroupRefreshes;
    int m_debounceMs = -1; // -1: follow the setting
};
