#pragma once

#include "import/importgeometry.h"

#include <QByteArray>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// Import models built in memory for the importer's tests.
namespace ImporterTest {

using Element = ImportGeometry::Element;

// A closed outline of the scene rectangle, stored as the readers store it:
// a local path around the origin plus the centre.
inline Element pathElement(const QRectF& scene, int srcId = 0, int layer = 0)
{
    Element e;
    e.srcId = srcId;
    QPainterPath p;
    p.addRect(QRectF(-scene.width() / 2, -scene.height() / 2, scene.width(), scene.height()));
    e.localPath = p;
    e.localBounds = p.boundingRect();
    e.center = scene.center();
    e.layerIndex = layer;
    return e;
}

inline Element rectElement(QPointF center, double w, double h, int srcId = 0)
{
    Element e = pathElement(QRectF(center.x() - w / 2, center.y() - h / 2, w, h), srcId);
    e.type = Element::Rect;
    e.rectW = w;
    e.rectH = h;
    return e;
}

// Fills in the combined path and bounds from the elements, as a reader does.
inline ImportGeometry modelOf(const QList<Element>& elements, const QString& format = QStringLiteral("EZD"))
{
    ImportGeometry g;
    g.format = format;
    g.elements = elements;
    for (const Element& e : elements)
        g.combinedPath.addPath(e.localPath.translated(e.center));
    g.bounds = g.combinedPath.boundingRect();
    return g;
}

inline ImportOptions perElement()
{
    ImportOptions o;
    o.mode = ImportOptions::PerElement;
    o.preservePosition = true;
    return o;
}

// Sets an environment variable for one scope.
class EnvScope
{
public:
    explicit EnvScope(const char* name, const QByteArray& value = QByteArrayLiteral("1"))
        : m_name(name)
    {
        qputenv(name, value);
    }
    ~EnvScope() { qunsetenv(m_name); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* m_name;
};

} // namespace ImporterTest
