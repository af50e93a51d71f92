#pragma once

#include "import/importgeometry.h"

#include <QByteArray>
#include <QString>

// Gerber RS-274X artwork: track centre lines and flash outlines on one
// layer. Stateless between calls.
class GerberParser
{
public:
    static ReaderResult parseFile(const QString& path);
    // sourceName names the layer (its complete base name; "GBR" when empty).
    static ReaderResult parseContent(const QByteArray& data, const QString& sourceName);
};
