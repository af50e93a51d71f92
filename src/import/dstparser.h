#pragma once

#include "import/importgeometry.h"

#include <QByteArray>
#include <QString>

// Tajima DST embroidery files: every run of stitches becomes one polyline,
// every thread colour one source layer. Stateless between calls.
class DstParser
{
public:
    static ReaderResult parseFile(const QString& path);
    // name: only used for the layer name of a one-colour design; may be empty.
    static ReaderResult parseContent(const QByteArray& data, const QString& name);
};
