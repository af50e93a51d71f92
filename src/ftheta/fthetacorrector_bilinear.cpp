/*
 * Supplies the four-node sampler that buildGridLut runs for each lookup cell, then answers lookups
 * from the finished cells alone. The measured errors are therefore read during build and not
 * during lookup.
 */
#include "ftheta/fthetacorrector_bilinear.h"

#include "ftheta/fthetacorrector_common.h"
#include "ftheta/fthetatable.h"

#include <QCoreApplication>

QString FThetaCorrectorBilinear::algorithmId() const
{
    return QStringLiteral("bilinear");
}

QString FThetaCorrectorBilinear::displayName() const
{
    return QCoreApplication::translate("FThetaCorrector", "双线性插值");
}

QString FThetaCorrectorBilinear::description() const
{
    return QCoreApplication::translate("FThetaCorrector", "快速验证 / 对比用。网格线处有折角，精度一般。");
}

bool FThetaCorrectorBilinear::needsLut() const
{
    return true;
}

bool FThetaCorrectorBilinear::build(FThetaTable& table,
                                    const std::function<QPointF(QPointF const&)>& map)
{
    return FThetaCommon::buildGridLut(table, map, algorithmId(), 2, &sampleOffset);
}

QPointF FThetaCorrectorBilinear::lookup(const FThetaTable& table, double x, double y) const
{
    return FThetaCommon::lutLookup(table, x, y);
}

QPointF FThetaCorrectorBilinear::sampleOffset(const FThetaTable& table, double u, double v)
{
    FThetaCommon::GridCell g;
    if (!FThetaCommon::gridCell(table, u, v, g))
        return {};
    // Blends along x on two neighbouring rows, then along y. gridCell keeps ix and iy below the
    // last node, so the + 1 neighbours exist. For fx = 0.25 and fy = 0.5 the weights are 0.375 and
    // 0.125 on each row.
    const QPointF top = (1 - g.fx) * g.error(table, g.ix, g.iy) + g.fx * g.error(table, g.ix + 1, g.iy);
    const QPointF bottom =
        (1 - g.fx) * g.error(table, g.ix, g.iy + 1) + g.fx * g.error(table, g.ix + 1, g.iy + 1);
    return (1 - g.fy) * top + g.fy * bottom;
}
