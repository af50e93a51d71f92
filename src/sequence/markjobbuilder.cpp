/*
 * Cuts the document's marking paths into runs of neighbouring objects on one layer and hands each
 * run to a callback with that layer's parameters. Task list and totals all use this one walk, so
 * they skip the same groups. Each call extracts the paths afresh.
 */
#include "sequence/markjobbuilder.h"

#include "document/markdocument.h"
#include "settings/appsettings.h"

MarkJobBuilder::MarkJobBuilder(MarkDocument* document)
    : m_document(document)
{
}

LaserParams MarkJobBuilder::laserParamsFor(int layer) const
{
    if (!m_document || layer < 0 || layer >= MarkParams::kSlotCount)
        return LaserParams();
    return readLaserParams(m_document->params(layer));
}

void MarkJobBuilder::forEachLayerGroup(const GroupFn& fn) const
{
    if (!m_document || !fn)
        return;
    const QList<ObjectPoints> all = AppSettings::instance()->markByObjectOrder()
        ? m_document->extractAllPaths()
        : m_document->extractAllPathsByLayerOrder();
    qsizetype first = 0;
    // A group is a run, not a whole layer: layers 1, 1, 2, 1 give three groups, and layer 1 comes
    // up twice.
    while (first < all.size()) {
        const int layer = all[first].layer;
        qsizetype end = first + 1;
        while (end < all.size() && all[end].layer == layer)
            ++end;
        const LaserParams params = laserParamsFor(layer);
        // A repeat count below 1 drops the group from tasks and totals alike.
        if (params.repeatCount >= 1)
            fn(layer, params, all.mid(first, end - first));
        first = end;
    }
}

void MarkJobBuilder::forEachTask(const TaskFn& fn) const
{
    if (!fn)
        return;
    forEachLayerGroup([&fn](int layer, const LaserParams& params, const QList<ObjectPoints>& group) {
        for (int pass = 0; pass < params.repeatCount; ++pass)
            fn(MarkTask{layer, params, pass, params.repeatCount, group});
    });
}

QList<MarkTask> MarkJobBuilder::buildTasks() const
{
    QList<MarkTask> tasks;
    forEachTask([&tasks](const MarkTask& task) { tasks.append(task); });
    return tasks;
}

int MarkJobBuilder::totalTaskCount() const
{
    int count = 0;
    forEachLayerGroup([&count](int, const LaserParams& params, const QList<ObjectPoints>&) {
        count += params.repeatCount;
    });
    return count;
}

int MarkJobBuilder::totalObjectCount() const
{
    int count = 0;
    forEachLayerGroup([&count](int, const LaserParams& params, const QList<ObjectPoints>& group) {
        // Counts each object once per pass: two objects with three passes add 6.
        count += params.repeatCount * int(group.size());
    });
    return count;
}
