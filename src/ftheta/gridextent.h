#pragma once

class FThetaTable;

// The rectangle (mm, table coordinates) that the measure grid view fits into
// its widget: the span of the measure points' nominal positions, never
// narrower than 1e-6 in either direction.
struct GridExtent
{
    double minX = 0;
    double maxX = 1;
    double minY = 0;
    double maxY = 1;

    static GridExtent fromTable(const FThetaTable* table);
};
