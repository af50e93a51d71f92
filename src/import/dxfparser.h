#pragma once

#include "import/importgeometry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// ASCII DXF drawings: every drawable model-space entity of the ENTITIES
// section becomes one element (block references expanded, texts as glyph
// outlines, hatches as their boundaries), in millimetres by "$INSUNITS", Y
// down. Stateless between calls.
class DxfParser
{
public:
    static ReaderResult parseFile(const QString& path);
    static ReaderResult parseContent(const QString& text);
    // How a file's bytes were read: the bytes (UTF-8) or sequences (a code
    // page's) replaced by U+FFFD, the page they were read in (empty for
    // UTF-8), and a label not known here (or with no converter on this
    // machine) under which non-ASCII bytes were read as `readAs`.
    struct Decoding
    {
        qsizetype badBytes = 0;
        QString page;
        QString unknownPage;
        QString readAs;
        // What the user is told of it.
        QStringList warnings() const;
    };
    // UTF-8 after a byte-order mark and in a drawing of R2007 or later. An
    // older drawing is read in the code page its "$DWGCODEPAGE" names
    // (Windows, DOS and the other labels CAD programs write); under the
    // default page, no page or one not known here it is UTF-8 when all of
    // it is, else that page (Latin-1 for none or an unknown one).
    static QString decode(const QByteArray& bytes, Decoding* how = nullptr);
};
