#pragma once

#include "document/markobject.h"
#include "fonts/fontspec.h"
#include "numbering/numberingconfig.h"
#include "objects/bitmapscansettings.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRecursiveMutex>
#include <QRectF>
#include <QSize>
#include <QString>

// A text turned into marking geometry: a string (or the content of a linked
// barcode) laid out horizontally, vertically or on concentric arcs in a system,
// SHX or stroke font, optionally marked as a dot image. Geometry is built
// lazily on the GUI thread only, behind stale flags guarded by the object's own
// recursive mutex; elsewhere the queries log "[MarkText]" and return nothing.
class MarkText : public MarkObject
{
public:
    enum LayoutMode : qint32 { Horizontal = 0, Vertical = 1, Arc = 2 };
    enum CharSpacingMode : qint32 { Advance = 0, Bounds = 1 };

    // One laid-out character in final local coordinates.
    struct CharCache
    {
        QPainterPath path;
        QPointF center;
        double angle = 0.0; // degrees; 0 outside the arc layout
    };

    // 600 dots per inch.
    static constexpr double kDefaultDotSpacing = BitmapScanSettings::kDefaultDotSpacing;
    static constexpr int kMaxImageSide = 8192;
    // Longest text the object holds, in UTF-16 code units. Texts arrive from
    // number sources (serial, TCP, CSV), remote calls, files, snapshots and
    // copies and are laid out on the GUI thread; longer input is cut on each
    // of these paths, with a warning.
    static constexpr int kMaxTextLength = 4096;
    // Curve subdivision when a text becomes an editable shape.
    static constexpr int kEditableShapeCurveSegments = 16;

    MarkText();
    ~MarkText() override;

    // ---- the shown text and the members -----------------------------------
    // The text laid out: the object's own text, or the content of the linked
    // barcode (empty while the link does not resolve).
    QString text() const;
    const QString& ownText() const { return m_text; }
    quint64 sourceBarcodeId() const { return m_sourceBarcodeId; }
    const FontSpec& fontSpec() const { return m_fontSpec; }
    bool isBitmap() const { return m_isBitmap; }
    double nuvCharWidth() const { return m_nuvCharWidth; }
    double nuvHeight() const { return m_nuvHeight; }
    const QPainterPath& fallbackPath() const { return m_fallbackPath; }
    bool fallbackActive() const { return m_fallbackActive; }
    LayoutMode layoutMode() const { return m_layoutMode; }
    CharSpacingMode charSpacingMode() const { return m_charSpacingMode; }
    double charSpacing() const { return m_charSpacing; }
    double charAngle() const { return m_charAngle; }
    double charAngleAspect() const { return m_charAngleAspect; }
    double lineSpacing() const { return m_lineSpacing; }
    int textAlign() const { return m_textAlign; }
    bool perCharFill() const { return m_perCharFill; }
    double arcDiameter() const { return m_arcDiameter; }
    double arcBaseAngle() const { return m_arcBaseAngle; }
    bool arcLimitAngle() const { return m_arcLimitAngle; }
    double arcTotalAngle() const { return m_arcTotalAngle; }
    double dotSpacingH() const { return m_scan.dotSpacingH; }
    double dotSpacingV() const { return m_scan.dotSpacingV; }
    bool bidirectional() const { return m_scan.bidirectional; }
    bool verticalScan() const { return m_scan.verticalScan; }
    double longSideMM() const { return m_longSideMM; }
    int sourceLongSidePx() const { return m_sourceLongSidePx; }
    bool bitmapFill() const { return m_bitmapFill; }
    bool scanOptimize() const { return m_scan.scanOptimize; }
    bool strictBaselineAlign() const { return m_strictBaselineAlign; }
    const NumberingConfig& numberingConfig() const { return m_numberingConfig; }

    // ---- setters: each does nothing for a refused or unchanged value --------
    void setText(const QString& text);
    void setFontSpec(const FontSpec& spec);
    void setFontPixelSize(int px);
    void setTextAndFont(const QString& text, const QFont& font);
    void setLayoutMode(LayoutMode mode);
    void setCharSpacingMode(CharSpacingMode mode);
    void setTextAlign(int align);
    void setCharSpacing(double mm);
    void setCharAngle(double degrees);
    void setCharAngleAspect(double aspect);
    void setLineSpacing(double mm);
    void setStrictBaselineAlign(bool on);
    void setPerCharFill(bool on);
    void setArcDiameter(double mm);
    void setArcBaseAngle(double degrees);
    void setArcTotalAngle(double degrees);
    void setArcLimitAngle(bool on);
    // A non-finite or non-positive value is stored as -1 (not set).
    void setNuvMetrics(double charWidth, double height);
    void setFallbackPath(const QPainterPath& path, bool active);
    void clearFallbackPath();
    void setSourceBarcodeId(quint64 id);
    // Called by the linked barcode when its content changes.
    void refreshDerivedContent();
    void setIsBitmap(bool on);
    void setDotSpacingH(double mm);
    void setDotSpacingV(double mm);
    void setBitmapFill(bool on);
    void setLongSideMM(double mm);
    void setBidirectional(bool on) { m_scan.bidirectional = on; }
    void setVerticalScan(bool on) { m_scan.verticalScan = on; }
    void setScanOptimize(bool on) { m_scan.scanOptimize = on; }
    void setSourceLongSidePx(int px);
    // Stores only: the numbering controller changes the text through setText.
    void setNumberingConfig(const NumberingConfig& config);
    void setScale(const QPointF& s) override;

    // ---- geometry ----------------------------------------------------------
    const QPainterPath& localPath() const override;
    using MarkObject::localFillPath;
    const QPainterPath& localFillPath(int group) const override;
    const QPainterPath& localMarkPath() const override;
    QList<QPointF> controlPoints() const override;
    void setControlPoint(int index, const QPointF& point) override;
    Qt::CursorShape controlPointCursor(int index) const override;
    bool hasBitmap() const override;
    QImage toBitmap() const override;
    bool prefersBitmap() const override;
    std::unique_ptr<MarkObject> clone() const override;
    // The outline as a polyline shape with this text's id and fills; none in
    // bitmap mode.
    std::unique_ptr<MarkObject> toEditableShape() const override;
    void warmUpForBuild() override;

    // The layout engine: the laid-out outline; refills the character list.
    QPainterPath buildTextPath() const;
    void rebuildPath() const;
    QPointF arcCenterLocal() const;
    QList<CharCache> charCaches() const;
    // Marks every text cache stale; notifies nobody.
    void invalidateAllCaches() const;
    bool fallbackUsable() const;
    bool isFallbackInUse() const;
    static bool fontRenderAvailable(const FontSpec& spec);
    // The pixel size whose cap height in the family is the given millimetres.
    static int pixelSizeForCapHeightMM(double capHeightMm, const QString& family);
    // The cap height of a system font at its pixel size, in the units the
    // layout draws it in: the top of the glyph outline of "H" as the layout
    // outlines it (unhinted below 256 px), not the hinted metrics of the
    // font engine, which are a pixel off at small sizes. 0 without a GUI
    // application or when the font draws no "H".
    static double capHeightOf(const QFont& font);

    // ---- bitmap mode -------------------------------------------------------
    QSize markImageSize() const;
    QSize sourceBitmapSize() const;
    void rebuildSourceBitmap() const;
    void rebuildMarkImage() const;
    void invalidateMarkImage() const;

protected:
    void serializeExtra(QJsonObject& json) const override;
    void deserializeExtra(const QJsonObject& json) override;
    QVariantMap captureExtra() const override;
    void restoreExtra(const QVariantMap& map) override;
    QRectF computeLocalBounds() const override;
    void onBitmapInvertChanged() override;

private:
    void fullRebuild();
    void rebuildArcIfArcLayout();
    void markBitmapsDirty() const;
    QString boundedText(const QString& text) const;
    QPainterPath chooseOutline() const;
    QSize imageSizeRule() const;
    QPainterPath layoutLocked() const;

    QString m_text;
    quint64 m_sourceBarcodeId = 0;
    FontSpec m_fontSpec;
    bool m_isBitmap = false;
    double m_nuvCharWidth = -1.0;
    double m_nuvHeight = -1.0;
    QPainterPath m_fallbackPath;
    bool m_fallbackActive = false;
    LayoutMode m_layoutMode = Horizontal;
    CharSpacingMode m_charSpacingMode = Advance;
    double m_charSpacing = 0.0;
    double m_charAngle = 0.0;
    double m_charAngleAspect = 1.0;
    double m_lineSpacing = 2.0;
    qint32 m_textAlign = 1;
    bool m_perCharFill = false;
    double m_arcDiameter = 100.0;
    double m_arcBaseAngle = 90.0;
    bool m_arcLimitAngle = false;
    double m_arcTotalAngle = 90.0;
    BitmapScanSettings m_scan;
    double m_longSideMM = 20.0;
    qint32 m_sourceLongSidePx = 512;

    mutable QRecursiveMutex m_mutex;
    mutable QPainterPath m_pathCache;
    mutable bool m_pathDirty = true;
    mutable QPointF m_arcCenter{0, 0};
    mutable QList<CharCache> m_charCaches;
    mutable QRectF m_boundsCache;
    mutable bool m_boundsDirty = true;
    mutable QPainterPath m_markPathCache;
    mutable bool m_markPathDirty = true;
    mutable QImage m_sourceBitmap;
    mutable bool m_sourceBitmapDirty = true;
    mutable QImage m_markImage;
    mutable bool m_markImageDirty = true;

    bool m_bitmapFill = true;
    bool m_strictBaselineAlign = true;
    NumberingConfig m_numberingConfig;
};
