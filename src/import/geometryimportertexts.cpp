/*
 * Turns source texts and barcodes into document objects in two phases. Planning decides for each
 * one whether it becomes a live object, shows its source outline or makes nothing, and which scene
 * box it covers, measuring trial objects where needed. The clean-up then uses those plans to take
 * the matching curves out of the working copy, and creation builds the final objects from the same
 * plans. Plan boxes are in source coordinates; the placement offset is added only at creation.
 * Outline ranges are indices into the element list, so the pass that uses them has to run before
 * any other removes elements.
 */
#include "import/geometryimporter.h"

#include "document/markobject.h"
#include "fonts/fontspec.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "platform/fontsubstitutes.h"

#include <QFileInfo>
#include <QFont>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

using TextElement = ImportGeometry::TextElement;
using Element = ImportGeometry::Element;
using GeometryImporterDetail::TextPlan;

constexpr double kPi = 3.14159265358979323846;

const QString kBarcodeNotice =
    QStringLiteral("条码/二维码无法重新生成，已按 EZD 源轮廓路径兜底显示（对象保留为可编辑条码/文字）");

// A code number with empty text is planned as a text instead, and then makes an object only if its
// source outline has to be shown.
bool isBarcodeElement(const TextElement& e)
{
    return e.barcodeSym >= 0 && !e.text.isEmpty();
}

// Sized by their long side; MicroPDF417 (84) is two-dimensional as well.
bool isTwoDimensional(int symbology)
{
    switch (symbology) {
    case 55:
    case 58:
    case 71:
    case 84:
    case 92:
    case 97:
    case 115:
    case 116:
        return true;
    default:
        return false;
    }
}

// Local bounds lie around the element's centre: with the centre at x = 10, local -2 to 2 becomes 8
// to 12 in the scene.
QRectF sceneBounds(const Element& e)
{
    return e.localBounds.translated(e.center);
}

// Touching edges count as inside, and so does a flat box such as that of a horizontal line, which
// QRectF::contains would refuse.
bool insideRect(const QRectF& inner, const QRectF& outer)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top()
        && inner.bottom() <= outer.bottom();
}

bool positiveSize(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

double area(const QRectF& r)
{
    return r.width() * r.height();
}

// Union of the scene bounds of the element's source outline elements.
QRectF outlineUnion(const TextElement& text, const ImportGeometry& source)
{
    if (text.outlineFirst < 0 || text.outlineCount < 1)
        return QRectF();
    QRectF united;
    bool any = false;
    // The sum is made in 64 bits so that a large first index plus count can't overflow, then cut
    // to the elements that exist.
    const qint64 end = std::min<qint64>(qint64(text.outlineFirst) + text.outlineCount, source.elements.size());
    for (qint64 i = text.outlineFirst; i < end; ++i) {
        const QRectF r = sceneBounds(source.elements.at(int(i)));
        united = any ? united.united(r) : r;
        any = true;
    }
    return united;
}

QRectF worldBounds(const MarkObject& object)
{
    return object.worldPath().boundingRect();
}

// Qt needs a pixel size above zero: 0.4 gives 1, 7.5 gives 8, and NaN or infinity gives 1.
int pixelSizeFor(double height)
{
    if (!std::isfinite(height))
        return 1;
    return int(std::max<long>(1, std::lround(height)));
}

// The height goes in as whole pixels, so the font has only a rough size. The exact size comes from
// the scale set in applyEzCadTextSizing and the fits after it.
QFont fontFor(const QString& family, const TextElement& e, bool styled)
{
    QFont font(family);
    font.setPixelSize(pixelSizeFor(e.height));
    font.setWeight(styled && e.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(styled && e.italic);
    return font;
}

FontSpec makeLibraryFontSpec(const QString& path, int pixelSize, QString* error)
{
    if (path.endsWith(QLatin1String(".shx"), Qt::CaseInsensitive))
        return FontSpec::makeShx(path, pixelSize, error);
    return FontSpec::makeNuv(path, pixelSize, error);
}

// A library path takes precedence: when nuvPath is set, specFor loads that file even if a system
// font of the same family is installed.
struct FontChoice
{
    QString family;
    QString nuvPath;
    bool usable = false;
};

// The element's own font when installed or in the library; else, when asked,
// the first installed substitute.
FontChoice chooseFont(const TextElement& e, bool trySubstitutes)
{
    FontChoice c;
    c.family = e.fontFamily;
    c.nuvPath = GeometryImporterDetail::nuvFontPathForFamily(c.family);
    c.usable = GeometryImporterDetail::fontFamilyAvailable(c.family) || !c.nuvPath.isEmpty();
    // Past this point the library path is empty, so a substitute always ends up as a system font.
    if (c.usable || !trySubstitutes)
        return c;
    const QStringList substitutes = FontSubstitutes::substituteFamilies();
    for (const QString& family : substitutes) {
        if (GeometryImporterDetail::fontFamilyAvailable(family)) {
            c.family = family;
            c.usable = true;
            break;
        }
    }
    return c;
}

FontSpec specFor(const FontChoice& c, const QFont& font, QString* error)
{
    return c.nuvPath.isEmpty() ? FontSpec::makeSystem(font) : makeLibraryFontSpec(c.nuvPath, font.pixelSize(), error);
}

// The other sizing route measures "H" and "HH" as a straight row to learn the advance, which an
// arc does not give.
bool useSourceScaleFor(const FontChoice& c, const TextElement& e)
{
    return !c.nuvPath.isEmpty() || e.layoutMode == MarkText::Arc;
}

QString displayName(const TextElement& e)
{
    return e.name.isEmpty() ? e.text.left(8) : e.name;
}

// Planning form: stretches the text onto its outline's box, then centres it there.
void fitToOutlineBox(MarkText& text, const QRectF& target)
{
    // A text measured 20 wide for a target 30 wide gets 1.5 times its horizontal scale. The box is
    // measured again afterwards because scaling can shift its centre. Without a usable target the
    // text stays as applyEzCadTextSizing left it.
    const QRectF b = worldBounds(text);
    if (!positiveSize(target) || !(b.width() > 1e-6 && b.height() > 1e-6))
        return;
    // Width and height get different factors here, so the aspect lock is off while the scale is
    // set.
    text.setKeepAspect(false);
    const QPointF s = text.scale();
    text.setScale(QPointF(s.x() * target.width() / b.width(), s.y() * target.height() / b.height()));
    text.setKeepAspect(true);
    const QRectF nb = worldBounds(text);
    if (positiveSize(nb))
        text.setPosition(text.position() + target.center() - nb.center());
}

// Creation form: solves the unrotated size from the rotated boxes, a few
// rounds because the glyph box does not scale exactly linearly.
void fitRotatedToOutline(MarkText& text, const TextElement& e, const QRectF& target, const QPointF& offset)
{
    // A w by h body turned by r fills a box of W = c*w + s*h and H = s*w + c*h. Solved for the
    // body, w = (c*W - s*H) / d with d = cos(2r). At 30 degrees a 10 by 2 body fills about 9.66 by
    // 6.73, and the formula gives 10 and 2 back.
    const double r = e.rotationDeg * kPi / 180.0;
    const double c = std::abs(std::cos(r));
    const double s = std::abs(std::sin(r));
    const double d = c * c - s * s;
    // Near 45 degrees d goes to zero and the box no longer tells width from height. From about
    // 43.6 to 46.4 degrees the text keeps the size and place it has.
    if (!(std::abs(d) > 0.05) || !positiveSize(target))
        return;
    const QPointF t((c * target.width() - s * target.height()) / d, (c * target.height() - s * target.width()) / d);
    for (int round = 0; round < 6; ++round) {
        const QRectF b = worldBounds(text);
        if (!(b.width() > 1e-6 && b.height() > 1e-6))
            return;
        const QPointF u((c * b.width() - s * b.height()) / d, (c * b.height() - s * b.width()) / d);
        // Factors of 1 remain when the measured body can't be solved to a positive size. The text
        // is then only centred, and the loop ends after that round.
        double kx = 1;
        double ky = 1;
        if (u.x() > 1e-6 && u.y() > 1e-6) {
            kx = t.x() / u.x();
            ky = t.y() / u.y();
            if (e.layoutMode == MarkText::Arc) {
                if (!(kx > 0 && ky > 0))
                    return;
                // An arc takes one common factor for both axes so that its circle stays round:
                // factors 4 and 1 become 2 and 2.
                kx = ky = std::sqrt(kx * ky);
            }
        }
        // Implausible factors, NaN included, end the fit, and the result of the rounds before
        // stands.
        if (!(kx > 0.05 && kx < 50 && ky > 0.05 && ky < 50))
            return;
        text.setKeepAspect(false);
        const QPointF scale = text.scale();
        text.setScale(QPointF(scale.x() * kx, scale.y() * ky));
        const QRectF nb = worldBounds(text);
        // The target is in source coordinates, so the placement offset is added here.
        text.setPosition(text.position() + target.center() + offset - nb.center());
        // Both factors are within 0.05 percent of 1, so another round would change next to
        // nothing.
        if (std::abs(kx - 1) < 0.0005 && std::abs(ky - 1) < 0.0005)
            return;
    }
}

// The choices go in a fixed order: the element's own font, then the source outline, then a
// substitute font if the options allow it, else a plan that makes no object. Asking first without
// substitutes is what lets the outline win over a substitute.
TextPlan planText(const TextElement& e, const ImportGeometry& source, const ImportOptions& options)
{
    TextPlan plan;
    plan.element = e;
    FontChoice font = chooseFont(e, false);
    if (!font.usable) {
        if (e.hasFallbackOutline) {
            // Here hasBounds only says that an object is wanted; the box itself stays empty, and
            // the fallback object is placed by its outline.
            plan.hasBounds = true;
            plan.useFallback = true;
            return plan;
        }
        if (!options.substituteMissingFont)
            return plan;
        font = chooseFont(e, true);
        if (!font.usable)
            return plan;
    }
    const bool plain = e.barcodeSym < 0;
    MarkText text;
    text.setText(e.text);
    text.setFontSpec(specFor(font, fontFor(font.family, e, plain), nullptr));
    text.setNuvMetrics(e.charWidth, e.height);
    if (plain)
        GeometryImporterDetail::applyEzCadTextLayout(text, e);
    GeometryImporterDetail::applyEzCadTextSizing(text, e, e.center, useSourceScaleFor(font, e));
    fitToOutlineBox(text, outlineUnion(e, source));
    const QRectF b = worldBounds(text);
    if (positiveSize(b)) {
        plan.hasBounds = true;
        // Measured without the offset, so the clean-up can compare it directly with the element
        // boxes.
        plan.bounds = b;
    }
    return plan;
}

// A barcode always gets an object. Its box comes from the symbol bounds, else the union of its
// outline elements, else the stored outline bounds. If none exists the box stays empty, and
// makeLiveBarcode falls back on the element's height and centre.
TextPlan planBarcode(const TextElement& e, const ImportGeometry& source)
{
    TextPlan plan;
    plan.element = e;
    plan.hasBounds = true;
    plan.barcodeSym = e.barcodeSym;
    const QRectF outline = outlineUnion(e, source);
    if (e.hasSymbolBounds)
        plan.bounds = e.symbolBounds;
    else if (!outline.isNull() && !(outline.width() == 0 && outline.height() == 0))
        plan.bounds = outline;
    else if (e.hasOutlineBounds)
        plan.bounds = e.outlineBounds;
    if (e.hasFallbackOutline) {
        MarkBarcode probe;
        // The arguments have to match those in configuredBarcode, so that the trial answers for
        // the object made later. An empty path means the symbol can't be generated from this text.
        probe.setBarcodeParams(e.text, e.barcodeSym, 2, false, false);
        plan.useFallback = probe.localPath().isEmpty();
    }
    return plan;
}

std::unique_ptr<MarkObject> makeLiveText(const TextPlan& plan, const ImportGeometry& source,
                                         const ImportOptions& options, const QPointF& offset, QStringList& warnings)
{
    const TextElement& e = plan.element;
    auto text = std::make_unique<MarkText>();
    text->setText(e.text);
    FontChoice font = chooseFont(e, options.substituteMissingFont);
    // No usable font: the family named by the source is still asked for, so the object keeps that
    // name.
    if (!font.usable)
        font.family = e.fontFamily;
    const QFont qfont = fontFor(font.family, e, true);
    FontSpec spec = specFor(font, qfont, nullptr);
    // A library file that is found but can't be loaded must not cost the text: it goes on with a
    // system font and a note to the user.
    if (!font.nuvPath.isEmpty() && !spec.isResolvable()) {
        warnings << QStringLiteral("字库加载失败，已使用默认字体：%1").arg(QFileInfo(font.nuvPath).fileName());
        spec = FontSpec::makeSystem(qfont);
    }
    text->setFontSpec(spec);
    text->setNuvMetrics(e.charWidth, e.height);
    if (!e.mirror.isIdentity())
        text->setExtraTransform(e.mirror);
    GeometryImporterDetail::applyEzCadTextLayout(*text, e);
    GeometryImporterDetail::applyEzCadTextSizing(*text, e, e.center + offset, useSourceScaleFor(font, e));
    text->setTextAlign(e.align);

    // With neither an outline range nor stored bounds the target stays empty, fitRotatedToOutline
    // returns at once and the sizing above stands.
    QRectF target;
    if (e.outlineFirst >= 0 && e.outlineCount >= 1)
        target = outlineUnion(e, source);
    else if (e.hasOutlineBounds)
        target = e.outlineBounds;
    fitRotatedToOutline(*text, e, target, offset);

    text->setName(displayName(e));
    GeometryImporterDetail::applyFillRule(*text, e.fills);
    // Must follow the last change of scale, rotation or position, because the path is converted
    // with the object's world transform as it is now.
    if (e.hasFallbackOutline && !e.fallbackOutline.localPath.isEmpty())
        text->setFallbackPath(GeometryImporterDetail::fallbackLocalPath(text.get(), e.fallbackOutline, offset), false);
    return text;
}

std::unique_ptr<MarkBarcode> configuredBarcode(const TextElement& e)
{
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setBarcodeParams(e.text, e.barcodeSym, 2, false, false);
    return barcode;
}

std::unique_ptr<MarkObject> makeLiveBarcode(const TextPlan& plan, const QPointF& offset)
{
    const TextElement& e = plan.element;
    auto barcode = configuredBarcode(e);
    const double w = plan.bounds.width();
    const double h = plan.bounds.height();
    if (isTwoDimensional(e.barcodeSym)) {
        // A 12 by 8 box gives a long side of 12. Without a box the element's height is used, but
        // at least 1.
        barcode->setLongSideMM(w > 0 && h > 0 ? std::max(w, h) : std::max(1.0, e.height));
        if (e.hasSymbolBounds && w > 0 && h > 0) {
            // The box holds the rotated symbol: solve the symbol's own size.
            const double r = e.rotationDeg * kPi / 180.0;
            const double c = std::abs(std::cos(r));
            const double s = std::abs(std::sin(r));
            const double d = c * c - s * s;
            // The same equations as in fitRotatedToOutline, with a wider gap around 45 degrees:
            // from about 42.1 to 47.9 degrees only the long side set above counts. At 90 degrees c
            // is 0 and d is -1, so a 20 by 10 box gives a symbol of 10 by 20.
            if (std::abs(d) > 0.1) {
                const double bw = (w * c - h * s) / d;
                const double bh = (h * c - w * s) / d;
                // Read after the long side was set, as the scale below is relative to that
                // generated size.
                const QRectF lb = barcode->localBounds();
                if (qEnvironmentVariableIsSet("EZD_DEBUG"))
                    qWarning("[EZD] barcode body bw=%.6f bh=%.6f rot=%.6f lw=%.6f lh=%.6f gen=%.6fx%.6f", w, h,
                             e.rotationDeg, bw, bh, lb.width(), lb.height());
                if (bw > 0 && bh > 0 && lb.width() > 1e-6 && lb.height() > 1e-6) {
                    const bool keep = barcode->keepAspect();
                    barcode->setKeepAspect(false);
                    barcode->setScale(QPointF(bw / lb.width(), bh / lb.height()));
                    barcode->setKeepAspect(keep);
                }
            }
        }
    } else {
        // For linear codes the height and the total width are set separately. Without a known
        // width the symbol keeps the one it generates.
        barcode->setBarHeightMM(h > 0 ? h : std::max(1.0, e.height));
        if (w > 0) {
            barcode->setOneDFixedWidth(true);
            barcode->setOneDTotalWidthMM(w);
        }
    }
    // Mirrored as texts are: a symbol marked from the back stays mirrored.
    if (!e.mirror.isIdentity())
        barcode->setExtraTransform(e.mirror);
    if (std::abs(e.rotationDeg) > 1e-12)
        barcode->setRotation(e.rotationDeg);
    // An entirely empty box has no meaningful centre, so the element's own centre is taken.
    const QPointF anchor = plan.bounds.width() == 0 && plan.bounds.height() == 0 ? e.center : plan.bounds.center();
    barcode->setPosition(anchor + offset);
    if (!e.name.isEmpty())
        barcode->setName(e.name);
    GeometryImporterDetail::applyFillRule(*barcode, e.fills);
    if (e.hasFallbackOutline && !e.fallbackOutline.localPath.isEmpty())
        barcode->setFallbackPath(GeometryImporterDetail::fallbackLocalPath(barcode.get(), e.fallbackOutline, offset),
                                 false);
    return barcode;
}

// The object shows the source outline but keeps its text or barcode settings. The outline path can
// be used as it is, since the object gets no scale or rotation, only a position. Returns null when
// the outline has no path, even though the plan asked for an object.
std::unique_ptr<MarkObject> makeFallbackObject(const TextPlan& plan, const QPointF& offset)
{
    const TextElement& e = plan.element;
    const Element& outline = e.fallbackOutline;
    if (outline.localPath.isEmpty())
        return nullptr;
    std::unique_ptr<MarkObject> object;
    if (plan.barcodeSym >= 0) {
        auto barcode = configuredBarcode(e);
        barcode->setFallbackPath(outline.localPath, true);
        object = std::move(barcode);
    } else {
        auto text = std::make_unique<MarkText>();
        text->setText(e.text);
        // The font named by the source is requested although it is not available, so the object
        // still knows its family.
        text->setFontSpec(FontSpec::makeSystem(fontFor(e.fontFamily, e, true)));
        text->setNuvMetrics(e.charWidth, e.height);
        text->setTextAlign(e.align);
        GeometryImporterDetail::applyEzCadTextLayout(*text, e);
        text->setFallbackPath(outline.localPath, true);
        object = std::move(text);
    }
    // The outline already carries the source's rotation.
    object->setPosition(outline.center + offset);
    object->setRotation(0);
    const QString name = displayName(e);
    if (!name.isEmpty())
        object->setName(name);
    // The fills come from the outline element here, while live objects take those of the text.
    GeometryImporterDetail::applyFillRule(*object, outline.fills);
    return object;
}

// The combined path holds the elements in scene coordinates and goes stale when some are removed.
// The outlines are only put side by side, not united.
void rebuildCombinedPath(ImportGeometry& work)
{
    QPainterPath combined;
    for (const Element& e : std::as_const(work.elements))
        combined.addPath(e.localPath.translated(e.center));
    work.combinedPath = combined;
}

// Plans of texts without an outline range: their glyph curves are found by
// where they lie.
bool coveredByUnlinkedText(const Element& e, const QList<QRectF>& grownBoxes)
{
    const QRectF b = sceneBounds(e);
    for (const QRectF& r : grownBoxes) {
        // At least 85 percent of the curve's box has to lie in the text's box: of a 10 by 10
        // curve, 90 square units inside are enough and 80 are not. A flat line has no area and
        // can't match here.
        if (r.intersects(b) && area(b) > 0 && area(r.intersected(b)) >= 0.85 * area(b) && area(b) <= 2 * area(r))
            return true;
    }
    if (e.localPath.isEmpty())
        return false;
    const QList<QPolygonF> polygons = e.localPath.toSubpathPolygons();
    if (polygons.size() < 2)
        return false;
    // One element may hold the glyphs of several texts, so its parts may lie in different boxes,
    // but each part has to fit wholly into one of them.
    return std::all_of(polygons.cbegin(), polygons.cend(), [&](const QPolygonF& polygon) {
        const QRectF pb = polygon.boundingRect().translated(e.center);
        return std::any_of(grownBoxes.cbegin(), grownBoxes.cend(),
                           [&pb](const QRectF& r) { return insideRect(pb, r); });
    });
}

// Pass 1: the glyph curves of texts that are made again as live objects.
void removeTextOutlines(ImportGeometry& work, const QList<TextPlan>& plans, QStringList& warnings)
{
    // Indices are only collected at first and the list is replaced at the end, so the outline
    // ranges stay valid throughout the loop.
    const QList<Element>& elements = work.elements;
    const auto placed = std::count_if(plans.cbegin(), plans.cend(), [](const TextPlan& p) { return p.hasBounds; });
    QSet<int> removal;
    bool unlinked = false;
    int removedByPlace = 0;
    QList<QRectF> grownBoxes;
    for (const TextPlan& plan : plans) {
        // The contours of fallback texts are left to the next pass, which finds them by source id.
        if (!plan.hasBounds || plan.useFallback)
            continue;
        const TextElement& e = plan.element;
        if (e.outlineFirst >= 0 && e.outlineCount >= 1) {
            const qint64 end = std::min<qint64>(qint64(e.outlineFirst) + e.outlineCount, elements.size());
            // The linked range is removed by index and is not counted for the note to the user;
            // only curves found by their place are.
            for (qint64 i = e.outlineFirst; i < end; ++i)
                removal.insert(int(i));
            const double w = plan.bounds.width();
            const double h = plan.bounds.height();
            if (!(w > 0 && h > 0))
                continue;
            // The box grows by 3 percent of its width on each side and 10 percent of its height
            // above and below: 100 by 10 becomes 106 by 12. Curves have to fit in completely.
            const QRectF box(plan.bounds.x() - 0.03 * w, plan.bounds.y() - 0.1 * h, 1.06 * w, 1.2 * h);
            const double tallest = 1.35 * std::max(1.0, h);
            for (int j = 0; j < elements.size(); ++j) {
                if (removal.contains(j))
                    continue;
                const QRectF b = sceneBounds(elements.at(j));
                if (b.height() <= tallest && insideRect(b, box)) {
                    removal.insert(j);
                    ++removedByPlace;
                }
            }
        } else {
            unlinked = true;
            if (e.outlineCount < 1) {
                // The margin is 8 percent of the height but at least 0.5: a 20 high text gets 1.6,
                // a 5 high one 0.5.
                const double m = std::max(0.5, 0.08 * plan.bounds.height());
                grownBoxes.append(plan.bounds.adjusted(-m, -m, m, m));
            }
        }
    }
    if (elements.isEmpty() || placed == 0)
        return;
    QList<Element> kept;
    kept.reserve(elements.size());
    for (int j = 0; j < elements.size(); ++j) {
        if (removal.contains(j))
            continue;
        if (unlinked && coveredByUnlinkedText(elements.at(j), grownBoxes)) {
            ++removedByPlace;
            continue;
        }
        kept.append(elements.at(j));
    }
    // Anything else inside a text's box (an underline, a small logo) goes
    // with the text; say so, the user may miss it.
    if (removedByPlace > 0)
        warnings << QStringLiteral("文字位置上的 %1 个图元已作为文字轮廓移除").arg(removedByPlace);
    // Elements are only ever dropped, so an equal size means an unchanged list.
    if (kept.size() != elements.size()) {
        work.elements = kept;
        rebuildCombinedPath(work);
    }
}

// Pass 2: the source contours that fallback objects show themselves.
void removeFallbackContours(ImportGeometry& work, const QList<TextPlan>& plans, const ImportOptions& options,
                            QStringList& warnings)
{
    // Works by source id and not by index, because the pass before may have shifted the elements.
    // Fill lines nested in the text are taken out as well as its contours.
    QSet<int> srcIds;
    bool anyFallback = false;
    bool barcodeFallback = false;
    for (const TextPlan& plan : plans) {
        if (!plan.useFallback)
            continue;
        anyFallback = true;
        barcodeFallback = barcodeFallback || plan.barcodeSym >= 0;
        for (const int id : plan.element.fallbackSrcIds)
            srcIds.insert(id);
        for (const int id : plan.element.nestedFillSrcIds)
            srcIds.insert(id);
    }
    if (!anyFallback)
        return;
    // An element with source id 0 has no source to match and stays.
    work.elements.erase(std::remove_if(work.elements.begin(), work.elements.end(),
                                       [&srcIds](const Element& e) { return e.srcId != 0 && srcIds.contains(e.srcId); }),
                        work.elements.end());
    if (barcodeFallback)
        warnings << kBarcodeNotice;
    if (options.mode == ImportOptions::OneObject)
        rebuildCombinedPath(work);
}

// Pass 3: open hatch lines exported inside closed outlines.
void filterFillLines(ImportGeometry& work, const ImportGeometry& source, const ImportOptions& options)
{
    // The texts are looked up in the source, because the working copy no longer has them. A model
    // with any text is left alone by this pass.
    if (!options.filterFillLines || qEnvironmentVariableIsSet("EZD_KEEP_FILL_LINES") || !source.texts.isEmpty())
        return;
    struct Closed
    {
        QPainterPath path;
        QRectF rect;
    };
    QList<Closed> closed;
    for (const Element& e : std::as_const(work.elements)) {
        if (e.closed && !e.localPath.isEmpty()) {
            const QPainterPath path = e.localPath.translated(e.center);
            closed.append({path, path.boundingRect()});
        }
    }
    QList<Element> kept;
    kept.reserve(work.elements.size());
    for (const Element& e : std::as_const(work.elements)) {
        // Only open elements with a path that are not marked as open lines can be hatch lines;
        // everything else is kept.
        if (!(e.fromOpenLine || e.closed || e.localPath.isEmpty())) {
            const QPointF c = sceneBounds(e).center();
            // Only the centre of the element's box is tested: a line from (2, 5) to (8, 5) in a
            // square from 0 to 10 has its centre at (5, 5) and is dropped. The quick rectangle
            // test spares most exact path tests.
            const bool inside = std::any_of(closed.cbegin(), closed.cend(), [&c](const Closed& k) {
                return k.rect.contains(c) && k.path.contains(c);
            });
            if (inside)
                continue;
        }
        kept.append(e);
    }
    if (kept.size() != work.elements.size()) {
        work.elements = kept;
        rebuildCombinedPath(work);
    }
}

// Pass 4: a diagnostic switch that keeps closed outlines only.
void keepClosedOnly(ImportGeometry& work)
{
    if (!qEnvironmentVariableIsSet("EZD_CLOSED_ONLY"))
        return;
    const auto before = work.elements.size();
    work.elements.erase(std::remove_if(work.elements.begin(), work.elements.end(),
                                       [](const Element& e) { return !e.closed; }),
                        work.elements.end());
    if (work.elements.size() != before)
        rebuildCombinedPath(work);
}

} // namespace

namespace GeometryImporterDetail {

QList<TextPlan> planTexts(const ImportGeometry& geometry, const ImportOptions& options)
{
    QList<TextPlan> plans;
    plans.reserve(geometry.texts.size());
    for (const TextElement& e : geometry.texts)
        plans.append(isBarcodeElement(e) ? planBarcode(e, geometry) : planText(e, geometry, options));
    return plans;
}

// Lists each family once, in plan order. Barcodes are left out, and so are texts that a substitute
// font made live; texts showing their source outline count as missing their font.
QString missingFontNotice(const QList<TextPlan>& plans)
{
    QStringList names;
    for (const TextPlan& plan : plans) {
        if (plan.element.barcodeSym >= 0 || (plan.hasBounds && !plan.useFallback))
            continue;
        const QString name = plan.element.fontFamily.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    if (names.isEmpty())
        return QString();
    return QStringLiteral("字体未安装，已保留可编辑文字（安装字体后重新导入可恢复）：%1").arg(names.join(QStringLiteral("、")));
}

void cleanUpElements(ImportGeometry& work, const ImportGeometry& source, const QList<TextPlan>& plans,
                     const ImportOptions& options, QStringList& warnings)
{
    // This pass has to be first, as it uses outline ranges that count positions in the untouched
    // element list. The later ones go by source id or by the elements themselves and work on what
    // is left.
    removeTextOutlines(work, plans, warnings);
    removeFallbackContours(work, plans, options, warnings);
    filterFillLines(work, source, options);
    keepClosedOnly(work);
}

void applyEzCadTextLayout(MarkText& text, const TextElement& source)
{
    text.setStrictBaselineAlign(false);
    // A negative value leaves the text's own line spacing in place.
    if (source.lineSpacing >= 0)
        text.setLineSpacing(source.lineSpacing);
    // The source has two spacing values, and the mode decides which one applies: textSpacing
    // between glyph bounds, charSpacing between advances.
    if (source.charSpacingMode == MarkText::Bounds) {
        text.setCharSpacing(source.textSpacing);
        text.setCharSpacingMode(MarkText::Bounds);
    } else {
        text.setCharSpacing(source.charSpacing);
        text.setCharSpacingMode(MarkText::Advance);
    }
    text.setCharAngle(source.charAngle);
    // Scales of 2 and 1 give an aspect of 2. A zero or mirrored scale gives the neutral 1.
    text.setCharAngleAspect(source.scaleX > 1e-9 && source.scaleY > 1e-9 ? source.scaleX / source.scaleY : 1.0);
    if (source.layoutMode == MarkText::Vertical) {
        text.setLayoutMode(MarkText::Vertical);
    } else if (source.layoutMode == MarkText::Arc) {
        text.setLayoutMode(MarkText::Arc);
        text.setArcDiameter(source.arcDiameter);
        text.setArcBaseAngle(source.arcBaseAngle);
        text.setArcLimitAngle(source.arcLimitAngle);
        text.setArcTotalAngle(source.arcTotalAngle);
    }
}

// Two routes: either the source's scale is taken as it is, or it is worked out by measuring probe
// letters in the current font. Both end with the text's box centred on the anchor, so the anchor
// means the middle of the text, not its baseline.
void applyEzCadTextSizing(MarkText& text, const TextElement& element, const QPointF& anchor, bool useSourceScale)
{
    text.setKeepAspect(false);
    text.setRotation(0);
    if (useSourceScale) {
        text.setScale(QPointF(element.scaleX, element.scaleY));
        text.setRotation(element.rotationDeg);
        text.setPosition(anchor);
    } else {
        // The probes are measured unrotated and at scale 1, so that their boxes give plain font
        // sizes.
        text.setScale(QPointF(1, 1));
        text.setPosition(anchor);
        // The real text is swapped for the probes and put back before anything else is measured.
        const QString saved = text.ownText();
        text.setText(QStringLiteral("H"));
        const QRectF h = worldBounds(text);
        text.setText(QStringLiteral("HH"));
        const QRectF hh = worldBounds(text);
        text.setText(saved);

        // With a height of 10, a vertical scale of 1 and a probe box 7 high, this gives 6.95 / 7,
        // about 0.993.
        double vertical = h.height() > 1e-6 ? element.height * std::abs(element.scaleY) * 0.695 / h.height()
                                            : element.scaleY;
        const double advance = element.charWidth * std::abs(element.scaleX);
        // The difference between "HH" and "H" is one full advance, side gaps included. With widths
        // of 13 and 5 the advance is 8, and a wanted width of 6 gives a scale of 0.75.
        double horizontal = element.charWidth > 0.001 && h.width() > 1e-6 && advance > 1e-6
            ? advance / std::max(hh.width() - h.width(), 1e-6)
            : element.scaleX;
        // A measured scale outside 0.05 to 5 is taken as a failed measurement and replaced by the
        // source's value.
        const auto inRange = [](double f) { return std::abs(f) > 0.05 && std::abs(f) < 5.0; };
        if (!inRange(vertical))
            vertical = element.scaleY;
        if (!inRange(horizontal))
            horizontal = element.scaleX;
        // The calculation above used absolute values, so the sign of a flipped text is put back
        // here.
        if (element.scaleY < 0 && vertical >= 0)
            vertical = -vertical;
        if (element.scaleX < 0 && horizontal >= 0)
            horizontal = -horizontal;
        text.setScale(QPointF(horizontal, vertical));
        text.setRotation(element.rotationDeg);
    }
    // Centring comes after scale and rotation because both change the box. A text without a
    // visible box stays with its position at the anchor.
    const QRectF b = worldBounds(text);
    if (positiveSize(b))
        text.setPosition(text.position() + anchor - b.center());
    text.setKeepAspect(true);
}

// Maps the outline from the scene back through the object's transform, so that drawing it with
// that transform puts it where the source had it. For an object at (10, 0) without scale or
// rotation, the scene point (12, 0) becomes (2, 0).
QPainterPath fallbackLocalPath(const MarkObject* object, const Element& outline, const QPointF& offset)
{
    if (outline.localPath.isEmpty())
        return QPainterPath();
    const QPainterPath world = outline.localPath.translated(outline.center + offset);
    if (!object)
        return world;
    bool invertible = false;
    const QTransform inverse = object->worldTransform().inverted(&invertible);
    // A transform with a zero scale can't be inverted; the outline then keeps its own local
    // coordinates.
    return invertible ? inverse.map(world) : outline.localPath;
}

std::unique_ptr<MarkObject> makePlannedObject(const TextPlan& plan, const ImportGeometry& source,
                                              const ImportOptions& options, const QPointF& offset,
                                              QStringList& warnings)
{
    if (!plan.hasBounds)
        return nullptr;
    // Tested before the empty text, so that a source without text can still show its outline. That
    // route may return null as well.
    if (plan.useFallback)
        return makeFallbackObject(plan, offset);
    if (plan.element.text.isEmpty())
        return nullptr;
    if (plan.barcodeSym >= 0)
        return makeLiveBarcode(plan, offset);
    return makeLiveText(plan, source, options, offset, warnings);
}

} // namespace GeometryImporterDetail
