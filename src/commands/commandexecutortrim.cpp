// Trim of CommandExecutor: a stretch of a shape's outline removed.

#include "commands/changerecorder.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "commands/trimalgorithm.h"
#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "document/pathutils.h"
#include "numbering/numberinground.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QDebug>
#include <cmath>

namespace {

// An outline counts as a point only when both its width and its height fall below this.
constexpr double kMinExtent = 1e-6; // mm, local
// The cut is mapped through the inverse world transform, which needs a determinant clear of zero:
// a scale of 1e-7 on both axes gives about 1e-14 and is refused.
constexpr double kMinDeterminant = 1e-12;

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

// An outline on one straight line is still an outline; only a point is not.
bool degenerate(const QRectF& r)
{
    return r.width() < kMinExtent && r.height() < kMinExtent;
}

QPointF centreOf(const QRectF& r)
{
    return QPointF(r.left() + 0.5 * r.width(), r.top() + 0.5 * r.height());
}

} // namespace

// The cut path arrives in world coordinates, is mapped into the object's local space and is
// matched there against the local outline. Every refusal returns false before the recorder is
// opened, so a refused trim leaves the object unchanged and records no undo step. Keep new checks
// above that point.
bool CommandExecutor::trimObject(quint64 id, const QPainterPath& cutPath)
{
    const NumberingRound::EditScope rounds(m_document);
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    MarkObject* object = findObj(id);
    if (!object)
        return false;
    const QPointF position = object->position();
    if (!CompareRules::isFinite(position)) {
        qWarning().nospace() << "[trim] 对象 position 含 NaN/Inf，拒绝裁剪。id=" << id << " pos=" << position;
        return false;
    }
    const QRectF bounds = object->localBounds();
    if (!finiteRect(bounds) || degenerate(bounds)) {
        qWarning().nospace() << "[trim] 对象 bbox 无效，拒绝裁剪。id=" << id << " bbox=" << bounds;
        return false;
    }
    const double det = object->worldTransform().determinant();
    if (!std::isfinite(det) || std::abs(det) < kMinDeterminant) {
        qWarning().nospace() << "[trim] worldTransform 不可逆（det=" << det << "），拒绝裁剪。id=" << id;
        return false;
    }

    // Both the cut and the outline must be in local coordinates before they are compared. The
    // determinant check above is what makes this inverse usable.
    const QPainterPath localCut = object->inverseWorldTransform().map(cutPath);
    const QList<QList<QPointF>> polylines = PathUtils::pathToPoints(object->localPath());
    QList<QLineF> cuts;
    if (!TrimAlgorithm::collectCutSegments(localCut, &cuts)) {
        qWarning().noquote().nospace() << "[trim] 高亮路径段数 >" << TrimAlgorithm::kMaxCutSegments << "，放弃裁剪";
        return false;
    }
    if (cuts.isEmpty())
        return false;
    // A NaN makes ordering comparisons false, so a bad point could pass through the geometry tests
    // of the trim without being noticed.
    for (const QList<QPointF>& points : polylines) {
        for (const QPointF& p : points) {
            if (!CompareRules::isFinite(p)) {
                qWarning().nospace() << "[trim] 对象原路径含 NaN/Inf，拒绝裁剪。id=" << id;
                return false;
            }
        }
    }
    const double tolerance = AppSettings::instance()->cropIntersectionToleranceMM();
    // Written as a negated comparison so that zero, negative values and NaN all fail it; the
    // finite check adds infinity.
    if (!std::isfinite(tolerance) || !(tolerance > 0.0)) {
        qWarning() << "[trim] 裁剪容差无效：" << tolerance;
        return false;
    }

    bool removed = false;
    QPainterPath result = TrimAlgorithm::trim(polylines, cuts, tolerance, &removed);
    if (!removed)
        return false; // the cut runs nowhere along the outline: nothing to record
    // Here something was removed and nothing is left. The object keeps its old outline, since an
    // empty shape would have no box or centre to work with below.
    if (result.isEmpty()) {
        qWarning().nospace() << "[trim] 裁剪后无剩余图形，裁剪未生效。id=" << id;
        return false;
    }
    // Checked point by point, because a bounding box built from comparisons need not show a NaN
    // that one element holds.
    for (int i = 0; i < result.elementCount(); ++i) {
        const QPainterPath::Element e = result.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y)) {
            qWarning().nospace() << "[trim] 裁剪结果含 NaN/Inf 点，index=" << i << " (" << e.x << "," << e.y << ")";
            return false;
        }
    }
    const QRectF resultBox = result.boundingRect();
    if (!finiteRect(resultBox)) {
        qWarning().nospace() << "[trim] 裁剪结果 bbox 无效：" << resultBox;
        return false;
    }
    if (degenerate(resultBox)) {
        qWarning().nospace() << "[trim] 裁剪结果退化为点：" << resultBox;
        return false;
    }

    const QPointF oldCentre = centreOf(object->localPath().boundingRect());
    const QPointF newCentre = centreOf(resultBox);
    if (!CompareRules::isFinite(oldCentre) || !CompareRules::isFinite(newCentre)) {
        qWarning().nospace() << "[trim] 中心含 NaN/Inf，oldCenter=" << oldCentre << " newCenter=" << newCentre;
        return false;
    }
    // A local outline from x -10 to 10 that is trimmed to 0 to 10 has its new centre at x 5. It is
    // shifted here to -5 to 5, and without rotation or scale the position then moves by 5, so the
    // remaining edges stay where they were.
    result.translate(-newCentre);
    // The centred result sits at the position, so the position takes the
    // whole offset of the new centre from the local origin; that keeps the
    // remaining edges in place even for an outline not centred before.
    const QPointF delta = object->localOffsetTransform().map(newCentre);
    if (!CompareRules::isFinite(delta)) {
        qWarning().nospace() << "[trim] worldDelta 含 NaN/Inf：" << delta;
        return false;
    }
    // Tested before anything is changed, since the trimmed path can only be stored in a MarkShape.
    auto* shape = dynamic_cast<MarkShape*>(object);
    if (!shape) {
        qWarning().nospace() << "[trim] 对象不是 MarkShape，裁剪只支持 MarkShape。id=" << id;
        return false;
    }

    MarkDocument::BatchGuard batch(m_document);
    ChangeRecorder recorder(m_document, m_undoStack, tr("裁剪对象"));
    // The two setters have to stay between record and commit, so that the undo step covers the
    // path and the position together.
    recorder.record(id);
    shape->setTrimmedPath(result);
    // Uses the position read at the start, so the result does not depend on what storing the new
    // path does to the object's position.
    shape->setPosition(position + delta);
    const bool pushed = recorder.commit();
    m_document->notifyObjectChanged(id);
    return pushed;
}
