#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The two font folders beside the executable and the checks every reader of
// them shares. Font file names arrive from documents and remote calls, so a
// name is only ever resolved as a plain file inside its folder.
class FontPaths
{
public:
    // Largest font file any reader loads into memory.
    static constexpr qint64 kMaxFontFileBytes = 64 * 1024 * 1024;

    // "nuvfont": SHX and stroke font files, referred to by file name only.
    static QString libraryDir();
    // "fonts": the application's own TrueType/OpenType files.
    static QString appFontsDir();

    // A name without folder part: not empty, no '/' or '\\', not "." or "..".
    static bool isBareFileName(const QString& name);

    // libraryDir() + "/" + fileName when fileName is a bare name of a regular
    // file whose canonical path lies inside the library folder; else empty.
    static QString libraryFilePath(const QString& fileName);

    // True when both files can be read and have the same SHA-256 digest.
    // Streams the files, so a large font is never held in memory whole.
    static bool sameContent(const QString& a, const QString& b);

    // File names (not paths) of the folder's files whose suffix equals one of
    // the given suffixes (without dot) ignoring case, sorted by name.
    static QStringList filesWithSuffixes(const QString& dir, const QStringList& suffixes);
};
