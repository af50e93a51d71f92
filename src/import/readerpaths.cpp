#include "import/readerpaths.h"

#include <QFont>
#include <QGuiApplication>

#include <cmath>

namespace ReaderPaths {

QList<QPainterPath> splitIntoSubpaths(const QPainterPath& path)
{
    QList<QPainterPath> out;
    QPainterPath sub;
    bool started = false;
    const auto emitSub = [&]() {
        if (started && !sub.isEmpty())
            out.append(sub);
        sub = QPainterPath();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element el = path.elementAt(i);
        const QPointF p(el.x, el.y);
        if (el.isMoveTo()) {
            emitSub();
            sub.moveTo(p);
            started = true;
        } else if (el.isLineTo()) {
            if (started) {
                sub.lineTo(p);
            } else {
                sub.moveTo(p);
                started = true;
            }
        }
    }
    emitSub();
    return out;
}

ImportGeometry::Element centredElement(const QPainterPath& scenePath)
{
    ImportGeometry::Element e;
    e.center = scenePath.boundingRect().center();
    e.localPath = scenePath.translated(-e.center);
    e.localBounds = e.localPath.boundingRect();
    return e;
}

bool hasArea(const QPainterPath& path)
{
    if (path.isEmpty())
        return false;
    const QRectF r = path.boundingRect();
    return r.width() > 0 && r.height() > 0;
}

bool hasFiniteBounds(const QPainterPath& path)
{
    const QRectF r = path.boundingRect();
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

QPainterPath textOutline(const QString& text, double pixelSize)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || text.isEmpty())
        return QPainterPath();
    // Outlined at one large size and scaled: a font's pixel size is whole, so
    // outlining at the wanted size would round 2.5 to 3 and 0.4 to 1.
    constexpr int kOutlinePixels = 100;
    QFont font;
    font.setPixelSize(kOutlinePixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    path.addText(QPointF(0, 0), font, text);
    const double s = pixelSize / kOutlinePixels;
    return QTransform::fromScale(s, s).map(path);
}

} // namespace ReaderPaths
