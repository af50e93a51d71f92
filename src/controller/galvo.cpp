/*
 * Scales mark-area millimetres to axis codes, so that the field size spans the code range around
 * the centre code. mapToDa16 runs the full path: rotation, then either the corrector's lookup or
 * the per-axis 16-bit mapping, with the axis exchange applied last. mapToDa16Raw bypasses all of
 * that and scales straight to 20 bits.
 */
#include "controller/galvo.h"

#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetatable.h"

#include <QPointF>
#include <cmath>

namespace {

// Nearest integer, halves away from zero, clamped to 0..max. Worked in double
// and clamped before the integer conversion, so coordinates far outside the
// field (or infinite) give the end codes instead of an overflow; NaN gives
// the centre.
quint32 nearestCode(double v, quint32 max, quint32 centre)
{
    if (std::isnan(v))
        return centre;
    const double r = std::trunc(v + std::copysign(0.5, v));
    if (r <= 0.0)
        return 0;
    if (r >= double(max))
        return max;
    return quint32(r);
}

quint16 code16(double mm, double fieldSize)
{
    // The negated test also catches a NaN size. The size fields are public, so the filter in
    // setFieldSize alone does not keep a bad divisor out.
    if (!(fieldSize > 0.0))
        return Galvo::kCentre16;
    // With a 148 mm field, 0 mm gives 32768, and 74 mm gives 65535.5, which ends at 65535.
    return quint16(nearestCode(mm * Galvo::kMax16 / fieldSize + Galvo::kCentre16, Galvo::kMax16,
                               Galvo::kCentre16));
}

quint32 code20(double mm, double fieldSize)
{
    if (!(fieldSize > 0.0))
        return Galvo::kCentre20;
    return nearestCode(mm * Galvo::kMax20 / fieldSize + Galvo::kCentre20, Galvo::kMax20,
                       Galvo::kCentre20);
}

class DefaultGalvo : public Galvo
{
public:
    QString displayName() const override { return QStringLiteral("Default"); }
};

} // namespace

Galvo::~Galvo() = default;

quint16 Galvo::mmToDa16X(double mm) const
{
    return code16(mm, fieldSizeX);
}

quint16 Galvo::mmToDa16Y(double mm) const
{
    return code16(mm, fieldSizeY);
}

void Galvo::setFieldSize(double size)
{
    setFieldSize(size, size);
}

void Galvo::setFieldSize(double width, double height)
{
    if (width > 0.0)
        fieldSizeX = width;
    if (height > 0.0)
        fieldSizeY = height;
}

void Galvo::setRotationDeg(int deg)
{
    // Adding 360 lifts negative remainders: -90 becomes 270, while 450 becomes 90.
    const int r = ((deg % 360) + 360) % 360;
    rotationDeg = (r == 90 || r == 180 || r == 270) ? r : 0;
}

void Galvo::mapToDa16Raw(double x, double y, quint32& codeX, quint32& codeY) const
{
    codeX = code20(x, fieldSizeX);
    codeY = code20(y, fieldSizeY);
}

void Galvo::mapToDa16(double x, double y, quint16& first, quint16& second) const
{
    double rx = x;
    double ry = y;
    switch (rotationDeg) {
    case 90: rx = -y; ry = x; break;
    case 180: rx = -x; ry = -y; break;
    case 270: rx = y; ry = -x; break;
    default: break;
    }

    if (fthetaTable && fthetaCorrector) {
        // The lookup takes the already rotated position. Its top code 1048575 divided by 16 is
        // 65535.9, which would round to 65536 without the clamp.
        const QPointF p = fthetaCorrector->lookup(*fthetaTable, rx, ry);
        const double a = swapXY ? p.y() : p.x();
        const double b = swapXY ? p.x() : p.y();
        // The correction answers in 20-bit codes; the packets carry 16 bits.
        first = quint16(nearestCode(a * 0.0625, kMax16, kCentre16));
        second = quint16(nearestCode(b * 0.0625, kMax16, kCentre16));
        return;
    }
    if (swapXY) {
        // Each coordinate keeps the field size of its own axis; only the output channel changes.
        first = mmToDa16Y(ry);
        second = mmToDa16X(rx);
    } else {
        first = mmToDa16X(rx);
        second = mmToDa16Y(ry);
    }
}

std::unique_ptr<Galvo> GalvoFactory::create(int type)
{
    Q_UNUSED(type);
    return std::make_unique<DefaultGalvo>();
}

std::unique_ptr<Galvo> GalvoFactory::copyOf(const Galvo& head)
{
    std::unique_ptr<Galvo> copy = std::make_unique<DefaultGalvo>();
    // Assigning through the base copies the settings but not the concrete type of head.
    static_cast<Galvo&>(*copy) = head;
    return copy;
}
