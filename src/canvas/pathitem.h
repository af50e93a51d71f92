#pragma once

#include <QCoreApplication>
#include <QGraphicsItem>
#include <QLineF>
#include <QList>
#include <QPainterPath>

#include <array>
#include <memory>

class MarkObject;
class MarkScene;
class QTimer;

// The canvas item of one top-level mark object. The item's transform is the
// object's world transform, so it answers Qt's geometry questions and paints
// in the object's local millimetres. Very large outlines stay cheap: a
// thinned outline while they change or move, a device-coordinate cache and a
// rectangular hit area. A left press hands the move to the scene, a
// Ctrl+click toggles the object's selection; a double click edits a text or
// a barcode.
class PathItem : public QGraphicsItem
{
    Q_DECLARE_TR_FUNCTIONS(PathItem)

public:
    enum { Type = QGraphicsItem::UserType + 1 };

    // Above this many path elements an item is heavy.
    static constexpr int kHeavyElementCount = 5000;
    static constexpr int kSimplifiedPointTarget = 2000;
    static constexpr int kSimplifyIntervalMs = 1500;
    static constexpr double kMaxDeviceCachePx = 4096.0;
    static constexpr int kMaxDrawnFillLines = 1000000;
    static constexpr double kHitWidthPx = 6.0;
    static constexpr double kArcCentreMarkerPx = 6.0;

    explicit PathItem(MarkObject* object);
    ~PathItem() override;

    MarkObject* object() const { return m_object; }
    // The object left the document and may be destroyed: the item forgets it
    // and draws nothing until the scene drops it.
    void detachObject();

    void refresh();
    void beginSceneDrag();
    void endSceneDrag();

    QRectF boundingRect() const override;
    // Holds every stroke the item paints but for a cosmetic pen's width: a
    // shape's outline bounds (outline is set), tighter than the bounds
    // above, which keep a margin for picking; the item's bounds for any
    // other object.
    QRectF paintedBounds(bool* outline = nullptr) const;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    bool collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode = Qt::IntersectsItemShape) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }
    // Also tells the views that cache the scene's picture which part of it
    // this item changes.
    void update(const QRectF& rect = QRectF());

    int currentLodBucket() const;
    void updateCacheMode(double unused);

    bool isHeavy() const { return m_elementCount > kHeavyElementCount; }
    // Paints lines or pixels without antialiasing (fills, bitmaps, what a
    // group holds): one on a half pixel rounds to either side by the last
    // bit of where the object is, so a copy of it moved by whole pixels may
    // come out a pixel apart.
    bool paintsAliased() const;
    int elementCount() const { return m_elementCount; }
    const QPainterPath& simplifiedPath() const { return m_simplifiedPath; }
    bool isSimplifiedActive() const { return m_simplifiedActive; }
    bool isSceneDragging() const { return m_sceneDragging; }
    bool isMoving() const { return m_moving; }
    bool isZRaised() const { return m_zRaised; }
    void setZRaised(bool raised) { m_zRaised = raised; }
    // When the item came into its scene, among the scene's object items.
    quint64 stackOrder() const { return m_stackOrder; }
    // The hatch lines the last paint drew for a fill group.
    const QList<QLineF>& drawnFillLines(int group) const;

    // At most limit lines spread over the whole source (every
    // ceil(n / limit)-th line from the first); the source itself when it fits.
    static QList<QLineF> thinLines(const QList<QLineF>& source, int limit);
    // How long the fast rendering lasts after a geometry change; tests
    // shorten it.
    static void setSimplifyIntervalMs(int ms);
    static int simplifyIntervalMs();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    struct FillLineCache
    {
        QList<QLineF> lines;
        bool valid = false;
        int lodBucket = -1;
        bool exact = false;
        qsizetype sourceCount = 0;
    };

    MarkScene* markScene() const;
    // The picture changed over the scene rectangle; a null one, anywhere.
    void notePictureChange(const QRectF& sceneRect) const;
    void prepareGeometryChange();
    double hitWidth() const;
    // A hit stroke along the whole outline; empty for heavy outlines.
    const QPainterPath& outlineStroke() const;
    double firstViewScale() const;
    void buildSimplifiedPath();
    void editText();
    void editBarcode();

    // Painting steps (pathitempaint.cpp).
    void paintBitmap(QPainter* painter, double lod, const QColor& layer, bool dashed);
    void paintBox(QPainter* painter, const QColor& layer);
    void paintLodBlock(QPainter* painter, const QColor& layer);
    void paintOutline(QPainter* painter, const QColor& layer, bool dashed, bool withInterior);
    void paintFills(QPainter* painter, double s, bool interactive);
    void paintArcCentre(QPainter* painter, double s);
    bool selectedInterior() const;

    MarkObject* m_object;
    QPointF m_pressScenePos;
    bool m_moving = false;
    bool m_sceneDragging = false;
    // The last left press was a Ctrl+click that toggled the selection.
    bool m_selectionToggled = false;
    bool m_zRaised = false;
    quint64 m_stackOrder = 0;
    // Made on the first hatch drawn: a large drawing of plain strokes has
    // hundreds of thousands of items and none of them ever fills.
    std::unique_ptr<std::array<FillLineCache, 3>> m_fillCaches;
    bool m_simplifiedActive = false;
    QTimer* simplifyTimer();
    void stopSimplifyTimer();
    QTimer* m_simplifyTimer = nullptr; // made on first use
    int m_elementCount = 0;
    QPainterPath m_simplifiedPath;
    quint64 m_seenGeometryRevision = 0;
    // shape() runs on every hit test; its stroke is kept until the outline,
    // the view scale or the object's scale changes.
    mutable QPainterPath m_shapeCache;
    mutable quint64 m_shapeRevision = 0;
    mutable double m_shapeWidth = -1.0;
    mutable QPainterPath m_strokeCache;
    mutable quint64 m_strokeRevision = 0;
    mutable double m_strokeWidth = -1.0;
};
