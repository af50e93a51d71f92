#include "import/readerpaths.h"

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

} // namespace ReaderPaths
