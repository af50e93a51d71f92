#pragma once

#include "document/markobject.h"
#include "objects/geometry_utils.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <memory>

// The vector shape of a document: a local outline in millimetres and, for the
// parametric kinds, the parameters it is built from. The outline is always
// kept centred on the local origin; whenever it is replaced the position moves
// by the offset so that the shape stays where it is on the mark area.
class MarkShape : public MarkObject
{
public:
    // Stored as an int; a value outside 0..6 read from a file is kept and
    // treated like Path.
    enum Kind : qint32 {
        Path = 0,
        Rect = 1,
        Ellipse = 2,
        Line = 3,
        Polyline = 4,
        Polygon = 5,
        Bezier = 6,
    };

    enum class ControlPointRole : int {
        Normal = 0,
        Start = 1,
        End = 2,
        ClosedStart = 3,
    };

    // Largest node list and outline a record may bring; a node becomes 128
    // outline segments.
    static constexpr int kMaxRecordBezierNodes = 10000;
    static constexpr int kMaxRecordPathElements = 2000000;
    // Segments per curve when a record's bezier falls back to its outline.
    static constexpr int kFallbackCurveSegments = 16;
    static constexpr int kEditableCurveSegments = 128;

    MarkShape();
    ~MarkShape() override;

    // Largest width or height a shape takes through its scale, mm (100 m).
    static constexpr double kMaxExtentMM = 100000.0;

    // ---- object protocol -------------------------------------------------------
    void setScale(const QPointF& s) override;
    // Whether setScale takes this scale as the shape stands (its keep-aspect
    // mean applied); when not, why, in words for the user. Callers that move
    // the shape with its scale ask first, so that a refused scale moves
    // nothing either.
    bool acceptsScale(const QPointF& s, QString* reason = nullptr) const;
    // The same for a scale stored as given, as with the keep-aspect flag
    // cleared around setScale.
    bool acceptsStoredScale(const QPointF& stored, QString* reason = nullptr) const;
    const QPainterPath& localPath() const override { return m_path; }
    QList<QPointF> controlPoints() const override;
    void setControlPoint(int index, const QPointF& localPoint) override;
    Qt::CursorShape controlPointCursor(int index) const override;
    QPointF effectiveOrigin() const override { return QPointF(0, 0); }
    std::unique_ptr<MarkObject> clone() const override;
    std::unique_ptr<MarkObject> toEditableShape() const override;
    // The editable-shape form of any object: a polyline of the outline with
    // the source's base fields (same id), fills, fill-first flag and an
    // outline repeat count of 1 or 0.
    static std::unique_ptr<MarkShape> editableFrom(const MarkObject& source, const QPainterPath& outline,
                                                   int segmentsPerCurve);

    // ---- read access -----------------------------------------------------------
    Kind kind() const { return Kind(m_kind); }
    double cornerTL() const { return m_cornerTL; }
    double cornerTR() const { return m_cornerTR; }
    double cornerBR() const { return m_cornerBR; }
    double cornerBL() const { return m_cornerBL; }
    double ellipseRx() const { return m_ellipseRx; }
    double ellipseRy() const { return m_ellipseRy; }
    QPointF lineP1() const { return m_lineP1; }
    QPointF lineP2() const { return m_lineP2; }
    int polySides() const { return m_polySides; }
    double polyW() const { return m_polyW; }
    double polyH() const { return m_polyH; }
    double polyStartAngle() const { return m_polyStartAngle; }
    bool polyStar() const { return m_polyStar; }
    double polyInner() const { return m_polyInner; }
    const QList<BezierNode>& bezierNodes() const { return m_bezierNodes; }
    bool bezierClosed() const { return m_bezierClosed; }

    // ---- new outline and kind (reset semantics, recentre, notify caches) -------
    void setPath(const QPainterPath& path);
    void setTrimmedPath(const QPainterPath& path);
    void setRect(const QRectF& rect);
    void setEllipse(const QRectF& rect);
    void setLine(const QLineF& line);
    void setPolyline(const QList<QPointF>& points);
    void setPolygon(int sides, double w, double h, double startAngle);
    void setDiscretizedPath(const QPainterPath& path, int segmentsPerCurve);
    // Local coordinates of the current outline; recentred with compensation.
    void setLineEndpoints(const QPointF& p1, const QPointF& p2);

    // ---- parameter setters (own kind only; no recentring) ----------------------
    void setPolygonSides(int sides);
    void setPolygonSize(double w, double h);
    void setPolygonStartAngle(double radians);
    void setPolygonStar(bool on);
    void setPolygonInnerRatio(double ratio);
    void setBezierClosed(bool closed);
    void setCornerRadii(double tl, double tr, double br, double bl);
    void setEllipseRadius(double rx, double ry);

    // ---- maintenance -----------------------------------------------------------
    // Replaces the outline from the current kind's parameters; no recentring,
    // no notification.
    void rebuildPathFromSemantics();
    void syncSemanticsFromPath();
    void resetPolygonSemantics();
    void resetBezierSemantics();
    void centerGeometryAndCompensate();
    // Folds rotation, scale, extra transform and an extra scale into the outline.
    void bakeTransform(const QPointF& scale);

    // ---- control points --------------------------------------------------------
    QList<ControlPointRole> controlPointRoles() const;
    void insertControlPoint(int index, const QPointF& localPoint);
    void removeControlPoint(int index);

    // ---- bezier nodes ----------------------------------------------------------
    QPointF bezierNodeInCtrl(int i) const;
    QPointF bezierNodeOutCtrl(int i) const;
    bool bezierNodeAutoSmooth(int i) const;
    void setBezierNodeHandles(int i, const QPointF& inCtrl, const QPointF& outCtrl);
    void setBezierNodeHandlesSmooth(int i, const QPointF& outCtrl);
    void setBezierNodeInCtrl(int i, const QPointF& inCtrl);
    void setBezierNodeOutCtrl(int i, const QPointF& outCtrl);
    void setBezierNodeAutoSmooth(int i, bool on);
    void setBezierNodes(const QList<QPointF>& anchors, bool closed);
    void insertBezierNodeAt(int segment, double t);
    bool findClosestBezierSegment(const QPointF& localPoint, int& segment, double& t,
                                  double tolerance) const;

protected:
    void serializeExtra(QJsonObject& record) const override;
    void deserializeExtra(const QJsonObject& record) override;
    QVariantMap captureExtra() const override;
    void restoreExtra(const QVariantMap& map) override;

private:
    enum class ScaleFault { None, NotFinite, Zero, TooWide, TooHigh };
    // Of the scale that would be stored.
    ScaleFault scaleFault(const QPointF& stored) const;
    void resetSemantics();
    // markDirty, markFillDirty, onGeometryChanged, in that order.
    void geometryChanged();
    // Recentre, the kind's own bookkeeping, then geometryChanged.
    void finishControlEdit(bool kindStep);
    // Rebuild, recentre, geometryChanged.
    void finishBezierEdit();
    bool bezierIndexValid(int i) const;
    void setPolylineControlPoint(int index, const QPointF& p);
    void insertPolylinePoint(int index, const QPointF& p);
    void removePolylinePoint(int index);

    QPainterPath m_path;
    qint32 m_kind = Path;
    double m_cornerTL = 0.0;
    double m_cornerTR = 0.0;
    double m_cornerBR = 0.0;
    double m_cornerBL = 0.0;
    double m_ellipseRx = 0.0;
    double m_ellipseRy = 0.0;
    QPointF m_lineP1{0, 0};
    QPointF m_lineP2{0, 0};
    qint32 m_polySides = 6;
    double m_polyW = 0.0;
    double m_polyH = 0.0;
    double m_polyStartAngle = GeometryUtils::kDefaultPolygonStartAngle;
    bool m_polyStar = false;
    double m_polyInner = GeometryUtils::kDefaultStarInnerRatio;
    QList<BezierNode> m_bezierNodes;
    bool m_bezierClosed = false;
};
