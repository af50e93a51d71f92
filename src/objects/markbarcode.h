#pragma once

#include "document/markobject.h"
#include "numbering/numberingconfig.h"
#include "objects/barcodegenerator.h"
#include "objects/bitmapscansettings.h"

#include <QImage>
#include <QSize>

// A barcode of the document: content encoded by the barcode library, sized in
// millimetres (linear symbols by module width and bar height, matrix symbols by
// their long side) and centred on the local origin. Marked as vectors, or in
// bitmap mode as a dot image. Every derived result is cached behind a stale
// flag, because each rebuild encodes the symbol again. GUI thread only.
class MarkBarcode : public MarkObject
{
public:
    // Two bits: the library's own text line, and a linked custom text object.
    enum HrtMode : qint32 {
        HrtNone = 0,
        HrtBuiltIn = 1,
        HrtCustomText = 2,
        HrtBoth = 3,
    };

    static constexpr double kDefaultDotSpacing = BitmapScanSettings::kDefaultDotSpacing;
    static constexpr double kBarHeightMin = 0.5;
    static constexpr double kBarHeightMax = 200.0;
    static constexpr double kModuleWidthMin = 0.05;
    static constexpr double kModuleWidthMax = 5.0;
    static constexpr double kTotalWidthMin = 5.0;
    static constexpr double kTotalWidthMax = 300.0;
    static constexpr double kLongSideMin = 0.1;
    static constexpr int kSourceLongSideMin = 64;
    static constexpr int kSourceLongSideMax = 8192;
    static constexpr int kMarkImageMaxSide = 8192;
    static constexpr double kDotSizeMin = 10.0;
    static constexpr double kDotSizeMax = 120.0;
    // Every barcode lets its guard bars descend by this many modules.
    static constexpr double kGuardDescent = 5.0;

    MarkBarcode();
    ~MarkBarcode() override;

    static bool is2DSymbology(int symbology);
    // The hatch a barcode drawn with the barcode tool starts with: its
    // modules marked solid, as an outline alone leaves them hollow and the
    // marked symbol unreadable. Lines 0.05 mm apart, closer than a spot.
    static constexpr double kModuleFillSpacingMM = 0.05;
    static FillParams solidModuleFill();

    // ---- properties ------------------------------------------------------
    const QString& text() const { return m_text; }
    int symbology() const { return m_symbology; }
    int barcodeScale() const { return m_scaleFactor; }
    HrtMode hrtMode() const { return m_hrtMode; }
    bool showHrt() const { return (m_hrtMode & HrtBuiltIn) != 0; }
    quint64 customHrtTextId() const { return m_customHrtTextId; }
    bool isBitmap() const { return m_isBitmap; }
    double barHeightMM() const { return m_barHeightMM; }
    bool oneDFixedWidth() const { return m_oneDFixedWidth; }
    double oneDTotalWidthMM() const { return m_oneDTotalWidthMM; }
    bool twoDFixedLongSide() const { return m_twoDFixedLongSide; }
    double dotSpacingH() const { return m_scan.dotSpacingH; }
    double dotSpacingV() const { return m_scan.dotSpacingV; }
    bool bidirectional() const { return m_scan.bidirectional; }
    bool verticalScan() const { return m_scan.verticalScan; }
    bool scanOptimize() const { return m_scan.scanOptimize; }
    double longSideMM() const { return m_longSideMM; }
    int sourceLongSidePx() const { return m_sourceLongSidePx; }
    const QPainterPath& fallbackPath() const { return m_fallbackPath; }
    bool fallbackActive() const { return m_fallbackActive; }
    int dotStyle() const { return m_dotStyle; }
    double dotSizePercent() const { return m_dotSizePercent; }
    const NumberingConfig& numberingConfig() const { return m_numbering; }
    bool hrtSmallText() const { return m_hrtSmallText; }
    bool hrtBoldText() const { return m_hrtBoldText; }
    bool hrtEanGuard() const { return m_hrtEanGuard; }
    double hrtTextGap() const { return m_hrtTextGap; }

    // The module width in force: derived from the fixed total width for a
    // linear symbol in fixed-width mode, else the stored one.
    double moduleWidthMM() const;
    double effectiveModuleWidthMM() const { return moduleWidthMM(); }
    double effectiveLongSideMM() const;

    // The symbol's metrics (computed when stale).
    int widthModules() const;
    int heightModules() const;
    double metricsAspect() const;

    // ---- setters (the rules of each are in the .cpp) -----------------------
    void setText(const QString& text);
    void setSymbology(int symbology);
    void setBarcodeScale(int scale);
    void setHrtMode(HrtMode mode);
    void setShowHrt(bool on);
    void setCustomHrtTextId(quint64 id);
    void setHrtSmallText(bool on);
    void setHrtBoldText(bool on);
    void setHrtEanGuard(bool on);
    void setHrtTextGap(double modules);
    void setIsBitmap(bool on);
    void setBarHeightMM(double mm);
    void setModuleWidthMM(double mm);
    void setOneDFixedWidth(bool on);
    void setOneDTotalWidthMM(double mm);
    void setTwoDFixedLongSide(bool on);
    void setLongSideMM(double mm);
    void setDotSpacingH(double mm);
    void setDotSpacingV(double mm);
    void setSourceLongSidePx(int px);
    void setDotStyle(int style);
    void setDotSizePercent(double percent);
    void setBidirectional(bool on);
    void setVerticalScan(bool on);
    void setScanOptimize(bool on);
    void setNumberingConfig(const NumberingConfig& config);
    void setFallbackPath(const QPainterPath& path, bool active);
    void clearFallbackPath();
    void setBarcodeParams(const QString& text, int symbology, int scale, bool showHrt, bool isBitmap);

    // ---- derived results ----------------------------------------------------
    void ensureMetrics() const;
    QSize sourceBitmapSize() const;
    void rebuildSourceBitmap() const;
    void ensureSourceResolution();
    QSize markImageSize() const;
    void rebuildMarkImage() const;
    void invalidateMarkImage() const;
    bool isFallbackInUse() const;

    const QPainterPath& localPath() const override;
    const QPainterPath& localMarkPath() const override;
    bool hasBitmap() const override;
    QImage toBitmap() const override;
    bool prefersBitmap() const override;
    std::unique_ptr<MarkObject> clone() const override;
    std::unique_ptr<MarkObject> toEditableShape() const override;
    QList<quint64> dependentObjectIds() const override;
    void warmUpForBuild() override;

protected:
    void serializeExtra(QJsonObject& json) const override;
    void deserializeExtra(const QJsonObject& json) override;
    QVariantMap captureExtra() const override;
    void restoreExtra(const QVariantMap& map) override;
    QRectF computeLocalBounds() const override;
    void onBitmapInvertChanged() override;

private:
    // Which caches a change makes stale.
    enum StaleFlag : unsigned {
        StalePath = 1u << 0,
        StaleMarkPath = 1u << 1,
        StaleMetrics = 1u << 2,
        StaleSource = 1u << 3,
        StaleMarkImage = 1u << 4,
        ClearMarkImage = 1u << 5, // stale and emptied at once
        StaleAll = StalePath | StaleMarkPath | StaleMetrics | StaleSource | StaleMarkImage,
    };

    void makeStale(unsigned flags) const;
    // markDirty, markFillDirty, onGeometryChanged: the outline changed.
    void outlineChanged();
    void refreshCustomHrt() const;
    void dropFallback();
    BarcodeHrtOptions hrtOptions() const;
    double clampedBarHeight() const;
    QPainterPath buildSymbolPath(bool centreOnSymbolWidth) const;
    QPointF worldScaleRows(bool* finite) const;
    // Module width of an older record without one: the symbol's width scaled
    // uniformly to the bar height.
    void deriveModuleWidth();

    QString m_text;
    int m_symbology = 0;
    int m_scaleFactor = 2;
    HrtMode m_hrtMode = HrtNone;
    quint64 m_customHrtTextId = 0;
    bool m_isBitmap = false;
    double m_barHeightMM = 10.0;
    bool m_oneDFixedWidth = false;
    double m_oneDTotalWidthMM = 30.0;
    bool m_twoDFixedLongSide = true;
    BitmapScanSettings m_scan;
    double m_longSideMM = 20.0;
    int m_sourceLongSidePx = 512;
    QPainterPath m_fallbackPath;
    bool m_fallbackActive = false;
    mutable bool m_fallbackInUse = false;

    mutable QPainterPath m_pathCache;
    mutable bool m_pathStale = true;
    mutable QPainterPath m_markPathCache;
    mutable bool m_markPathStale = true;
    mutable QImage m_sourceBitmap;
    mutable bool m_sourceStale = true;
    mutable QImage m_markImage;
    mutable bool m_markImageStale = true;

    int m_dotStyle = 0;
    double m_dotSizePercent = 80.0;
    NumberingConfig m_numbering;
    double m_moduleWidthMM = 0.25;

    mutable int m_widthModules = 0;
    mutable int m_heightModules = 0;
    mutable double m_aspect = 1.0;
    mutable bool m_metricsStale = true;
    mutable double m_vectorWidth = 0.0;
    mutable double m_textExtraHeight = 0.0;

    bool m_hrtSmallText = false;
    bool m_hrtBoldText = false;
    bool m_hrtEanGuard = false;
    double m_hrtTextGap = 1.0;
};
