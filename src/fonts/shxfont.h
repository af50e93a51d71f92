#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

// One SHX shape as polylines, in shape units. Glyphs handed out by
// ShxFont::glyph have y pointing down; the origin is the pen's start.
struct ShxGlyph
{
    QList<QPolygonF> polylines;
    QRectF bounds;
    float advance = 0.0f;
    bool valid = false;
};

// A read-only SHX shape font: plain shape file, big font or Unicode font.
// Loading indexes every shape's code bytes; glyphs are built on demand and
// cached. GUI thread only.
class ShxFont
{
public:
    enum FileType : qint32 { NotLoaded = 0, ShapeFile = 1, BigFont = 2, UnicodeFont = 3 };

    // Bounds of the glyph cache, so a hostile font cannot exhaust memory: a
    // glyph keeps at most kMaxGlyphPoints points, and the cache is emptied
    // before it would hold more than kMaxCachedPoints in all.
    static constexpr int kMaxGlyphPoints = 200000;
    static constexpr qint64 kMaxCachedPoints = 2000000;

    ShxFont();
    ~ShxFont();
    ShxFont(const ShxFont&) = delete;
    ShxFont& operator=(const ShxFont&) = delete;

    bool load(const QString& path);
    bool isLoaded() const;
    qint32 fileType() const;
    float emHeight() const;
    QString filePath() const;

    bool hasGlyph(quint16 code) const;
    QList<quint16> availableCodes() const;
    quint16 codeForChar(QChar ch) const;
    static quint16 toShxCode(QChar ch);

    // The cached glyph; the reference stays valid until the next glyph of
    // this font is built.
    const ShxGlyph& glyph(quint16 code, bool vertical = false);
    // Points held by the glyph cache (the measure kMaxCachedPoints bounds).
    qint64 cachedPointCount() const;

    struct Private;

private:
    Private* d;
};

// One loaded font per absolute file path, shared by every text that uses it.
class ShxFontCache
{
public:
    static QSharedPointer<ShxFont> findOrLoad(const QString& path);
    // Forgets the font of that file, so its next use reads the file again.
    static void reload(const QString& path);
    static void clear();

private:
    static QHash<QString, QSharedPointer<ShxFont>> s_cache;
};
