#pragma once

#include "document/markparams.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>
#include <vector>

class MarkObject;

// The job being designed: owns every mark object, the 256 layer blocks and the
// document-wide parameters, and reports every change through its signals.
class MarkDocument : public QObject
{
    Q_OBJECT
public:
    explicit MarkDocument(QObject* parent = nullptr);
    ~MarkDocument() override;

    // ---- objects -----------------------------------------------------------
    // Takes ownership; returns the object's id, 0 when refused.
    quint64 addObject(std::unique_ptr<MarkObject> object);
    MarkObject* findById(quint64 id) const;
    const std::vector<std::unique_ptr<MarkObject>>& objects() const { return m_objects; }
    void notifyObjectChanged(quint64 id);
    // Queues the object's geometry-cache rebuild; immediate rebuilds at once.
    void scheduleGeometryRebuild(quint64 id, bool immediate);
    bool hasPendingGeometryRebuilds() const { return !m_pendingRebuilds.isEmpty(); }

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

    bool isModified() const { return m_modified; }
    void setModified(bool modified);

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
    void markModified();
    void initParams();

    DocumentMarkParams m_documentParams;
    std::unique_ptr<MarkParams[]> m_params; // 16 MiB, so on the heap
    quint64 m_idCounter = 0;
    QHash<quint64, MarkObject*> m_index;
    std::vector<std::unique_ptr<MarkObject>> m_objects;
    bool m_modified = false;
    QSet<quint64> m_pendingRebuilds;
};
