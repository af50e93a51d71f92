#pragma once

#include "document/fillparams.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "objects/texttesthelpers.h"

#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <memory>

// Small builders shared by the canvas tests.
namespace CanvasTest {

inline quint64 addShape(MarkDocument& doc, std::unique_ptr<MarkShape> shape, quint64 layer = 0,
                        const QPointF& position = QPointF())
{
    shape->setLayerId(layer);
    if (!position.isNull())
        shape->setPosition(position);
    return doc.addObject(std::move(shape));
}

// A rectangle of local size w × h centred on its position.
inline quint64 addRect(MarkDocument& doc, double w, double h, const QPointF& position = QPointF(),
                       quint64 layer = 0)
{
    auto shape = std::make_unique<MarkShape>();
    shape->setRect(QRectF(-w / 2, -h / 2, w, h));
    shape->setPosition(QPointF());
    return addShape(doc, std::move(shape), layer, position);
}

inline quint64 addLine(MarkDocument& doc, const QLineF& line)
{
    auto shape = std::make_unique<MarkShape>();
    shape->setLine(line);
    return doc.addObject(std::move(shape));
}

inline quint64 addPolyline(MarkDocument& doc, const QList<QPointF>& points)
{
    auto shape = std::make_unique<MarkShape>();
    shape->setPolyline(points);
    return doc.addObject(std::move(shape));
}

// An open zigzag of n points, no curves.
inline QList<QPointF> zigzag(int n, double dx = 0.01)
{
    QList<QPointF> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i)
        pts << QPointF(i * dx, (i % 2) * 1.0);
    return pts;
}

// Parallel hatch of fill group settings.
inline FillParams hatch(double spacing, double inset = 0.0, qint32 fillLayer = 0)
{
    FillParams f;
    f.type = FillParams::Parallel;
    f.spacing = spacing;
    f.inset = inset;
    f.fillLayer = fillLayer;
    return f;
}

// A text in DejaVu Sans (null when that font is missing: the caller skips).
inline MarkText* addText(MarkDocument& doc, const QString& content, quint64* id = nullptr)
{
    if (TextTest::dejaVuFamily().isEmpty())
        return nullptr;
    auto text = std::make_unique<MarkText>();
    text->setFontSpec(TextTest::dejaVuSpec(32));
    text->setText(content);
    MarkText* raw = text.get();
    const quint64 added = doc.addObject(std::move(text));
    if (id)
        *id = added;
    return raw;
}

} // namespace CanvasTest
