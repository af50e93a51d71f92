/*
 * Turns the measured grid errors into a ready lookup table and reads codes back from it. build
 * passes sampleOffsetBicubic to buildGridLut, which calls it for each lookup cell; lookup only
 * interpolates the finished cells, so the sixteen-node sum is paid at build time.
 */
#include "ftheta/fthetacorrector_bicubic.h"

#include "ftheta/fthetacorrector_common.h"
#include "ftheta/fthetatable.h"

#include <QCoreApplication>
#include <algorithm>

QString FThetaCorrectorBicubic::algorithmId() const
{
    return QStringLiteral("bicubic");
}

QString FThetaCorrectorBicubic::displayName() const
{
    return QCoreApplication::translate("FThetaCorrector", "双三次样条");
}

QString FThetaCorrectorBicubic::description() const
{
    return QCoreApplication::translate("FThetaCorrector", "推荐默认。C¹ 平滑，5×5 以上网格精度高。");
}

bool FThetaCorrectorBicubic::needsLut() const
{
    return true;
}

bool FThetaCorrectorBicubic::build(FThetaTable& table,
                                   const std::function<QPointF(QPointF const&)>& map)
{
    return FThetaCommon::buildGridLut(table, map, algorithmId(), 3, &sampleOffsetBicubic);
}

QPointF FThetaCorrectorBicubic::lookup(const FThetaTable& table, double x, double y) const
{
    return FThetaCommon::lutLookup(table, x, y);
}

// The weights sum to 1 and reproduce the nodes: t = 0 gives (0, 1, 0, 0) and t = 1 gives (0, 0, 1,
// 0). At t = 0.5 they are (-0.0625, 0.5625, 0.5625, -0.0625); the negative outer weights let the
// curve overshoot the measured errors.
void FThetaCorrectorBicubic::catmullRomWeights(double t, double& w0, double& w1, double& w2,
                                               double& w3)
{
    const double t2 = t * t;
    const double t3 = t * t2;
    w0 = -0.5 * t3 + t2 - 0.5 * t;
    w1 = 1.5 * t3 - 2.5 * t2 + 1;
    w2 = -1.5 * t3 + 2 * t2 + 0.5 * t;
    w3 = 0.5 * t3 - 0.5 * t2;
}

QPointF FThetaCorrectorBicubic::sampleOffsetBicubic(const FThetaTable& table, double u, double v)
{
    FThetaCommon::GridCell g;
    if (!FThetaCommon::gridCell(table, u, v, g))
        return {};
    double wx[4];
    double wy[4];
    catmullRomWeights(g.fx, wx[0], wx[1], wx[2], wx[3]);
    catmullRomWeights(g.fy, wy[0], wy[1], wy[2], wy[3]);
    // The edge node repeats beyond the border.
    int c[4];
    int r[4];
    // With 5 columns, ix = 0 reads columns 0, 0, 1, 2 and ix = 3 reads 2, 3, 4, 4.
    for (int k = 0; k < 4; ++k) {
        c[k] = std::clamp(g.ix - 1 + k, 0, table.gridCols - 1);
        r[k] = std::clamp(g.iy - 1 + k, 0, table.gridRows - 1);
    }
    QPointF sum;
    for (int k = 0; k < 4; ++k) {
        QPointF row;
        for (int m = 0; m < 4; ++m)
            row += wx[m] * g.error(table, c[m], r[k]);
        sum += wy[k] * row;
    }
    return sum;
}
