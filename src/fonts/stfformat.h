#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPolygonF>
#include <QString>

// Shared by every reader and writer of ".stf" stroke fonts: glyph keys,
// coordinate rounding, capped reads and all-or-nothing writes.
class StfFormat
{
public:
    static constexpr const char* kSuffix = "stf";
    static constexpr const char* kGlyphKeyPrefix = "U+";
    static constexpr const char* kStrokeFlagsKey = "_strokeFlags";
    static constexpr const char* kSpanKey = "_span";
    static constexpr const char* kFamilyKey = "_family";
    static constexpr const char* kGeneratorKey = "_generator";
    static constexpr const char* kSourceKey = "_source";
    static constexpr const char* kGlyphCountKey = "_glyphs";
    // Flag of an ordinary polyline stroke; flag 3 marks a cubic Bezier chain.
    static constexpr unsigned char kPolylineFlag = 2;
    static constexpr unsigned char kBezierFlag = 3;
    // A whole CJK font at a fine raster stays well below this; anything larger
    // is refused before it is read, so a stray file cannot exhaust memory.
    static constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

    // "U+0041", "U+4E2D": at least four upper-case hexadecimal digits.
    static QString glyphKey(quint32 code);
    // Half away from zero to the given number of decimals.
    static double roundTo(double value, int decimals);
    // The JSON value of one glyph: an array of strokes of [x, y] points.
    static QJsonArray strokesToJson(const QList<QPolygonF>& strokes, int decimals);

    // Reads a whole file of at most maxBytes; false when it cannot be opened
    // or is larger.
    static bool readCapped(const QString& path, qint64 maxBytes, QByteArray* data);
    // The indented JSON text of a stroke font document.
    static QByteArray toJsonText(const QJsonObject& document);
    // Writes the bytes through QSaveFile: the old file stays as it was unless
    // the new one is complete.
    static bool writeFile(const QString& path, const QByteArray& bytes);
};
