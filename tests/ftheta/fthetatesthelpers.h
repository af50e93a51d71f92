#pragma once

#include "controller/galvo.h"
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetacorrector_factory.h"
#include "ftheta/fthetatable.h"

#include <QPointF>

#include <cmath>
#include <functional>
#include <memory>

// Shared fixtures of the field-correction tests.
namespace FThetaTest {

// The galvo's uncorrected 20-bit mapping of a w x h field, as the controller
// link hands it to a build.
inline std::function<QPointF(const QPointF&)> rawMap(double w, double h)
{
    std::shared_ptr<Galvo> galvo = GalvoFactory::create(0);
    galvo->setFieldSize(w, h);
    return [galvo](const QPointF& p) {
        quint32 x = 0;
        quint32 y = 0;
        galvo->mapToDa16Raw(p.x(), p.y(), x, y);
        return QPointF(x, y);
    };
}

// The plain linear mapping without rounding, as the direct correctors give it
// for a point without error.
inline QPointF linearDa(const FThetaTable& t, double x, double y)
{
    return QPointF(x * 1048575.0 / t.fieldWidth + 524288.0, y * 1048575.0 / t.fieldHeight + 524288.0);
}

// A cols x rows grid over a w x w field, every node filled with `error`.
inline FThetaTable grid(int cols, int rows, double w = 100.0, QPointF error = QPointF(),
                        bool filled = true)
{
    FThetaTable t;
    t.initMeasureGrid(cols, rows, w, w);
    for (FThetaTable::MeasurePoint& p : t.measures) {
        p.realX = p.theoX + error.x();
        p.realY = p.theoY + error.y();
        p.filled = filled;
    }
    return t;
}

// An error that differs from node to node, so fits have something to follow.
inline QPointF wavyError(const FThetaTable::MeasurePoint& p)
{
    return QPointF(0.02 * std::sin(p.theoX * 0.1) + 0.001 * p.theoY,
                   -0.03 * std::cos(p.theoY * 0.07) + 0.0005 * p.theoX * p.theoX / 10);
}

inline std::shared_ptr<FThetaCorrector> corrector(const QString& id)
{
    FThetaCorrectorFactory::registerBuiltins();
    return FThetaCorrectorFactory::create(id);
}

} // namespace FThetaTest
