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
#include <optional>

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

ImportGeometry::Element centredElement(const QPainterPath& scenePath)
{
    ImportGeometry::Element e;
    e.center = scenePath.boundingRect().center();
    e.localPath = scenePath.translated(-e.center);
    e.localBounds = e.localPath.boundingRect();
    return e;
}

ImportGeometry::Element centredElement(const QPainterPath& scenePath, const QRectF& sceneBounds)
{
    ImportGeometry::Element e;
    e.center = sceneBounds.center();
    e.localPath = scenePath.translated(-e.center);
    e.localBounds = sceneBounds.translated(-e.center);
    return e;
}

void BoundsUnion::add(const QRectF& r)
{
    const QRectF n = r.normalized();
    if (!m_any) {
        m_left = n.left();
        m_top = n.top();
        m_right = n.right();
        m_bottom = n.bottom();
        m_any = true;
        return;
    }
    m_left = std::min(m_left, n.left());
    m_top = std::min(m_top, n.top());
    m_right = std::max(m_right, n.right());
    m_bottom = std::max(m_bottom, n.bottom());
}

QRectF BoundsUnion::rect() const
{
    return m_any ? QRectF(QPointF(m_left, m_top), QPointF(m_right, m_bottom)) : QRectF();
}

bool hasArea(const QPainterPath& path)
{
    if (path.isEmpty())
        return false;
    const QRectF r = path.boundingRect();
    return r.width() > 0 && r.height() > 0;
}

bool hasFiniteBounds(const QPainterPath& path) { return isFinite(path.boundingRect()); }

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

namespace {

// Glyph outlines come from the fonts, which are the GUI thread's: a reader
// running on a worker has them made there. The event loop serves the call;
// a worker still waiting when the application shuts down gets no outline.
LaidOutText layOutOnGuiThread(const QString& text, const QStringList& families)
{
    struct Call
    {
        QSemaphore done;
        LaidOutText laidOut;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, text, families] {
            call->laidOut = laidOutText(text, families);
            call->done.release();
        },
        Qt::QueuedConnection);
    constexpr int kPollMs = 20;
    while (!call->done.tryAcquire(1, kPollMs)) {
        if (QCoreApplication::closingDown())
            return {};
    }
    return call->laidOut;
}

// Glyph outlines and their boxes by font and glyph; the GUI thread's only,
// so unlocked. The box is measured here, once: outlines handed to a worker
// are only read there. The font's identity is part of the key: a changed
// application font or a fallback font for other scripts never meets another
// font's outlines.
class GlyphCache
{
public:
    struct Glyph
    {
        QPainterPath path;
        QRectF bounds;
        bool endsWithMove = false;
    };

    explicit GlyphCache(const QRawFont& font)
        : m_font(font)
    {
        const FontKey key{font.familyName(), font.styleName(), font.pixelSize(), int(font.weight()),
                          int(font.style())};
        QHash<FontKey, Glyphs>& all = fonts();
        if (all.size() >= kMaxFonts && !all.contains(key))
            all.clear();
        m_glyphs = &all[key];
    }

    Glyph glyph(quint32 index)
    {
        const auto it = m_glyphs->constFind(index);
        if (it != m_glyphs->constEnd())
            return *it;
        if (m_glyphs->size() >= kMaxGlyphs)
            m_glyphs->clear();
        Glyph g;
        g.path = m_font.pathForGlyph(index);
        g.bounds = g.path.boundingRect();
        const int n = g.path.elementCount();
        g.endsWithMove = n > 0 && g.path.elementAt(n - 1).isMoveTo();
        m_glyphs->insert(index, g);
        return g;
    }

private:
    struct FontKey
    {
        QString family;
        QString style;
        double pixelSize = 0;
        int weight = 0;
        int slant = 0;
        bool operator==(const FontKey& o) const
        {
            return family == o.family && style == o.style && pixelSize == o.pixelSize && weight == o.weight
                   && slant == o.slant;
        }
        friend size_t qHash(const FontKey& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.family, k.style, k.pixelSize, k.weight, k.slant);
        }
    };
    using Glyphs = QHash<quint32, Glyph>;
    static constexpr qsizetype kMaxFonts = 16;
    static constexpr qsizetype kMaxGlyphs = 4096;

    static QHash<FontKey, Glyphs>& fonts()
    {
        static QHash<FontKey, Glyphs> s_fonts;
        return s_fonts;
    }

    QRawFont m_font;
    Glyphs* m_glyphs = nullptr;
};

QFont outlineFont(const QStringList& families);

LaidOutText layOut(const QString& text, const QStringList& families)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return layOutOnGuiThread(text, families);
    // Outlined at one large size and scaled: a font's pixel size is whole, so
    // outlining at the wanted size would round 2.5 to 3 and 0.4 to 1.
    QFont font = outlineFont(families);
    // Laid out as QPainterPath::addText lays it out (baseline at the origin),
    // but each glyph's outline is loaded from the font once and then reused:
    // loading runs the font's own programs and costs far more than the rest.
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    const double ascent = line.ascent();
    LaidOutText laidOut;
    BoundsUnion bounds;
    JoinedCount count;
    for (const QGlyphRun& run : line.glyphRuns()) {
        GlyphCache cache(run.rawFont());
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        laidOut.glyphs.reserve(laidOut.glyphs.size() + std::min(glyphs.size(), positions.size()));
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const GlyphCache::Glyph glyph = cache.glyph(glyphs.at(i));
            if (glyph.path.isEmpty())
                continue;
            const QPointF at(positions.at(i).x(), positions.at(i).y() - ascent);
            laidOut.glyphs.append({glyph.path, at});
            bounds.add(glyph.bounds.translated(at));
            count.add(glyph.path.elementCount(), glyph.endsWithMove);
        }
    }
    laidOut.bounds = bounds.rect();
    laidOut.advance = line.horizontalAdvance();
    laidOut.elementCount = count.count;
    laidOut.endsWithMove = count.endsWithMove;
    return laidOut;
}

} // namespace

struct TextOutlineReuse::Store
{
    // Held within bounds: a file of a million different labels keeps
    // outlining them one by one.
    static constexpr qsizetype kMaxTexts = 4096;
    static constexpr qint64 kMaxElements = 1000000;

    // By families (joined) and text.
    QHash<QPair<QString, QString>, LaidOutText> texts;
    qint64 elements = 0;
    // One font per family list for the file's texts: a font made anew for
    // each would look its engines up anew each time.
    QHash<QString, QFont> fonts;
    // Asked for at every line of every text.
    std::optional<TextMetrics> metrics;
};

namespace {

thread_local TextOutlineReuse::Store* t_reuse = nullptr;

} // namespace

TextOutlineReuse::TextOutlineReuse()
    : m_store(std::make_unique<Store>())
    , m_outer(t_reuse)
{
    t_reuse = m_store.get();
}

TextOutlineReuse::~TextOutlineReuse() { t_reuse = m_outer; }

namespace {

QFont outlineFont(const QStringList& families)
{
    const auto make = [&families] {
        QFont font;
        if (!families.isEmpty())
            font.setFamilies(families);
        font.setPixelSize(kTextOutlinePixels);
        font.setHintingPreference(QFont::PreferNoHinting);
        return font;
    };
    TextOutlineReuse::Store* reuse = t_reuse;
    if (!reuse)
        return make();
    const QString key = families.join(QLatin1Char(','));
    auto it = reuse->fonts.find(key);
    if (it == reuse->fonts.end())
        it = reuse->fonts.insert(key, make());
    return *it;
}

} // namespace

QPainterPath LaidOutText::outline() const
{
    QList<QPainterPath> placed;
    placed.reserve(glyphs.size());
    for (const Glyph& g : glyphs)
        placed.append(g.outline.translated(g.at));
    return joinedPaths(placed);
}

LaidOutText laidOutText(const QString& text, const QStringList& families)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || text.isEmpty())
        return {};
    TextOutlineReuse::Store* reuse = t_reuse;
    if (!reuse)
        return layOut(text, families);
    const QPair<QString, QString> key(families.join(QLatin1Char(',')), text);
    const auto it = reuse->texts.constFind(key);
    if (it != reuse->texts.constEnd())
        return *it;
    const LaidOutText laidOut = layOut(text, families);
    if (reuse->texts.size() < TextOutlineReuse::Store::kMaxTexts
        && reuse->elements + laidOut.elementCount <= TextOutlineReuse::Store::kMaxElements) {
        reuse->texts.insert(key, laidOut);
        reuse->elements += laidOut.elementCount;
    }
    return laidOut;
}

TextMetrics textMetrics()
{
    TextOutlineReuse::Store* reuse = t_reuse;
    if (reuse && reuse->metrics)
        return *reuse->metrics;
    const QRectF capital = laidOutText(QStringLiteral("H")).bounds;
    const QRectF descending = laidOutText(QStringLiteral("p")).bounds;
    TextMetrics m;
    m.capHeight = std::max(0.0, -capital.top());
    m.descender = std::max(0.0, descending.bottom());
    if (reuse && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        reuse->metrics = m;
    return m;
}

QPainterPath textOutline(const QString& text, double pixelSize, const QStringList& families)
{
    const double s = pixelSize / kTextOutlinePixels;
    return QTransform::fromScale(s, s).map(laidOutText(text, families).outline());
}

} // namespace ReaderPaths
