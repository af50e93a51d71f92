#pragma once

#include "import/importgeometry.h"

#include <QByteArray>
#include <QString>

// SVG drawings flattened: every top-level group is a layer whose shapes and
// text outlines merge into one element, loose top-level shapes form layer
// "0"; millimetres, Y down. Stateless between calls.
class SvgParser
{
public:
    static ReaderResult parseFile(const QString& path);
    static ReaderResult parseContent(const QByteArray& data);
};
