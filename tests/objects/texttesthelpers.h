#pragma once

// Fonts for the text tests: a system font registered from the platform's
// DejaVu files, and small SHX and stroke fonts written into the font library
// folder. Expected sizes are always measured at run time.

#include "../fonts/shxbuilder.h"
#include "fonts/fontpaths.h"
#include "fonts/fontspec.h"
#include "fonts/nuvfont.h"
#include "fonts/shxfont.h"
#include "fonts/stfformat.h"
#include "objects/marktext.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPolygonF>
#include <QString>
#include <cmath>

namespace TextTest {

constexpr const char* kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The family of the registered DejaVu Sans, or empty when it cannot be loaded.
inline QString dejaVuFamily()
{
    static QString family;
    if (family.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kDejaVuPath));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family = families.first();
    }
    return family;
}

inline QFont dejaVu(int pixelSize)
{
    QFont font(dejaVuFamily());
    font.setPixelSize(pixelSize);
    return font;
}

// The cap height as it is marked: the height of the laid-out outline of a
// text "H" in the font (not the font engine's hinted metrics).
inline double markedCapHeight(const QFont& font)
{
    MarkText text;
    text.setFontSpec(FontSpec::makeSystem(font));
    text.setText(QStringLiteral("H"));
    return text.localPath().boundingRect().height();
}

// Within the half per cent the cap height of a whole pixel size is held to.
inline bool sameCapHeight(double reported, double marked)
{
    return marked > 0.0 && std::abs(reported - marked) <= 0.005 * marked;
}

// The pixel size whose marked cap height in the family is mm, measured at
// 100 px as the application does.
inline int capPixelSize(double mm, const QString& family)
{
    QFont probe(family);
    probe.setPixelSize(100);
    return int(std::round(mm * 100.0 / markedCapHeight(probe)));
}

inline FontSpec dejaVuSpec(int pixelSize)
{
    return FontSpec::makeSystem(dejaVu(pixelSize));
}

inline bool writeLibraryFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(FontPaths::libraryDir());
    QFile file(FontPaths::libraryDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline FontSpec librarySpec(qint32 kind, const QString& fileName, int pixelSize)
{
    FontSpec spec;
    spec.kind = kind;
    spec.fileName = fileName;
    spec.font.setPixelSize(pixelSize);
    return spec;
}

struct StrokeGlyph
{
    QChar ch;
    QList<QPolygonF> strokes;
    QList<int> flags; // empty: none stored
};

// A ".stf" document with the given glyphs and span.
inline QByteArray stf(const QList<StrokeGlyph>& glyphs, double span = 1.0)
{
    QJsonObject root;
    QJsonObject flags;
    for (const StrokeGlyph& g : glyphs) {
        const QString key = StfFormat::glyphKey(g.ch.unicode());
        root.insert(key, StfFormat::strokesToJson(g.strokes, 6));
        if (!g.flags.isEmpty()) {
            QJsonArray a;
            for (int f : g.flags)
                a.append(f);
            flags.insert(key, a);
        }
    }
    if (!flags.isEmpty())
        root.insert(QLatin1String(StfFormat::kStrokeFlagsKey), flags);
    root.insert(QLatin1String(StfFormat::kSpanKey), span);
    return QJsonDocument(root).toJson();
}

// Writes the stroke font, drops any cached copy of it and returns its spec.
inline FontSpec strokeFont(const QString& name, const QList<StrokeGlyph>& glyphs, int pixelSize,
                           double span = 1.0)
{
    writeLibraryFile(name, stf(glyphs, span));
    NuvFontCache::reload(FontPaths::libraryFilePath(name));
    return librarySpec(FontSpec::kNuv, name, pixelSize);
}

// Writes an SHX shape file, drops any cached fonts and returns its spec.
inline FontSpec shxFont(const QString& name, const QList<ShxBuilder::Shape>& shapes, quint8 above,
                        quint8 below, int pixelSize)
{
    writeLibraryFile(name, ShxBuilder::shapeFile(shapes, ShxBuilder::shapeDescription(above, below)));
    ShxFontCache::clear();
    return librarySpec(FontSpec::kShx, name, pixelSize);
}

inline QPolygonF poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

// A box glyph spanning x 0..w and y 0..1 of the font (bottom on the baseline).
inline StrokeGlyph box(QChar ch, double w)
{
    return {ch, {poly({{0, 0}, {w, 0}, {w, 1}, {0, 1}, {0, 0}})}, {}};
}

} // namespace TextTest
