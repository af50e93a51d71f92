// The outline the text dialog previews: every font kind, every layout.
#include "dialogs/objects/textinputdialog.h"

#include "fonts/nuvfont.h"
#include "fonts/shxfont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

struct CharInfo
{
    QPainterPath path;
    double advance = 0.0;
};

using Line = QList<CharInfo>;

// Library fonts use the pixel size as ascent and this share of it as descent: size 100 gives a
// line height of 120.
constexpr double kLibraryDescent = 0.2;
constexpr double kMissingAdvance = 0.4;
constexpr double kStrokeSideBearing = 0.05;
constexpr double kTiny = 1e-6;

// The strokes of one stroke-font character, pen at x = 0, baseline y = 0.
CharInfo strokeChar(const NuvFont& font, QChar ch, double size)
{
    CharInfo info;
    const auto it = font.glyphs.constFind(ch.unicode());
    if (it == font.glyphs.constEnd() || it->isEmpty()) {
        info.advance = kMissingAdvance * size;
        return info;
    }
    const QList<QPolygonF>& strokes = *it;
    // Inverted start values: strokes that hold no points leave minX above maxX, and the check
    // below then returns a blank 0.4 times the size wide.
    double minX = 1e9;
    double maxX = -1e9;
    for (const QPolygonF& stroke : strokes) {
        for (const QPointF& p : stroke) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
        }
    }
    if (minX > maxX) {
        info.advance = kMissingAdvance * size;
        return info;
    }
    const QList<unsigned char>& flags = font.strokeFlags(ch);
    // Drops the left bearing and puts the font's y = 1 on the baseline. With size 100 and minX
    // 0.2, the point (0.7, 0.25) becomes (50, -75), above the baseline because y grows downwards.
    const auto place = [&](const QPointF& p) { return QPointF((p.x() - minX) * size, (p.y() - 1.0) * size); };
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const QPolygonF& stroke = strokes.at(i);
        const qsizetype n = stroke.size();
        if (n == 0)
            continue;
        info.path.moveTo(place(stroke.first()));
        // A cubic stroke needs a start point plus three points per segment: 7 points give two
        // curves, while 5 points are joined by straight lines. A flag list shorter than the stroke
        // list also falls back to lines.
        const bool cubic = i < flags.size() && flags.at(i) == 3 && n > 3 && (n - 1) % 3 == 0;
        if (cubic) {
            for (qsizetype k = 1; k + 2 < n; k += 3)
                info.path.cubicTo(place(stroke.at(k)), place(stroke.at(k + 1)), place(stroke.at(k + 2)));
        } else {
            for (qsizetype k = 1; k < n; ++k)
                info.path.lineTo(place(stroke.at(k)));
        }
    }
    info.advance = (maxX - minX) * size + kStrokeSideBearing * size;
    return info;
}

CharInfo shxChar(ShxFont& font, QChar ch, double size, bool vertical)
{
    CharInfo info;
    const float scale = float(size) / font.emHeight();
    const ShxGlyph& glyph = font.glyph(font.codeForChar(ch), vertical);
    if (!glyph.valid) {
        info.advance = kMissingAdvance * size;
        return info;
    }
    for (const QPolygonF& polyline : glyph.polylines) {
        if (polyline.isEmpty())
            continue;
        info.path.moveTo(polyline.first() * scale);
        for (qsizetype k = 1; k < polyline.size(); ++k)
            info.path.lineTo(polyline.at(k) * scale);
    }
    info.advance = double(glyph.advance * scale);
    return info;
}

QPainterPath centred(const QPainterPath& path)
{
    const QPointF c = path.boundingRect().center();
    return path.translated(-c);
}

} // namespace

// Collects one outline and advance per character, then places them by layout: 1 in columns, 2 on
// an arc, otherwise in rows. A library font that can't be loaded gives an empty path, for which
// TextPreviewWidget draws its placeholder text.
QPainterPath TextInputDialog::buildPreviewPath(const FontSpec& s) const
{
    QString content = m_textEdit ? m_textEdit->toPlainText() : QString();
    if (content.isEmpty())
        content = QStringLiteral("Aa");
    const QStringList lines = content.split(QLatin1Char('\n'));

    const bool library = s.kind == FontSpec::kShx || s.kind == FontSpec::kNuv;
    // QFont::pixelSize() is -1 for a font sized in points, so the floor keeps size positive.
    // System fonts replace both values derived from it with their own metrics.
    const double size = std::max(1, s.font.pixelSize());
    double ascent = size;
    double descent = kLibraryDescent * size;
    if (!library) {
        const QFontMetricsF metrics(s.font);
        ascent = metrics.ascent();
        descent = metrics.descent();
    }
    const double lineHeight = ascent + descent;

    const int layout = layoutMode();
    const int align = textAlign();
    const double c = charSpacing();
    const double L = lineSpacing();
    const bool visualEdge = charSpacingMode() == 1;
    const bool strict = isStrictBaselineAlign();

    // One addText() call for the whole line keeps the font's kerning and shaping, which the
    // character-by-character route below loses. It fits only where no character has to be moved on
    // its own.
    if (lines.size() == 1 && !library && layout == 0 && std::abs(c) <= 1e-12 && !isPerCharFill() && m_strictCheck
        && !m_strictCheck->isChecked()) {
        QPainterPath path;
        path.addText(QPointF(0, 0), s.font, lines.first());
        return centred(path);
    }

    QSharedPointer<ShxFont> shx;
    QSharedPointer<NuvFont> nuv;
    if (s.kind == FontSpec::kShx) {
        shx = ShxFontCache::findOrLoad(s.resolveFilePath());
        if (!shx || !shx->isLoaded())
            return QPainterPath();
    } else if (s.kind == FontSpec::kNuv) {
        nuv = NuvFontCache::findOrLoad(s.resolveFilePath());
        if (!nuv || !nuv->loaded)
            return QPainterPath();
    }
    const QFontMetricsF systemMetrics(s.font);

    QList<Line> chars;
    QList<double> widths;
    double maxAdvance = 0.0;
    for (const QString& text : lines) {
        Line line;
        double width = 0.0;
        for (const QChar ch : text) {
            CharInfo info;
            if (shx) {
                info = shxChar(*shx, ch, size, layout == 1);
            } else if (nuv) {
                info = strokeChar(*nuv, ch, size);
            } else {
                info.path.addText(QPointF(0, 0), s.font, QString(ch));
                info.advance = systemMetrics.horizontalAdvance(ch);
            }
            width += info.advance + c;
            maxAdvance = std::max(maxAdvance, info.advance);
            line.append(info);
        }
        // Spacing belongs between characters, so the last one's share comes off: three advances of
        // 10 with c = 2 give 34, not 36.
        if (!line.isEmpty())
            width -= c;
        chars.append(line);
        widths.append(width);
    }

    QPainterPath result;
    if (layout == 1) {
        const double pitch = L + maxAdvance;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            const Line& line = chars.at(i);
            const double length = line.size() * (lineHeight + c) - c;
            double y = align == 1 ? -length / 2.0 : align == 2 ? -length : 0.0;
            for (const CharInfo& info : line) {
                const QRectF b = info.path.boundingRect();
                // Strict mode puts the right ink edges of a column on one line. Otherwise the
                // advance is centred in the widest one: 40 within 60 shifts by 10.
                const double dx = strict ? maxAdvance - (b.x() + b.width()) : (maxAdvance - info.advance) / 2.0;
                result.addPath(info.path.translated(i * pitch + dx, ascent + y));
                y += (visualEdge ? b.height() : lineHeight) + c;
            }
        }
        return centred(result);
    }
    if (layout == 2) {
        const double R = std::max(kTiny, arcDiameter() / 2.0);
        const double beta = qDegreesToRadians(arcBaseAngle());
        const double range = qDegreesToRadians(arcTotalAngle());
        const bool limit = arcLimitAngle();
        for (qsizetype i = 0; i < chars.size(); ++i) {
            // Each further line lies on a smaller circle. With R = 300, L = 0 and a line height of
            // 120 the radii are 300, 180 and 60; a fourth line would get -60, so the loop stops
            // there and the rest is not drawn.
            const double r = R - i * (L + lineHeight);
            if (r <= kTiny)
                break;
            const Line& line = chars.at(i);
            double theta = 0.0;
            for (const CharInfo& info : line)
                theta += (info.advance + c) / r;
            if (!line.isEmpty())
                theta -= c / r;
            double k = 1.0;
            // The limit makes the line fill the range exactly, by squeezing or by stretching: 2
            // rad of text in a range of 1 gives k = 0.5, and 1 rad in a range of 2 gives k = 2.
            if (limit && theta > kTiny) {
                k = range / theta;
                theta = range;
            }
            // Characters run clockwise, by falling angle, so alignment 0 starts at the base angle,
            // 1 is centred on it and 2 ends there.
            double angle = align == 1 ? beta + theta / 2.0 : align == 2 ? beta + theta : beta;
            for (const CharInfo& info : line) {
                const double w = (info.advance + c) / r * k;
                const double alpha = angle - w / 2.0;
                const QRectF b = info.path.boundingRect();
                const QPointF anchor(b.x() + b.width() / 2.0, strict ? b.y() + b.height() : 0.0);
                const QPointF onCircle(r * std::cos(alpha), -r * std::sin(alpha));
                // Points pass through these calls in reverse: the anchor goes to the origin, the
                // glyph turns, then it moves onto the circle. At alpha = 90 degrees the turn is 0,
                // so text at the top stands upright.
                QTransform t;
                t.translate(onCircle.x(), onCircle.y());
                t.rotate(90.0 - qRadiansToDegrees(alpha));
                t.translate(-anchor.x(), -anchor.y());
                result.addPath(t.map(info.path));
                angle -= w;
            }
        }
        // Not centred: the origin stays the centre of the circle.
        return result;
    }
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const double width = widths.at(i);
        double x = align == 1 ? -width / 2.0 : align == 2 ? -width : 0.0;
        const double referenceY = i * (lineHeight + L) + (strict ? lineHeight : ascent);
        for (const CharInfo& info : chars.at(i)) {
            const QRectF b = info.path.boundingRect();
            const double dx = visualEdge ? -b.x() : 0.0;
            // Lifts or lowers each glyph until its ink bottom meets the reference line, so a "g"
            // stands level with an "a".
            const double dy = strict ? -(b.y() + b.height()) : 0.0;
            result.addPath(info.path.translated(x + dx, referenceY + dy));
            x += (visualEdge ? b.width() : info.advance) + c;
        }
    }
    return centred(result);
}
