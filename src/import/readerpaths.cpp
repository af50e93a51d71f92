#include "import/readerpaths.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>
#include <QGuiApplication>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace ReaderPaths {

void appendPath(QPainterPath& to, const QPainterPath& from)
{
    const qsizetype needed = qsizetype(to.elementCount()) + from.elementCount();
    if (needed > to.capacity())
        to.reserve(int(std::min<qsizetype>(std::max<qsizetype>(needed, to.capacity() + to.capacity() / 2),
                                           std::numeric_limits<int>::max())));
    to.addPath(from);
}

void forEachSubpath(const QPainterPath& path, const std::function<void(const QPainterPath&)>& take)
{
    QPainterPath sub;
    bool started = false;
    const auto emitSub = [&]() {
        if (started && !sub.isEmpty())
            take(sub);
        sub = QPainterPath();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element el = path.elementAt(i);
        const QPointF p(el.x, el.y);
        // Begun at its first point: a path begun empty takes room for
        // sixteen points, and a file of short strokes holds one per stroke.
        if (el.isMoveTo()) {
            emitSub();
            sub = QPainterPath(p);
            started = true;
        } else if (el.isLineTo()) {
            if (started) {
                sub.lineTo(p);
            } else {
                sub = QPainterPath(p);
                started = true;
            }
        }
    }
    emitSub();
}

QPainterPath joinedPaths(const QList<QPainterPath>& paths)
{
    qsizetype total = 0;
    for (const QPainterPath& p : paths)
        total += p.elementCount();
    QPainterPath out;
    if (total > 0)
        out.reserve(int(std::min<qsizetype>(total, std::numeric_limits<int>::max())));
    for (const QPainterPath& p : paths)
        out.addPath(p);
    return out;
}

QList<QPainterPath> splitIntoSubpaths(const QPainterPath& path)
{
    QList<QPainterPath> out;
    forEachSubpath(path, [&out](const QPainterPath& sub) { out.append(sub); });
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

namespace {

// Glyph outlines come from the fonts, which are the GUI thread's: a reader
// running on a worker has them made there. The event loop serves the call;
// a worker still waiting when the application shuts down gets no outline.
QPainterPath outlineOnGuiThread(const QString& text, double pixelSize)
{
    struct Call
    {
        QSemaphore done;
        QPainterPath path;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, text, pixelSize] {
            call->path = textOutline(text, pixelSize);
            call->done.release();
        },
        Qt::QueuedConnection);
    constexpr int kPollMs = 20;
    while (!call->done.tryAcquire(1, kPollMs)) {
        if (QCoreApplication::closingDown())
            return QPainterPath();
    }
    return call->path;
}

// Glyph outlines by font and glyph; the GUI thread's only, so unlocked. The
// font's identity is part of the key: a changed application font or a
// fallback font for other scripts never meets another font's outlines.
class GlyphCache
{
public:
    explicit GlyphCache(const QRawFont& font)
        : m_font(font)
    {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(font.familyName(), font.styleName())
                                .arg(font.pixelSize())
                                .arg(int(font.weight()))
                                .arg(int(font.style()));
        QHash<QString, Glyphs>& all = fonts();
        if (all.size() >= kMaxFonts && !all.contains(key))
            all.clear();
        m_glyphs = &all[key];
    }

    QPainterPath outline(quint32 glyph)
    {
        const auto it = m_glyphs->constFind(glyph);
        if (it != m_glyphs->constEnd())
            return *it;
        if (m_glyphs->size() >= kMaxGlyphs)
            m_glyphs->clear();
        const QPainterPath path = m_font.pathForGlyph(glyph);
        m_glyphs->insert(glyph, path);
        return path;
    }

private:
    using Glyphs = QHash<quint32, QPainterPath>;
    static constexpr qsizetype kMaxFonts = 16;
    static constexpr qsizetype kMaxGlyphs = 4096;

    static QHash<QString, Glyphs>& fonts()
    {
        static QHash<QString, Glyphs> s_fonts;
        return s_fonts;
    }

    QRawFont m_font;
    Glyphs* m_glyphs = nullptr;
};

} // namespace

struct TextOutlineReuse::Store
{
    // Held within bounds: a file of a million different labels keeps
    // outlining them one by one.
    static constexpr qsizetype kMaxTexts = 4096;
    static constexpr qint64 kMaxElements = 1000000;

    QHash<QPair<QString, double>, QPainterPath> outlines;
    qint64 elements = 0;
};

namespace {

thread_local TextOutlineReuse::Store* t_reuse = nullptr;

QPainterPath laidOutOutline(const QString& text, double pixelSize);

} // namespace

TextOutlineReuse::TextOutlineReuse()
    : m_store(std::make_unique<Store>())
    , m_outer(t_reuse)
{
    t_reuse = m_store.get();
}

TextOutlineReuse::~TextOutlineReuse() { t_reuse = m_outer; }

QPainterPath textOutline(const QString& text, double pixelSize)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || text.isEmpty())
        return QPainterPath();
    TextOutlineReuse::Store* reuse = t_reuse;
    if (!reuse)
        return laidOutOutline(text, pixelSize);
    const QPair<QString, double> key(text, pixelSize);
    const auto it = reuse->outlines.constFind(key);
    if (it != reuse->outlines.constEnd())
        return *it;
    const QPainterPath path = laidOutOutline(text, pixelSize);
    if (reuse->outlines.size() < TextOutlineReuse::Store::kMaxTexts
        && reuse->elements + path.elementCount() <= TextOutlineReuse::Store::kMaxElements) {
        reuse->outlines.insert(key, path);
        reuse->elements += path.elementCount();
    }
    return path;
}

namespace {

QPainterPath laidOutOutline(const QString& text, double pixelSize)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return outlineOnGuiThread(text, pixelSize);
    // Outlined at one large size and scaled: a font's pixel size is whole, so
    // outlining at the wanted size would round 2.5 to 3 and 0.4 to 1.
    constexpr int kOutlinePixels = 100;
    QFont font;
    font.setPixelSize(kOutlinePixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Laid out as QPainterPath::addText lays it out (baseline at the origin),
    // but each glyph's outline is loaded from the font once and then reused:
    // loading runs the font's own programs and costs far more than the rest.
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return QPainterPath();
    const double ascent = line.ascent();
    QList<QPainterPath> placed;
    for (const QGlyphRun& run : line.glyphRuns()) {
        GlyphCache cache(run.rawFont());
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPainterPath glyph = cache.outline(glyphs.at(i));
            if (!glyph.isEmpty())
                placed.append(glyph.translated(positions.at(i).x(), positions.at(i).y() - ascent));
        }
    }
    const QPainterPath path = joinedPaths(placed);
    const double s = pixelSize / kOutlinePixels;
    return QTransform::fromScale(s, s).map(path);
}

} // namespace

} // namespace ReaderPaths
