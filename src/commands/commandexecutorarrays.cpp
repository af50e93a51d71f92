// Rectangular and radial arrays of CommandExecutor: copies made by the clone
// step, one macro per array.

#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QTransform>
#include <QUndoStack>
#include <cmath>

namespace {

constexpr double kMinRadialAngle = 1e-12; // degrees
constexpr double kFullTurnSlack = 1e-6;   // degrees

} // namespace

QList<quint64> CommandExecutor::arrayRectangular(const QList<quint64>& ids, int columns, int rows, double dx,
                                                 double dy)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return {};
    const QList<quint64> valid = filterValid(ids);
    if (valid.isEmpty() || columns <= 0 || rows <= 0 || (dx == 0.0 && dy == 0.0)
        || qint64(columns) * qint64(rows) > kMaxArrayInstances)
        return {};
    if (qint64(columns) * qint64(rows) == 1)
        return valid;

    QList<const MarkObject*> sources;
    for (const quint64 id : valid)
        sources.append(m_document->findById(id)); // locked ones are copied too

    QList<quint64> result = valid;
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->beginMacro(tr("矩形阵列 %1×%2").arg(columns).arg(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (r == 0 && c == 0)
                continue; // the sources' own cell
            const QPointF offset(c * dx, r * dy);
            result += deepCloneAllAndCommit(
                sources, [&offset](MarkObject* copy) { copy->setPosition(copy->position() + offset); },
                tr("阵列"));
        }
    }
    m_undoStack->endMacro();
    return result;
}

QList<quint64> CommandExecutor::arrayRadial(const QList<quint64>& ids, int count, const QPointF& centre,
                                            double angle, bool rotateCopies)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return {};
    const QList<quint64> valid = filterValid(ids);
    if (valid.isEmpty() || count < 2 || count > kMaxArrayInstances || !(std::abs(angle) > kMinRadialAngle))
        return {};
    // A full turn either way divides the circle evenly; any other angle puts
    // the last copy on it.
    const bool fullTurn = std::abs(std::abs(angle) - 360.0) < kFullTurnSlack;
    const double step = fullTurn ? angle / count : angle / (count - 1);

    QList<const MarkObject*> sources;
    for (const quint64 id : valid)
        sources.append(m_document->findById(id));

    QList<quint64> result = valid;
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->beginMacro(tr("环形阵列 %n 份", nullptr, count));
    for (int i = 1; i < count; ++i) {
        const double turn = i * step;
        QTransform rotation;
        rotation.rotate(turn);
        result += deepCloneAllAndCommit(
            sources,
            [&](MarkObject* copy) {
                copy->setPosition(centre + rotation.map(copy->position() - centre));
                // The increment that turns the copy visibly by the angle, so that
                // a mirrored or sheared copy turns with its place too.
                if (rotateCopies)
                    copy->setRotation(copy->rotation() + copy->visualRotationDelta(turn));
            },
            tr("阵列"));
    }
    m_undoStack->endMacro();
    return result;
}
