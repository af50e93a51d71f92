/*
 * Fills a table with galvo codes sampled on a regular grid over the field, then answers positions
 * by blending the nearest nodes. Both halves must share one node layout: x runs fastest, and the
 * first and last nodes lie on the field edges. A lookup scales by the table's current field size,
 * so that must be non-zero and the same as at build time.
 */
#pragma once

#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetatable.h"

#include <algorithm>
#include <cmath>

// A small lookup-table corrector for tests and benchmarks: its build samples
// the given mapping at every lookup node, its lookup interpolates the four
// surrounding cells bilinearly. Over a table built from the galvo's own
// mapping it corrects nothing, so corrected and uncorrected codes agree.
class IdentityLutCorrector : public FThetaCorrector
{
public:
    QString algorithmId() const override { return QStringLiteral("identity-lut"); }
    QString displayName() const override { return QStringLiteral("Identity LUT"); }

    bool build(FThetaTable& table, const std::function<QPointF(const QPointF&)>& mmToDa) override
    {
        // Refused before the table is touched, so an earlier lookup table survives.
        if (!mmToDa)
            return false;
        table.correctionAlgorithmId = algorithmId();
        table.clearAlgorithmData();
        table.lut.resize(FThetaTable::kLutCells);
        const int n = FThetaTable::kLutNodesPerAxis;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                // Dividing by n - 1 puts node 0 at -fieldWidth / 2 and node n - 1 at exactly
                // +fieldWidth / 2.
                const double x = (double(i) / (n - 1) * 2 - 1) * table.fieldWidth / 2;
                const double y = (double(j) / (n - 1) * 2 - 1) * table.fieldHeight / 2;
                const QPointF da = mmToDa(QPointF(x, y));
                table.lut[j * n + i] = {quint32(std::lround(da.x())), quint32(std::lround(da.y()))};
            }
        }
        table.lutGeneratedAt = QDateTime::currentDateTime();
        table.lutDirty = false;
        return true;
    }

    QPointF lookup(const FThetaTable& table, double x, double y) const override
    {
        // An unbuilt table yields the centre code on both axes instead of an out-of-range read.
        if (table.lut.size() != FThetaTable::kLutCells)
            return {double(FThetaTable::kDaCentre), double(FThetaTable::kDaCentre)};
        const int n = FThetaTable::kLutNodesPerAxis;
        // Position 0 maps to the middle of the grid; points outside the field take the edge value.
        const double u = std::clamp((x / table.fieldWidth + 0.5) * (n - 1), 0.0, double(n - 1));
        const double v = std::clamp((y / table.fieldHeight + 0.5) * (n - 1), 0.0, double(n - 1));
        // At the far edge u is n - 1, so the cell is held at n - 2 with fu = 1, which keeps the i
        // + 1 neighbour inside the table.
        const int i = std::min(int(u), n - 2);
        const int j = std::min(int(v), n - 2);
        const double fu = u - i;
        const double fv = v - j;
        const auto at = [&](int di, int dj) { return table.lut.at((j + dj) * n + i + di); };
        // With fu = 0.25 and fv = 0.5 the weights are 0.375 and 0.125 in each row, summing to 1.
        const auto mix = [&](quint32 FThetaTable::Cell::*axis) {
            const double top = (1 - fu) * (at(0, 0).*axis) + fu * (at(1, 0).*axis);
            const double bottom = (1 - fu) * (at(0, 1).*axis) + fu * (at(1, 1).*axis);
            return (1 - fv) * top + fv * bottom;
        };
        return {mix(&FThetaTable::Cell::daX), mix(&FThetaTable::Cell::daY)};
    }
};
