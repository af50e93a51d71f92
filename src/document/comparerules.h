#pragma once

#include <QPointF>
#include <QTransform>
#include <QtGlobal>
#include <cmath>

// The document's equality rules for stored doubles. A setter stores a value
// only when it differs by these rules, so an unchanged value invalidates
// nothing and records no undo step.
namespace CompareRules {

// Relative rule on the values shifted by 1, so values near 0 compare with an
// absolute tolerance of about 1e-12.
inline bool shiftedEqual(double a, double b)
{
    const double p = a + 1.0;
    const double q = b + 1.0;
    return std::abs(p - q) * 1e12 <= std::min(std::abs(p), std::abs(q));
}

// Plain relative rule (no shift).
inline bool relativeEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// QPointF's own equality: coordinate-wise relative, absolute 1e-12 against an
// exact zero.
inline bool pointEqual(const QPointF& a, const QPointF& b)
{
    return a == b;
}

// All nine entries by the shifted rule.
inline bool transformEquals(const QTransform& a, const QTransform& b)
{
    return shiftedEqual(a.m11(), b.m11()) && shiftedEqual(a.m12(), b.m12())
        && shiftedEqual(a.m13(), b.m13()) && shiftedEqual(a.m21(), b.m21())
        && shiftedEqual(a.m22(), b.m22()) && shiftedEqual(a.m23(), b.m23())
        && shiftedEqual(a.m31(), b.m31()) && shiftedEqual(a.m32(), b.m32())
        && shiftedEqual(a.m33(), b.m33());
}

inline bool isFinite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

inline bool isFinite(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m13())
        && std::isfinite(t.m21()) && std::isfinite(t.m22()) && std::isfinite(t.m23())
        && std::isfinite(t.m31()) && std::isfinite(t.m32()) && std::isfinite(t.m33());
}

} // namespace CompareRules
