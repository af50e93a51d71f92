#pragma once

#include <QPointF>
#include <QString>
#include <functional>

class FThetaTable;

// One field-correction algorithm. Correctors keep no state: a build writes
// everything it produces (lookup cells, algorithm data, id, build time, the
// dirty flag) into the table, so one instance serves any number of tables and
// may be shared between threads.
class FThetaCorrector
{
public:
    virtual ~FThetaCorrector() = default;

    virtual QString algorithmId() const = 0;
    virtual QString displayName() const = 0;
    virtual QString description() const { return QString(); }
    // True when build fills the table's lookup cells and lookup interpolates
    // them; false when lookup evaluates the algorithm data directly.
    virtual bool needsLut() const { return true; }

    // mmToDa: the uncorrected galvo mapping, millimetres to two 20-bit codes.
    virtual bool build(FThetaTable& table, const std::function<QPointF(const QPointF&)>& mmToDa) = 0;
    // (x, y) in mm in the galvo's frame; the result in 20-bit codes, the
    // centre (524288, 524288) when the table holds nothing usable.
    virtual QPointF lookup(const FThetaTable& table, double x, double y) const = 0;
};
