#pragma once

#include "ezdtestwriter.h"

#include "common/filetesthelpers.h"
#include "import/ezd/ezdparser.h"

#include <QTemporaryDir>

namespace EzdTest {

// Writes the bytes to a file in `dir` and parses it.
inline EzdParser::Result parseBytes(const QTemporaryDir& dir, const QByteArray& bytes,
                                    const QString& name = QStringLiteral("t.ezd"))
{
    const QString path = dir.filePath(name);
    TestFiles::writeFile(path, bytes);
    return EzdParser::parseFile(path);
}

inline EzdParser::Result parseStream(const QTemporaryDir& dir, const QByteArray& stream)
{
    File f;
    f.stream = stream;
    return parseBytes(dir, f.build());
}

} // namespace EzdTest
