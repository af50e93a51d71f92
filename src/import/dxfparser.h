#pragma once

#include "import/importgeometry.h"

#include <QByteArray>
#include <QString>

// ASCII DXF drawings: every drawable model-space entity of the ENTITIES
// section becomes one element (block references expanded, texts as glyph
// outlines, hatches as their boundaries), in millimetres by "$INSUNITS", Y
// down. Stateless between calls.
class DxfParser
{
public:
    static ReaderResult parseFile(const QString& path);
    static ReaderResult parseContent(const QString& text);
    // UTF-8 after a byte-order mark and in a drawing of R2007 or later (a
    // byte that is none replaced, their number in *badBytes). An older
    // drawing is read in the code page its "$DWGCODEPAGE" names; under the
    // default page, no page or one not known here it is UTF-8 when all of
    // it is, else that page (Latin-1 for none or an unknown one).
    static QString decode(const QByteArray& bytes, qsizetype* badBytes = nullptr);
};
