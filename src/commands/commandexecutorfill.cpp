// Fill extraction of CommandExecutor: hatch lines become editable polylines.

#include "commands/addobjectcommand.h"
#include "commands/changerecorder.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "objects/markshape.h"

#include <QPolygonF>
#include <QUndoStack>

namespace {

// Turns the generated hatch of objects into editable ones. For each valid id and each active fill
// slot the hatch path is mapped to world coordinates and cut by splitRuns into runs of points; a
// run becomes a polyline, the polylines of a slot become children of a new group, and the slot is
// switched off on the source. centreOf supplies the origin of both the group and its lines. The
// new objects and the changed sources of one call share a single undo macro, which is opened at
// the first line and closed after the last id.
QPointF centreOf(const QRectF& r)
{
    return QPointF(r.left() + 0.5 * r.width(), r.top() + 0.5 * r.height());
}

// The connected parts of a hatch: a move starts one, lines continue it,
// curve elements are ignored.
QList<QList<QPointF>> splitRuns(const QPainterPath& path)
{
    // Move A, line B, line C, move D, line E gives the runs [A, B, C] and [D, E]. A move with no
    // line after it gives a run of one point, which the caller drops.
    QList<QList<QPointF>> runs;
    QList<QPointF> current;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (!current.isEmpty())
                runs.append(current);
            current = {QPointF(e.x, e.y)};
        } else if (e.isLineTo()) {
            current.append(QPointF(e.x, e.y));
        }
    }
    // No further move follows the last run, so it is stored here.
    if (!current.isEmpty())
        runs.append(current);
    return runs;
}

} // namespace

bool CommandExecutor::extractFillToGroup(const QList<quint64>& ids)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    const QList<quint64> valid = filterValid(ids);
    if (valid.isEmpty())
        return false;

    MarkDocument::BatchGuard batch(m_document);
    bool extractedAny = false;
    // Opened with the first line, so that an extraction of nothing leaves
    // no empty step behind.
    bool macroOpen = false;
    for (const quint64 id : valid) {
        // A locked source keeps its fill: undo could not switch it back on.
        MarkObject* source = findObj(id);
        if (!source)
            continue;
        ChangeRecorder recorder(m_document, m_undoStack, tr("关闭原对象填充"));
        // Recorded before the first slot is switched off, so that one record covers every slot of
        // this source.
        recorder.record(id);
        bool extracted = false;
        for (int slot = 0; slot < MarkObject::kFillGroupCount; ++slot) {
            const FillParams params = source->fillParams(slot);
            if (!params.isActive())
                continue;
            const QPainterPath& local = source->localFillPath(slot);
            if (local.isEmpty())
                continue;
            // The source's whole transform goes into the points, because the new shapes are given
            // no more than a position.
            const QPainterPath world = source->worldTransform().map(local);
            if (world.isEmpty())
                continue;
            const QList<QList<QPointF>> runs = splitRuns(world);
            if (runs.isEmpty())
                continue;

            // The group and its lines go to the layer of the fill, which may differ from the layer
            // of the source object.
            const quint64 layer = quint64(params.fillLayer);
            auto group = std::make_unique<MarkGroup>();
            // The id is needed long before the group enters the document: each line names it as
            // its parent.
            group->setId(m_document->allocateId());
            group->setName(QStringLiteral("填充组合 (组%1)").arg(slot + 1));
            group->setLayerId(layer);
            group->setMarkOrder(0);
            const QPointF groupPos = centreOf(world.boundingRect());
            group->setPosition(groupPos);

            int lines = 0;
            for (const QList<QPointF>& run : runs) {
                if (run.size() < 2)
                    continue;
                const QPointF c = centreOf(QPolygonF(run).boundingRect());
                QList<QPointF> points;
                points.reserve(run.size());
                for (const QPointF& p : run)
                    points.append(p - c);
                auto line = std::make_unique<MarkShape>();
                line->setId(m_document->allocateId());
                line->setParentGroupId(group->id());
                line->setMarkOrder(0);
                line->setLayerId(layer);
                line->setPolyline(points);
                // With the group at (10, 10), a run from (4, 8) to (8, 8) has c = (6, 8), points
                // (-2, 0) and (2, 0) and the position (-4, -2); group position, line position and
                // first point add up to (4, 8) again.
                line->setPosition(c - groupPos);
                // Read while this function still owns the line; the push below moves it away.
                group->addChild(line->id());
                if (!macroOpen) {
                    m_undoStack->beginMacro(tr("提取填充为组合"));
                    macroOpen = true;
                }
                m_undoStack->push(new AddObjectCommand(m_document, std::move(line), tr("填充线段")));
                ++lines;
            }
            if (lines == 0)
                continue; // the group goes unused; the slot stays on
            // The group follows its lines because its child list is complete only after the loop.
            m_undoStack->push(new AddObjectCommand(m_document, std::move(group), tr("填充组合")));
            FillParams off = params;
            off.type = FillParams::None;
            source->setFillParams(slot, off);
            extracted = true;
        }
        if (extracted) {
            // A slot is extracted only after a line was pushed, so the macro is open here and the
            // source's change joins the same undo step as the new objects.
            recorder.commit();
            m_document->notifyObjectChanged(id);
            extractedAny = true;
        } else {
            recorder.abort();
        }
    }
    // Each beginMacro needs its endMacro: a macro left open would swallow the edits that follow.
    if (macroOpen)
        m_undoStack->endMacro();
    return extractedAny;
}
