// Object creation, image import, preview and bitmap export.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markparams.h"
#include "fonts/fontspec.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "rpc/rpcimageexport.h"
#include "rpc/rpctextforms.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"
#include "sdk/tarvexsdkrefusal.h"

#include <QJsonValue>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QVariant>

#include <cmath>
#include <functional>

using TarvexSdkJson::pointsToJsonArray;

namespace {

// Stands in for each side on its own when that side is zero or negative: exportToBitmap with width
// 500 and height 0 renders 500 x 1024.
constexpr int kDefaultExportSide = 1024;
// In document units, not pixels: the pen goes through the painter's scale, so at 8 pixels per
// millimetre it is drawn 0.8 pixels wide.
constexpr double kPreviewPenMm = 0.1;

using Maker = std::function<std::unique_ptr<MarkObject>()>;

// Runs the geometry callback before it returns, so callers may let the callback capture their
// locals by reference. The caller owns the shape.
std::unique_ptr<MarkObject> shapeWith(const std::function<void(MarkShape&)>& geometry)
{
    auto shape = std::make_unique<MarkShape>();
    geometry(*shape);
    return shape;
}

// The middle of the bounding box, not the mean of the vertices: (0,0), (10,0), (10,4) give (5,2).
// An empty list gives (0,0), which matters because callers evaluate this before their vertex count
// is tested.
QPointF boxCentre(const QList<QPointF>& points)
{
    return QPolygonF(points).boundingRect().center();
}

// The keys are part of the remote request. Shapes placed by their centre, texts, barcodes and
// images use the default pair; addLine names its first end point x1 and y1.
QJsonObject pointParams(const QPointF& p, const char* xKey = "cx", const char* yKey = "cy")
{
    return {{QLatin1String(xKey), p.x()}, {QLatin1String(yKey), p.y()}};
}

} // namespace

// ---- shared steps ---------------------------------------------------------------------

void TarvexSDKPrivate::fail(TarvexSDK::ErrorCode code, const QString& message)
{
    // Only stores the error; the caller still has to return its own failure value.
    q->setError(code, message);
}

// Local creation runs this before it builds or loads an object, so a refused document costs no
// such work. The refusal's own code and text become the SDK error.
bool TarvexSDKPrivate::requireEditable()
{
    if (const TarvexSdkRefusal::Refusal refusal = TarvexSdkRefusal::editableRefusal(*this)) {
        fail(refusal.code, refusal.text);
        return false;
    }
    return true;
}

// Last step of a local creation. Takes ownership of the object and returns its new id, or 0 with
// an Internal error set.
quint64 TarvexSDKPrivate::addCreated(std::unique_ptr<MarkObject> object, const QPointF& position,
                                     const QString& undoText)
{
    // Position and layer are set while the object is still held here; the move into addObject
    // leaves this pointer null.
    object->setPosition(position);
    object->setLayerId(quint64(document->currentLayer()));
    const quint64 id = document->executor()->addObject(std::move(object), undoText);
    if (id == 0) {
        fail(TarvexSDK::ErrorCode::Internal, QStringLiteral("addObject 失败"));
        return 0;
    }
    // Reached only on success, so an error left by an earlier call does not outlive a creation
    // that worked.
    q->clearError();
    return id;
}

// Returns the id from the reply, or 0 when takeReply turns the reply down or the result is not a
// number. Callers therefore see the same failure value as in local mode.
quint64 TarvexSDKPrivate::createRemote(const QString& method, const QJsonObject& params)
{
    const QJsonObject reply = call(method, params);
    if (!takeReply(reply))
        return 0;
    // A number only: anything else is no id.
    const QJsonValue result = reply.value(QStringLiteral("result"));
    return result.isDouble() ? result.toVariant().toULongLong() : 0;
}

namespace {

// One creation in either mode: the remote request, or the local refusals,
// the argument test (`refusal` empty: accepted) and the object.
struct Creation
{
    // The method name and the parameters serve remote mode only; the members after them serve
    // local mode only. Callers fill in both halves, and create() picks one.
    QString method;
    QJsonObject params;
    // Doubles as the verdict and as the message: any text here stops the creation and becomes the
    // InvalidArgument error.
    QString refusal;
    // Called only once the refusal is known to be empty, so a maker may rely on the argument test.
    // The polygon's maker takes the first point without checking for an empty list.
    Maker make;
    QPointF position;
    QString undoText;
};

// The order of the tests decides which error is seen: a refused document is reported before a bad
// argument. In remote mode neither test runs here and the request goes out with the arguments as
// given. The makers capture their caller's locals by reference, so they must run before this
// returns and must not be kept.
quint64 create(TarvexSDKPrivate& d, const Creation& c)
{
    if (d.isRemote())
        return d.createRemote(c.method, c.params);
    if (!d.requireEditable())
        return 0;
    if (!c.refusal.isEmpty()) {
        d.fail(TarvexSDK::ErrorCode::InvalidArgument, c.refusal);
        return 0;
    }
    return d.addCreated(c.make(), c.position, c.undoText);
}

} // namespace

// ---- shapes ------------------------------------------------------------------------------

quint64 TarvexSDK::addRect(const QPointF& center, double w, double h)
{
    QJsonObject params = pointParams(center);
    params.insert(QStringLiteral("w"), w);
    params.insert(QStringLiteral("h"), h);
    // The geometry is built around the origin and the centre travels separately as the position: w
    // 20 and h 10 give a rectangle from (-10,-5) to (10,5). A NaN side is refused too, since it
    // fails the comparison with 0.
    return create(*d, {QStringLiteral("addRect"), params,
                       w > 0 && h > 0 ? QString() : QStringLiteral("矩形宽高必须为正数"),
                       [&] { return shapeWith([&](MarkShape& s) { s.setRect(QRectF(-w / 2, -h / 2, w, h)); }); },
                       center, QStringLiteral("SDK 添加矩形")});
}

quint64 TarvexSDK::addEllipse(const QPointF& center, double rx, double ry)
{
    QJsonObject params = pointParams(center);
    params.insert(QStringLiteral("rx"), rx);
    params.insert(QStringLiteral("ry"), ry);
    // The radii are half extents, so the box is twice as large: rx 10 and ry 5 give a box 20 wide
    // and 10 high around the origin.
    return create(*d, {QStringLiteral("addEllipse"), params,
                       rx > 0 && ry > 0 ? QString() : QStringLiteral("椭圆半径必须为正数"),
                       [&] { return shapeWith([&](MarkShape& s) { s.setEllipse(QRectF(-rx, -ry, 2 * rx, 2 * ry)); }); },
                       center, QStringLiteral("SDK 添加椭圆")});
}

quint64 TarvexSDK::addLine(const QPointF& p1, const QPointF& p2)
{
    QJsonObject params = pointParams(p1, "x1", "y1");
    params.insert(QStringLiteral("x2"), p2.x());
    params.insert(QStringLiteral("y2"), p2.y());
    // Splits the line into a position and end points relative to it: (0,0) to (10,4) has its
    // middle at (5,2) and is stored as (-5,-2) to (5,2).
    const QPointF mid = (p1 + p2) / 2;
    return create(*d, {QStringLiteral("addLine"), params,
                       p1 == p2 ? QStringLiteral("直线两端点不能重合") : QString(), // a fuzzy comparison
                       [&] { return shapeWith([&](MarkShape& s) { s.setLine(QLineF(p1 - mid, p2 - mid)); }); },
                       mid, QStringLiteral("SDK 添加直线")});
}

quint64 TarvexSDK::addPolyline(const QList<QPointF>& points)
{
    return create(*d, {QStringLiteral("addPolyline"), {{QStringLiteral("points"), pointsToJsonArray(points)}},
                       points.size() >= 2 ? QString() : QStringLiteral("多段线至少需要 2 个顶点"),
                       [&] { return shapeWith([&](MarkShape& s) { s.setPolyline(points); }); },
                       boxCentre(points), QStringLiteral("SDK 添加多段线")});
}

quint64 TarvexSDK::addPolygon(const QList<QPointF>& points)
{
    // The repeated first point is what makes the shape close its outline.
    const auto closedOutline = [&] {
        // Works on a copy, so the remote request still carries the open list: a triangle A, B, C
        // is sent as three points, while the local shape gets A, B, C, A. The repeated point does
        // not change the bounding box, so the position can come from the original list.
        QList<QPointF> outline = points;
        outline.append(points.first());
        return outline;
    };
    return create(*d, {QStringLiteral("addPolygon"), {{QStringLiteral("points"), pointsToJsonArray(points)}},
                       points.size() >= 3 ? QString() : QStringLiteral("多边形至少需要 3 个顶点"),
                       [&] { return shapeWith([&](MarkShape& s) { s.setPolyline(closedOutline()); }); },
                       boxCentre(points), QStringLiteral("SDK 添加多边形")});
}

quint64 TarvexSDK::addBezier(const QList<QPointF>& points, bool closed)
{
    // Closing is passed on as a flag here; the first point is not repeated as it is for a polygon.
    const QJsonObject params{{QStringLiteral("points"), pointsToJsonArray(points)},
                             {QStringLiteral("closed"), closed}};
    return create(*d, {QStringLiteral("addBezier"), params,
                       points.size() >= 2 ? QString() : QStringLiteral("贝塞尔至少需要 2 个控制点"),
                       [&] { return shapeWith([&](MarkShape& s) { s.setBezierNodes(points, closed); }); },
                       boxCentre(points), QStringLiteral("SDK 添加贝塞尔")});
}

quint64 TarvexSDK::addArc(const QPointF& center, double rx, double ry, double startDeg, double spanDeg)
{
    QJsonObject params = pointParams(center);
    params.insert(QStringLiteral("rx"), rx);
    params.insert(QStringLiteral("ry"), ry);
    params.insert(QStringLiteral("startDeg"), startDeg);
    params.insert(QStringLiteral("spanDeg"), spanDeg);
    // The sign tests alone are not enough: an infinite radius is greater than 0, and the centre
    // and the angles have no sign test at all.
    const bool finite = std::isfinite(rx) && std::isfinite(ry) && std::isfinite(center.x())
                        && std::isfinite(center.y()) && std::isfinite(startDeg) && std::isfinite(spanDeg);
    const auto arc = [&] {
        const QRectF rect(-rx, -ry, 2 * rx, 2 * ry);
        QPainterPath path;
        // Moves to the start of the arc first. Without it, arcTo would draw a straight line from
        // the path's origin to that point. With Qt's angles, startDeg 0 starts at (rx, 0) and
        // startDeg 90 at (0, -ry).
        path.arcMoveTo(rect, startDeg);
        path.arcTo(rect, startDeg, spanDeg);
        return path;
    };
    return create(*d, {QStringLiteral("addArc"), params,
                       finite && rx > 0 && ry > 0 ? QString()
                                                  : QStringLiteral("圆弧参数无效：半轴必须为正数且数值有限"),
                       [&] { return shapeWith([&](MarkShape& s) { s.setPath(arc()); }); }, center,
                       QStringLiteral("SDK 添加圆弧")});
}

// ---- text and barcode --------------------------------------------------------------------

quint64 TarvexSDK::addText(const QString& text, const QFont& font, const QPointF& point)
{
    // Before everything else: building the glyphs without a GUI application crashes.
    if (d->refuseFontsWithoutGui())
        return 0;
    QJsonObject params = pointParams(point);
    params.insert(QStringLiteral("text"), text);
    params.insert(QStringLiteral("font"), TarvexSdkJson::fontToJson(font));
    // Overlong content is refused whole, as the application refuses it.
    QString refusal;
    // The length test reports through the refusal string, which create() then turns into the
    // error; its return value is not needed here.
    if (text.isEmpty())
        refusal = QStringLiteral("文字内容不能为空");
    else
        textTooLong(text, &refusal);
    return create(*d, {QStringLiteral("addText"), params, refusal,
                       [&] {
                           auto object = std::make_unique<MarkText>();
                           object->setText(text);
                           object->setFontSpec(FontSpec::makeSystem(font));
                           return object;
                       },
                       point, QStringLiteral("SDK 添加文字")});
}

quint64 TarvexSDK::addBarcode(const QString& text, BarcodeType type, const QPointF& point, bool isBitmap)
{
    QJsonObject params = pointParams(point);
    params.insert(QStringLiteral("text"), text);
    // The type travels as its enum number, so renumbering BarcodeType would change what a request
    // means.
    params.insert(QStringLiteral("type"), int(type));
    params.insert(QStringLiteral("isBitmap"), isBitmap);
    return create(*d, {QStringLiteral("addBarcode"), params,
                       text.isEmpty() ? QStringLiteral("条码内容不能为空") : QString(),
                       [&] {
                           auto object = std::make_unique<MarkBarcode>();
                           object->setBarcodeParams(text, int(type), 2, false, isBitmap);
                           return object;
                       },
                       point, QStringLiteral("SDK 添加条码")});
}

// ---- images ------------------------------------------------------------------------------

namespace {

// The image importer's placement: uniform scale to `width` mm (one pixel a
// millimetre without), on the current layer.
quint64 placeImage(TarvexSDKPrivate& d, std::unique_ptr<MarkImage> image, const QPointF& center, double width,
                   const QString& undoText)
{
    // The importer adds the object to the document itself, so this path does not use addCreated.
    // Layer and undo text go in through the options, and the outcome is mapped to the same
    // convention: an id, or 0 with an error set.
    ImageImportOptions options;
    options.position = center;
    options.targetWidth = width;
    options.layerId = quint64(d.document->currentLayer());
    options.undoText = undoText;
    const GeometryImporter::Result result =
        GeometryImporter::importImageToDocument(d.document, std::move(image), options);
    if (!result.ok) {
        d.fail(TarvexSDK::ErrorCode::Internal, result.error);
        return 0;
    }
    // A successful import without ids is still a failure for the caller, who would have nothing to
    // address the image by; first() also needs a list that is not empty.
    if (result.objectIds.isEmpty()) {
        d.fail(TarvexSDK::ErrorCode::Internal, QStringLiteral("导入未返回对象 ID"));
        return 0;
    }
    d.q->clearError();
    return result.objectIds.first();
}

} // namespace

quint64 TarvexSDK::addImage(const QImage& image, const QPointF& center, double width)
{
    if (d->isRemote()) {
        setError(ErrorCode::Unsupported, QStringLiteral("远程模式暂不支持直接传 QImage，请使用 importImage 传路径"));
        return 0;
    }
    if (!d->requireEditable())
        return 0;
    if (image.isNull()) {
        setError(ErrorCode::InvalidArgument, QStringLiteral("图像为空"));
        return 0;
    }
    auto object = std::make_unique<MarkImage>();
    object->setImage(image);
    return placeImage(*d, std::move(object), center, width, QStringLiteral("SDK 添加图片"));
}

quint64 TarvexSDK::importImage(const QString& path, const QPointF& center, double width)
{
    if (d->isRemote()) {
        // Only the path is sent. The file is not opened on this side, so a missing file shows up
        // in the reply and not as the FileNotFound set below.
        QJsonObject params = pointParams(center);
        params.insert(QStringLiteral("path"), path);
        params.insert(QStringLiteral("width"), width);
        return d->createRemote(QStringLiteral("importImage"), params);
    }
    if (!d->requireEditable())
        return 0;
    auto object = std::make_unique<MarkImage>();
    if (!object->loadFromFile(path)) {
        setError(ErrorCode::FileNotFound, QStringLiteral("无法加载图片：%1").arg(path));
        return 0;
    }
    return placeImage(*d, std::move(object), center, width, QStringLiteral("SDK 导入图片"));
}

// ---- preview and export ------------------------------------------------------------------

QImage TarvexSDK::renderPreview(const QSize& size, const QColor& background) const
{
    // Drawing texts needs their glyphs.
    if (d->hasTextObjects() && d->refuseFontsWithoutGui())
        return QImage();
    if (d->isRemote() || !d->document)
        return QImage();
    // The image is held in memory whole: a larger side would let one call take gigabytes.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kExportImageMaxSide
        || size.height() > kExportImageMaxSide)
        return QImage();
    // Hidden objects count for the frame, so hiding one does not move the others.
    const QRectF box = d->document->allObjectsBounds(false);
    // Both extents are divisors in the scale below, so neither may be zero.
    if (box.width() <= 0 || box.height() <= 0)
        return QImage();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage(); // the allocation failed
    // A new QImage has undefined pixels, so the fill must come before any drawing. The format has
    // an alpha channel, so a transparent background stays transparent.
    image.fill(background);
    // The smaller ratio fits the whole box without distortion: 800 x 600 pixels for a box of 100 x
    // 50 gives min(8, 12) = 8, a drawing of 800 x 400 with 100 pixels free above and below.
    const double s = std::min(size.width() / box.width(), size.height() / box.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // QPainter applies the last transform to a point first: the box centre moves to the origin, is
    // scaled there and then lands in the middle of the image. In another order the drawing would
    // be off centre.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.scale(s, s);
    painter.translate(-box.center());
    for (const auto& object : d->document->objects()) {
        // Only top-level objects: a group draws its visible members.
        if (!object || !object->isVisible() || object->parentGroupId() != 0)
            continue;
        const QPainterPath& outline = object->worldPath();
        if (outline.isEmpty())
            continue;
        // The colour comes from the object's layer, not from the object. fromRgba keeps the alpha
        // value, which the plain QColor constructor would drop.
        const QColor colour = QColor::fromRgba(d->document->params(int(object->layerId())).color);
        painter.setPen(QPen(colour, kPreviewPenMm, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawPath(outline);
    }
    painter.end();
    return image;
}

bool TarvexSDK::exportToBitmap(const QString& path, int width, int height, const QColor& background) const
{
    // The missing-GUI refusal is renderPreview's (never set on a remote SDK).
    if (d->isRemote())
        return false;
    const QImage image = renderPreview(QSize(width > 0 ? width : kDefaultExportSide,
                                             height > 0 ? height : kDefaultExportSide),
                                       background);
    // A null preview ends here, so saveImageFile is not called and no file is written for it.
    return !image.isNull() && saveImageFile(image, path);
}
