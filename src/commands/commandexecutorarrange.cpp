// Align, distribute, centre and mirror of CommandExecutor.

#include "commands/changerecorder.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QLineF>
#include <QTransform>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

namespace {

// Shifts up to this size in mm count as no move. This absorbs floating-point residue in the
// distribute and centre computations, so an object already in place is neither repositioned nor
// announced.
constexpr double kMinMove = 1e-12; // mm
constexpr double kMinMirrorAxisMM = 1e-6;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Measured afresh from the world outline on each call, so the result follows the object's current
// position, and a box taken before a move is out of date after it.
QRectF boxOf(const MarkObject& object)
{
    return object.worldPath().boundingRect();
}

// Both extents must be positive: a perfectly horizontal or vertical line, or an empty outline,
// does not pass.
bool usableBox(const QRectF& box)
{
    return box.width() > 0.0 && box.height() > 0.0;
}

// Snapshot taken before anything moves. Targets are computed from these boxes and positions, so
// moving one item cannot disturb the arithmetic for the next.
struct DistributeItem
{
    quint64 id;
    QRectF box;
    QPointF position;
};

// Start and size of a box along the direction of a distribution.
double startOf(const QRectF& box, bool horizontal)
{
    return horizontal ? box.x() : box.y();
}

double sizeOf(const QRectF& box, bool horizontal)
{
    return horizontal ? box.width() : box.height();
}

double centreOf(const QRectF& box, bool horizontal)
{
    return startOf(box, horizontal) + 0.5 * sizeOf(box, horizontal);
}

QPointF along(double delta, bool horizontal)
{
    return horizontal ? QPointF(delta, 0.0) : QPointF(0.0, delta);
}

} // namespace

// Works in two passes: the first unites the usable boxes into a reference, the second shifts each
// object so that its own edge or centre meets that of the reference. The reference stays fixed
// while objects move, so the order of ids does not affect the result.
bool CommandExecutor::alignObjects(const QList<quint64>& ids, AlignMode mode)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    QList<MarkObject*> objects;
    for (const quint64 id : filterValid(ids)) {
        if (MarkObject* object = findObj(id))
            objects.append(object);
    }
    // Counts unlocked objects before their boxes are tested. If just one box proves usable, the
    // reference equals that box, every shift is zero and the call ends in the abort below.
    if (objects.size() < 2)
        return false;

    QRectF reference;
    bool any = false;
    for (const MarkObject* object : objects) {
        const QRectF box = boxOf(*object);
        if (!usableBox(box))
            continue;
        reference = any ? reference.united(box) : box;
        any = true;
    }
    if (!any)
        return false;

    MarkDocument::BatchGuard batch(m_document);
    // The recorder must see each object before its position changes, otherwise the undo step would
    // have no earlier state to return to. The count in the text includes objects whose box is
    // passed over.
    ChangeRecorder recorder(m_document, m_undoStack, tr("对齐 %n 个对象", nullptr, int(objects.size())));
    for (const MarkObject* object : objects)
        recorder.record(object->id());
    bool moved = false;
    for (MarkObject* object : objects) {
        const QRectF box = boxOf(*object);
        if (!usableBox(box))
            continue;
        QPointF delta;
        switch (mode) {
        case AlignLeft:
            delta.setX(reference.left() - box.left());
            break;
        case AlignHCenter:
            // With a reference from 0 to 20 and a box from 10 to 14, the centres are 10 and 12, so
            // the object moves by -2.
            delta.setX((reference.left() + 0.5 * reference.width()) - (box.left() + 0.5 * box.width()));
            break;
        case AlignRight:
            delta.setX((reference.left() + reference.width()) - (box.left() + box.width()));
            break;
        case AlignTop:
            delta.setY(reference.top() - box.top());
            break;
        case AlignVCenter:
            delta.setY((reference.top() + 0.5 * reference.height()) - (box.top() + 0.5 * box.height()));
            break;
        case AlignBottom:
            delta.setY((reference.top() + reference.height()) - (box.top() + box.height()));
            break;
        }
        // An exact comparison is enough to skip the object that sets the left or top edge, since
        // its own coordinate is subtracted from itself.
        if (delta.x() == 0.0 && delta.y() == 0.0)
            continue;
        object->setPosition(object->position() + delta);
        m_document->notifyObjectChanged(object->id());
        moved = true;
    }
    if (!moved) {
        recorder.abort();
        return false;
    }
    return recorder.commit();
}

bool CommandExecutor::distributeObjects(const QList<quint64>& ids, DistributeMode mode,
                                        DistributeSpacing spacing)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    QList<quint64> valid;
    for (const quint64 id : filterValid(ids)) {
        if (findObj(id))
            valid.append(id);
    }
    // Checked again after the box test, because objects without a usable box take no part. At
    // least three items also keep the divisor n - 1 below at 2 or more.
    if (valid.size() < 3)
        return false;
    const bool horizontal = mode == DistributeHorizontal;

    QList<DistributeItem> items;
    for (const quint64 id : valid) {
        const MarkObject* object = findObj(id);
        const QRectF box = boxOf(*object);
        if (usableBox(box))
            items.append({id, box, object->position()});
    }
    if (items.size() < 3)
        return false;
    // The centres decide which items are first and last, and so which two stay put. A wide item in
    // the middle may still reach beyond them.
    std::sort(items.begin(), items.end(), [horizontal](const DistributeItem& a, const DistributeItem& b) {
        return centreOf(a.box, horizontal) < centreOf(b.box, horizontal);
    });

    MarkDocument::BatchGuard batch(m_document);
    ChangeRecorder recorder(m_document, m_undoStack, tr("分布 %n 个对象", nullptr, int(items.size())));
    recorder.record(valid);
    const qsizetype n = items.size();
    // The shift is added to the position in the snapshot, not to the current one, so it must be
    // measured from the snapshot box as well.
    const auto moveItem = [this, horizontal](const DistributeItem& item, double delta) {
        if (std::abs(delta) <= kMinMove)
            return;
        MarkObject* object = findObj(item.id);
        if (!object)
            return;
        object->setPosition(item.position + along(delta, horizontal));
        m_document->notifyObjectChanged(item.id);
    };
    if (spacing == DistributeCentres) {
        const double c0 = centreOf(items.first().box, horizontal);
        const double c1 = centreOf(items.last().box, horizontal);
        // Centres at 5, 14 and 45 give a step of 20, so the middle item goes to 25, a shift of 11.
        const double step = (c1 - c0) / double(n - 1);
        for (qsizetype j = 1; j < n - 1; ++j)
            moveItem(items.at(j), c0 + step * double(j) - centreOf(items.at(j).box, horizontal));
    } else {
        const DistributeItem& first = items.first();
        const DistributeItem& last = items.last();
        const double span = startOf(last.box, horizontal) + sizeOf(last.box, horizontal)
            - startOf(first.box, horizontal);
        double sizes = 0.0;
        for (const DistributeItem& item : items)
            sizes += sizeOf(item.box, horizontal);
        // Boxes 0..10, 12..16 and 30..40 span 40 and fill 24, leaving gaps of 8; the middle one
        // then starts at 18. The gap turns negative when the sizes exceed the span, and the items
        // then overlap evenly.
        const double gap = (span - sizes) / double(n - 1);
        double cursor = startOf(first.box, horizontal);
        // The loop includes the last item, but its computed start equals its present one apart
        // from rounding, so it effectively stays.
        for (qsizetype i = 1; i < n; ++i) {
            cursor += sizeOf(items.at(i - 1).box, horizontal) + gap;
            moveItem(items.at(i), cursor - startOf(items.at(i).box, horizontal));
        }
    }
    return recorder.commit();
}

bool CommandExecutor::centerSelectedObjects()
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    QList<MarkObject*> objects;
    for (const quint64 id : m_selection) {
        if (MarkObject* object = findObj(id))
            objects.append(object);
    }
    if (objects.isEmpty())
        return false;
    QRectF reference;
    bool any = false;
    for (const MarkObject* object : objects) {
        const QRectF box = boxOf(*object);
        // Looser than usableBox: a straight horizontal or vertical line still counts towards the
        // common box, and just boxes without any extent are left out.
        if (box.width() == 0.0 && box.height() == 0.0)
            continue;
        reference = any ? reference.united(box) : box;
        any = true;
    }
    if (!any)
        return false;
    const QPointF c(reference.left() + 0.5 * reference.width(), reference.top() + 0.5 * reference.height());
    if (std::abs(c.x()) <= kMinMove && std::abs(c.y()) <= kMinMove)
        return false;

    MarkDocument::BatchGuard batch(m_document);
    ChangeRecorder recorder(m_document, m_undoStack, tr("居中 %n 个对象", nullptr, int(objects.size())));
    for (const MarkObject* object : objects)
        recorder.record(object->id());
    // One common shift for all recorded objects, including those left out of the box, keeps their
    // arrangement relative to each other.
    for (MarkObject* object : objects) {
        object->setPosition(object->position() - c);
        m_document->notifyObjectChanged(object->id());
    }
    return recorder.commit();
}

QList<quint64> CommandExecutor::mirrorSelectedObjects(const QLineF& axis)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return {};
    QList<const MarkObject*> sources;
    for (const quint64 id : filterValid(m_selection)) {
        if (const MarkObject* object = findObj(id))
            sources.append(object);
    }
    // The direction of a shorter axis would be too unreliable to derive an angle from, so it is
    // refused before the macro opens.
    if (sources.isEmpty() || axis.length() < kMinMirrorAxisMM)
        return {};
    const double degrees = std::atan2(axis.dy(), axis.dx()) * kDegreesPerRadian;
    // Turn the axis onto x, flip y, turn back: L about the origin, M about
    // the axis's first point.
    const QTransform linear = QTransform().rotate(-degrees) * QTransform::fromScale(1, -1) * QTransform().rotate(degrees);
    const QPointF p1 = axis.p1();
    // QTransform products apply the left factor first: move p1 to the origin, reflect, move back.
    // For a vertical axis at x = 5, the point (8, 2) becomes (3, 2), then (-3, 2), and ends at (2,
    // 2).
    const QTransform point = QTransform::fromTranslate(-p1.x(), -p1.y()) * linear * QTransform::fromTranslate(p1.x(), p1.y());

    MarkDocument::BatchGuard batch(m_document);
    // The clone step pushes a command per copy and opens no macro itself; this one joins them into
    // a single undo step.
    m_undoStack->beginMacro(tr("镜像复制 %n 个对象", nullptr, int(sources.size())));
    // Each copy ends with its extra transform followed by the reflection and
    // then its mirrored position, so it is the exact reflection of its source.
    const QList<quint64> copies = deepCloneAllAndCommit(
        sources,
        [&](MarkObject* copy) {
            // The position takes the reflection about the actual axis, while the extra transform
            // takes just the linear part. Using the full mapping in both places would apply the
            // axis offset twice.
            copy->setPosition(point.map(copy->position()));
            copy->setExtraTransform(copy->extraTransform() * linear);
        },
        tr("镜像"));
    m_undoStack->endMacro();
    return copies;
}
