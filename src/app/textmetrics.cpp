/*
 * Lays out short sample texts and prints their measured sizes, one tagged line per aspect. The
 * platform and font are settled from the environment before the GUI application is created, since
 * text layout needs that object and it reads the platform only once. Each sample is a fresh
 * MarkText, configured in full and then measured, so no setting carries over from one line to the
 * next.
 */
#include "app/textmetrics.h"

#include "document/fillparams.h"
#include "fonts/fontspec.h"
#include "objects/marktext.h"
#include "platform/processtuning.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QRectF>

#include <algorithm>

namespace {

// W(text, px, family): the outline width of a fresh text in a system font of
// regular weight.
double measuredWidth(const QString& family, const QString& text, int px, const QString& familyOverride = QString())
{
    // A non-empty override replaces the family altogether.
    QFont font(familyOverride.isEmpty() ? family : familyOverride);
    // QFont accepts only pixel sizes above 0, so smaller values become 1.
    font.setPixelSize(std::max(1, px));
    font.setWeight(QFont::Weight(400));
    MarkText item;
    item.setFontSpec(FontSpec::makeSystem(font));
    item.setText(text);
    return item.localPath().boundingRect().width();
}

// A layout sample: pixel size 7 and the font's own weight unless given.
void prepareSample(MarkText& item, const QString& family, const QString& text, int weight = -1)
{
    QFont font(family);
    font.setPixelSize(7);
    if (weight > 0)
        font.setWeight(QFont::Weight(weight));
    item.setFontSpec(FontSpec::makeSystem(font));
    item.setText(text);
}

QRectF sampleBounds(MarkText& item)
{
    return item.localPath().boundingRect();
}

} // namespace

int runTextMetrics()
{
    return runTextMetrics(stdout);
}

int runTextMetrics(std::FILE* out)
{
    // A platform chosen by the caller is respected, and the font folder is then left alone too. An
    // empty value counts as none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        ProcessTuning::instance().useSystemFontFolder();
    }
    QString family = qEnvironmentVariable("TARVEX_TEXT_FONT");
    if (family.isEmpty())
        family = QStringLiteral("Arial");

    // QGuiApplication keeps referring to argc and argv, so these locals are declared before it and
    // outlive it.
    int argc = 1;
    char programName[] = "TARVEX";
    char* argv[] = {programName, nullptr};
    QGuiApplication app(argc, argv);

    const QByteArray familyBytes = family.toLocal8Bit();
    std::fprintf(out, "TARVEX_TEXT_METRICS family=%s px=7,10\n", familyBytes.constData());
    for (const int px : {7, 10}) {
        for (const QChar ch : QStringLiteral("GEOMT")) {
            const double one = measuredWidth(family, QString(ch), px);
            // The pair's outline spans one advance plus one letter's width, so the difference is
            // the advance, including the blank space beside the letter that a single outline does
            // not show. With one=5.0 and pair=11.0 the advance is 6.0.
            const double pair = measuredWidth(family, QString(ch) + ch, px);
            std::fprintf(out, "ADV px=%d ch=%c one=%.4f pair=%.4f advance=%.4f\n", px, ch.toLatin1(), one, pair,
                         pair - one);
        }
        // "AV" and "To" are classic kerning pairs; their widths show whether kerning takes part in
        // the layout.
        std::fprintf(out, "TEXT px=%d GEOMETRY=%.4f AV=%.4f To=%.4f\n", px,
                     measuredWidth(family, QStringLiteral("GEOMETRY"), px),
                     measuredWidth(family, QStringLiteral("AV"), px), measuredWidth(family, QStringLiteral("To"), px));
    }
    {
        MarkText bold;
        prepareSample(bold, family, QStringLiteral("MM"), 700);
        std::fprintf(out, "STYLE bold7_MM=%.4f\n", sampleBounds(bold).width());
    }
    // The override makes this line independent of the family under test, which is passed but not
    // used.
    std::fprintf(out, "STYLE cjk7=%.4f\n",
                 measuredWidth(family, QStringLiteral("复杂绘图"), 7, QStringLiteral("Microsoft YaHei")));
    {
        MarkText multi;
        prepareSample(multi, family, QStringLiteral("AB\nCD"));
        const QRectF r = sampleBounds(multi);
        std::fprintf(out, "LAYOUT multiline=%.4fx%.4f\n", r.width(), r.height());
    }
    {
        MarkText vertical;
        prepareSample(vertical, family, QStringLiteral("ABC"));
        // The layout mode is set after the text but before the bounds are taken; the measurement
        // must come last in each block.
        vertical.setLayoutMode(MarkText::Vertical);
        const QRectF r = sampleBounds(vertical);
        std::fprintf(out, "LAYOUT vertical=%.4fx%.4f\n", r.width(), r.height());
    }
    {
        MarkText arc;
        prepareSample(arc, family, QStringLiteral("TARVEX"));
        arc.setLayoutMode(MarkText::Arc);
        arc.setArcDiameter(50.0);
        arc.setArcTotalAngle(120.0);
        const QRectF r = sampleBounds(arc);
        std::fprintf(out, "LAYOUT arc=%.4fx%.4f\n", r.width(), r.height());
    }
    {
        MarkText perChar;
        prepareSample(perChar, family, QStringLiteral("ABC"));
        perChar.setPerCharFill(true);
        std::fprintf(out, "LAYOUT perchar=%.4f\n", sampleBounds(perChar).width());
    }
    {
        MarkText plain;
        prepareSample(plain, family, QStringLiteral("MM"));
        // The two samples differ only in spacing, and "MM" has a single gap, so the difference
        // between the widths is the effect of 0.5 on one gap.
        MarkText spaced;
        prepareSample(spaced, family, QStringLiteral("MM"));
        spaced.setCharSpacing(0.5);
        std::fprintf(out, "LAYOUT charSpacing0=%.4f charSpacing05=%.4f\n", sampleBounds(plain).width(),
                     sampleBounds(spaced).width());
    }
    {
        MarkText filled;
        prepareSample(filled, family, QStringLiteral("AB"));
        // Angle, inset, direction, alignment, layer, repeat count, outline
        // and edge walk keep their defaults (0, 0, 0, edge, 0, 1, on, off).
        FillParams hatch;
        hatch.type = FillParams::Parallel;
        hatch.spacing = 0.2;
        filled.setFillParams(0, hatch);
        filled.setPerCharFill(true);
        // Fill group 0 is both set and read. The path holds the hatch, not the outline, and
        // empty=1 tells a missing hatch apart from a very narrow one.
        const QPainterPath& fill = filled.localFillPath(0);
        std::fprintf(out, "FILL perchar=%.4f empty=%d\n", fill.boundingRect().width(), fill.isEmpty() ? 1 : 0);
    }
    {
        MarkText bitmap;
        prepareSample(bitmap, family, QStringLiteral("AB"));
        bitmap.setIsBitmap(true);
        // The size the text reports and the size of the image it renders are printed side by side,
        // so a disagreement shows.
        const QSize source = bitmap.sourceBitmapSize();
        const QImage image = bitmap.toBitmap();
        std::fprintf(out, "BITMAP text size=%dx%d image=%dx%d\n", source.width(), source.height(), image.width(),
                     image.height());
    }
    {
        // Two unrelated samples share this line: one without strict baseline alignment, one spaced
        // by 0.2 in Bounds mode. Their texts differ, so the widths are not meant to be compared
        // with each other.
        MarkText fast;
        prepareSample(fast, family, QStringLiteral("GEOMETRY"));
        fast.setStrictBaselineAlign(false);
        MarkText bounds;
        prepareSample(bounds, family, QStringLiteral("MM"));
        bounds.setCharSpacingMode(MarkText::Bounds);
        bounds.setCharSpacing(0.2);
        std::fprintf(out, "STYLE fast=%.4f bounds=%.4f\n", sampleBounds(fast).width(), sampleBounds(bounds).width());
    }
    // The stream belongs to the caller and stays open, so the buffered lines are pushed out before
    // returning.
    std::fflush(out);
    return 0;
}
