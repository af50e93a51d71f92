/*
 * Holds the tables read from one SHX file and the cache of built glyphs, and declares the parsers
 * and the interpreter entry that turns stored code bytes into a glyph.
 */
#pragma once

#include "fonts/shxfont.h"

#include <QByteArray>
#include <QHash>

struct ShxFont::Private
{
    QString filePath;
    qint32 fileType = ShxFont::NotLoaded;
    bool loaded = false;
    quint8 above = 0;
    quint8 below = 0;
    quint8 modes = 0;
    quint8 charWidth = 0;
    bool extended = false;
    float emHeight = kDefaultEmHeight;
    // Code bytes by shape number; the interpreter looks up both glyphs and the subshapes they call
    // here.
    QHash<quint16, QByteArray> shapes;
    QHash<quint32, ShxGlyph> glyphCache;
    QByteArray fileData;
    qint64 cachedPoints = 0;

    static constexpr float kDefaultEmHeight = 1024.0f;

    void reset(const QString& path);
    bool parseFile();
    bool parseShapeFile();
    bool parseBigFont();
    bool parseUnicodeFont();
    void readAboveBelowFromDesc(const QByteArray& desc);
    void readBigFontInfo(const QByteArray& desc);
    void measureEmHeight();

    // Runs the shape interpreter (shxinterpreter.cpp) over one shape.
    ShxGlyph buildGlyphInternal(quint16 code, bool flip, bool vertical) const;
};
