#pragma once

#include "import/importgeometry.h"

#include <QByteArray>
#include <QString>

// HPGL/PLT plot files: IN, PA, PR, SP, PU, PD, CI, AA and AR; one source
// layer per pen. Stateless between calls.
class PltParser
{
public:
    static ReaderResult parseFile(const QString& path);
    static ReaderResult parseContent(const QString& text);

    // Byte-order marks pick UTF-16 or UTF-8; anything else is Latin-1.
    static QString decode(const QByteArray& bytes);
};
