#pragma once

#include "document/markparams.h"
#include "document/objectpoints.h"

#include <QList>
#include <functional>

class MarkDocument;

// One marking task: one pass over a group of consecutive objects of a layer.
struct MarkTask
{
    int layer = 0;
    LaserParams params;
    int passIndex = 0; // 0-based pass of the layer
    int passCount = 1; // the layer's repeat count
    QList<ObjectPoints> objects; // shared by every pass of the group
};

// Answers which laser parameters a layer slot has and presents the
// document's marking geometry as per-layer groups and tasks. Stateless apart
// from the document pointer (not owned, may be null); it reads the document
// without its lock, so callers hold the lock or run on the GUI thread.
class MarkJobBuilder
{
public:
    using GroupFn = std::function<void(int layer, const LaserParams&, const QList<ObjectPoints>&)>;
    using TaskFn = std::function<void(const MarkTask&)>;

    explicit MarkJobBuilder(MarkDocument* document);

    // The slot's stored parameters (layer-0 switch not resolved) for a slot
    // of 0..255 whose block is set; the defaults otherwise.
    LaserParams laserParamsFor(int layer) const;

    void forEachLayerGroup(const GroupFn& fn) const;
    void forEachTask(const TaskFn& fn) const;
    QList<MarkTask> buildTasks() const;
    int totalTaskCount() const;
    int totalObjectCount() const;

private:
    MarkDocument* m_document;
};
