#pragma once

#include "document/fillparams.h"
#include "document/objectstate.h"

#include <QImage>
#include <QJsonObject>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVariantMap>
#include <memory>

class MarkDocument;

enum class MarkObjectType : qint32 {
    Unknown = 0,
    Text = 1,
    Shape = 2,
    Image = 3,
    Barcode = 4,
    QrCode = 5, // reserved, no class
    Group = 6,
    IO = 7,
    Timer = 8,
};

// Abstract base of every object a job is made of. Holds identity, layers, the
// transform chain, three fill groups and lazily rebuilt caches. A mark object
// never emits a signal: the few setters that must reach the document call
// MarkDocument::notifyObjectChanged, the rest leave reporting to their callers.
class MarkObject
{
public:
    static constexpr int kFillGroupCount = 3;
    static constexpr int kHitTestElementLimit = 5000;
    static constexpr int kParentWalkLimit = 256;

    explicit MarkObject(MarkObjectType type);
    virtual ~MarkObject();

    MarkObject(const MarkObject&) = delete;
    MarkObject& operator=(const MarkObject&) = delete;

    // ---- accessors -------------------------------------------------------
    quint64 id() const { return m_id; }
    MarkObjectType type() const { return m_type; }
    const QString& name() const { return m_name; }
    quint64 layerId() const { return m_layerId; }
    quint64 bitmapLayer() const { return m_bitmapLayer; }
    quint64 parentGroupId() const { return m_parentGroupId; }
    bool isVisible() const { return m_visible; }
    bool isLocked() const { return m_locked; }
    double zOrder() const { return m_zOrder; }
    int markOrder() const { return m_markOrder; }
    const QPointF& position() const { return m_position; }
    double rotation() const { return m_rotation; }
    const QPointF& scale() const { return m_scale; }
    const QPointF& origin() const { return m_origin; }
    bool keepAspect() const { return m_keepAspect; }
    const QTransform& extraTransform() const;
    MarkDocument* document() const { return m_document; }
    bool fillFirst() const { return m_fillFirst; }
    int outlineRepeatCount() const { return m_outlineRepeatCount; }
    bool bitmapInvert() const { return m_bitmapInvert; }
    quint64 geometryVersion() const { return m_geometryVersion; }

    // Identity and ownership are the document's business; these store only.
    void setId(quint64 id) { m_id = id; }
    void setName(const QString& name) { m_name = name; }
    void setKeepAspect(bool on) { m_keepAspect = on; }
    void setDocument(MarkDocument* doc);

    // ---- setters ---------------------------------------------------------
    void setLayerId(quint64 slot);
    void setBitmapLayer(quint64 slot);
    void clearBitmapLayer();
    void setBitmapInvert(bool on);
    void setParentGroupId(quint64 id);
    void setVisible(bool on);
    void setLocked(bool on);
    void setZOrder(double z);
    void setMarkOrder(int n);
    virtual void setPosition(const QPointF& p);
    virtual void setRotation(double degrees);
    virtual void setScale(const QPointF& s);
    // What the base setScale stores for s: s itself, or with the keep-aspect
    // flag set the current factors times the mean of the two relative
    // changes. Not finite when s is not, or when the mean is not.
    QPointF scaleTarget(const QPointF& s) const;
    void setOrigin(const QPointF& o);
    void setExtraTransform(const QTransform& t);
    void clearExtraTransform();
    void setShear(double sh, double sv);
    void setFillFirst(bool on);
    void setOutlineRepeatCount(int n);

    // ---- fill groups -----------------------------------------------------
    const FillParams& fillParams(int group) const;
    bool hasFill(int group) const;
    void setFillParams(int group, const FillParams& params);
    void setFillEnabled(int group, bool on);

    // ---- virtual operations, in the order of the virtual table -------------
    virtual const QPainterPath& localPath() const = 0;
    virtual QRectF localBounds() const;
    virtual bool hitTest(const QPointF& worldPoint, double tolerance) const;
    // A class that overrides one overload of a fill query must bring the
    // other into scope (using MarkObject::localFillPath).
    virtual const QPainterPath& localFillPath(int group) const;
    virtual bool hasFill() const;
    virtual const QPainterPath& localFillPath() const;
    virtual const QPainterPath& worldFillPath() const;
    virtual const QList<QLineF>& localFillLines() const;
    virtual const QList<QLineF>& localFillLinesRough(double minSpacing) const;
    virtual const QPainterPath& localMarkPath() const;
    virtual QList<QPointF> controlPoints() const;
    virtual void setControlPoint(int index, const QPointF& point);
    virtual Qt::CursorShape controlPointCursor(int index) const;
    virtual QPointF effectiveOrigin() const;
    virtual bool hasBitmap() const;
    virtual QImage toBitmap() const;
    virtual bool prefersBitmap() const;
    virtual bool hasVariableData() const;
    virtual QString evaluateVariable(int index) const;
    virtual int variableCount() const;
    virtual std::unique_ptr<MarkObject> clone() const = 0;
    virtual void markDirty() const;
    // A new MarkShape (type Shape) that draws like this object, or null.
    virtual std::unique_ptr<MarkObject> toEditableShape() const;
    virtual QList<quint64> dependentObjectIds() const;
    virtual void warmUpForBuild();

    // ---- fill paths and segments (local unless named world) ----------------
    const QPainterPath& worldFillPath(int group) const;
    const QList<QLineF>& localFillLines(int group) const;
    // Coarse preview hatch over the raw outline; needs no geometry cache.
    const QList<QLineF>& localFillLinesRough(int group, double minSpacing) const;
    // The hatch of an active group as it is marked: worldFillPath(group),
    // after rebuilding a stale geometry cache (which would yield no lines);
    // empty for an inactive group. Shared by the geometry extraction and the
    // job snapshot so that both mark what the canvas shows.
    const QPainterPath& markedFillPath(int group);
    // True while localFillLines() would regenerate the exact hatch lines.
    bool fillLinesStale() const { return !m_fillCache || m_fillCache->fillLinesDirty; }

    QTransform transform() const;
    QTransform localOffsetTransform() const;
    // transform() as it would be with the given scale and extra transform.
    QTransform transformWith(const QPointF& scale, const QTransform& extra) const;
    QTransform worldTransform() const;
    QTransform inverseWorldTransform() const;
    double worldRotation() const;
    double visualRotationDelta(double angle) const;
    const QPainterPath& worldPath() const;
    const QPainterPath& worldMarkPath() const;
    QRectF worldBounds() const;
    QList<QList<QPointF>> localPoints() const;
    QList<QList<QPointF>> worldPoints() const;

    int effectiveOutlineRepeatCount() const;
    void copyBaseTo(MarkObject& target, bool copyType) const;
    static QPen makeOutlinePen(const QColor& color, bool dashed);

    // ---- geometry cache (closed and inset outlines) --------------------------
    bool isGeometryCacheValid() const;
    // Synchronous; rebuilds only what is stale and notifies nobody.
    void rebuildGeometryCache();
    void invalidateGeometryCache() const;
    void onGeometryChanged() const;
    void markFillDirty() const;
    const QPainterPath& cachedClosedPath() const;
    const QPainterPath& cachedInsetPath(int group) const;
    // Empty while the geometry cache is stale.
    const QPainterPath& getFillBoundary(int group) const;

    // ---- record and snapshot ---------------------------------------------------
    void serialize(QJsonObject& json) const;
    // Never fails: absent keys take defaults, non-finite numbers neutral values.
    void deserialize(const QJsonObject& json);
    ObjectState captureState() const;
    void restoreState(const ObjectState& state);
    // A loaded object whose own finite but huge scale or extra transform
    // throws its outline out of the finite range gets those keys' defaults
    // back, with a warning; true when it did. Needs the object's real
    // outline, so the document calls it once the loaded objects are in place.
    bool repairOverflowingTransform();
    // False when repairOverflowingTransform certainly leaves the object as it
    // is; reads only the object's own transform, so it can be asked early.
    bool transformMayOverflow() const;
    // True when the affine map takes every finite point to a finite point, so
    // that no outline needs to be looked at; false when that is not certain.
    static bool keepsFinitePointsFinite(const QTransform& t);

protected:
    virtual void serializeExtra(QJsonObject& json) const;
    virtual void deserializeExtra(const QJsonObject& json);
    virtual QVariantMap captureExtra() const;
    virtual void restoreExtra(const QVariantMap& map);
    virtual QRectF computeLocalBounds() const;
    virtual void onBitmapInvertChanged();

    // Mean of the object's own scale factors; inset and spacing are divided
    // by it so that they measure nominal millimetres after scaling.
    double meanScale() const;
    double localInset(int group) const;
    double localSpacing(int group) const;
    bool needsInsetOutline(int group) const;

    void notifyDocument() const;
    // Stores the extra transform as it is, with no notice or cache update.
    void storeExtraTransform(const QTransform& t);

    // For a class with a hatch of its own: the cached hatch of a group, null
    // while it is stale; storing one makes it current.
    const QPainterPath* currentGroupFillPath(int group) const;
    const QPainterPath& storeGroupFillPath(int group, const QPainterPath& hatch) const;
    bool groupFillPathStale(int group) const { return !currentGroupFillPath(group); }

    // Members in the order of the object model. Caches are mutable because
    // the const queries fill them.
    quint64 m_id = 0;
    MarkObjectType m_type;
    QString m_name;
    quint64 m_layerId = 0;
    quint64 m_bitmapLayer = 0;
    quint64 m_parentGroupId = 0;
    bool m_visible = true;
    bool m_locked = false;
    double m_zOrder = 0.0;
    qint32 m_markOrder = 0;
    QPointF m_position{0, 0};
    double m_rotation = 0.0;
    QPointF m_scale{1, 1};
    QPointF m_origin{0, 0};
    bool m_keepAspect = true;
    // Held only when it is not exactly the identity, as for most objects.
    std::unique_ptr<QTransform> m_extraTransform;
    MarkDocument* m_document = nullptr;
    // Beside the document pointer: adding an object to a document marks
    // them, and a large import adds hundreds of thousands in one go.
    mutable bool m_localTransformDirty = true;
    mutable bool m_worldTransformDirty = true;
    mutable bool m_worldPathDirty = true;
    mutable bool m_worldMarkPathDirty = true;
    mutable bool m_worldBoundsDirty = true;

    mutable QTransform m_cachedLocalTransform;
    // Outside a group the world transform is the local one; only an object
    // with a parent keeps its own.
    mutable std::unique_ptr<QTransform> m_cachedWorldTransform;
    mutable QPainterPath m_cachedWorldPath;
    mutable QPainterPath m_cachedWorldMarkPath;
    mutable QRectF m_cachedWorldBounds;

    FillParams m_fills[kFillGroupCount];


    bool m_fillFirst = false;
    qint32 m_outlineRepeatCount = 1;

    mutable quint64 m_geometryVersion = 1;

    bool m_bitmapInvert = false;

private:
    // The hatches and the closed and inset outlines they are cut from. Most
    // objects never have a fill and are never asked for one, so all of it
    // lives apart and is made on first need; no cache reads as everything
    // stale and empty.
    struct FillCache
    {
        QPainterPath fillPath;
        QList<QLineF> fillLines;
        QPainterPath groupFillPaths[kFillGroupCount];
        QList<QLineF> roughLines;
        double roughSpacing = -1.0;
        QList<QLineF> groupFillLines[kFillGroupCount];
        QList<QLineF> groupRoughLines[kFillGroupCount];
        double groupRoughSpacing[kFillGroupCount] = {-1.0, -1.0, -1.0};
        QPainterPath worldFillPath;
        QPainterPath groupWorldFillPaths[kFillGroupCount];
        bool fillPathDirty = true;
        bool fillLinesDirty = true;
        bool roughLinesDirty = true;
        bool worldFillPathDirty = true;
        bool groupFillPathDirty[kFillGroupCount] = {true, true, true};
        bool groupFillLinesDirty[kFillGroupCount] = {true, true, true};
        bool groupRoughLinesDirty[kFillGroupCount] = {true, true, true};
        bool groupWorldFillPathDirty[kFillGroupCount] = {true, true, true};

        QPainterPath closedPath;
        quint64 closedPathVersion = 0;
        QPainterPath insetPaths[kFillGroupCount];
        quint64 insetVersions[kFillGroupCount] = {0, 0, 0};
        double insetDistances[kFillGroupCount] = {-1.0, -1.0, -1.0};

        // Every hatch stale; the outlines stay.
        void markFillsDirty();
        void markWorldFillsDirty();
    };

    FillCache& fillCache() const;
    // True when some group is active: only then can a fill query on an
    // object without a cache have anything to give.
    bool anyFillActive() const;

    mutable std::unique_ptr<FillCache> m_fillCache;
};
