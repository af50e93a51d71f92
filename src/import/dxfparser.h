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
    // UTF-8 after a byte-order mark or when it decodes cleanly; else, for a
    // drawing before R2007, the code page of its "$DWGCODEPAGE"; else Latin-1.
    static QString decode(const QByteArray& bytes);
};
