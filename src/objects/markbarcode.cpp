/*
 * Keeps a barcode's parameters and derives from them, on demand, its metrics, outline, source
 * bitmap and mark image. Setters that change the symbol store the value, mark dependent caches as
 * stale and then report the change; const queries rebuild what is stale when they are called.
 * Metrics feed the physical size, size and dot pitch decide the source bitmap's resolution, and
 * the mark image is resampled from that bitmap. In bitmap mode the local outline is only the
 * bounding box, and localMarkPath supplies the symbol's own outline. A stored fallback path can
 * stand in for the generated outline.
 */
#include "objects/markbarcode.h"

#include "document/comparerules.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "objects/textbarcodelink.h"

#include <QDebug>

#include <cmath>

namespace {

constexpr double kMinPitch = 0.001;
constexpr int kBarRowsMin = 32;
constexpr int kBarRowsMax = 2048;
constexpr int kBarRowsAlign = 8;
// Rows added before aligning down, so the bar area is the nearest multiple of
// eight at or above the exact row count in most cases.
constexpr int kBarRowsPad = 7;
constexpr int kShapeCurveSegments = 16;

// 2-D symbologies in the library's numbering. Every fixed-ratio symbology
// of the linked library counts as well (HIBC Data Matrix, HIBC QR, HIBC
// Aztec, Aztec Runes): sized by their bar height they come out stretched.
constexpr int k2DSymbologies[] = {55, 56, 57, 58, 71, 84, 92, 97, 115, 116, 119,
                                  141, 142, 143, 144, 145};

bool fuzzyEqual(double a, double b)
{
    return CompareRules::shiftedEqual(a, b);
}

bool isUsableLength(double v)
{
    return std::isfinite(v) && v > 0;
}

int nearestInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int(std::lround(v));
}

double clampTextGap(double gap)
{
    if (!std::isfinite(gap))
        return 1.0;
    return qBound(BarcodeGenerator::kTextGapMin, gap, BarcodeGenerator::kTextGapMax);
}

// A path centred on its bounding box and scaled uniformly by s.
QPainterPath centredScaled(const QPainterPath& path, double s)
{
    const QPointF c = path.boundingRect().center();
    // QTransform applies the call made last to the points first, so the centre moves to the origin
    // and the scaling follows. With the centre at (10, 5) and s = 2 it ends at (0, 0); with the
    // two calls swapped it would end at (10, 5).
    QTransform t;
    t.scale(s, s);
    t.translate(-c.x(), -c.y());
    return t.map(path);
}

// How a linked text reads its barcode's content.
bool readBarcodeContent(const MarkObject& object, QString* content)
{
    const auto* barcode = dynamic_cast<const MarkBarcode*>(&object);
    if (!barcode)
        return false;
    *content = barcode->text();
    return true;
}

} // namespace

MarkBarcode::MarkBarcode()
    : MarkObject(MarkObjectType::Barcode)
{
    setOutlineRepeatCount(1);
    // A text can only name a barcode that exists, so installing the reader
    // with the first barcode is early enough.
    TextBarcodeLink::setContentReader(&readBarcodeContent);
}

MarkBarcode::~MarkBarcode() = default;

FillParams MarkBarcode::solidModuleFill()
{
    FillParams fill;
    fill.type = FillParams::Parallel;
    fill.spacing = kModuleFillSpacingMM;
    fill.direction = 1; // back and forth: no idle return per line
    return fill;
}

bool MarkBarcode::is2DSymbology(int symbology)
{
    // The answer decides which fields size the symbol: the long side for 2-D ones, bar height and
    // module width for the rest. The list is tried first, then the library's fixed-ratio test
    // catches what it does not name.
    for (int s : k2DSymbologies) {
        if (s == symbology)
            return true;
    }
    return BarcodeGenerator::hasFixedRatio(symbology);
}

// ---- bookkeeping --------------------------------------------------------------

void MarkBarcode::makeStale(unsigned flags) const
{
    if (flags & StalePath)
        m_pathStale = true;
    if (flags & StaleMarkPath)
        m_markPathStale = true;
    if (flags & StaleMetrics)
        m_metricsStale = true;
    if (flags & StaleSource)
        m_sourceStale = true;
    if (flags & StaleMarkImage)
        m_markImageStale = true;
    if (flags & ClearMarkImage)
        invalidateMarkImage();
}

void MarkBarcode::outlineChanged()
{
    // Callers mark their caches stale first, so a query made during these notifications rebuilds
    // instead of returning the old outline.
    markDirty();
    markFillDirty();
    onGeometryChanged();
}

void MarkBarcode::refreshCustomHrt() const
{
    // An id of 0 means no linked text. The cast below skips an object of another type, so such an
    // id does nothing.
    if (m_customHrtTextId == 0 || !m_document)
        return;
    if (auto* text = dynamic_cast<MarkText*>(m_document->findById(m_customHrtTextId)))
        text->refreshDerivedContent();
}

void MarkBarcode::dropFallback()
{
    m_fallbackPath = QPainterPath();
    m_fallbackActive = false;
}

BarcodeHrtOptions MarkBarcode::hrtOptions() const
{
    // Metrics, outline and bitmaps all take their options from here. If one of them used others,
    // the text height measured for the box would no longer match the text drawn in it.
    BarcodeHrtOptions o;
    o.show = showHrt();
    o.smallText = m_hrtSmallText;
    o.boldText = m_hrtBoldText;
    o.eanGuard = m_hrtEanGuard;
    o.textGap = m_hrtTextGap;
    o.guardDescent = kGuardDescent;
    return o;
}

double MarkBarcode::clampedBarHeight() const
{
    return qBound(kBarHeightMin, m_barHeightMM, kBarHeightMax);
}

// ---- queries ---------------------------------------------------------------------

void MarkBarcode::ensureMetrics() const
{
    if (!m_metricsStale)
        return;
    // The reset comes first, so empty or unencodable content leaves the module counts at 0, which
    // the sizing code tests as the sign that no metrics exist.
    m_widthModules = 0;
    m_heightModules = 0;
    m_aspect = 1.0;
    m_vectorWidth = 0.0;
    m_textExtraHeight = 0.0;
    if (!m_text.isEmpty() && m_symbology != 0) {
        const BarcodeMetrics m = BarcodeGenerator::barcodeMetrics(
            m_text, m_symbology, m_scaleFactor, hrtOptions(), m_dotStyle != 0, m_dotSizePercent);
        if (m.valid) {
            m_widthModules = m.widthModules;
            m_heightModules = m.heightModules;
            m_aspect = m.aspect;
            m_vectorWidth = m.vectorWidth;
            m_textExtraHeight = m.textExtraHeight;
        }
    }
    // Cleared after a failure too: content that cannot be encoded is not tried again until
    // something marks the metrics stale.
    m_metricsStale = false;
}

int MarkBarcode::widthModules() const
{
    ensureMetrics();
    return m_widthModules;
}

int MarkBarcode::heightModules() const
{
    ensureMetrics();
    return m_heightModules;
}

double MarkBarcode::metricsAspect() const
{
    ensureMetrics();
    return m_aspect;
}

double MarkBarcode::moduleWidthMM() const
{
    double m = m_moduleWidthMM;
    // In fixed-width mode the module width follows from the total: 30 mm over 100 modules gives
    // 0.3 mm. The module limits apply last, so at a limit the symbol's real width can differ from
    // the stored total.
    if (!is2DSymbology(m_symbology) && m_oneDFixedWidth) {
        ensureMetrics();
        if (m_widthModules > 0)
            m = qBound(kTotalWidthMin, m_oneDTotalWidthMM, kTotalWidthMax) / m_widthModules;
    }
    return qBound(kModuleWidthMin, m, kModuleWidthMax);
}

double MarkBarcode::effectiveLongSideMM() const
{
    if (!is2DSymbology(m_symbology) || m_twoDFixedLongSide)
        return m_longSideMM;
    ensureMetrics();
    // Without modules to count, a fixed 20 mm keeps the size usable. Otherwise the longer side
    // counts: 21 x 21 modules of 0.5 mm give 10.5 mm.
    if (m_text.isEmpty() || m_widthModules <= 0 || m_heightModules <= 0)
        return 20.0;
    const double m = qBound(kModuleWidthMin, m_moduleWidthMM, kModuleWidthMax);
    return qMax(double(qMax(m_widthModules, m_heightModules)) * m, kLongSideMin);
}

bool MarkBarcode::isFallbackInUse() const
{
    return (m_fallbackActive && !m_fallbackPath.isEmpty()) || m_fallbackInUse;
}

// ---- setters ---------------------------------------------------------------------

void MarkBarcode::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    dropFallback();
    makeStale(StaleAll);
    outlineChanged();
    // Comes last, so that the linked text finds the new content in place when it derives its own.
    refreshCustomHrt();
}

void MarkBarcode::setSymbology(int symbology)
{
    if (symbology == m_symbology)
        return;
    m_symbology = symbology;
    dropFallback();
    makeStale(StaleAll);
    outlineChanged();
}

void MarkBarcode::setBarcodeScale(int scale)
{
    if (scale <= 0 || scale == m_scaleFactor)
        return;
    m_scaleFactor = scale;
    makeStale(StaleAll);
    outlineChanged();
}

void MarkBarcode::setHrtMode(HrtMode mode)
{
    const HrtMode next = HrtMode(mode & HrtBoth);
    if (next == m_hrtMode)
        return;
    // The exclusive or leaves the bits that differ. The custom text is an object of its own, so
    // switching only its bit leaves the symbol and its caches alone.
    const bool builtInChanged = ((next ^ m_hrtMode) & HrtBuiltIn) != 0;
    m_hrtMode = next;
    if (builtInChanged) {
        makeStale(StaleAll);
        outlineChanged();
    }
    if (next & HrtCustomText)
        refreshCustomHrt();
}

void MarkBarcode::setShowHrt(bool on)
{
    setHrtMode(HrtMode(on ? (m_hrtMode | HrtBuiltIn) : (m_hrtMode & ~HrtBuiltIn)));
}

void MarkBarcode::setCustomHrtTextId(quint64 id)
{
    if (id == m_customHrtTextId)
        return;
    m_customHrtTextId = id;
    markDirty();
}

void MarkBarcode::setHrtSmallText(bool on)
{
    if (on == m_hrtSmallText)
        return;
    m_hrtSmallText = on;
    makeStale(StaleAll);
    outlineChanged();
}

void MarkBarcode::setHrtBoldText(bool on)
{
    if (on == m_hrtBoldText)
        return;
    m_hrtBoldText = on;
    makeStale(StaleAll);
    outlineChanged();
}

void MarkBarcode::setHrtEanGuard(bool on)
{
    if (on == m_hrtEanGuard)
        return;
    m_hrtEanGuard = on;
    makeStale(StaleAll);
    outlineChanged();
}

void MarkBarcode::setHrtTextGap(double modules)
{
    // Clamped before the comparison: 12 modules become 10, so asking for 12 again changes nothing
    // and rebuilds nothing.
    const double gap = clampTextGap(modules);
    if (fuzzyEqual(gap, m_hrtTextGap))
        return;
    m_hrtTextGap = gap;
    makeStale(StaleAll);
    outlineChanged();
}

void MarkBarcode::setIsBitmap(bool on)
{
    if (on == m_isBitmap)
        return;
    m_isBitmap = on;
    setOutlineRepeatCount(on ? 0 : 1);
    // The local outline changes between box and symbol. Metrics stay valid, as the mode does not
    // enter the encoding, and the mark image needs no flag because rebuildMarkImage also reacts to
    // a stale source.
    makeStale(StalePath | StaleMarkPath | StaleSource);
    outlineChanged();
}

void MarkBarcode::setBarHeightMM(double mm)
{
    if (!isUsableLength(mm)) {
        qWarning() << "[setBarHeightMM] 拒绝非法入参：" << mm << " id=" << m_id;
        return;
    }
    mm = qBound(kBarHeightMin, mm, kBarHeightMax);
    if (fuzzyEqual(mm, m_barHeightMM))
        return;
    m_barHeightMM = mm;
    // Metrics are counted in modules and library units, so a new height in millimetres leaves them
    // valid.
    makeStale(StalePath | StaleMarkPath | StaleSource | ClearMarkImage);
    outlineChanged();
}

void MarkBarcode::setModuleWidthMM(double mm)
{
    if (!isUsableLength(mm)) {
        qWarning() << "[setModuleWidthMM] 拒绝非法入参：" << mm << " id=" << m_id;
        return;
    }
    if (m_oneDFixedWidth)
        return;
    mm = qBound(kModuleWidthMin, mm, kModuleWidthMax);
    if (fuzzyEqual(mm, m_moduleWidthMM))
        return;
    m_moduleWidthMM = mm;
    makeStale(StalePath | StaleMarkPath | StaleSource | ClearMarkImage);
    outlineChanged();
}

void MarkBarcode::setOneDFixedWidth(bool on)
{
    if (on == m_oneDFixedWidth)
        return;
    if (on) {
        // Fresh metrics: a cache made stale by an earlier change (or never
        // filled) would size the total from another symbol, or not at all.
        ensureMetrics();
        if (m_widthModules > 0) {
            // Takes over the current width so that switching does not resize the symbol: 95
            // modules of 0.33 mm give 31.35 mm, and moduleWidthMM later divides that by 95 again.
            // Only the limits can make a difference.
            const double m = qBound(kModuleWidthMin, m_moduleWidthMM, kModuleWidthMax);
            m_oneDTotalWidthMM = qBound(kTotalWidthMin, m_widthModules * m, kTotalWidthMax);
        }
    }
    m_oneDFixedWidth = on;
    makeStale(StalePath | StaleMarkPath | StaleMetrics | StaleSource | ClearMarkImage);
    outlineChanged();
}

void MarkBarcode::setOneDTotalWidthMM(double mm)
{
    if (!isUsableLength(mm)) {
        qWarning() << "[setOneDTotalWidthMM] 拒绝非法入参：" << mm << " id=" << m_id;
        return;
    }
    mm = qBound(kTotalWidthMin, mm, kTotalWidthMax);
    if (fuzzyEqual(mm, m_oneDTotalWidthMM))
        return;
    m_oneDTotalWidthMM = mm;
    // The total is stored in any case, but it sizes the symbol only under this condition, so
    // otherwise the caches stay as they are.
    if (!is2DSymbology(m_symbology) && m_oneDFixedWidth) {
        makeStale(StalePath | StaleMarkPath | StaleSource | ClearMarkImage);
        outlineChanged();
    }
}

void MarkBarcode::setTwoDFixedLongSide(bool on)
{
    if (on == m_twoDFixedLongSide)
        return;
    m_twoDFixedLongSide = on;
    makeStale(StalePath | StaleMarkPath | StaleSource | ClearMarkImage);
    outlineChanged();
}

void MarkBarcode::setLongSideMM(double mm)
{
    if (!isUsableLength(mm)) {
        qWarning() << "[setLongSideMM] 拒绝非法入参：" << mm << " id=" << m_id;
        return;
    }
    if (fuzzyEqual(mm, m_longSideMM))
        return;
    m_longSideMM = mm;
    // The source is not marked here, as its pixels do not depend on the long side directly.
    // ensureSourceResolution, called once the new length is stored, marks it only if the pixel
    // count changes.
    makeStale(StalePath | StaleMarkPath | StaleMetrics | ClearMarkImage);
    outlineChanged();
    ensureSourceResolution();
}

void MarkBarcode::setDotSpacingH(double mm)
{
    if (!isUsableLength(mm)) {
        qWarning() << "[setDotSpacingH] 拒绝非法入参：" << mm << " id=" << m_id;
        return;
    }
    if (fuzzyEqual(mm, m_scan.dotSpacingH))
        return;
    m_scan.dotSpacingH = mm;
    invalidateMarkImage();
    onGeometryChanged();
    ensureSourceResolution();
}

void MarkBarcode::setDotSpacingV(double mm)
{
    if (!isUsableLength(mm)) {
        qWarning() << "[setDotSpacingV] 拒绝非法入参：" << mm << " id=" << m_id;
        return;
    }
    if (fuzzyEqual(mm, m_scan.dotSpacingV))
        return;
    m_scan.dotSpacingV = mm;
    invalidateMarkImage();
    onGeometryChanged();
    ensureSourceResolution();
}

void MarkBarcode::setSourceLongSidePx(int px)
{
    if (px <= 0 || px == m_sourceLongSidePx)
        return;
    m_sourceLongSidePx = qBound(kSourceLongSideMin, px, kSourceLongSideMax);
    makeStale(StaleSource | ClearMarkImage);
    markDirty();
    onGeometryChanged();
}

void MarkBarcode::setDotStyle(int style)
{
    style = qBound(0, style, 1);
    if (style == m_dotStyle)
        return;
    m_dotStyle = style;
    makeStale(StaleAll);
    outlineChanged();
}

void MarkBarcode::setDotSizePercent(double percent)
{
    if (!std::isfinite(percent)) {
        qWarning() << "[setDotSizePercent] 拒绝 NaN/Inf：" << percent << " id=" << m_id;
        return;
    }
    percent = qBound(kDotSizeMin, percent, kDotSizeMax);
    if (fuzzyEqual(percent, m_dotSizePercent))
        return;
    m_dotSizePercent = percent;
    makeStale(StaleAll);
    outlineChanged();
}

void MarkBarcode::setBidirectional(bool on)
{
    // Scan flags enter no cached path or image, so this setter and the next two only store them.
    m_scan.bidirectional = on;
}

void MarkBarcode::setVerticalScan(bool on)
{
    m_scan.verticalScan = on;
}

void MarkBarcode::setScanOptimize(bool on)
{
    m_scan.scanOptimize = on;
}

void MarkBarcode::setNumberingConfig(const NumberingConfig& config)
{
    if (config == m_numbering)
        return;
    m_numbering = config;
}

void MarkBarcode::setFallbackPath(const QPainterPath& path, bool active)
{
    m_fallbackPath = path;
    // An inactive path is still kept: localPath uses it when the symbol yields no outline. The
    // in-use flag is settled at once, so that one left by an earlier path does not mislead a
    // bounds query made before the next rebuild.
    m_fallbackActive = active && !path.isEmpty();
    m_fallbackInUse = m_fallbackActive;
    makeStale(StalePath | StaleMarkPath);
    outlineChanged();
}

void MarkBarcode::clearFallbackPath()
{
    if (!m_fallbackActive && m_fallbackPath.isEmpty())
        return;
    dropFallback();
    m_fallbackInUse = false;
    makeStale(StalePath | StaleMarkPath);
    outlineChanged();
}

void MarkBarcode::setBarcodeParams(const QString& text, int symbology, int scale, bool showHrt,
                                   bool isBitmap)
{
    // Fields are written directly, because going through the setters would notify once per value.
    // There is no test for equal values, so each call marks everything stale. A scale of 0 becomes
    // 1, and the custom-text bit of the HRT mode survives.
    m_text = text;
    m_symbology = symbology;
    m_scaleFactor = qMax(1, scale);
    m_isBitmap = isBitmap;
    m_hrtMode = HrtMode(showHrt ? (m_hrtMode | HrtBuiltIn) : (m_hrtMode & ~HrtBuiltIn));
    dropFallback();
    makeStale(StaleAll);
    outlineChanged();
    if (m_isBitmap)
        ensureSourceResolution();
    refreshCustomHrt();
}

// ---- vector outline ----------------------------------------------------------------

QPainterPath MarkBarcode::buildSymbolPath(bool centreOnSymbolWidth) const
{
    if (m_text.isEmpty() || m_symbology == 0)
        return {};
    const BarcodeHrtOptions opts = hrtOptions();
    const bool dotty = m_dotStyle != 0;
    if (is2DSymbology(m_symbology)) {
        QPainterPath path = BarcodeGenerator::generateVector(m_text, m_symbology, m_scaleFactor, opts,
                                                             dotty, m_dotSizePercent);
        if (path.isEmpty())
            return path;
        const QRectF b = path.boundingRect();
        const double longest = qMax(b.width(), b.height());
        // The path's longest side is brought to the wanted long side: 42 units and 10.5 mm give a
        // scale of 0.25. The threshold avoids division by a vanishing size.
        if (longest > 1e-6) {
            const double s = qMax(effectiveLongSideMM(), kLongSideMin) / longest;
            if (std::isfinite(s))
                path = centredScaled(path, s);
        }
        return path;
    }
    ensureMetrics();
    const double h = clampedBarHeight();
    const double m = moduleWidthMM();
    QPainterPath path;
    if (m_widthModules >= 1 && std::isfinite(h) && std::isfinite(m)) {
        path = BarcodeGenerator::generateVectorNormalized1D(m_text, m_symbology, m_scaleFactor, opts,
                                                            dotty, m_dotSizePercent,
                                                            m_widthModules * m, h,
                                                            centreOnSymbolWidth);
    }
    // Reached without metrics or when the normalised outline is empty. The whole outline, with any
    // text in it, is then scaled to the bar height, and the width follows from the symbol's own
    // proportions.
    if (path.isEmpty()) {
        path = BarcodeGenerator::generateVector(m_text, m_symbology, m_scaleFactor, opts, dotty,
                                                m_dotSizePercent);
        const double t = path.boundingRect().height();
        if (t > 1e-6 && std::isfinite(h / t))
            path = centredScaled(path, h / t);
    }
    return path;
}

const QPainterPath& MarkBarcode::localPath() const
{
    if (!m_pathStale)
        return m_pathCache;
    m_pathStale = false;
    // Sources are tried in order: an active fallback, then the generated outline, then an inactive
    // fallback if that outline is empty. Each way out from here on sets m_fallbackInUse, which the
    // bounds and localMarkPath read.
    if (m_fallbackActive && !m_fallbackPath.isEmpty()) {
        m_pathCache = m_fallbackPath;
        m_fallbackInUse = true;
        return m_pathCache;
    }
    if (!std::isfinite(m_barHeightMM) || !std::isfinite(m_longSideMM)
        || !std::isfinite(m_moduleWidthMM)) {
        qWarning() << "[MarkBarcode::rebuildPath] 几何字段含 NaN/Inf，返回空路径。" << "id=" << m_id
                   << " barHeightMM=" << m_barHeightMM << " longSideMM=" << m_longSideMM;
        m_fallbackInUse = !m_fallbackPath.isEmpty();
        m_pathCache = m_fallbackPath;
        return m_pathCache;
    }
    QPainterPath result;
    if (m_isBitmap) {
        // The bounds of a bitmap-mode barcode must not read the fallback flag
        // of the previous rebuild.
        m_fallbackInUse = false;
        // With the flag still set, computeLocalBounds would return the fallback's box, and the
        // symbol would keep that size although it can be drawn again.
        const QRectF b = computeLocalBounds();
        if (b.width() > 0 && b.height() > 0)
            result.addRect(b);
    } else {
        result = buildSymbolPath(false);
    }
    if (result.isEmpty() && !m_fallbackPath.isEmpty()) {
        m_pathCache = m_fallbackPath;
        m_fallbackInUse = true;
    } else {
        m_pathCache = result;
        m_fallbackInUse = false;
    }
    return m_pathCache;
}

const QPainterPath& MarkBarcode::localMarkPath() const
{
    if (isFallbackInUse())
        return localPath();
    // This call may rebuild the outline and thereby switch to the fallback, so the flag is read
    // again after it. Beyond that test only bitmap mode remains, where localPath holds just the
    // box and the symbol needs a second cache.
    const QPainterPath& outline = localPath();
    if (m_fallbackInUse || !m_isBitmap)
        return outline;
    if (m_markPathStale) {
        m_markPathCache = buildSymbolPath(true);
        m_markPathStale = false;
    }
    return m_markPathCache;
}

QRectF MarkBarcode::computeLocalBounds() const
{
    if (isFallbackInUse())
        return m_fallbackPath.boundingRect();
    if (!m_isBitmap)
        return localPath().boundingRect();
    if (is2DSymbology(m_symbology)) {
        rebuildSourceBitmap();
        if (m_sourceBitmap.isNull() || m_sourceBitmap.width() <= 0 || m_sourceBitmap.height() <= 0)
            return QRectF(0, 0, 0, 0);
        // The image supplies only the ratio: 600 x 300 pixels and a long side of 20 mm give a box
        // of 20 x 10 mm.
        const double longSide = qMax(effectiveLongSideMM(), kLongSideMin);
        const double w = m_sourceBitmap.width();
        const double h = m_sourceBitmap.height();
        const double bw = w >= h ? longSide : longSide * w / h;
        const double bh = w >= h ? longSide * h / w : longSide;
        return QRectF(-bw / 2, -bh / 2, bw, bh);
    }
    ensureMetrics();
    const double h = clampedBarHeight();
    const double w = m_widthModules * moduleWidthMM();
    if (m_widthModules > 0 && isUsableLength(w) && isUsableLength(h)) {
        // w / m_vectorWidth converts library units to millimetres. With w = 38, a vector width of
        // 190 and 20 units of text, t is 0.2 * 20 = 4 mm; a bar height of 10 then gives a 38 x 14
        // box starting at (-19, -7).
        double t = 0.0;
        if (showHrt() && m_vectorWidth > 1e-6 && m_textExtraHeight > 0)
            t = w / m_vectorWidth * m_textExtraHeight;
        return QRectF(-w / 2, -(h + t) / 2, w, h + t);
    }
    rebuildSourceBitmap();
    if (m_sourceBitmap.isNull() || m_sourceBitmap.height() <= 0)
        return QRectF(0, 0, 0, 0);
    const double s = h / m_sourceBitmap.height();
    const double bw = m_sourceBitmap.width() * s;
    const double bh = m_sourceBitmap.height() * s;
    return QRectF(-bw / 2, -bh / 2, bw, bh);
}

// ---- bitmaps ---------------------------------------------------------------------------

void MarkBarcode::rebuildSourceBitmap() const
{
    if (!m_sourceStale)
        return;
    // Cleared before the attempt, so a failure leaves a null image that stays until the source is
    // marked stale again, and queries do not repeat the work.
    m_sourceStale = false;
    m_sourceBitmap = QImage();
    if (m_text.isEmpty() || m_symbology == 0)
        return;
    const BarcodeHrtOptions opts = hrtOptions();
    const bool dotty = m_dotStyle != 0;
    if (is2DSymbology(m_symbology)) {
        const int p = qBound(kSourceLongSideMin, m_sourceLongSidePx, kSourceLongSideMax);
        m_sourceBitmap = BarcodeGenerator::generate(m_text, m_symbology, m_scaleFactor, p, p, opts, 0.0,
                                                    dotty, m_dotSizePercent);
    } else {
        ensureMetrics();
        const double h = clampedBarHeight();
        const double pitch = qMax(qMin(m_scan.dotSpacingH, m_scan.dotSpacingV), kMinPitch);
        // One row per dot at the finer pitch, aligned to eights: 10 mm at 0.0423 mm gives 236,
        // plus 7 is 243, and aligning down gives 240. The bounds can come last because both are
        // multiples of eight themselves.
        int n = nearestInt(h / pitch) + kBarRowsPad;
        n -= n % kBarRowsAlign;
        n = qBound(kBarRowsMin, n, kBarRowsMax);
        const double w = m_widthModules > 0 ? m_widthModules * moduleWidthMM() : m_aspect * h;
        double textPixels = 0.0;
        // n / h is rows per millimetre: 240 rows for 10 mm make 24, so 4 mm of text take 96 rows
        // below the bars. The text height is converted as in computeLocalBounds; otherwise image
        // and box would have different proportions.
        if (showHrt() && m_vectorWidth > 1e-6 && m_textExtraHeight > 0)
            textPixels = n / h * (w / m_vectorWidth * m_textExtraHeight);
        const double aspect = h > 1e-6 ? w / h : 1.0;
        m_sourceBitmap = BarcodeGenerator::generate1D(m_text, m_symbology, m_scaleFactor, n, aspect,
                                                      opts, dotty, m_dotSizePercent, textPixels);
    }
    // The inversion becomes part of the source here, so the mark image inherits it and must not be
    // inverted again.
    if (m_bitmapInvert && !m_sourceBitmap.isNull())
        m_sourceBitmap.invertPixels();
}

QSize MarkBarcode::sourceBitmapSize() const
{
    if (!m_isBitmap)
        return QSize(-1, -1);
    rebuildSourceBitmap();
    return m_sourceBitmap.size();
}

QPointF MarkBarcode::worldScaleRows(bool* finite) const
{
    const QTransform w = worldTransform();
    // Row lengths give the scale along the local axes, free of rotation: a scale of 2 turned by 30
    // degrees has m11 = 1.732 and m12 = 1, whose length is 2.
    const double sx = std::hypot(w.m11(), w.m12());
    const double sy = std::hypot(w.m21(), w.m22());
    *finite = std::isfinite(sx) && std::isfinite(sy);
    return QPointF(sx, sy);
}

void MarkBarcode::ensureSourceResolution()
{
    // 1-D symbols are left out because rebuildSourceBitmap derives their rows from bar height and
    // pitch itself.
    if (!m_isBitmap || !is2DSymbology(m_symbology))
        return;
    if (!std::isfinite(m_barHeightMM) || !std::isfinite(m_longSideMM) || !std::isfinite(m_scan.dotSpacingH)
        || !std::isfinite(m_scan.dotSpacingV)) {
        qWarning() << "[MarkBarcode::ensureSourceResolution] 字段含 NaN/Inf，跳过。" << "id=" << m_id;
        return;
    }
    rebuildSourceBitmap();
    if (m_sourceBitmap.isNull() || m_sourceBitmap.width() <= 0 || m_sourceBitmap.height() <= 0)
        return;
    const double longSide = qMax(effectiveLongSideMM(), kLongSideMin);
    const double pw = m_sourceBitmap.width();
    const double ph = m_sourceBitmap.height();
    const double physW = pw >= ph ? longSide : longSide * pw / ph;
    const double physH = pw >= ph ? longSide * ph / pw : longSide;
    if (!std::isfinite(physW) || !std::isfinite(physH)) {
        qWarning() << "[MarkBarcode::ensureSourceResolution] physW/H 非有限，跳过。" << "id=" << m_id
                   << " physW=" << physW << " physH=" << physH;
        return;
    }
    bool finite = false;
    const QPointF ws = worldScaleRows(&finite);
    if (!finite) {
        qWarning() << "[MarkBarcode::ensureSourceResolution] worldScale 非有限，跳过。" << "id=" << m_id;
        return;
    }
    const double pitch = qMax(qMin(m_scan.dotSpacingH, m_scan.dotSpacingV), kMinPitch);
    // Asks for one pixel per dot along the longer side: 20 mm scaled by 1.5 at a pitch of 0.05 mm
    // gives 600. Rounding up keeps the source from being coarser than the dots, as far as the
    // limits allow.
    const double dots = std::ceil(qMax(physW * std::abs(ws.x()), physH * std::abs(ws.y())) / pitch);
    const int n = int(qBound(double(kSourceLongSideMin), dots, double(kSourceLongSideMax)));
    if (n != m_sourceLongSidePx) {
        m_sourceLongSidePx = n;
        // The mark image is resampled from the source, so it goes with it.
        makeStale(StaleSource | ClearMarkImage);
    }
}

QSize MarkBarcode::markImageSize() const
{
    if (!m_isBitmap)
        return QSize(-1, -1);
    const QRectF b = localBounds();
    if (!(b.width() > 0) || !(b.height() > 0))
        return QSize(-1, -1);
    bool finite = false;
    const QPointF ws = worldScaleRows(&finite);
    if (!finite) {
        qWarning() << "[MarkBarcode::markImageSize] worldScale 非有限，返回空。" << "id=" << m_id;
        return QSize(-1, -1);
    }
    const double physW = std::abs(ws.x() * b.width());
    const double physH = std::abs(ws.y() * b.height());
    const double pitchH = qMax(m_scan.dotSpacingH, kMinPitch);
    const double pitchV = qMax(m_scan.dotSpacingV, kMinPitch);
    if (!std::isfinite(physW) || !std::isfinite(physH) || !std::isfinite(pitchH)
        || !std::isfinite(pitchV))
        return QSize(-1, -1);
    // Bounded as a double, so a huge count cannot overflow the int, and a tiny symbol still gets
    // one dot. At scale 1, a 20 x 10 mm box with pitches of 0.05 and 0.1 mm gives 400 x 100.
    const auto count = [](double v) {
        return int(qBound(1.0, std::round(v), double(kMarkImageMaxSide)));
    };
    return QSize(count(physW / pitchH), count(physH / pitchV));
}

void MarkBarcode::rebuildMarkImage() const
{
    // The mark image is resampled from the source: a stale source makes it
    // stale too, whichever change staled the source.
    if (!m_markImageStale && !m_sourceStale)
        return;
    rebuildSourceBitmap();
    m_markImage = QImage();
    if (m_isBitmap && !m_sourceBitmap.isNull()) {
        // Unequal pitches make dots that are not square in millimetres, so the image is stretched
        // to the dot counts and not held to the source's ratio.
        const QSize size = markImageSize();
        if (size.width() > 0 && size.height() >= 1)
            m_markImage = m_sourceBitmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_markImageStale = false;
}

void MarkBarcode::invalidateMarkImage() const
{
    m_markImageStale = true;
    m_markImage = QImage();
}

bool MarkBarcode::hasBitmap() const
{
    return m_isBitmap;
}

QImage MarkBarcode::toBitmap() const
{
    if (!m_isBitmap)
        return {};
    rebuildMarkImage();
    return m_markImage;
}

bool MarkBarcode::prefersBitmap() const
{
    return m_isBitmap;
}

void MarkBarcode::onBitmapInvertChanged()
{
    // Only pixels flip, so outline and metrics stay. The source must be rendered again because the
    // inversion is part of it.
    makeStale(StaleSource | StaleMarkImage);
}

// ---- copies and conversions ---------------------------------------------------------------

std::unique_ptr<MarkObject> MarkBarcode::clone() const
{
    // Caches are not copied, only fields they are built from. A field added to the class has to be
    // added here as well, or the copy silently keeps its default.
    auto c = std::make_unique<MarkBarcode>();
    copyBaseTo(*c, true);
    c->m_text = m_text;
    c->m_symbology = m_symbology;
    c->m_scaleFactor = m_scaleFactor;
    c->m_hrtMode = m_hrtMode;
    c->m_customHrtTextId = m_customHrtTextId;
    c->m_isBitmap = m_isBitmap;
    c->m_barHeightMM = m_barHeightMM;
    c->m_oneDFixedWidth = m_oneDFixedWidth;
    c->m_oneDTotalWidthMM = m_oneDTotalWidthMM;
    c->m_twoDFixedLongSide = m_twoDFixedLongSide;
    c->m_scan = m_scan;
    c->m_longSideMM = m_longSideMM;
    c->m_sourceLongSidePx = m_sourceLongSidePx;
    c->m_fallbackPath = m_fallbackPath;
    c->m_fallbackActive = m_fallbackActive;
    // Taken from the active flag, not from the original's in-use flag, which describes the last
    // rebuild of the original's own cache.
    c->m_fallbackInUse = m_fallbackActive;
    c->m_dotStyle = m_dotStyle;
    c->m_dotSizePercent = m_dotSizePercent;
    c->m_numbering = m_numbering;
    c->m_moduleWidthMM = m_moduleWidthMM;
    c->m_hrtSmallText = m_hrtSmallText;
    c->m_hrtBoldText = m_hrtBoldText;
    c->m_hrtEanGuard = m_hrtEanGuard;
    c->m_hrtTextGap = m_hrtTextGap;
    return c;
}

std::unique_ptr<MarkObject> MarkBarcode::toEditableShape() const
{
    // A bitmap-mode outline is only the box, so there is no symbol shape to convert.
    if (m_isBitmap)
        return nullptr;
    return MarkShape::editableFrom(*this, localPath(), kShapeCurveSegments);
}

QList<quint64> MarkBarcode::dependentObjectIds() const
{
    if (m_customHrtTextId == 0)
        return {};
    return {m_customHrtTextId};
}

void MarkBarcode::warmUpForBuild()
{
    // Fills the source, mark image and mark outline caches in one go, so that later queries find
    // them ready. Vector mode and empty content return early.
    if (!m_isBitmap || m_text.isEmpty() || m_symbology == 0)
        return;
    toBitmap();
    rebuildSourceBitmap();
    localMarkPath();
}
