#pragma once

// What the canvas benchmarks share: their objects (500 squares hatched at
// 0.1 mm, ten polylines of 12,000 points, the rest plain 2.5 mm squares, on
// a 3 mm grid) and their figure lines.

#include "document/fillparams.h"
#include "document/markdocument.h"
#include "objects/markshape.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QTextStream>
#include <memory>

namespace CanvasBench {

constexpr int kObjects = 10000;
constexpr int kHatched = 500;
constexpr int kPolylines = 10;
constexpr int kPolylinePoints = 12000;
constexpr int kColumns = 100;
constexpr double kPitch = 3.0; // mm
constexpr double kField = kColumns * kPitch;

inline std::unique_ptr<MarkObject> makeObject(int i)
{
    auto shape = std::make_unique<MarkShape>();
    const QPointF at(-kField / 2 + (i % kColumns) * kPitch, -kField / 2 + (i / kColumns % kColumns) * kPitch);
    if (i < kPolylines) {
        QList<QPointF> points;
        points.reserve(kPolylinePoints);
        for (int k = 0; k < kPolylinePoints; ++k)
            points << QPointF(k * 0.0025, (k % 2) * 0.5 + i * 3.0);
        shape->setPolyline(points);
    } else {
        shape->setRect(QRectF(0, 0, 2.5, 2.5));
    }
    shape->setPosition(at);
    if (i >= kPolylines && i < kPolylines + kHatched) {
        FillParams fill;
        fill.type = FillParams::Parallel;
        fill.spacing = 0.1;
        shape->setFillParams(0, fill);
    }
    return shape;
}

// All of them, added in one batch, geometry rebuilt without delay.
inline void fillDocument(MarkDocument& doc)
{
    doc.setGeometryDebounceMs(0);
    MarkDocument::BatchGuard batch(&doc);
    for (int i = 0; i < kObjects; ++i)
        doc.addObject(makeObject(i));
}

inline QTextStream out(stdout);

// One figure line: the label padded to 56 columns, the milliseconds.
inline void print(const char* what, double ms, int decimals = 2)
{
    out << qSetFieldWidth(56) << Qt::left << what << qSetFieldWidth(0) << QString::number(ms, 'f', decimals)
        << " ms\n";
    out.flush();
}

} // namespace CanvasBench
