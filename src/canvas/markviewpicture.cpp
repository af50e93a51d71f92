// The view's cached picture of the objects: kept up to date where they
// change, the picture a drag of the selection will show painted ahead in
// idle slices, the objects a gesture changed put back at its end, and the
// layer the objects of a drag move in.

#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/pathitem.h"

#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

bool g_pictureCacheEnabled = true;
int g_dragPictureSliceMs = MarkView::kDragPictureSliceMs;

// Viewport rows of the drag picture painted at a time, and the wait
// before its first slice.
constexpr int kDragPictureStrip = 48;
constexpr int kDragPictureDelayMs = 100;
// Cells of the look-up of the objects a gesture put back.
constexpr int kSettleCell = 64;

// What of the scene's look shows in the picture: the selection left out
// while a gesture runs (1), heavy outlines as boxes while a drag or a
// transform runs (2).
int contentLook(int look)
{
    return ((look & 4) ? 1 : 0) | ((look & 3) ? 2 : 0);
}
constexpr int kDragContent = 3;

// Painting order of the object items, as the scene sorts them.
bool paintedBefore(const QGraphicsItem* a, const QGraphicsItem* b)
{
    const double za = a->zValue();
    const double zb = b->zValue();
    if (za != zb)
        return za < zb;
    return static_cast<const PathItem*>(a)->stackOrder() < static_cast<const PathItem*>(b)->stackOrder();
}

// What the viewport has under its paint.
QBrush viewportGround(const QWidget* viewport)
{
    return viewport->autoFillBackground() ? viewport->palette().brush(viewport->backgroundRole())
                                          : QBrush(Qt::transparent);
}

bool holds(const std::vector<const QGraphicsItem*>& sorted, const QGraphicsItem* item)
{
    return std::binary_search(sorted.begin(), sorted.end(), item);
}

// What meets each cell of a viewport: indices of rectangles, in the order
// they were added.
class ViewCells
{
public:
    explicit ViewCells(const QSize& size = QSize())
        : m_cols((size.width() + kSettleCell - 1) / kSettleCell)
        , m_rows((size.height() + kSettleCell - 1) / kSettleCell)
        , m_cells(std::size_t(std::max(m_cols, 0)) * std::size_t(std::max(m_rows, 0)))
    {
    }
    template<typename F>
    void forCells(const QRect& r, const F& f)
    {
        for (int row = std::max(r.top(), 0) / kSettleCell; row <= std::min(r.bottom() / kSettleCell, m_rows - 1);
             ++row) {
            for (int col = std::max(r.left(), 0) / kSettleCell;
                 col <= std::min(r.right() / kSettleCell, m_cols - 1); ++col)
                f(m_cells[std::size_t(row) * std::size_t(m_cols) + std::size_t(col)]);
        }
    }
    void add(const QRect& r, std::size_t i)
    {
        forCells(r, [i](std::vector<std::size_t>& cell) { cell.push_back(i); });
    }
    void clear()
    {
        for (auto& cell : m_cells)
            cell.clear();
    }

private:
    int m_cols;
    int m_rows;
    std::vector<std::vector<std::size_t>> m_cells;
};

// Pixels of premultiplied images, put together as a painter's source-over
// and source compositions do, without the cost a painter's call has: the
// places a drag's objects go under take a few small copies each.
uint byteMul(uint x, uint a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint(t) | uint(t >> 24);
}

uint overPixel(uint src, uint dst)
{
    const uint a = qAlpha(src);
    return a == 255 ? src : (a == 0 ? dst : src + byteMul(dst, 255 - a));
}

// Four at a time, as the same sums: each channel of the target times the
// rest of the source's alpha, rounded, plus the source.
__m128i overPixels(__m128i src, __m128i dst)
{
    const __m128i colourMask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x0080);
    __m128i alpha = _mm_srli_epi32(src, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i rest = _mm_sub_epi16(colourMask, alpha);
    __m128i ag = _mm_srli_epi16(dst, 8);
    __m128i rb = _mm_and_si128(dst, colourMask);
    ag = _mm_mullo_epi16(ag, rest);
    rb = _mm_mullo_epi16(rb, rest);
    rb = _mm_add_epi16(rb, _mm_srli_epi16(rb, 8));
    ag = _mm_add_epi16(ag, _mm_srli_epi16(ag, 8));
    rb = _mm_srli_epi16(_mm_add_epi16(rb, half), 8);
    ag = _mm_andnot_si128(colourMask, _mm_add_epi16(ag, half));
    return _mm_add_epi32(src, _mm_or_si128(ag, rb));
}

// The source, its top left at `at`, over the target within the area
// (device pixels).
void blendOver(QImage& target, const QImage& src, const QPoint& at, const QRect& area)
{
    const QRect r = area & QRect(at, src.size()) & target.rect();
    const int w = r.width();
    uchar* targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    const uchar* srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    const __m128i zero = _mm_setzero_si128();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(srcBits + (y - at.y()) * srcStride) + (r.left() - at.x());
        auto* to = reinterpret_cast<quint32*>(targetBits + y * targetStride) + r.left();
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
            // Nothing of the source here.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff)
                continue;
            auto* d = reinterpret_cast<__m128i*>(to + x);
            _mm_storeu_si128(d, overPixels(s, _mm_loadu_si128(d)));
        }
        for (; x < w; ++x)
            to[x] = overPixel(from[x], to[x]);
    }
}

void copyArea(QImage& target, const QImage& src, const QRect& area)
{
    const QRect r = area & src.rect() & target.rect();
    uchar* targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    const uchar* srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(targetBits + y * targetStride + qsizetype(r.left()) * 4, srcBits + y * srcStride + qsizetype(r.left()) * 4,
                    std::size_t(r.width()) * 4);
}

// Painting order of any items a view paints over its picture: by z, the
// objects in the order they came into the scene, the markers after the
// objects of their z in the order the scene lists them.
struct Stacked
{
    QGraphicsItem* item;
    double z;
    quint64 order;
    // Its place among the objects that stay, for those.
    int still = -1;
    bool operator<(const Stacked& o) const { return z != o.z ? z < o.z : order < o.order; }
};
Stacked stackedObject(QGraphicsItem* item)
{
    return {item, item->zValue(), static_cast<const PathItem*>(item)->stackOrder()};
}

// The scene paints items as a drag shows them while it lives.
class DragLookPainting
{
public:
    explicit DragLookPainting(MarkScene* scene)
        : m_scene(scene)
    {
        m_scene->setDragLookPainting(true);
    }
    ~DragLookPainting() { m_scene->setDragLookPainting(false); }
    DragLookPainting(const DragLookPainting&) = delete;
    DragLookPainting& operator=(const DragLookPainting&) = delete;

private:
    MarkScene* m_scene;
};

} // namespace

MarkView::ItemSet MarkView::sortedItems(const QList<QGraphicsItem*>& items)
{
    ItemSet set(items.cbegin(), items.cend());
    std::sort(set.begin(), set.end());
    return set;
}

MarkView::PictureKey MarkView::pictureKeyFor(MarkScene* ms, const QTransform& viewTransform, int look) const
{
    return PictureKey{viewTransform, viewport()->size(), viewport()->devicePixelRatioF(), look,
                      ms->currentViewScale()};
}

bool MarkView::pictureDirtyWhole() const
{
    return m_pictureDirty.contains(QRect(QPoint(0, 0), viewport()->size()));
}

void MarkView::paintPictureArea(QImage& image, MarkScene* ms, const QTransform& viewTransform, const QRegion& region,
                                const QList<QGraphicsItem*>* items)
{
    const QRect bounds = region.boundingRect();
    const QRect area = bounds.adjusted(-2, -2, 2, 2);
    const QRectF areaScene = mapToScene(area).boundingRect();
    QPainter painter(&image);
    if (region.rectCount() == 1)
        painter.setClipRect(bounds);
    else
        painter.setClipRegion(region);
    painter.setRenderHints(renderHints());
    // What the viewport has under its paint, for the background's
    // antialiased edges to fall on.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    paintGround(painter, viewTransform);
    painter.setWorldTransform(viewTransform);
    if (items)
        ms->drawGivenItems(&painter, *items);
    else
        ms->drawItemsIn(&painter, areaScene, viewTransform, MarkScene::ItemPass::Picture);
}

void MarkView::updatePicture(MarkScene* ms, const QTransform& viewTransform)
{
    // A gesture that began or ended is passed on before the look is read.
    ms->syncPictureGesture();
    const QSize size = viewport()->size();
    const qreal dpr = viewport()->devicePixelRatioF();
    const PictureKey key = pictureKeyFor(ms, viewTransform, contentLook(ms->pictureLook()));
    const QRect all(QPoint(0, 0), size);
    if (m_picture.isNull() || !(key == m_pictureKey)) {
        m_pictureKey = key;
        const QSize pixels = (QSizeF(size) * dpr).toSize();
        if (m_picture.size() != pixels)
            m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(dpr);
        m_pictureDirty = all;
    }
    if (pictureDirtyWhole()) {
        m_pictureAdds.clear();
        m_pictureLacks = (key.look & 1) ? sortedItems(ms->movingItems()) : ItemSet();
    } else if (!m_pictureAdds.empty()) {
        settlePicture(ms, viewTransform);
        return;
    }
    const QRect dirty = m_pictureDirty & all;
    m_pictureDirty = QRect();
    if (!dirty.isEmpty())
        paintPictureArea(m_picture, ms, viewTransform, QRegion(dirty), nullptr);
}

struct MarkView::StillObjects
{
    PictureKey key;
    ItemSet lacks;
    bool valid = false;
    // In painting order.
    std::vector<Stacked> stacked;
    std::vector<QRect> rects;
    ViewCells cells;
    // Each painted alone on a clear image of its viewport rectangle, when
    // first wanted, for a layered drag to put down in its turn; 1 made, -1
    // painted as it is instead.
    std::vector<QImage> sprites;
    std::vector<signed char> spriteState;
    qint64 spriteBytes = 0;
    // Sprites are made ahead from this one on.
    std::size_t spritesAhead = 0;
    // Items by address, with their place, and those of them that changed
    // since.
    std::vector<std::pair<const QGraphicsItem*, int>> byItem;
    std::vector<const QGraphicsItem*> changed;

    // The changed ones are where they were, in their turn: each is painted
    // afresh when next wanted; false when they are not.
    bool takeChanges(const QTransform& viewTransform, const QRect& all)
    {
        for (const QGraphicsItem* item : std::exchange(changed, {})) {
            const auto it = std::lower_bound(byItem.begin(), byItem.end(), std::make_pair(item, -1));
            if (it == byItem.end() || it->first != item)
                return false;
            const auto k = std::size_t(it->second);
            auto* nonConst = const_cast<QGraphicsItem*>(item);
            if (!item->isVisible() || (paintedViewRect(item, viewTransform) & all) != rects[k]
                || stackedObject(nonConst) < stacked[k] || stacked[k] < stackedObject(nonConst))
                return false;
            if (spriteState[k] > 0)
                spriteBytes -= sprites[k].sizeInBytes();
            sprites[k] = QImage();
            spriteState[k] = 0;
            spritesAhead = std::min(spritesAhead, k);
        }
        return true;
    }
};

void MarkView::settlePicture(MarkScene* ms, const QTransform& viewTransform)
{
    const ItemSet adds = std::exchange(m_pictureAdds, {});
    const bool boxesWent = (m_settleFromLook & 2) && !(m_pictureKey.look & 2);
    const QSize size = viewport()->size();
    const QRect all(QPoint(0, 0), size);
    struct Entry
    {
        QGraphicsItem* item;
        QRect rect;
        bool added;
    };
    std::vector<Entry> entries;
    std::vector<std::size_t> added;
    // The objects that stayed are where the gesture's index of them has
    // them, when it still holds; the others are found here.
    const auto enter = [&](QGraphicsItem* item, bool put) {
        const QRect r = paintedViewRect(item, viewTransform) & all;
        if (r.isEmpty())
            return;
        if (put)
            added.push_back(entries.size());
        entries.push_back({item, r, put});
    };
    if (const StillObjects* still = stillIndexFor(viewTransform, adds)) {
        entries.reserve(still->stacked.size() + adds.size());
        for (std::size_t i = 0; i < still->stacked.size(); ++i)
            entries.push_back({still->stacked[i].item, still->rects[i], false});
        for (const QGraphicsItem* item : adds) {
            if (item->isVisible())
                enter(const_cast<QGraphicsItem*>(item), true);
        }
    } else {
        for (QGraphicsItem* item : ms->items(Qt::SortOrder(-1))) {
            if (item->type() == PathItem::Type && item->isVisible())
                enter(item, holds(adds, item));
        }
    }
    // The objects put back, by the cells of the viewport they meet.
    ViewCells cells(size);
    for (const std::size_t i : added)
        cells.add(entries[i].rect, i);
    // One put back under an object that stays is painted with what lies
    // over it; the others go over the picture as they are.
    std::vector<char> under(entries.size(), 0);
    std::vector<QRect> places;
    qint64 placesArea = 0;
    const auto place = [&](const QRect& r) {
        if (r.isEmpty())
            return;
        places.push_back(r);
        placesArea += qint64(r.width()) * r.height();
    };
    place(m_pictureDirty & all);
    m_pictureDirty = QRect();
    for (const Entry& e : entries) {
        if (e.added)
            continue;
        // Its look of the gesture went with it.
        if (boxesWent && static_cast<const PathItem*>(e.item)->isHeavy())
            place(e.rect);
        cells.forCells(e.rect, [&](const std::vector<std::size_t>& cell) {
            for (const std::size_t i : cell) {
                if (!under[i] && entries[i].rect.intersects(e.rect) && paintedBefore(entries[i].item, e.item))
                    under[i] = 1;
            }
        });
    }
    QList<QGraphicsItem*> over;
    for (const std::size_t i : added) {
        if (under[i])
            place(entries[i].rect);
        else
            over.append(entries[i].item);
    }
    // Past a third of the view, a whole repaint costs less.
    if (placesArea * 3 > qint64(all.width()) * all.height()) {
        paintPictureArea(m_picture, ms, viewTransform, QRegion(all), nullptr);
        return;
    }
    std::sort(over.begin(), over.end(), paintedBefore);
    const QImage* ground = places.empty() ? nullptr : groundPicture(ms, viewTransform);
    QPainter painter(&m_picture);
    painter.setRenderHints(renderHints());
    if (!over.isEmpty()) {
        painter.setWorldTransform(viewTransform);
        ms->paintObjectItems(&painter, over);
    }
    if (places.empty())
        return;
    // Each place painted again on its own, with what meets it: a clip of
    // many rectangles costs far more for every object painted through it.
    cells.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        cells.add(entries[i].rect, i);
    std::vector<std::size_t> seen(entries.size(), 0);
    std::size_t stamp = 0;
    QList<QGraphicsItem*> meeting;
    for (const QRect& r : places) {
        ++stamp;
        meeting.clear();
        cells.forCells(r, [&](const std::vector<std::size_t>& cell) {
            for (const std::size_t i : cell) {
                if (seen[i] != stamp && entries[i].rect.intersects(r)) {
                    seen[i] = stamp;
                    meeting.append(entries[i].item);
                }
            }
        });
        std::sort(meeting.begin(), meeting.end(), paintedBefore);
        paintPlace(painter, r, ground, meeting, ms, viewTransform);
    }
}

void MarkView::paintPlace(QPainter& painter, const QRect& place, const QImage* ground,
                          const QList<QGraphicsItem*>& items, MarkScene* ms, const QTransform& viewTransform)
{
    painter.setWorldTransform(QTransform());
    painter.setClipRect(place);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (ground) {
        const qreal dpr = ground->devicePixelRatio();
        painter.drawImage(QRectF(place), *ground,
                          QRectF(QPointF(place.topLeft()) * dpr, QSizeF(place.size()) * dpr));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        paintGround(painter, viewTransform);
    }
    painter.setWorldTransform(viewTransform);
    ms->paintObjectItems(&painter, items);
}


MarkView::StillObjects& MarkView::stillObjects(MarkScene* ms, const QTransform& viewTransform, ItemSet lacks,
                                               int look)
{
    if (!m_still)
        m_still = std::make_shared<StillObjects>();
    StillObjects& still = *m_still;
    const PictureKey key = pictureKeyFor(ms, viewTransform, look);
    const QRect all(QPoint(0, 0), viewport()->size());
    if (still.valid && still.key == key && still.lacks == lacks && still.takeChanges(viewTransform, all))
        return still;
    still = StillObjects();
    still.key = key;
    still.lacks = std::move(lacks);
    still.valid = true;
    std::vector<std::pair<Stacked, QRect>> found;
    for (QGraphicsItem* item : ms->items(Qt::SortOrder(-1))) {
        if (item->type() != PathItem::Type || item->parentItem() || !item->isVisible() || holds(still.lacks, item))
            continue;
        const QRect r = paintedViewRect(item, viewTransform) & all;
        if (!r.isEmpty())
            found.emplace_back(stackedObject(item), r);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    still.cells = ViewCells(all.size());
    still.stacked.reserve(found.size());
    still.rects.reserve(found.size());
    still.byItem.reserve(found.size());
    for (auto& [s, r] : found) {
        s.still = int(still.stacked.size());
        still.byItem.emplace_back(s.item, s.still);
        still.cells.add(r, still.stacked.size());
        still.stacked.push_back(s);
        still.rects.push_back(r);
    }
    std::sort(still.byItem.begin(), still.byItem.end());
    still.sprites.resize(still.stacked.size());
    still.spriteState.assign(still.stacked.size(), 0);
    return still;
}

void MarkView::prepareRestackScratch()
{
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize pixels = (QSizeF(viewport()->size()) * dpr).toSize();
    if (m_restackScratch.size() != pixels) {
        m_restackScratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Its pages are taken now rather than on the drag's first move.
        m_restackScratch.fill(Qt::transparent);
    }
    m_restackScratch.setDevicePixelRatio(dpr);
}

bool MarkView::paintStillSpritesAhead(MarkScene* ms, const QList<QGraphicsItem*>& selected, qint64 untilNs,
                                      const QElapsedTimer& clock)
{
    prepareRestackScratch();
    const QTransform viewTransform = viewportTransform();
    StillObjects& still = stillObjects(ms, viewTransform, sortedItems(selected), MarkScene::kSelectionDragLook);
    // The sprites are painted as the drag will show the objects.
    DragLookPainting look(ms);
    // One at least, each time.
    while (still.spritesAhead < still.stacked.size()) {
        stillSprite(still, int(still.spritesAhead++), ms, viewTransform);
        if (clock.nsecsElapsed() >= untilNs)
            break;
    }
    return still.spritesAhead >= still.stacked.size();
}

const MarkView::StillObjects* MarkView::stillIndexFor(const QTransform& viewTransform, const ItemSet& lacks)
{
    if (!m_still || !m_still->valid || m_still->lacks != lacks)
        return nullptr;
    StillObjects& still = *m_still;
    // Where the objects paint does not depend on their look.
    const PictureKey& key = still.key;
    if (!(key.transform == viewTransform) || key.size != viewport()->size() || key.dpr != viewport()->devicePixelRatioF()
        || (markScene() && key.itemScale != markScene()->currentViewScale()))
        return nullptr;
    if (!still.takeChanges(viewTransform, QRect(QPoint(0, 0), viewport()->size()))) {
        still.valid = false;
        return nullptr;
    }
    return &still;
}

bool MarkView::hasStillSpritesAhead(MarkScene* ms, const QList<QGraphicsItem*>& selected) const
{
    return m_still && m_still->valid && m_still->changed.empty()
        && m_still->key == pictureKeyFor(ms, viewportTransform(), MarkScene::kSelectionDragLook)
        && m_still->lacks == sortedItems(selected) && m_still->spritesAhead >= m_still->stacked.size();
}

const QImage* MarkView::stillSprite(StillObjects& still, int i, MarkScene* ms, const QTransform& viewTransform)
{
    // Small ones only, within a bound for all: the rest cost little more
    // painted as they are.
    constexpr int kMaxSpriteSide = 96;
    constexpr qint64 kMaxSpriteBytes = qint64(64) << 20;
    const auto k = std::size_t(i);
    if (still.spriteState[k] != 0)
        return still.spriteState[k] > 0 ? &still.sprites[k] : nullptr;
    const QRect r = still.rects[k];
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize pixels = (QSizeF(r.size()) * dpr).toSize();
    const qint64 bytes = qint64(pixels.width()) * pixels.height() * 4;
    const auto* item = static_cast<const PathItem*>(still.stacked[k].item);
    if (item->paintsAliased() || dpr != std::round(dpr) || std::max(r.width(), r.height()) > kMaxSpriteSide
        || still.spriteBytes + bytes > kMaxSpriteBytes) {
        still.spriteState[k] = -1;
        return nullptr;
    }
    QImage& sprite = still.sprites[k];
    sprite = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    sprite.setDevicePixelRatio(dpr);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.setRenderHints(renderHints());
    p.setWorldTransform(viewTransform * QTransform::fromTranslate(-r.left(), -r.top()));
    ms->paintObjectItems(&p, {still.stacked[k].item});
    still.spriteBytes += bytes;
    still.spriteState[k] = 1;
    return &sprite;
}

void MarkView::restackLiveObjects(QPainter& painter, MarkScene* ms, const QTransform& viewTransform,
                                  const QRect& exposed, bool layered)
{
    m_restackedPlaces = 0;
    if (!ms->isPictureGestureActive() || !(m_pictureKey.look & 1))
        return;
    const QList<QGraphicsItem*> liveObjects = ms->movingItems();
    if (liveObjects.isEmpty())
        return;
    const QRect all = exposed & QRect(QPoint(0, 0), viewport()->size());
    StillObjects& still = stillObjects(ms, viewTransform, sortedItems(liveObjects), ms->pictureLook());
    // The places where one lies under an object that stays: the pixels
    // both may paint, which alone can be out of order. And the whole of
    // those a copy moved along may not paint exactly.
    std::vector<Stacked> live;
    std::vector<QRect> liveRects;
    // Those the layer shows: 1, and 2 where painted as they are.
    std::vector<char> liveInLayer;
    std::vector<QRect> places;
    for (QGraphicsItem* item : liveObjects) {
        if (!item->isVisible())
            continue;
        const QRect r = paintedViewRect(item, viewTransform) & all;
        if (r.isEmpty())
            continue;
        const Stacked s = stackedObject(item);
        const bool aliased = static_cast<const PathItem*>(item)->paintsAliased();
        live.push_back(s);
        liveRects.push_back(r);
        liveInLayer.push_back(layered && m_movingLayer.positions.contains(item) ? (aliased ? 1 : 2) : 0);
        const std::size_t after = std::size_t(std::upper_bound(still.stacked.begin(), still.stacked.end(), s)
                                              - still.stacked.begin());
        QRect place = layered && aliased ? r : QRect();
        if (place != r) {
            still.cells.forCells(r, [&](const std::vector<std::size_t>& cell) {
                for (auto i = std::lower_bound(cell.begin(), cell.end(), after); i != cell.end(); ++i)
                    place |= still.rects[*i] & r;
            });
        }
        if (!place.isEmpty())
            places.push_back(place);
    }
    if (places.empty())
        return;
    // The markers painted over the picture with the objects go into the
    // places too; over a layer they are painted after the places.
    std::vector<Stacked> markers;
    quint64 scanned = 0;
    for (QGraphicsItem* item : layered ? QList<QGraphicsItem*>() : ms->items(Qt::SortOrder(-1))) {
        ++scanned;
        if (item->type() != PathItem::Type && !item->parentItem() && item->isVisible())
            markers.push_back({item, item->zValue(), std::numeric_limits<quint64>::max() / 2 + scanned});
    }
    std::vector<QRect> markerRects;
    for (const Stacked& m : markers) {
        markerRects.push_back(
            m.item->deviceTransform(viewTransform).mapRect(m.item->boundingRect()).toAlignedRect().adjusted(-2, -2, 2,
                                                                                                            2));
    }
    m_restackedPlaces = int(places.size());
    ViewCells liveCells(viewport()->size());
    for (std::size_t i = 0; i < liveRects.size(); ++i)
        liveCells.add(liveRects[i], i);
    std::vector<std::size_t> liveSeen(live.size(), 0);
    const QImage* ground = groundPicture(ms, viewTransform);
    // Painted on an image of their own and copied over: the viewport's
    // clip of the exposed region makes every outline painted on it cost
    // several times more.
    const qreal dpr = viewport()->devicePixelRatioF();
    prepareRestackScratch();
    QPainter scratch;
    std::vector<std::size_t> seen(still.stacked.size(), 0);
    std::size_t stamp = 0;
    std::vector<Stacked> meeting;
    QList<QGraphicsItem*> items;
    for (const QRect& r : places) {
        ++stamp;
        meeting.clear();
        // The one object of the layer that meets the place, if one alone
        // does, is copied from it in its turn.
        QGraphicsItem* fromLayer = nullptr;
        int inLayer = 0;
        still.cells.forCells(r, [&](const std::vector<std::size_t>& cell) {
            for (const std::size_t i : cell) {
                if (seen[i] != stamp && still.rects[i].intersects(r)) {
                    seen[i] = stamp;
                    meeting.push_back(still.stacked[i]);
                }
            }
        });
        liveCells.forCells(r, [&](const std::vector<std::size_t>& cell) {
            for (const std::size_t i : cell) {
                if (liveSeen[i] != stamp && liveRects[i].intersects(r)) {
                    liveSeen[i] = stamp;
                    meeting.push_back(live[i]);
                    if (liveInLayer[i]) {
                        ++inLayer;
                        fromLayer = liveInLayer[i] == 2 ? live[i].item : nullptr;
                    }
                }
            }
        });
        for (std::size_t i = 0; i < markers.size(); ++i) {
            if (markerRects[i].intersects(r))
                meeting.push_back(markers[i]);
        }
        if (inLayer != 1 || !fromLayer)
            fromLayer = nullptr;
        std::sort(meeting.begin(), meeting.end());
        // A drag shown from its layer is a shade apart at antialiased edges
        // already: there the objects that stay go down from their own
        // pictures, which costs a fraction of painting them, put together
        // pixel by pixel; what has none is painted as it is.
        items.clear();
        const bool composed = layered && ground;
        const int k = int(dpr);
        const QRect device(r.topLeft() * k, r.size() * k);
        if (composed) {
            copyArea(m_restackScratch, *ground, device);
        } else {
            if (!scratch.isActive())
                scratch.begin(&m_restackScratch);
            scratch.setRenderHints(renderHints());
            paintPlace(scratch, r, ground, items, ms, viewTransform);
        }
        const auto paintRun = [&] {
            if (items.isEmpty())
                return;
            if (!scratch.isActive()) {
                scratch.begin(&m_restackScratch);
                scratch.setRenderHints(renderHints());
            }
            scratch.setWorldTransform(QTransform());
            scratch.setClipRect(r);
            scratch.setWorldTransform(viewTransform);
            ms->paintObjectItems(&scratch, items);
            items.clear();
            // The pixels are touched directly next.
            if (composed)
                scratch.end();
        };
        for (const Stacked& m : meeting) {
            const QImage* sprite = composed && m.still >= 0 ? stillSprite(still, m.still, ms, viewTransform) : nullptr;
            if (!sprite && !(composed && m.item == fromLayer)) {
                items.append(m.item);
                continue;
            }
            paintRun();
            if (sprite)
                blendOver(m_restackScratch, *sprite, still.rects[std::size_t(m.still)].topLeft() * k, device);
            else
                blendOver(m_restackScratch, m_movingLayer.image, m_movingLayer.shownAt * k, device);
        }
        paintRun();
    }
    if (scratch.isActive())
        scratch.end();
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : places)
        painter.drawImage(QRectF(r), m_restackScratch, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    painter.restore();
}

void MarkView::itemRemoved(const QGraphicsItem* item)
{
    if (m_still)
        m_still->valid = false;
    // Nothing is read through what a picture lacks or is to take back,
    // but a new item may come at the same address.
    for (ItemSet* set : {&m_pictureLacks, &m_pictureAdds}) {
        const auto it = std::lower_bound(set->begin(), set->end(), item);
        if (it != set->end() && *it == item)
            set->erase(it);
    }
    // While a gesture runs the scene's own damage does not reach the
    // picture.
    MarkScene* ms = markScene();
    if (ms && ms->isPictureGestureActive() && item->isVisible())
        invalidatePicture(item->sceneBoundingRect(), nullptr);
}

QRect MarkView::paintedViewRect(const QGraphicsItem* item, const QTransform& viewTransform)
{
    bool outline = false;
    const QRectF local = static_cast<const PathItem*>(item)->paintedBounds(&outline);
    // Room for the antialiased edge of a one-pixel cosmetic pen centred on
    // the outline (a pixel each way); other items as the view pads them.
    const int pad = outline ? 1 : 2;
    return viewTransform.mapRect(item->sceneTransform().mapRect(local)).toAlignedRect().adjusted(-pad, -pad, pad, pad);
}

void MarkView::paintGround(QPainter& painter, const QTransform& viewTransform)
{
    // Painted with a Source composition mode over whatever the target held.
    const QRect all(QPoint(0, 0), viewport()->size());
    painter.fillRect(all, viewportGround(viewport()));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setWorldTransform(viewTransform);
    painter.save();
    // Over the whole view, as a whole repaint paints it: the antialiased
    // edge of a smaller fill would show at the viewport's edge.
    drawBackground(&painter, mapToScene(all.adjusted(-2, -2, 2, 2)).boundingRect());
    painter.restore();
    painter.setWorldTransform(QTransform());
}

bool MarkView::hasGroundPicture(MarkScene* ms, const QTransform& viewTransform) const
{
    return !m_ground.image.isNull() && m_ground.key == pictureKeyFor(ms, viewTransform, 0)
        && m_ground.brush == viewportGround(viewport());
}

const QImage* MarkView::groundPicture(MarkScene* ms, const QTransform& viewTransform)
{
    // Copied pixel for pixel only at a whole device pixel ratio.
    const qreal dpr = viewport()->devicePixelRatioF();
    if (dpr != std::round(dpr))
        return nullptr;
    if (!hasGroundPicture(ms, viewTransform)) {
        const PictureKey key = pictureKeyFor(ms, viewTransform, 0);
        const QSize pixels = (QSizeF(key.size) * dpr).toSize();
        if (m_ground.image.size() != pixels)
            m_ground.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_ground.image.setDevicePixelRatio(dpr);
        m_ground.key = key;
        m_ground.brush = viewportGround(viewport());
        QPainter painter(&m_ground.image);
        painter.setRenderHints(renderHints());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        paintGround(painter, viewTransform);
    }
    return &m_ground.image;
}

void MarkView::pictureGestureChanged(bool active, const QList<QGraphicsItem*>& selected)
{
    // A layer painted ahead is checked against the objects when painted.
    if (!active || !m_movingLayer.ahead)
        invalidateMovingLayer();
    m_movingLayer.ahead = false;
    MarkScene* ms = markScene();
    if (!ms || m_picture.isNull()) {
        m_dragPicture = DragPicture();
        return;
    }
    const QRect all(QPoint(0, 0), viewport()->size());
    const ItemSet items = sortedItems(selected);
    if (active) {
        // The picture painted ahead for this selection takes over; what it
        // still lacks is painted at the next repaint.
        m_pictureAdds.clear();
        DragPicture& ahead = m_dragPicture;
        const QTransform viewTransform = viewportTransform();
        const PictureKey key = pictureKeyFor(ms, viewTransform, contentLook(ms->pictureLook()));
        // Painted ahead with the heavy outlines as boxes, as a drag shows
        // them; a gesture that shows them whole (a control point's drag)
        // takes it with their places painted again.
        PictureKey boxed = key;
        boxed.look |= 2;
        const bool unboxed = !(ahead.key == key) && !(key.look & 2) && ahead.key == boxed;
        if (!ahead.image.isNull() && (ahead.key == key || unboxed) && ahead.lacks == items) {
            std::swap(m_picture, ahead.image);
            m_pictureKey = key;
            m_pictureDirty = ahead.dirty;
            if (ahead.rows < all.height())
                m_pictureDirty |= QRect(0, ahead.rows, all.width(), all.height() - ahead.rows);
            for (QGraphicsItem* item : unboxed ? ms->items(Qt::SortOrder(-1)) : QList<QGraphicsItem*>()) {
                if (item->type() == PathItem::Type && item->isVisible() && static_cast<PathItem*>(item)->isHeavy()
                    && !holds(items, item)) {
                    const QRect r = viewTransform.mapRect(item->sceneBoundingRect()).toAlignedRect();
                    m_pictureDirty |= r.adjusted(-2, -2, 2, 2) & all;
                }
            }
            m_pictureLacks = std::move(ahead.lacks);
            ++m_dragPictureSwaps;
        } else {
            m_pictureDirty = all;
        }
        m_dragPicture = DragPicture();
        if (m_dragPictureTimer)
            m_dragPictureTimer->stop();
        return;
    }
    // Ended: a picture that lacks just the objects still selected gets them
    // back at the next repaint, where they are then.
    if (!pictureDirtyWhole() && (m_pictureKey.look & 1) && m_pictureLacks == items) {
        m_pictureAdds = std::exchange(m_pictureLacks, {});
        m_settleFromLook = m_pictureKey.look;
        m_pictureKey.look = contentLook(ms->pictureLook());
    } else {
        m_pictureDirty = all;
        m_pictureLacks.clear();
        m_pictureAdds.clear();
    }
    scheduleDragPicture();
}

void MarkView::scheduleDragPicture()
{
    if (!m_dragPictureTimer) {
        m_dragPictureTimer = new QTimer(this);
        m_dragPictureTimer->setSingleShot(true);
        connect(m_dragPictureTimer, &QTimer::timeout, this, &MarkView::paintDragPictureSlice);
    }
    // After the repaint of what made it due.
    if (!m_dragPictureTimer->isActive())
        m_dragPictureTimer->start(kDragPictureDelayMs);
}

void MarkView::paintDragPictureSlice()
{
    MarkScene* ms = markScene();
    if (!ms || !isVisible() || m_uiLocked || !isPictureCacheEnabled() || ms->isPictureGestureActive()
        || m_picture.isNull())
        return;
    const QList<QGraphicsItem*> selected = ms->selectedTopItems();
    DragPicture& ahead = m_dragPicture;
    if (selected.isEmpty()) {
        ahead = DragPicture();
        return;
    }
    const QTransform viewTransform = viewportTransform();
    const PictureKey key = pictureKeyFor(ms, viewTransform, kDragContent);
    ItemSet lacks = sortedItems(selected);
    if (ahead.image.isNull() || !(ahead.key == key) || ahead.lacks != lacks) {
        const QSize pixels = (QSizeF(key.size) * key.dpr).toSize();
        if (ahead.image.size() != pixels)
            ahead.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        ahead.image.setDevicePixelRatio(key.dpr);
        ahead.key = key;
        ahead.lacks = std::move(lacks);
        ahead.rows = 0;
        ahead.dirty = QRect();
    }
    const QRect all(QPoint(0, 0), key.size);
    QElapsedTimer clock;
    clock.start();
    DragLookPainting look(ms);
    // A strip, or what changed in the rows painted, at least, each time.
    bool painted = false;
    while (ahead.rows < all.height()) {
        const QRect strip(0, ahead.rows, all.width(), std::min(kDragPictureStrip, all.height() - ahead.rows));
        paintPictureArea(ahead.image, ms, viewTransform, QRegion(strip), nullptr);
        ahead.rows += strip.height();
        painted = true;
        if (clock.elapsed() >= g_dragPictureSliceMs)
            break;
    }
    if (ahead.rows >= all.height() && !ahead.dirty.isEmpty()
        && (!painted || clock.elapsed() < g_dragPictureSliceMs)) {
        const QRect dirty = std::exchange(ahead.dirty, QRect()) & all;
        if (!dirty.isEmpty())
            paintPictureArea(ahead.image, ms, viewTransform, QRegion(dirty), nullptr);
    }
    if (ahead.rows < all.height() || !ahead.dirty.isEmpty()) {
        m_dragPictureTimer->start(0);
        return;
    }
    // Then, each in a slice of its own, the background the drag's end
    // paints its places again on, and the layer the objects of a drag move
    // in.
    if (std::round(key.dpr) == key.dpr && !hasGroundPicture(ms, viewTransform)) {
        if (!painted)
            groundPicture(ms, viewTransform);
        m_dragPictureTimer->start(0);
        return;
    }
    const QList<QGraphicsItem*> moved = ms->dragMovedItems();
    if (wantsMovingLayerAhead(ms, moved) && !hasMovingLayerAhead(ms, moved)) {
        if (painted) {
            m_dragPictureTimer->start(0);
            return;
        }
        paintMovingLayerNow(ms, viewTransform, moved,
                            pictureKeyFor(ms, viewTransform, MarkScene::kSelectionDragLook));
        m_movingLayer.ahead = true;
        m_dragPictureTimer->start(0);
        return;
    }
    // Last, the pictures of the objects that stay, which the places the
    // drag's objects go under are put together from.
    if (wantsMovingLayerAhead(ms, moved) && !hasStillSpritesAhead(ms, selected)
        && !paintStillSpritesAhead(ms, selected, qint64(g_dragPictureSliceMs) * 1000000, clock))
        m_dragPictureTimer->start(0);
}

bool MarkView::isDragPictureReady() const
{
    const DragPicture& ahead = m_dragPicture;
    MarkScene* ms = markScene();
    if (!ms || ahead.image.isNull() || ahead.rows < viewport()->height() || !ahead.dirty.isEmpty())
        return false;
    const QList<QGraphicsItem*> selected = ms->selectedTopItems();
    const QList<QGraphicsItem*> moved = ms->dragMovedItems();
    const qreal dpr = viewport()->devicePixelRatioF();
    return ahead.key == pictureKeyFor(ms, viewportTransform(), kDragContent) && ahead.lacks == sortedItems(selected)
        && (dpr != std::round(dpr) || hasGroundPicture(ms, viewportTransform()))
        && (!wantsMovingLayerAhead(ms, moved) || (hasMovingLayerAhead(ms, moved) && hasStillSpritesAhead(ms, selected)));
}

void MarkView::setDragPictureSliceMs(int ms)
{
    g_dragPictureSliceMs = std::max(0, ms);
}

bool MarkView::paintMovingLayer(QPainter* painter, MarkScene* ms, const QTransform& viewTransform)
{
    MovingLayer& layer = m_movingLayer;
    if (!ms->isTranslationGestureActive()) {
        layer = MovingLayer();
        return false;
    }
    const qreal dpr = viewport()->devicePixelRatioF();
    if (dpr != std::round(dpr))
        return false;
    // A few objects cost little to paint where they are, and so exactly;
    // the layer's antialiased edges may come out a shade apart from that.
    const QList<QGraphicsItem*> moving = ms->dragMovedItems();
    if (moving.size() < kMovingLayerMinItems || !ms->markersAboveMoving())
        return false;
    const QSize size = viewport()->size();
    const PictureKey key{viewTransform, size, dpr, ms->pictureLook(), ms->currentViewScale()};
    const QRect all(QPoint(0, 0), size);
    // Every moving object has gone the same way since the layer was
    // painted, by whole device pixels, and stays within what it holds.
    QPoint offset;
    bool reuse = layer.valid && layer.key == key && layer.positions.size() == moving.size();
    if (reuse) {
        QPointF moved;
        bool first = true;
        for (const QGraphicsItem* item : moving) {
            const auto it = layer.positions.constFind(item);
            if (it == layer.positions.constEnd()) {
                reuse = false;
                break;
            }
            const QPointF d = item->pos() - *it;
            if (first) {
                moved = d;
                first = false;
            } else if (d != moved) {
                reuse = false;
                break;
            }
        }
        // Viewport pixels; whole ones are whole device pixels too at a
        // whole device pixel ratio.
        const QPointF px = viewTransform.map(moved) - viewTransform.map(QPointF(0, 0));
        offset = px.toPoint();
        constexpr double kWholePixel = 1e-6;
        if (reuse && (std::abs(px.x() - offset.x()) > kWholePixel || std::abs(px.y() - offset.y()) > kWholePixel)) {
            // Painted live where the drag put them; the layer stays for the
            // next whole-pixel offset.
            return false;
        }
        const QRect shown = layer.itemsRect.translated(offset) & all;
        reuse = reuse && (shown.isEmpty() || layer.rect.contains(shown.translated(-offset)));
    }
    if (!reuse) {
        // Painted where the objects are now.
        offset = QPoint();
        paintMovingLayerNow(ms, viewTransform, moving, key);
    }
    layer.shownAt = layer.rect.topLeft() + offset;
    if (!layer.image.isNull())
        painter->drawImage(QPointF(layer.shownAt), layer.image);
    return true;
}

void MarkView::paintMovingLayerNow(MarkScene* ms, const QTransform& viewTransform, const QList<QGraphicsItem*>& moving,
                                   const PictureKey& key)
{
    MovingLayer& layer = m_movingLayer;
    const QSize size = viewport()->size();
    const qreal dpr = viewport()->devicePixelRatioF();
    const QRect all(QPoint(0, 0), size);
    {
        layer = MovingLayer();
        layer.key = key;
        for (const QGraphicsItem* item : moving) {
            layer.positions.insert(item, item->pos());
            if (item->isVisible()) {
                const QRectF r = viewTransform.mapRect(item->sceneBoundingRect());
                layer.itemsRect |= r.toAlignedRect().adjusted(-2, -2, 2, 2);
            }
        }
        // A margin of the viewport around it, so that the drag may go some
        // way before the layer is painted again.
        const int mx = size.width() / 4;
        const int my = size.height() / 4;
        layer.rect = layer.itemsRect & all.adjusted(-mx, -my, mx, my);
        layer.valid = true;
        ++m_movingLayerBuilds;
        if (!layer.rect.isEmpty()) {
            layer.image = QImage((QSizeF(layer.rect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            layer.image.setDevicePixelRatio(dpr);
            layer.image.fill(Qt::transparent);
            QPainter p(&layer.image);
            p.setRenderHints(renderHints());
            const QTransform t = viewTransform * QTransform::fromTranslate(-layer.rect.left(), -layer.rect.top());
            p.setWorldTransform(t);
            const QRectF area = mapToScene(layer.rect.adjusted(-2, -2, 2, 2)).boundingRect();
            ms->drawItemsIn(&p, area, t, MarkScene::ItemPass::Moving);
        }
    }
}

bool MarkView::wantsMovingLayerAhead(MarkScene* ms, const QList<QGraphicsItem*>& moved) const
{
    const qreal dpr = viewport()->devicePixelRatioF();
    return moved.size() >= kMovingLayerMinItems && dpr == std::round(dpr) && ms->markersAboveMoving();
}

bool MarkView::hasMovingLayerAhead(MarkScene* ms, const QList<QGraphicsItem*>& moved) const
{
    const MovingLayer& layer = m_movingLayer;
    if (!layer.valid || !layer.ahead || layer.positions.size() != moved.size()
        || !(layer.key == pictureKeyFor(ms, viewportTransform(), MarkScene::kSelectionDragLook)))
        return false;
    for (const QGraphicsItem* item : moved) {
        const auto it = layer.positions.constFind(item);
        if (it == layer.positions.constEnd() || *it != item->pos())
            return false;
    }
    return true;
}

void MarkView::invalidateMovingLayer()
{
    m_movingLayer.valid = false;
}

void MarkView::invalidatePicture(const QRectF& sceneRect, const QGraphicsItem* by)
{
    const QSize size = viewport()->size();
    const QRect all(QPoint(0, 0), size);
    const bool whole = sceneRect.isNull();
    const QRect r = whole ? all
                          : viewportTransform().mapRect(sceneRect).toAlignedRect().adjusted(-2, -2, 2, 2) & all;
    // An object a picture leaves out, or is to paint afresh where it is
    // then, changes nothing in it by a change of its own.
    if (!m_picture.isNull() && (whole || !(by && holds(m_pictureAdds, by))) && !r.isEmpty())
        m_pictureDirty |= r;
    // The background changes only with the whole view (the grid, the mark
    // area).
    if (whole)
        m_ground = GroundPicture();
    if (m_still && m_still->valid && (whole || !by || !holds(m_still->lacks, by))) {
        // One that stays changed its look: its sprite alone goes.
        if (whole || !by || m_still->changed.size() > m_still->stacked.size() / 8)
            m_still->valid = false;
        else
            m_still->changed.push_back(by);
    }
    if (by && m_movingLayer.ahead && m_movingLayer.valid && m_movingLayer.positions.contains(by)) {
        m_movingLayer.valid = false;
        scheduleDragPicture();
    }
    DragPicture& ahead = m_dragPicture;
    if (ahead.image.isNull() || (!whole && by && holds(ahead.lacks, by)))
        return;
    if (whole) {
        ahead.rows = 0;
        ahead.dirty = QRect();
        scheduleDragPicture();
    } else if (!r.isEmpty() && r.top() < ahead.rows) {
        ahead.dirty |= r;
        scheduleDragPicture();
    }
}

void MarkView::hideEvent(QHideEvent* event)
{
    // A hidden canvas keeps no viewport-sized picture.
    m_picture = QImage();
    m_pictureDirty = QRect();
    m_pictureLacks.clear();
    m_pictureAdds.clear();
    m_movingLayer = MovingLayer();
    m_dragPicture = DragPicture();
    m_ground = GroundPicture();
    m_still.reset();
    m_restackScratch = QImage();
    if (m_dragPictureTimer)
        m_dragPictureTimer->stop();
    QGraphicsView::hideEvent(event);
}

void MarkView::setPictureCacheEnabled(bool enabled)
{
    g_pictureCacheEnabled = enabled;
}

bool MarkView::isPictureCacheEnabled()
{
    return g_pictureCacheEnabled;
}
