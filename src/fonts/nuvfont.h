#pragma once

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QList>
#include <QPolygonF>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// The glyph set of one ".stf" stroke font, in the file's own units.
class NuvFont
{
public:
    // A glyph keeps at most this many points, as an SHX glyph does; a glyph
    // with more is refused whole (with a warning) before its points are
    // copied, so the glyph tables stay bounded per glyph whatever a file
    // holds (the parse itself is bounded by the file size cap).
    static constexpr int kMaxGlyphPoints = 200000;

    bool loaded = false;
    double span = 0.0;
    QHash<quint32, QList<QPolygonF>> glyphs;
    QHash<quint32, QList<unsigned char>> glyphFlags;

    // Replaces the whole content; false (and an empty font) when the file
    // cannot be read, is not JSON or its top level is not an object. A glyph
    // above kMaxGlyphPoints is left out; the rest of the font loads.
    bool load(const QString& path);
    // The flags of c's strokes, or a shared empty list.
    const QList<unsigned char>& strokeFlags(QChar c) const;
};

// Registry of the font library folder and cache of loaded stroke fonts.
// GUI thread only: the tables are unsynchronised statics.
class NuvFontCache
{
public:
    // Rebuilds the registry and the family table from the library folder.
    static void scanAndRegister();
    static QSharedPointer<NuvFont> findOrLoad(const QString& path);
    // Drops the cached font of path so the next findOrLoad reads it again.
    static void reload(const QString& path);
    // The one library file a name designates, or an empty string.
    static QString filePathForFamily(const QString& name);
    static bool isNuvFamily(const QString& name);
    static QSharedPointer<NuvFont> findByName(const QString& name);

    static QHash<QString, QSharedPointer<NuvFont>>& cache();
    // Complete base name of a library file -> absolute paths with that name.
    static QHash<QString, QStringList>& registry();
};

// Helpers of the registry, kept out of the class but reachable for tests.
namespace NuvFontCacheDetail {
// Lower case, stop words removed, letters and digits only.
QString familyKey(const QString& name);
// The trimmed string value of key in raw JSON bytes, without parsing them whole.
QString jsonStringField(const QByteArray& bytes, const QByteArray& key);
}
