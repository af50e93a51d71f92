#include "document/markparams.h"

#include <cstring>

MarkParams::MarkParams()
{
    // Zero every byte, including the laser record and the padding, so blocks
    // written to files are deterministic.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    color = kBlack;
}

LaserParams readLaserParams(const MarkParams& block)
{
    if (block.marker == MarkParams::kMarkerSet)
        return block.laser;
    return LaserParams();
}
