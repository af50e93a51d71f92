/*
 * Turns a string, a font spec and layout settings into outlines, bounds and, in bitmap mode,
 * rendered images. Setters that affect the look raise dirty flags, and the getters rebuild lazily
 * from buildTextPath() while holding m_mutex. These rebuilds call one another with the lock held,
 * so the mutex has to be recursive. Layout needs the GUI thread: elsewhere a stale cache yields an
 * empty result and stays stale, which is why warmUpForBuild() fills the caches ahead of time. In
 * bitmap mode the source bitmap is drawn first and the mark image is derived from it.
 */
#include "objects/marktext.h"

#include "document/comparerules.h"
#include "document/markdocument.h"
#include "fonts/nuvfont.h"
#include "fonts/shxfont.h"
#include "objects/markshape.h"
#include "objects/marktext_p.h"
#include "objects/textbarcodelink.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace MarkTextDetail {

// False as well when no application object exists or it is a plain QCoreApplication, because Qt's
// font classes need a QGuiApplication.
bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<const QGuiApplication*>(app)
        && QThread::currentThread() == app->thread();
}

// Gives the methods that return a path by reference something to return when there is no outline;
// the static outlives every caller.
const QPainterPath& emptyPath()
{
    static const QPainterPath empty;
    return empty;
}

} // namespace MarkTextDetail

using MarkTextDetail::emptyPath;
using MarkTextDetail::onGuiThread;

namespace {

constexpr const char* kDefaultFamily = "Arial";
constexpr int kDefaultPixelSize = 20;
constexpr double kMinDotPitch = 0.001;
constexpr double kMinPenWidth = 1.5;
constexpr double kPenWidthDivisor = 256.0;
constexpr double kCapProbePixelSize = 100.0;
constexpr double kCapFallbackRatio = 1.35;
constexpr double kZero = 1e-12;
constexpr double kFloor = 1e-6;

// Stroke-font metrics carry -1 for "not set", so they compare shifted by 2.
bool metricEqual(double a, double b)
{
    // qFuzzyCompare is relative and breaks down near zero. The shift turns an unset -1 into 1, so
    // two unset values compare equal and neither argument comes close to 0.
    return qFuzzyCompare(2.0 + a, 2.0 + b);
}

// Folds zero, negative, NaN and infinite input into the single value -1, which keeps metricEqual()
// free of special cases.
double metricOrUnset(double v)
{
    return std::isfinite(v) && v > 0.0 ? v : -1.0;
}

int roundedPixels(double v)
{
    if (!std::isfinite(v))
        return 1;
    const double r = std::round(v);
    return int(std::clamp(r, 1.0, double(MarkText::kMaxImageSide)));
}

} // namespace

// ---- construction and text ------------------------------------------------------------

MarkText::MarkText()
    : MarkObject(MarkObjectType::Text)
{
    QFont font(QString::fromLatin1(kDefaultFamily));
    // A pixel size, unlike a point size, does not vary with the screen's DPI.
    font.setPixelSize(kDefaultPixelSize);
    m_fontSpec = FontSpec::makeSystem(font);
}

MarkText::~MarkText() = default;

// With a barcode linked, the content is read from the document on each call. A missing document or
// a failed lookup gives an empty string, not the stored m_text, which shows again once the link id
// returns to 0.
QString MarkText::text() const
{
    if (m_sourceBarcodeId == 0)
        return m_text;
    if (!m_document)
        return QString();
    QString content;
    if (TextBarcodeLink::barcodeContent(m_document->findById(m_sourceBarcodeId), &content))
        return content;
    return QString();
}

// The limit counts UTF-16 units, not visible characters. When the last unit kept would be the
// first half of a pair, the result is one unit shorter than the limit.
QString MarkText::boundedText(const QString& text) const
{
    if (text.size() <= kMaxTextLength)
        return text;
    qsizetype keep = kMaxTextLength;
    if (text.at(keep - 1).isHighSurrogate())
        --keep; // never split a surrogate pair
    qWarning() << "[MarkText] 文本过长，已截断" << "id=" << m_id << "length=" << text.size()
               << "cap=" << kMaxTextLength;
    return text.left(keep);
}

// ---- cache flags -------------------------------------------------------------------------

void MarkText::invalidateAllCaches() const
{
    m_pathDirty = true;
    m_boundsDirty = true;
    m_markPathDirty = true;
    m_sourceBitmapDirty = true;
    m_markImageDirty = true;
    invalidateGeometryCache();
}

// The flags go up before onGeometryChanged() runs, so anything that reads the outline from there
// gets the new state and not the old cache.
void MarkText::fullRebuild()
{
    invalidateAllCaches();
    markDirty();
    markFillDirty();
    onGeometryChanged();
}

// Arc values are stored in any layout mode but cost a rebuild only in Arc. Nothing is lost,
// because switching to Arc later through setLayoutMode() rebuilds everything.
void MarkText::rebuildArcIfArcLayout()
{
    if (m_layoutMode == Arc)
        fullRebuild();
}

void MarkText::markBitmapsDirty() const
{
    m_sourceBitmapDirty = true;
    m_markImageDirty = true;
}

// ---- setters --------------------------------------------------------------------------------

void MarkText::setText(const QString& text)
{
    // Linked text comes from the barcode, so a direct edit is ignored without notice.
    if (m_sourceBarcodeId != 0)
        return;
    // Bound first, then compare: an overlong string that truncates to the current text counts as
    // no change.
    const QString bounded = boundedText(text);
    if (bounded == m_text)
        return;
    m_text = bounded;
    m_fallbackPath = QPainterPath();
    m_fallbackActive = false;
    fullRebuild();
}

void MarkText::setFontSpec(const FontSpec& spec)
{
    if (spec == m_fontSpec)
        return;
    m_fontSpec = spec;
    m_fallbackPath = QPainterPath();
    m_fallbackActive = false;
    fullRebuild();
}

// Edits a copy and hands it to setFontSpec(), so the comparison, the reset of the fallback outline
// and the rebuild stay in one place.
void MarkText::setFontPixelSize(int px)
{
    if (px <= 0 || px == m_fontSpec.font.pixelSize())
        return;
    FontSpec spec = m_fontSpec;
    spec.setPixelSize(px);
    setFontSpec(spec);
}

// With a barcode linked, the text argument is ignored but the font still applies. There is no
// equality check, so each call rebuilds.
void MarkText::setTextAndFont(const QString& text, const QFont& font)
{
    if (m_sourceBarcodeId == 0)
        m_text = boundedText(text);
    m_fontSpec = FontSpec::makeSystem(font);
    // A new text and font are laid out from the font, as setText and
    // setFontSpec do; the imported outline no longer describes them.
    m_fallbackPath = QPainterPath();
    m_fallbackActive = false;
    fullRebuild();
}

void MarkText::setLayoutMode(LayoutMode mode)
{
    if (mode == m_layoutMode)
        return;
    m_layoutMode = mode;
    fullRebuild();
}

void MarkText::setCharSpacingMode(CharSpacingMode mode)
{
    if (mode == m_charSpacingMode)
        return;
    m_charSpacingMode = mode;
    fullRebuild();
}

void MarkText::setTextAlign(int align)
{
    if (align == m_textAlign)
        return;
    m_textAlign = align;
    fullRebuild();
}

void MarkText::setCharSpacing(double mm)
{
    if (!std::isfinite(mm) || CompareRules::shiftedEqual(mm, m_charSpacing))
        return;
    m_charSpacing = mm;
    fullRebuild();
}

void MarkText::setCharAngle(double degrees)
{
    if (!std::isfinite(degrees) || CompareRules::shiftedEqual(degrees, m_charAngle))
        return;
    m_charAngle = degrees;
    fullRebuild();
}

void MarkText::setCharAngleAspect(double aspect)
{
    // The aspect must be above zero, unlike the spacings and angles, which accept any finite
    // value.
    if (!std::isfinite(aspect) || aspect <= 0.0
        || CompareRules::shiftedEqual(aspect, m_charAngleAspect))
        return;
    m_charAngleAspect = aspect;
    fullRebuild();
}

void MarkText::setLineSpacing(double mm)
{
    if (!std::isfinite(mm) || CompareRules::shiftedEqual(mm, m_lineSpacing))
        return;
    m_lineSpacing = mm;
    fullRebuild();
}

void MarkText::setStrictBaselineAlign(bool on)
{
    if (on == m_strictBaselineAlign)
        return;
    m_strictBaselineAlign = on;
    fullRebuild();
}

// Refreshes the fill alone; the outline and bounds caches remain valid.
void MarkText::setPerCharFill(bool on)
{
    if (on == m_perCharFill)
        return;
    m_perCharFill = on;
    markFillDirty();
}

void MarkText::setArcDiameter(double mm)
{
    if (!std::isfinite(mm) || CompareRules::shiftedEqual(mm, m_arcDiameter))
        return;
    m_arcDiameter = mm;
    rebuildArcIfArcLayout();
}

void MarkText::setArcBaseAngle(double degrees)
{
    if (!std::isfinite(degrees) || CompareRules::shiftedEqual(degrees, m_arcBaseAngle))
        return;
    m_arcBaseAngle = degrees;
    rebuildArcIfArcLayout();
}

void MarkText::setArcTotalAngle(double degrees)
{
    if (!std::isfinite(degrees) || CompareRules::shiftedEqual(degrees, m_arcTotalAngle))
        return;
    m_arcTotalAngle = degrees;
    rebuildArcIfArcLayout();
}

void MarkText::setArcLimitAngle(bool on)
{
    if (on == m_arcLimitAngle)
        return;
    m_arcLimitAngle = on;
    rebuildArcIfArcLayout();
}

void MarkText::setNuvMetrics(double charWidth, double height)
{
    const double w = metricOrUnset(charWidth);
    const double h = metricOrUnset(height);
    if (metricEqual(w, m_nuvCharWidth) && metricEqual(h, m_nuvHeight))
        return;
    m_nuvCharWidth = w;
    m_nuvHeight = h;
    fullRebuild();
}

// An inactive path is kept too: fallbackUsable() turns to it when the font cannot be rendered. An
// empty path is never active, whatever the flag says.
void MarkText::setFallbackPath(const QPainterPath& path, bool active)
{
    m_fallbackPath = path;
    m_fallbackActive = active && !path.isEmpty();
    fullRebuild();
}

void MarkText::clearFallbackPath()
{
    if (!m_fallbackActive && m_fallbackPath.isEmpty())
        return;
    m_fallbackPath = QPainterPath();
    m_fallbackActive = false;
    fullRebuild();
}

void MarkText::setSourceBarcodeId(quint64 id)
{
    if (id == m_sourceBarcodeId)
        return;
    m_sourceBarcodeId = id;
    fullRebuild();
}

// Linked content can change without any setter here being called, and the caches do not notice by
// themselves. Call this after such a change.
void MarkText::refreshDerivedContent()
{
    fullRebuild();
}

void MarkText::setIsBitmap(bool on)
{
    if (on == m_isBitmap)
        return;
    m_isBitmap = on;
    fullRebuild();
}

// Changes how many pixels the images get, not the shape of the text, so the path and bounds flags
// are left alone.
void MarkText::setDotSpacingH(double mm)
{
    if (!BitmapScanSettings::isUsableSpacing(mm) || CompareRules::shiftedEqual(mm, m_scan.dotSpacingH))
        return;
    m_scan.dotSpacingH = mm;
    invalidateMarkImage();
    markBitmapsDirty();
    onGeometryChanged();
}

void MarkText::setDotSpacingV(double mm)
{
    if (!BitmapScanSettings::isUsableSpacing(mm) || CompareRules::shiftedEqual(mm, m_scan.dotSpacingV))
        return;
    m_scan.dotSpacingV = mm;
    invalidateMarkImage();
    markBitmapsDirty();
    onGeometryChanged();
}

// Has a visible effect only for system fonts; rebuildSourceBitmap() strokes the other kinds
// whatever this flag says.
void MarkText::setBitmapFill(bool on)
{
    if (on == m_bitmapFill)
        return;
    m_bitmapFill = on;
    markBitmapsDirty();
    markDirty();
    onGeometryChanged();
}

void MarkText::setLongSideMM(double mm)
{
    if (!std::isfinite(mm) || mm <= 0.0 || CompareRules::shiftedEqual(mm, m_longSideMM))
        return;
    m_longSideMM = mm;
    markDirty();
}

void MarkText::setSourceLongSidePx(int px)
{
    if (px <= 0)
        return;
    m_sourceLongSidePx = px;
}

void MarkText::setNumberingConfig(const NumberingConfig& config)
{
    if (config == m_numberingConfig)
        return;
    m_numberingConfig = config;
}

void MarkText::setScale(const QPointF& s)
{
    const QPointF old = m_scale;
    MarkObject::setScale(s);
    // Compares what the base class stored, not the argument, so the test reflects the scale really
    // in force.
    if (CompareRules::shiftedEqual(old.x(), m_scale.x())
        && CompareRules::shiftedEqual(old.y(), m_scale.y())) {
        markBitmapsDirty();
        return;
    }
    if (m_layoutMode == Arc) {
        // The arc keeps its diameter in world millimetres while the glyphs
        // follow the scale.
        const double mo = (std::abs(old.x()) + std::abs(old.y())) / 2.0;
        const double mn = (std::abs(m_scale.x()) + std::abs(m_scale.y())) / 2.0;
        if (std::isfinite(mo) && std::isfinite(mn) && mo > kFloor && mn > kFloor) {
            // Going from a mean scale of 1 to 2 gives r = 0.5: a diameter of 40 becomes 20
            // locally, which is still 40 in the world.
            const double r = mo / mn;
            if (std::isfinite(r) && !qFuzzyCompare(1.0 + r, 2.0)
                && std::isfinite(m_arcDiameter * r)) {
                m_arcDiameter *= r;
                invalidateAllCaches();
            }
        }
    }
    // The layout compensates the slant for the ratio of the scale factors.
    if (std::abs(m_charAngle) > kZero)
        invalidateAllCaches();
    invalidateGeometryCache();
    onGeometryChanged();
    markBitmapsDirty();
}

// ---- outline and bounds ---------------------------------------------------------------------

bool MarkText::fallbackUsable() const
{
    return !m_fallbackPath.isEmpty() && (m_fallbackActive || !fontRenderAvailable(m_fontSpec));
}

bool MarkText::isFallbackInUse() const
{
    return fallbackUsable();
}

bool MarkText::fontRenderAvailable(const FontSpec& spec)
{
    if (spec.kind == FontSpec::kNuv) {
        // File-based fonts count as available once their cache has loaded them; a null pointer or
        // a failed load gives false.
        const QSharedPointer<NuvFont> font = NuvFontCache::findOrLoad(spec.resolveFilePath());
        return font && font->loaded;
    }
    if (spec.kind == FontSpec::kShx) {
        const QSharedPointer<ShxFont> font = ShxFontCache::findOrLoad(spec.resolveFilePath());
        return font && font->isLoaded();
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QString family = spec.font.family().trimmed();
    if (family.isEmpty())
        return false;
    // QFontInfo reports the font really chosen. If the requested family is not installed, Qt
    // substitutes another, the names differ and the result is false.
    return QFontInfo(spec.font).family().compare(family, Qt::CaseInsensitive) == 0;
}

int MarkText::pixelSizeForCapHeightMM(double capHeightMm, const QString& family)
{
    // Written as a negated comparison so that NaN is rejected too.
    if (!(capHeightMm > 0.0) || !std::isfinite(capHeightMm))
        return 1;
    QFont font(family);
    font.setPixelSize(int(kCapProbePixelSize));
    const double cap = capHeightOf(font);
    const double p = cap > kFloor ? capHeightMm * kCapProbePixelSize / cap
                                  : capHeightMm * kCapFallbackRatio;
    const double r = std::round(p);
    if (!(r > 0.0))
        return 1;
    return r >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(r);
}

// The order matters: the imported outline comes before everything else, then bitmap mode reduces
// the text to the rectangle of its image, and only then are real glyph outlines used. Callers that
// need glyphs in bitmap mode use localMarkPath().
QPainterPath MarkText::chooseOutline() const
{
    if (fallbackUsable())
        return m_fallbackPath;
    if (m_isBitmap) {
        const QRectF r = computeLocalBounds();
        QPainterPath p;
        if (r.width() > 0.0 && r.height() > 0.0)
            p.addRect(r);
        return p;
    }
    return buildTextPath();
}

// Returns a reference to the cache itself, so its contents change with the next rebuild. Off the
// GUI thread a clean cache is still served; a stale one gives the shared empty path and keeps its
// flag.
const QPainterPath& MarkText::localPath() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_pathDirty)
        return m_pathCache;
    if (!onGuiThread()) {
        qWarning() << "[MarkText] rebuildPath 在非 GUI 线程调用";
        return emptyPath();
    }
    m_pathCache = chooseOutline();
    m_pathDirty = false;
    return m_pathCache;
}

void MarkText::rebuildPath() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_pathDirty)
        return;
    if (!onGuiThread()) {
        qWarning() << "[MarkText] rebuildPath 在非 GUI 线程调用";
        return;
    }
    m_pathCache = chooseOutline();
    m_pathDirty = false;
}

QPointF MarkText::arcCenterLocal() const
{
    // Brings the layout up to date first, so the centre read below belongs to the current
    // settings.
    localPath();
    QMutexLocker lock(&m_mutex);
    return m_arcCenter;
}

// Returns a copy of what is stored at the moment and does not trigger a rebuild; call localPath()
// first if the settings may have changed.
QList<MarkText::CharCache> MarkText::charCaches() const
{
    QMutexLocker lock(&m_mutex);
    return m_charCaches;
}

QRectF MarkText::computeLocalBounds() const
{
    if (fallbackUsable())
        return m_fallbackPath.boundingRect();
    if (!m_isBitmap)
        return MarkObject::computeLocalBounds();
    QMutexLocker lock(&m_mutex);
    if (!m_boundsDirty)
        return m_boundsCache;
    if (!onGuiThread()) {
        qWarning() << "[MarkText] computeLocalBounds 在非 GUI 线程调用";
        return QRectF(0, 0, 0, 0);
    }
    // Takes the size from the glyph layout, not from localPath(), which in bitmap mode is itself
    // built from these bounds and would recurse.
    const QRectF r = buildTextPath().boundingRect();
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        m_boundsCache = QRectF(0, 0, 0, 0);
    else if (m_layoutMode == Arc)
        m_boundsCache = r;
    else
        m_boundsCache = QRectF(-r.width() / 2.0, -r.height() / 2.0, r.width(), r.height());
    m_boundsDirty = false;
    return m_boundsCache;
}

// ---- control point ------------------------------------------------------------------------------

QList<QPointF> MarkText::controlPoints() const
{
    if (m_layoutMode != Arc)
        return {};
    localPath();
    return {arcCenterLocal()};
}

// Dragging the arc centre moves the whole object; the arc settings do not change. With a scale of
// 2 and no rotation, a local offset of (3, 0) shifts the position by (6, 0).
void MarkText::setControlPoint(int index, const QPointF& point)
{
    if (m_layoutMode != Arc || index != 0)
        return;
    localPath();
    const QPointF d = point - arcCenterLocal();
    // An offset, so only the linear part of the transform applies.
    const QTransform t = localOffsetTransform();
    const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0.0, 0.0);
    setPosition(m_position + linear.map(d));
}

Qt::CursorShape MarkText::controlPointCursor(int) const
{
    return Qt::SizeAllCursor;
}

// ---- object protocol -----------------------------------------------------------------------------

std::unique_ptr<MarkObject> MarkText::toEditableShape() const
{
    // In bitmap mode localPath() is just a rectangle, so there are no glyph curves to edit.
    // Callers must expect nullptr.
    if (m_isBitmap)
        return nullptr;
    return MarkShape::editableFrom(*this, localPath(), kEditableShapeCurveSegments);
}

// A new setting has to be added to this list, or copies silently get its default. Cached outlines
// and images are not copied; the clone starts with all of them stale and builds its own.
std::unique_ptr<MarkObject> MarkText::clone() const
{
    auto c = std::make_unique<MarkText>();
    copyBaseTo(*c, true);
    c->m_text = boundedText(m_text);
    c->m_sourceBarcodeId = m_sourceBarcodeId;
    c->m_fontSpec = m_fontSpec;
    c->m_nuvCharWidth = m_nuvCharWidth;
    c->m_nuvHeight = m_nuvHeight;
    c->m_fallbackPath = m_fallbackPath;
    c->m_fallbackActive = m_fallbackActive;
    c->m_layoutMode = m_layoutMode;
    c->m_charSpacingMode = m_charSpacingMode;
    c->m_charSpacing = m_charSpacing;
    c->m_charAngle = m_charAngle;
    c->m_charAngleAspect = m_charAngleAspect;
    c->m_lineSpacing = m_lineSpacing;
    c->m_textAlign = m_textAlign;
    c->m_perCharFill = m_perCharFill;
    c->m_arcDiameter = m_arcDiameter;
    c->m_arcBaseAngle = m_arcBaseAngle;
    c->m_arcLimitAngle = m_arcLimitAngle;
    c->m_arcTotalAngle = m_arcTotalAngle;
    c->m_isBitmap = m_isBitmap;
    c->m_scan = m_scan;
    c->m_longSideMM = m_longSideMM;
    c->m_sourceLongSidePx = m_sourceLongSidePx;
    c->m_bitmapFill = m_bitmapFill;
    c->m_strictBaselineAlign = m_strictBaselineAlign;
    c->m_numberingConfig = m_numberingConfig;
    c->invalidateAllCaches();
    return c;
}

// Must run on the GUI thread, otherwise it returns without doing anything. Afterwards other
// threads can read the clean caches until the next setter makes them stale.
void MarkText::warmUpForBuild()
{
    QString shown = m_text;
    if (m_sourceBarcodeId != 0) {
        // A broken link has nothing to lay out, so no caches are built for it.
        if (!m_document
            || !TextBarcodeLink::barcodeContent(m_document->findById(m_sourceBarcodeId), &shown))
            return;
    }
    if (shown.isEmpty() || !onGuiThread())
        return;
    localPath();
    localBounds();
    for (int g = 0; g < kFillGroupCount; ++g)
        localFillPath(g);
    if (m_isBitmap) {
        toBitmap();
        rebuildSourceBitmap();
        localMarkPath();
    }
}

// ---- bitmap mode ----------------------------------------------------------------------------------

bool MarkText::hasBitmap() const
{
    return m_isBitmap;
}

bool MarkText::prefersBitmap() const
{
    return m_isBitmap;
}

QImage MarkText::toBitmap() const
{
    if (!m_isBitmap)
        return QImage();
    rebuildMarkImage();
    QMutexLocker lock(&m_mutex);
    return m_markImage;
}

// In bitmap mode this holds the real glyph outline, while localPath() holds only the image
// rectangle.
const QPainterPath& MarkText::localMarkPath() const
{
    if (!m_isBitmap)
        return MarkObject::localMarkPath();
    QMutexLocker lock(&m_mutex);
    // Off the GUI thread the layout yields nothing; the flag stays set so the
    // next call on the GUI thread builds the real outline.
    if (m_markPathDirty && onGuiThread()) {
        m_markPathCache = buildTextPath();
        m_markPathDirty = false;
    }
    return m_markPathDirty ? emptyPath() : m_markPathCache;
}

// Converts world size to pixels: a local width of 10 mm at scale 2 with a pitch of 0.05 gives 20 /
// 0.05 = 400. Empty or non-finite sizes give (-1, -1).
QSize MarkText::imageSizeRule() const
{
    const QRectF lb = computeLocalBounds();
    if (!(lb.width() > 0.0) || !(lb.height() > 0.0))
        return QSize(-1, -1);
    const QTransform w = worldTransform();
    // The lengths of the transformed axis vectors give the scale of each axis even when the object
    // is rotated, where m11 alone would shrink.
    const double ax = std::hypot(w.m11(), w.m12());
    const double ay = std::hypot(w.m21(), w.m22());
    const double wmm = std::abs(lb.width() * ax);
    const double hmm = std::abs(lb.height() * ay);
    if (!std::isfinite(wmm) || !std::isfinite(hmm))
        return QSize(-1, -1);
    return QSize(roundedPixels(wmm / std::max(m_scan.dotSpacingH, kMinDotPitch)),
                 roundedPixels(hmm / std::max(m_scan.dotSpacingV, kMinDotPitch)));
}

QSize MarkText::markImageSize() const
{
    if (!m_isBitmap)
        return QSize(-1, -1);
    return imageSizeRule();
}

// Renders first if the bitmap is stale. (-1, -1) means not in bitmap mode, (0, 0) means there is
// no image.
QSize MarkText::sourceBitmapSize() const
{
    if (!m_isBitmap)
        return QSize(-1, -1);
    rebuildSourceBitmap();
    QMutexLocker lock(&m_mutex);
    return m_sourceBitmap.isNull() ? QSize(0, 0) : m_sourceBitmap.size();
}

void MarkText::rebuildSourceBitmap() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_sourceBitmapDirty)
        return;
    if (text().isEmpty()) {
        m_sourceBitmap = QImage();
        // Nothing to draw is a finished result, so the flag is cleared. The off-thread case below
        // leaves it set, so that a later call tries again.
        m_sourceBitmapDirty = false;
        return;
    }
    if (!onGuiThread()) {
        qWarning() << "[MarkText] rebuildSourceBitmap 在非 GUI 线程调用";
        m_sourceBitmap = QImage();
        return;
    }
    const QPainterPath p = buildTextPath();
    const QRectF pb = p.boundingRect();
    const QSize size = imageSizeRule();
    if (!(pb.width() >= kFloor) || !(pb.height() >= kFloor) || size.width() <= 0
        || size.height() <= 0) {
        m_sourceBitmap = QImage();
        m_sourceBitmapDirty = false;
        return;
    }
    const double pw = size.width();
    const double ph = size.height();
    const double sx = pw / pb.width();
    const double sy = ph / pb.height();
    // Stretches the outline's box onto the full image, each axis on its own. With a left edge of
    // -5, a width of 10 and 200 pixels, sx is 20 and the shift is 100, so -5 lands on 0 and 5 on
    // 200.
    const QTransform toImage(sx, 0.0, 0.0, sy, -pb.x() * sx, -pb.y() * sy);

    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull()) {
        // Up to 8192 x 8192 pixels: the allocation itself can fail.
        qWarning() << "[MarkText] 位图内存不足" << "id=" << m_id << "size=" << size;
        m_sourceBitmap = QImage();
        // Cleared so that a failed allocation is not repeated on every call; the next invalidation
        // allows another attempt.
        m_sourceBitmapDirty = false;
        return;
    }
    // A new QImage has undefined pixels, so the background must be painted before anything is
    // drawn.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        if (m_bitmapFill && m_fontSpec.kind == FontSpec::kSystem) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        } else {
            // SHX and stroke outlines are strokes: they are drawn, not filled.
            QPen pen(Qt::black);
            // The pen grows with the longer side: 1024 pixels give a width of 4. Below 384 pixels
            // the minimum of 1.5 applies.
            pen.setWidthF(std::max(kMinPenWidth, std::max(pw, ph) / kPenWidthDivisor));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(toImage.map(p));
    }
    if (m_bitmapInvert)
        image.invertPixels(QImage::InvertRgb);
    m_sourceBitmap = image;
    m_sourceBitmapDirty = false;
}

void MarkText::rebuildMarkImage() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_markImageDirty)
        return;
    // The lock is already held here and is taken again inside; the source has to be current before
    // the mark image can be derived from it.
    rebuildSourceBitmap();
    // A source bitmap left stale (asked for off the GUI thread) keeps the mark
    // image stale too, so the next call on the GUI thread renders both.
    if (m_sourceBitmapDirty) {
        m_markImage = QImage();
        return;
    }
    m_markImage = QImage();
    if (m_isBitmap && !m_sourceBitmap.isNull()) {
        const QSize s = markImageSize();
        if (s.width() > 0 && s.height() > 0) {
            // With equal sizes the two images share their pixel data through Qt's implicit
            // sharing; otherwise the source is stretched to fit without keeping its proportions.
            m_markImage = s == m_sourceBitmap.size()
                ? m_sourceBitmap
                : m_sourceBitmap.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    m_markImageDirty = false;
}

// Releases the image at once, whereas markBitmapsDirty() only raises flags and leaves the old
// pixels in memory.
void MarkText::invalidateMarkImage() const
{
    QMutexLocker lock(&m_mutex);
    m_markImageDirty = true;
    m_markImage = QImage();
}

// Inversion is baked into the source bitmap's pixels, so both images have to be rendered again,
// while outline and bounds stay valid.
void MarkText::onBitmapInvertChanged()
{
    markBitmapsDirty();
}
