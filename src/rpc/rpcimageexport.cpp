/*
 * Draws the visible objects of a document into an image and writes it to the file the request
 * names. The size comes from the requested width and, unless a height is given, from the
 * proportions of the content; it is checked before any pixels are allocated. The painter is then
 * scaled so that it works in the document's millimetres, with the content centred, and each object
 * is drawn in the colour of its layer. Saving is the last step, so a refused request writes
 * nothing.
 */
#include "rpc/rpcimageexport.h"

#include "rpc/rpcparams.h"

#include "document/markdocument.h"
#include "document/markobject.h"
#include "document/markparams.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonValue>
#include <QPainter>
#include <QPen>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEmpty = 1e-9; // mm: a content side at or below this has no extent
constexpr double kMaxFillPenMm = 0.05;

QJsonObject failure(const QString& message, int code)
{
    return {{QStringLiteral("error"), message}, {QStringLiteral("errorCode"), code}};
}

} // namespace

bool saveImageFile(const QImage& image, const QString& path)
{
    // The format comes from the last suffix alone, in lower case to match the names Qt lists:
    // "a.PNG" gives "png". A path without a suffix is refused before a file is opened.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, format.constData())) {
        // Discards the temporary file, so the target keeps its old content.
        file.cancelWriting();
        return false;
    }
    // Only the commit puts the new content in place of the target, and it can still fail; its
    // result is therefore the answer.
    return file.commit();
}

// The checks run in a fixed order, path (15), then content and width (12), then size (12), so a
// request with several mistakes gets the first. A failed allocation or write is no error but a
// result of false.
QJsonObject exportDocumentImage(MarkDocument& document, const QJsonObject& params)
{
    const QString path = RpcParams::string(params, QStringLiteral("path"));
    const int width = RpcParams::integer(params, QStringLiteral("width"), 1024);
    const QColor background(RpcParams::string(params, QStringLiteral("background"), QStringLiteral("#FFFFFF")));

    // Hidden objects count for the box, so that hiding one does not move the others.
    const QRectF box = document.allObjectsBounds(false);
    const double x = box.x();
    const double y = box.y();
    const double w = box.width();
    const double h = box.height();

    const QString noContent = QStringLiteral("No markable content or invalid width");
    if (path.isEmpty())
        return failure(QStringLiteral("path required"), 15);
    // Only content without extent on both sides is refused; a straight line has one side of zero
    // and can still be drawn.
    if ((w <= kEmpty && h <= kEmpty) || width <= 0)
        return failure(noContent, 12);

    double height = RpcParams::integer(params, QStringLiteral("height"), 0);
    if (height <= 0) {
        if (w > kEmpty && h > kEmpty)
            height = double(width) * h / w;
        else if (h <= kEmpty)
            height = double(width) * 0.25; // a horizontal line
        else
            height = width;                // a vertical line
        height = std::max(1.0, std::round(height));
    }
    // Bounded before allocating: one request must not take gigabytes.
    if (width > kExportImageMaxSide || height > kExportImageMaxSide
        || double(width) * height > double(kExportImageMaxPixels))
        return failure(QStringLiteral("Image too large: at most %1 pixels a side and %2 Mpx")
                           .arg(kExportImageMaxSide)
                           .arg(kExportImageMaxPixels / (1024 * 1024)),
                       12);
    // The limits above hold by now, so the value fits an int.
    const int imageHeight = int(height);

    QImage image(width, imageHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {{QStringLiteral("result"), false}};
    image.fill(background);

    // A present "penWidth" that is no number draws the one-pixel line of width 0.
    const QJsonValue penValue = params.value(QStringLiteral("penWidth"));
    const double penWidth = !params.contains(QStringLiteral("penWidth")) ? 0.1
                            : penValue.isDouble()                       ? penValue.toDouble()
                                                                         : 0.0;
    // Widths are in millimetres, as the painter is scaled. Hatch lines are capped so that close
    // ones do not merge: the default 0.1 becomes 0.05, while 0.02 stays.
    const double fillPenWidth = std::min(penWidth, kMaxFillPenMm);
    const bool drawFill = params.value(QStringLiteral("drawFill")).toBool(false);

    // Pixels per millimetre. The smaller ratio lets the whole box fit: 100 x 50 mm in 1024 x 256
    // pixels gives min(10.24, 5.12) = 5.12. For a line only the side with an extent counts, since
    // the other would be a division by about zero.
    double s = 0;
    if (w <= kEmpty)
        s = imageHeight / h;
    else if (h <= kEmpty)
        s = width / w;
    else
        s = std::min(width / w, imageHeight / h);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // The calls act on a point in reverse order: the centre of the box moves to the origin, is
    // scaled there, and lands in the middle of the image.
    painter.translate(width / 2.0, imageHeight / 2.0);
    painter.scale(s, s);
    painter.translate(-(x + w / 2), -(y + h / 2));

    const auto penFor = [](const QColor& colour, double widthMm) {
        return QPen(colour, widthMm, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    };
    for (const auto& object : document.objects()) {
        // Only top-level objects and whole groups: a group draws its members.
        if (!object || !object->isVisible() || object->parentGroupId() != 0)
            continue;
        const QPainterPath& outline = object->worldPath();
        if (outline.isEmpty())
            continue;
        const QColor colour = QColor::fromRgba(document.params(int(object->layerId())).color);
        // With "drawFill" an object that has a fill shows only its hatch, without the outline; one
        // that has none still shows its outline.
        if (drawFill && object->hasFill()) {
            painter.setPen(penFor(colour, fillPenWidth));
            // The hatch as it is marked: a stale geometry cache would give no lines.
            for (int group = 0; group < 3; ++group) {
                if (object->hasFill(group))
                    painter.drawPath(object->markedFillPath(group));
            }
        } else {
            painter.setPen(penFor(colour, penWidth));
            painter.drawPath(outline);
        }
    }
    // Painting must be finished before the image is read for saving.
    painter.end();
    return {{QStringLiteral("result"), saveImageFile(image, path)}};
}
