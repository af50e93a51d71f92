#pragma once

#include <QString>

class MarkDocument;

namespace DocumentSave {

// Writes the document to `path` and then keeps the counters in step with
// the file written: the window, the RPC and the SDK save through here alike,
// so that a client's save lets go the counters of deleted objects as the
// window's does. With `Path::Take` the file becomes the document's own
// (the window's save); a client's save writes a copy and leaves the
// document's path alone. The modified flag is the caller's.
enum class Path { Keep, Take };
bool save(MarkDocument* doc, const QString& path, QString* error = nullptr, Path which = Path::Keep);

} // namespace DocumentSave
