#pragma once

#include <QJsonObject>

class QImage;
class QString;

class MarkDocument;

// The "exportImage" RPC method: renders the document's outlines (or hatch
// lines) into an image file. Returns the reply members to add beside "id":
// {"result": whether the file was written} or {"error", "errorCode"}.
// Non-const only to bring stale hatch caches up to date; the document itself
// is not changed.
QJsonObject exportDocumentImage(MarkDocument& document, const QJsonObject& params);

// One request may not make the GUI thread allocate more than this.
constexpr int kExportImageMaxSide = 16384;
constexpr qint64 kExportImageMaxPixels = qint64(64) * 1024 * 1024;

// Writes the image in the format its suffix names, through a save file, so
// that a failed write leaves an existing file as it was. False for a suffix
// no image writer knows.
bool saveImageFile(const QImage& image, const QString& path);
