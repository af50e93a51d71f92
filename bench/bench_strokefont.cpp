// Characters per second of the TrueType-to-stroke conversion on a CJK font.
// Usage: bench_strokefont [font file] [character count] [raster size]
#include "fonts/strokefontconverter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

// Converts a run of consecutive CJK characters to a stroke font file, times it, and projects time
// and file size for a full character set. The font is loaded from a file and addressed by its
// first family name, then one convertFontToJson call does all the timed work. The output goes to a
// temporary folder that is deleted on exit, so its size is read before main returns.
int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString fontFile =
        args.value(1, QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"));
    const int count = args.value(2, QStringLiteral("300")).toInt();
    const int raster = args.value(3, QStringLiteral("256")).toInt();

    const int id = QFontDatabase::addApplicationFont(fontFile);
    if (id < 0) {
        std::fprintf(stderr, "cannot load font %s\n", qPrintable(fontFile));
        return 1;
    }
    const QFont font(QFontDatabase::applicationFontFamilies(id).value(0));

    StrokeFontConverter::Params params;
    params.rasterWidth = raster;
    params.rasterHeight = raster;
    params.firstCode = 0x4E00;
    // The range is inclusive, hence the - 1: 300 characters run from 0x4E00 to 0x4F2B.
    params.lastCode = 0x4E00 + count - 1;

    QTemporaryDir dir;
    const QString out = dir.filePath(StrokeFontConverter::makeOutputFileName(font, params));
    StrokeFontConverter converter;
    QElapsedTimer timer;
    timer.start();
    const bool ok = converter.convertFontToJson(font, out, params);
    // At least 1 ms, so a very short run cannot divide by zero below.
    const qint64 ms = std::max<qint64>(timer.elapsed(), 1);
    if (!ok) {
        std::fprintf(stderr, "conversion failed\n");
        return 1;
    }
    const double perSecond = count * 1000.0 / double(ms);
    // The text dialog converts U+0020..U+007E and U+4E00..U+9FA5.
    const int fullSet = (0x7E - 0x20 + 1) + (0x9FA5 - 0x4E00 + 1);
    const qint64 bytes = QFileInfo(out).size();
    std::printf("%s, raster %dx%d: %d characters in %lld ms = %.1f characters/s\n",
                qPrintable(font.family()), raster, raster, count, static_cast<long long>(ms), perSecond);
    // Scales linearly from the sample: the full set is 95 + 20902 = 20997 characters, so 100
    // characters/s would give about 210 s.
    std::printf("file %lld bytes (%.0f bytes/character); a full set of %d characters: ~%.0f s, ~%.1f MB\n",
                static_cast<long long>(bytes), double(bytes) / count, fullSet, fullSet / perSecond,
                double(bytes) / count * fullSet / 1e6);
    return 0;
}
