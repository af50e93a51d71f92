/*
 * Puts one bitmap into a document as a single object. The checks come first, so a missing
 * document, image or executor, or a locked document, returns an error before the image is changed.
 * The image then gets its scale, position and layer before the executor takes it over.
 */
#include "import/importgeometry.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markimage.h"

#include <algorithm>

GeometryImporter::Result GeometryImporter::importImageToDocument(MarkDocument* document,
                                                                 std::unique_ptr<MarkImage> image,
                                                                 const ImageImportOptions& options)
{
    Result result;
    if (!document) {
        result.error = QStringLiteral("MarkDocument 为空");
        return result;
    }
    if (!image) {
        result.error = QStringLiteral("MarkImage 为空");
        return result;
    }
    CommandExecutor* executor = document->executor();
    if (!executor) {
        result.error = QStringLiteral("CommandExecutor 未初始化");
        return result;
    }
    if (!document->isEditable()) {
        result.error = QStringLiteral("文档已锁定，无法导入");
        return result;
    }

    // One source pixel is one millimetre until scaled; a one-pixel line has
    // no meaningful width or height to fit.
    const double w = image->image().width();
    const double h = image->image().height();
    if (w > 1 && h > 1) {
        // targetWidth takes precedence over the maximum box; with neither set, scale stays 0 and
        // the image keeps the scale it came with. The smaller ratio makes both sides fit: 400x200
        // pixels in a 100x100 box gives min(0.25, 0.5) = 0.25, so 100x50.
        double scale = 0;
        if (options.targetWidth > 0)
            scale = options.targetWidth / w;
        else if (options.maxWidth > 0 && options.maxHeight > 0)
            scale = std::min(options.maxWidth / w, options.maxHeight / h);
        if (scale > 0) {
            scale = std::clamp(scale, 1e-4, 1e4);
            image->setScale(QPointF(scale, scale));
        }
    }
    image->setPosition(options.position);
    image->setLayerId(options.layerId);

    const QString undoText = options.undoText.isEmpty() ? QStringLiteral("导入位图") : options.undoText;
    // Ownership leaves this function here, so every setter must run before this call. An id of 0
    // means failure.
    const quint64 id = executor->addObject(std::move(image), undoText);
    if (id == 0) {
        result.error = QStringLiteral("addObject 失败");
        return result;
    }
    result.ok = true;
    result.objectCount = 1;
    result.objectIds.append(id);
    return result;
}
