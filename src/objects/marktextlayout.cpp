// The layout engine of MarkText and its per-character fill.

#include "objects/marktext.h"

#include "fill/fillalgorithm.h"
#include "fonts/nuvfont.h"
#include "fonts/shxfont.h"
#include "objects/marktext_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QtMath>

#include <algorithm>
#include <cmath>

using MarkTextDetail::emptyPath;
using MarkTextDetail::onGuiThread;

namespace {

// System-font glyphs up to this size are outlined at it without hinting and
// scaled down, so small texts keep the full outline precision.
constexpr int kRenderPixelSize = 256;
// Slant angles, shear factors and character spacings no larger than this count as zero.
constexpr double kZero = 1e-12;
constexpr double kScaleFloor = 1e-9;
// Smallest radius and smallest line angle, in radians, that the arc layout divides by.
constexpr double kArcFloor = 1e-6;
constexpr double kDescentRatio = 0.2;
constexpr double kBlankAdvanceRatio = 0.4;
constexpr double kStrokeGapWithMetrics = 0.4;
constexpr double kStrokeGapRatio = 0.05;
constexpr double kStrokeWidthFactor = 0.125;
constexpr double kStrokeHeightFactor = 0.0625;
constexpr float kShxEmLimit = 500.0f;
constexpr float kShxEmDivisor = 100.0f;
// Start value of the search for a glyph's left and right edge. If it survives the search, the
// glyph has no points.
constexpr double kStrokeStartMin = 1e9;
constexpr const char* kSubstituteFamily = "Arial";

// One character before placement. The path already has its final size, so the layouts only
// translate or rotate it.
struct CharInfo
{
    QPainterPath path; // at its own origin, baseline at y = 0
    double advance = 0.0;
};

using Line = QList<CharInfo>;

// Points on the baseline stay where they are, since their y is 0. With y pointing down, the top of
// a glyph is negative: for k = 0.5 the point (0, -10) moves to (5, -10).
QTransform shear(double k)
{
    // x' = x - k*y: a positive slant leans the tops towards +x.
    return QTransform(1.0, 0.0, -k, 1.0, 0.0, 0.0);
}

QPainterPath scaled(const QPainterPath& p, double f)
{
    if (qFuzzyCompare(f, 1.0))
        return p;
    return QTransform::fromScale(f, f).map(p);
}

QPainterPath charOutline(const QFont& font, QChar ch)
{
    QPainterPath p;
    p.addText(0.0, 0.0, font, QString(ch));
    return p;
}

// The font the glyphs are outlined in, and the factor back to the chosen size.
QFont renderFont(const QFont& specFont, int ps, double* f)
{
    // A size of 64 is outlined at 256 and gets the factor 0.25. Sizes from 256 up are outlined as
    // they are, with factor 1. Callers must multiply outlines and metrics alike by the factor, or
    // the spacing no longer fits the glyphs.
    if (ps <= kRenderPixelSize - 1) {
        QFont font = specFont;
        font.setPixelSize(kRenderPixelSize);
        // Hinting would snap the outline to the pixel grid of the 256 px size, and that distortion
        // would be scaled down with it.
        font.setHintingPreference(QFont::PreferNoHinting);
        *f = double(ps) / kRenderPixelSize;
        return font;
    }
    *f = 1.0;
    return specFont;
}

// Outlines one character at a time, so no kerning between neighbours applies. The advance comes
// from the same render font and is scaled by the same factor as the outline.
void systemLine(const QString& line, const QFont& font, double f, Line* out)
{
    const QFontMetricsF fm(font);
    for (const QChar ch : line)
        out->append({scaled(charOutline(font, ch), f), fm.horizontalAdvance(ch) * f});
}

// Stands in when an SHX or stroke library can't be loaded, so the text still yields geometry. It
// outlines at the requested size directly, without the detour over the render size.
void substituteLine(const QString& line, int ps, Line* out)
{
    QFont font(QString::fromLatin1(kSubstituteFamily));
    font.setPixelSize(std::max(1, ps));
    const QFontMetricsF fm(font);
    for (const QChar ch : line)
        out->append({charOutline(font, ch), fm.horizontalAdvance(ch)});
}

void shxLine(const QString& line, ShxFont& font, int ps, bool vertical, Line* out)
{
    const float em = font.emHeight();
    // The scale is the pixel size over the em height: em 21 at 42 px gives 2. Above 500 the
    // divisor is fixed at 100, so em 1000 at 50 px gives 0.5. An em height of zero or less leaves
    // the glyph unscaled.
    const float d = em > kShxEmLimit ? kShxEmDivisor : em;
    const float s = d > 0.0f ? float(std::max(1, ps)) / d : 1.0f;
    const double blank = kBlankAdvanceRatio * std::max(1, ps);
    for (const QChar ch : line) {
        const ShxGlyph& glyph = font.glyph(font.codeForChar(ch), vertical);
        CharInfo info;
        if (glyph.valid) {
            for (const QPolygonF& poly : glyph.polylines) {
                // An empty polyline has no first point to move to.
                if (poly.isEmpty())
                    continue;
                info.path.moveTo(poly.first() * s);
                for (qsizetype i = 1; i < poly.size(); ++i)
                    info.path.lineTo(poly.at(i) * s);
            }
            info.advance = double(glyph.advance * s);
        } else {
            // A character without a valid glyph leaves a gap of 0.4 of the pixel size, 40 at 100
            // px, and draws nothing.
            info.advance = blank;
        }
        out->append(info);
    }
}

// Factors from stroke font units to local units, the gap added after the ink of a character, and
// the advance of a character without ink. layoutLocked fills it either from the stroke metrics or
// from the pixel size.
struct StrokeScale
{
    double sx = 1.0;
    double sy = 1.0;
    double gap = 0.0;
    double blank = 0.0;
};

void strokeLine(const QString& line, const NuvFont& font, const StrokeScale& sc, Line* out)
{
    for (const QChar ch : line) {
        CharInfo info;
        // A character the font doesn't have gives an empty list here and ends up as a blank, just
        // like one without points.
        const QList<QPolygonF> strokes = font.glyphs.value(ch.unicode());
        double minX = kStrokeStartMin;
        double maxX = -kStrokeStartMin;
        for (const QPolygonF& stroke : strokes) {
            for (const QPointF& pt : stroke) {
                minX = std::min(minX, pt.x());
                maxX = std::max(maxX, pt.x());
            }
        }
        if (minX > maxX) {
            info.advance = sc.blank;
            out->append(info);
            continue;
        }
        const QList<unsigned char>& flags = font.strokeFlags(ch);
        // y = 1 of the font is the baseline.
        const auto map = [&](const QPointF& pt) {
            return QPointF((pt.x() - minX) * sc.sx, (pt.y() - 1.0) * sc.sy);
        };
        for (qsizetype i = 0; i < strokes.size(); ++i) {
            const QPolygonF& stroke = strokes.at(i);
            if (stroke.isEmpty())
                continue;
            const qsizetype n = stroke.size();
            // A cubic stroke is a start point followed by groups of two control points and an end
            // point, so it has 4, 7, 10 and so on points. Any other count, another flag or a
            // missing flag draws the stroke as straight segments.
            const bool cubic = i < flags.size() && flags.at(i) == 3 && n > 3 && (n - 1) % 3 == 0;
            info.path.moveTo(map(stroke.first()));
            if (cubic) {
                // Each step uses up three points: a stroke of 7 gives two curves, starting at j =
                // 1 and j = 4.
                for (qsizetype j = 1; j + 2 < n; j += 3)
                    info.path.cubicTo(map(stroke.at(j)), map(stroke.at(j + 1)), map(stroke.at(j + 2)));
            } else {
                for (qsizetype j = 1; j < n; ++j)
                    info.path.lineTo(map(stroke.at(j)));
            }
        }
        // The advance is the ink width plus a fixed gap, because the outline was moved to start at
        // x = 0.
        info.advance = (maxX - minX) * sc.sx + sc.gap;
        out->append(info);
    }
}

// Spacing counts only between characters: three advances of 10 with spacing 2 give 34, not 36. An
// empty line returns 0, since taking off the last spacing would make it negative.
double lineWidth(const Line& line, double spacing)
{
    double w = 0.0;
    for (const CharInfo& c : line)
        w += c.advance + spacing;
    return line.isEmpty() ? 0.0 : w - spacing;
}

} // namespace

double MarkText::capHeightOf(const QFont& font)
{
    // Outlining glyphs without a GUI application crashes.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0.0;
    // pixelSize() is -1 for a font sized in points; QFontInfo then supplies the resolved pixel
    // size.
    const int ps = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    double f = 1.0;
    const QFont outlineFont = renderFont(font, std::max(1, ps), &f);
    // "H" stands on the baseline: its top is the cap height.
    const double top = -charOutline(outlineFont, QLatin1Char('H')).boundingRect().top();
    // The outline is measured at the render size and scaled back: a top of 184 at 256 px for a 64
    // px font gives 46.
    return top > 0.0 ? top * f : 0.0;
}

// Returns a fresh outline and refills m_charCaches as a side effect. The mutex is recursive, so a
// caller that already holds it may call this.
QPainterPath MarkText::buildTextPath() const
{
    if (!onGuiThread()) {
        qWarning() << "[MarkText] buildTextPath 在非 GUI 线程调用，返回空路径。";
        return QPainterPath();
    }
    QMutexLocker lock(&m_mutex);
    // The layout only appends to the list, and its early returns append nothing. Without clearing
    // here, characters of the previous text would stay behind.
    m_charCaches.clear();
    m_arcCenter = QPointF(0, 0);
    return layoutLocked();
}

// Expects the mutex held and the character list empty. It works out slant and line metrics, turns
// each line into characters with advances, then places them according to the layout mode.
// Horizontal and vertical results are centred on the local origin at the end; arcs are not.
QPainterPath MarkText::layoutLocked() const
{
    const QString t = text();
    if (t.isEmpty())
        return QPainterPath();
    // A single NaN or infinity here would spread through the transforms into the coordinates of
    // the whole outline.
    if (!std::isfinite(m_charSpacing) || !std::isfinite(m_charAngle)
        || !std::isfinite(m_charAngleAspect) || !std::isfinite(m_lineSpacing)
        || !std::isfinite(m_arcDiameter) || !std::isfinite(m_arcBaseAngle)
        || !std::isfinite(m_arcTotalAngle)) {
        qWarning() << "[MarkText::buildTextPath] 排版字段含 NaN/Inf，返回空路径。";
        return QPainterPath();
    }

    // Slant, compensated for the ratio of the scale factors so that the angle
    // holds in world coordinates.
    const double sxAbs = std::abs(m_scale.x());
    const double syAbs = std::abs(m_scale.y());
    // With scale factors x = 2 and y = 1 the ratio is 0.5, so a 45 degree slant is built with k =
    // 0.5. Scaling x by 2 then brings the lean back to 45 degrees. A factor close to zero would
    // blow up the division, so the ratio falls back to 1.
    const double ratio = sxAbs > kScaleFloor && syAbs > kScaleFloor ? syAbs / sxAbs : 1.0;
    const double aspect = m_charAngleAspect > kScaleFloor ? m_charAngleAspect : 1.0;
    const double k = std::abs(m_charAngle) > kZero
        ? aspect * std::tan(qDegreesToRadians(m_charAngle)) * ratio
        : 0.0;
    const bool slanted = std::abs(k) > kZero;

    // Empty lines are kept as empty entries, so a blank line still takes up its row, column or
    // arc.
    const QStringList lines = t.split(QLatin1Char('\n'));
    const qint32 kind = m_fontSpec.kind;
    // A font sized in points reports -1 here, which becomes 1.
    const int ps = std::max(1, m_fontSpec.font.pixelSize());
    double f = 1.0;
    const QFont sysFont = renderFont(m_fontSpec.font, ps, &f);

    // The shortcut records no characters, so per-character fill must not take it. Strict alignment
    // and a character spacing need each glyph placed singly, which rules it out too.
    if (lines.size() == 1 && kind == FontSpec::kSystem && m_layoutMode == Horizontal
        && std::abs(m_charSpacing) <= kZero && !m_perCharFill && !m_strictBaselineAlign) {
        // One plain line in one call, so the toolkit's kerning applies.
        QPainterPath p;
        p.addText(0.0, 0.0, sysFont, lines.first());
        p = scaled(p, f);
        if (slanted)
            p = shear(k).map(p);
        const QPointF c = p.boundingRect().center();
        p.translate(-c.x(), -c.y());
        return p;
    }

    // Line metrics for the whole text.
    double ascent = 0.0;
    double descent = 0.0;
    bool strokeMetrics = false;
    const QString libraryPath = m_fontSpec.resolveFilePath();
    // Both stroke metrics must be set and the font loaded with a positive span. Otherwise the line
    // metrics come from the pixel size, like those of an SHX font.
    if (kind == FontSpec::kNuv && m_nuvCharWidth > 0.0 && m_nuvHeight > 0.0) {
        const QSharedPointer<NuvFont> font = NuvFontCache::findOrLoad(libraryPath);
        if (font && font->loaded && font->span > 0.0) {
            ascent = m_nuvHeight;
            descent = 0.0;
            strokeMetrics = true;
        }
    }
    if (!strokeMetrics) {
        if (kind == FontSpec::kSystem) {
            const QFontMetricsF fm(sysFont);
            ascent = fm.ascent() * f;
            descent = fm.descent() * f;
        } else {
            // At 100 px this gives an ascent of 100, a descent of 20 and so a line height of 120.
            ascent = std::max(1, ps);
            descent = kDescentRatio * ascent;
        }
    }
    const double lineHeight = ascent + descent;

    // Character outlines, line by line.
    QList<Line> laid;
    QList<double> widths;
    // The widest advance of the whole text, not of one line; the vertical layout uses it as the
    // width of its columns.
    double maxAdvance = 0.0;
    for (const QString& text : lines) {
        Line line;
        if (kind == FontSpec::kShx) {
            const QSharedPointer<ShxFont> font = ShxFontCache::findOrLoad(libraryPath);
            if (font && font->isLoaded()) {
                shxLine(text, *font, ps, m_layoutMode == Vertical, &line);
            } else {
                qWarning() << "[MarkText] 缺失 SHX 字库:" << m_fontSpec.fileName;
                substituteLine(text, ps, &line);
            }
        } else if (kind == FontSpec::kNuv) {
            const QSharedPointer<NuvFont> font = NuvFontCache::findOrLoad(libraryPath);
            if (font && font->loaded) {
                StrokeScale sc;
                if (strokeMetrics) {
                    // For a span of 16, a width of 4 and a height of 5 this gives sx = 8, sy = 5,
                    // a gap of 1.6 and a blank of 2.
                    sc.sx = font->span * m_nuvCharWidth * kStrokeWidthFactor;
                    sc.sy = font->span * m_nuvHeight * kStrokeHeightFactor;
                    sc.gap = kStrokeGapWithMetrics * m_nuvCharWidth;
                    sc.blank = kBlankAdvanceRatio * m_nuvHeight;
                } else {
                    sc.sx = sc.sy = std::max(1, ps);
                    sc.gap = kStrokeGapRatio * std::max(1, ps);
                    sc.blank = kBlankAdvanceRatio * std::max(1, ps);
                }
                strokeLine(text, *font, sc, &line);
            } else {
                qWarning() << "[MarkText] 缺失 NUV 字库:" << m_fontSpec.fileName;
                substituteLine(text, ps, &line);
            }
        } else {
            systemLine(text, sysFont, f, &line);
        }
        // The slant changes the outline but not the advance. The bounding boxes taken during
        // placement therefore include the lean, while line widths and column widths do not.
        for (CharInfo& c : line) {
            maxAdvance = std::max(maxAdvance, c.advance);
            if (slanted)
                c.path = shear(k).map(c.path);
        }
        widths.append(lineWidth(line, m_charSpacing));
        laid.append(line);
    }

    QPainterPath out;
    // Adds each character to the outline and to the list in one go, so the two hold the same
    // geometry. Per-character fill relies on that.
    const auto place = [&](const CharInfo& c, const QTransform& tr, const QPointF& center,
                           double angle) {
        const QPainterPath mapped = tr.map(c.path);
        out.addPath(mapped);
        m_charCaches.append({mapped, center, angle});
    };
    const bool boundsMode = m_charSpacingMode == Bounds;

    if (m_layoutMode == Horizontal) {
        const double step = lineHeight + m_lineSpacing;
        for (qsizetype i = 0; i < laid.size(); ++i) {
            const double w = widths.at(i);
            double x = m_textAlign == 1 ? -w / 2.0 : m_textAlign == 2 ? -w : 0.0;
            const double y = double(i) * step + (m_strictBaselineAlign ? lineHeight : ascent);
            for (const CharInfo& c : laid.at(i)) {
                const QRectF bb = c.path.boundingRect();
                // Strict alignment puts the bottom of the ink on the line, descenders included: a
                // glyph reaching from -7 to 3 moves up by 3.
                const double dy = m_strictBaselineAlign ? -(bb.y() + bb.height()) : 0.0;
                const double dx = boundsMode ? -bb.x() : 0.0;
                const QTransform tr = QTransform::fromTranslate(x + dx, y + dy);
                place(c, tr, tr.map(bb.center()), 0.0);
                // Bounds mode measures from ink edge to ink edge: ink 10 wide with spacing 2 steps
                // by 12. A character without ink then takes up the spacing alone.
                x += boundsMode ? m_charSpacing + bb.width() : c.advance + m_charSpacing;
            }
        }
    } else if (m_layoutMode == Vertical) {
        // Each text line becomes one column, and later lines go towards +x.
        const double columnStep = m_lineSpacing + maxAdvance;
        const double charStep = lineHeight + m_charSpacing;
        for (qsizetype col = 0; col < laid.size(); ++col) {
            const Line& line = laid.at(col);
            const double length = double(line.size()) * charStep - m_charSpacing;
            double y = m_textAlign == 1 ? -length / 2.0 : m_textAlign == 2 ? -length : 0.0;
            const double columnX = double(col) * columnStep;
            for (const CharInfo& c : line) {
                const QRectF bb = c.path.boundingRect();
                // Strict alignment lines up the right edges of the ink in a column. Otherwise the
                // advance is centred: 6 wide in a column of 10 is shifted by 2.
                const double dx = m_strictBaselineAlign ? maxAdvance - (bb.x() + bb.width())
                                                        : (maxAdvance - c.advance) / 2.0;
                const QTransform tr = QTransform::fromTranslate(columnX + dx, ascent + y);
                place(c, tr, tr.map(bb.center()), 0.0);
                y += boundsMode ? m_charSpacing + bb.height() : charStep;
            }
        }
    } else if (m_layoutMode == Arc) {
        const double r0 = std::max(kArcFloor, m_arcDiameter / 2.0);
        const double base = qDegreesToRadians(m_arcBaseAngle);
        const double total = qDegreesToRadians(m_arcTotalAngle);
        for (qsizetype ln = 0; ln < laid.size(); ++ln) {
            // Each further line sits on a smaller circle. With a diameter of 100 and a step of 12
            // the radii are 50, 38, 26, 14 and 2; a sixth line would get -10, so the loop ends
            // there.
            const double radius = r0 - double(ln) * (lineHeight + m_lineSpacing);
            if (radius <= kArcFloor)
                break;
            const Line& line = laid.at(ln);
            // The angle the line covers, in radians: advances adding up to 50 on a radius of 50
            // cover 1 radian. The spacing after the last character is taken off again.
            double theta = 0.0;
            for (const CharInfo& c : line)
                theta += (c.advance + m_charSpacing) / radius;
            if (!line.isEmpty())
                theta -= m_charSpacing / radius;
            double stretch = 1.0;
            if (m_arcLimitAngle && theta > kArcFloor) {
                // Spreads or squeezes the line to the set total angle by scaling each character's
                // share of the arc. The glyphs themselves keep their size.
                stretch = total / theta;
                theta = total;
            }
            // Angles grow counterclockwise from +x and the text runs towards smaller ones. With
            // base 90 and a line of 60 degrees, centring starts at 120 and ends at 60.
            double a = m_textAlign == 0 ? base
                : m_textAlign == 1      ? base + theta / 2.0
                : m_textAlign == 2      ? base + theta
                                        : 0.0;
            for (const CharInfo& c : line) {
                const QRectF bb = c.path.boundingRect();
                const double delta = (c.advance + m_charSpacing) / radius * stretch;
                const double m = a - delta / 2.0;
                // The sine is negated because y points down: at 90 degrees the anchor is (0,
                // -radius), the top of the circle. There the character stands upright, and at 60
                // degrees it is turned by 30.
                const QPointF anchor(radius * std::cos(m), -radius * std::sin(m));
                const double angle = 90.0 - qRadiansToDegrees(m);
                // Read from the last call: centred on its ink, stood on the
                // circle, turned, moved to the anchor.
                QTransform tr;
                tr.translate(anchor.x(), anchor.y());
                tr.rotate(angle);
                tr.translate(-(bb.width() / 2.0 + bb.x()),
                             m_strictBaselineAlign ? -(bb.y() + bb.height()) : 0.0);
                place(c, tr, anchor, angle);
                a -= delta;
            }
        }
        // The arc's centre is the local origin.
        return out;
    }

    // Moves the outline and the character list by the same offset. Shifting only one would put the
    // per-character fill beside the glyphs.
    const QPointF c = out.boundingRect().center();
    if (!c.isNull()) {
        out.translate(-c.x(), -c.y());
        for (CharCache& e : m_charCaches) {
            e.path.translate(-c.x(), -c.y());
            e.center -= c;
        }
    }
    return out;
}

// ---- per-character fill ------------------------------------------------------------------------

const QPainterPath& MarkText::localFillPath(int group) const
{
    if (!m_perCharFill)
        return MarkObject::localFillPath(group);
    if (group < 0 || group >= kFillGroupCount)
        return emptyPath();
    QMutexLocker lock(&m_mutex);
    if (const QPainterPath* current = currentGroupFillPath(group))
        return *current;
    if (!onGuiThread())
        return emptyPath();
    const FillParams& params = m_fills[group];
    // An empty path is stored for an inactive group, so the next call finds a current result and
    // skips this work.
    if (!params.isActive())
        return storeGroupFillPath(group, QPainterPath());
    // Called for the character list read below; the returned outline isn't needed here.
    localPath();
    const QTransform w = worldTransform();
    if (m_charCaches.isEmpty() || !w.isInvertible())
        return emptyPath(); // stays stale
    const QTransform wInv = w.inverted();
    const double worldAngle = qRadiansToDegrees(std::atan2(w.m12(), w.m11()));
    // Inset and edge walk are done per character in the loop. Left set, they would be applied a
    // second time by the generator: an inset of 0.5 would come to 1.
    FillParams hatchParams = params;
    hatchParams.inset = 0.0;
    hatchParams.walkEdge = false;

    QPainterPath fills;
    QPainterPath edges;
    for (const CharCache& entry : std::as_const(m_charCaches)) {
        // Hatching happens in world coordinates, so line distances and inset aren't stretched by
        // the object's scale.
        const QPainterPath worldOutline = w.map(entry.path);
        const QPointF worldAnchor = w.map(entry.center);
        // The character's own upright frame.
        QTransform frame;
        frame.translate(worldAnchor.x(), worldAnchor.y());
        // Takes out the character's own turn and the object's: 30 degrees on the arc plus 15 of
        // the object are turned back by 45. The hatch angle then relates to the upright character.
        frame.rotate(-(entry.angle + worldAngle));
        QPainterPath g = frame.map(worldOutline);
        // SHX and stroke glyphs are open lines, which enclose no area to hatch until their ends
        // are joined.
        if (m_fontSpec.kind != FontSpec::kSystem)
            g = FillAlgorithm::closeOpenSubpaths(g);
        if (g.isEmpty())
            continue;
        if (params.inset > kScaleFloor) {
            g = FillAlgorithm::insetOutline(g, params.inset);
            // The inset can use up a thin character entirely; it then gets neither hatch nor edge.
            if (g.isEmpty())
                continue;
        }
        const QPainterPath hatch = FillAlgorithm::generate(g, hatchParams);
        const QPainterPath edge = params.walkEdge ? FillAlgorithm::closeOpenSubpaths(g) : QPainterPath();
        if (hatch.isEmpty() && edge.isEmpty())
            continue;
        // QTransform products apply from left to right: first the character's frame is undone,
        // then the world transform, which leaves local coordinates.
        const QTransform back = frame.inverted() * wInv;
        fills.addPath(back.map(hatch));
        edges.addPath(back.map(edge));
    }
    // Edges are collected apart and appended last, so they follow the hatches of all characters in
    // the path.
    fills.addPath(edges);
    return storeGroupFillPath(group, fills);
}
