#pragma once

#include "import/ezd/ezdbuilder.h"
#include "import/ezd/ezdstream.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Readers of the container and text records, called by parseOneObject.
// Internal to the EZD reader.
namespace Ezd {

constexpr int kTypeGroup = 0x10;
constexpr int kTypeHatch = 0x20;
constexpr int kTypeHatchBlock = 0x2A;
constexpr int kTypeCombined = 0x30;
constexpr int kTypeVectorFile = 0x50;
constexpr int kTypeBarcode = 0x200;
constexpr int kTypeText = 0x800;

// A known type code with a plausible header behind it stands at `at`.
bool recordStartAt(const QByteArray& data, qint64 at);

bool readGroup(Reader& r, Builder& b, const QList<QByteArray>& header, int pen, int type, int depth,
               QString& messages, int& objectCounter);
bool readHatchContainer(Reader& r, Builder& b, const QList<QByteArray>& header, int pen, int depth,
                        QString& messages, int& objectCounter);
// The reader stands behind the type code.
bool readHatchBlock(Reader& r, Builder& b, QString& messages);

bool readText(Reader& r, Builder& b, const QList<QByteArray>& header, int pen, int depth, QString& messages,
              int& objectCounter);
bool readBarcode(Reader& r, Builder& b, const QList<QByteArray>& header, int pen, int depth, QString& messages,
                 int& objectCounter);

// zint symbology of a barcode name, -1 when the name is no barcode name.
int ezdBarcodeSymbology(const QString& name);
QString resolveTextFont(const QList<QString>& fontNames, const QList<QByteArray>& args);
void applyEzdTextLayoutArgs(ImportGeometry::TextElement& text, const QList<QByteArray>& args);

} // namespace Ezd
