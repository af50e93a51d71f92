#pragma once

#include <QImage>

namespace ImageTest {

// Opaque 32-bit ARGB with every pixel different from its neighbours, written
// row by row (fast for tens of millions of pixels); survives PNG unchanged.
inline QImage patterned(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(x & 0xff, y & 0xff, (x >> 8) ^ (y >> 8), 0xff);
    }
    return img;
}

} // namespace ImageTest
