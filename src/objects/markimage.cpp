/*
 * Holds a source picture and produces from it, on demand, a resampled picture whose pixels
 * correspond to marking dots. Files and records are decoded under a pixel cap into m_image; its
 * pixel size gives the local bounds, the world transform turns them into millimetres, and dividing
 * by the dot spacing gives the sample count imageMark() scales to. The mark image and the outline
 * are caches filled in const getters, so code that changes what they depend on has to mark them
 * stale. Records embed the picture as Base64 PNG, while undo snapshots hold the QImage itself.
 */
#include "objects/markimage.h"

#include "document/comparerules.h"
#include "platform/regularfile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QJsonValue>

#include <cmath>

namespace {

// Lower bound in millimetres for a spacing used as a divisor, so that a zero or tiny spacing
// cannot blow up the sample count.
constexpr double kMinWorkingSpacing = 1e-4;
constexpr double kDegradeTolerance = 0.01;
const char* const kPngFormat = "PNG";

// Qt's reader refuses images above its own allocation limit (128 MiB by
// default, about 5790 x 5790 pixels at 32 bits), below the pixel cap: a large
// image would save but load back empty. The limit is raised per reader to
// what the cap needs in the widest format a reader decodes into (64 bits per
// pixel, 16-bit PNG), in MiB.
constexpr int kBytesPerDecodedPixel = 8;
// 8192 x 8192 pixels at 8 bytes are 536870912 bytes, which gives 512 MiB. The product is formed in
// 64 bits because kMaxSourcePixels is a qint64.
constexpr int kDecodeAllocationLimitMiB =
    int(MarkImage::kMaxSourcePixels * kBytesPerDecodedPixel / (1024 * 1024));

// Reads the header first: an image larger than the pixel cap is refused
// before any pixel memory is allocated. The raised allocation limit stays in
// force for readers that cannot tell the size up front.
QImage decodeBounded(QIODevice* device, const QByteArray& format, const QString& what)
{
    QImageReader reader(device, format);
    reader.setAllocationLimit(kDecodeAllocationLimitMiB);
    const QSize size = reader.size();
    // The cast precedes the multiplication, so a header claiming 100000 x 100000 does not overflow
    // int. Exactly 8192 x 8192 still passes.
    if (size.isValid() && qint64(size.width()) * size.height() > MarkImage::kMaxSourcePixels) {
        qWarning() << "[MarkImage] 图像像素超过上限，拒绝解码：" << what << "size=" << size
                   << "limit=" << MarkImage::kMaxSourcePixels;
        return {};
    }
    QImage img = reader.read();
    if (img.isNull())
        return {};
    // Repeats the test on the decoded pixels, for images whose header gave no valid size above.
    if (qint64(img.width()) * img.height() > MarkImage::kMaxSourcePixels) {
        qWarning() << "[MarkImage] 图像像素超过上限，拒绝解码：" << what << "size=" << img.size()
                   << "limit=" << MarkImage::kMaxSourcePixels;
        return {};
    }
    if (img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(QImage::Format_ARGB32);
    return img;
}

// Zero, negative and non-finite values all give the default, so the record and snapshot readers
// pass 0.0 for a missing key.
double spacingOr(double v)
{
    return std::isfinite(v) && v > 0 ? v : MarkImage::kDefaultDotSpacing;
}

// NaN is handled on its own because the result of qMax() would then depend on the argument order.
// Positive infinity passes through and is rejected by markImageSize().
double workingSpacing(double v)
{
    return std::isnan(v) ? kMinWorkingSpacing : qMax(v, kMinWorkingSpacing);
}

// A side of 25.4 mm at the default spacing gives 600 samples. A side of 0.02 mm at 0.1 mm rounds
// to 0 and is raised to 1, and 500 mm at the default spacing would need 11811 and is cut to 8192.
// The clamp works on the double, so the cast to int cannot overflow.
int samplesFor(double length, double spacing)
{
    const double n = std::round(length / spacing); // halves away from zero
    return int(qBound(1.0, n, double(MarkImage::kMaxSamplesPerSide)));
}

const char* yesNo(bool b)
{
    return b ? "YES" : "no";
}

} // namespace

MarkImage::MarkImage()
    : MarkObject(MarkObjectType::Image)
{
    // A new image's frame is not marked until the user asks for it.
    setOutlineRepeatCount(0);
}

MarkImage::~MarkImage() = default;

// The caches are marked stale before the geometry notification, so a handler that asks for the
// outline or the mark image gets one built from the new source.
void MarkImage::sourceChanged()
{
    m_outlineStale = true;
    invalidateMarkImage();
    markDirty();
    markFillDirty();
    onGeometryChanged();
}

// Takes the image as given, without conversion to ARGB32 and without the pixel cap; a null image
// clears the object. The scale is untouched, so the size in millimetres follows the new pixel
// count.
void MarkImage::setImage(const QImage& image)
{
    m_image = image;
    sourceChanged();
}

QImage MarkImage::readFile(const QString& path)
{
    if (RegularFile::existsButNotRegular(path)) {
        qWarning() << "[MarkImage] 不是普通文件，拒绝读取：" << path;
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "[MarkImage] 无法打开图像文件：" << path;
        return {};
    }
    // The empty format name leaves it to the reader to detect the file type.
    const QImage img = decodeBounded(&file, QByteArray(), path);
    if (img.isNull())
        qWarning() << "[MarkImage] 无法读取图像文件：" << path;
    return img;
}

// A refused or unreadable file leaves the present image in place.
bool MarkImage::loadFromFile(const QString& path)
{
    const QImage img = readFile(path);
    if (img.isNull())
        return false;
    setImage(img);
    return true;
}

bool MarkImage::loadFromFileAt(const QString& path, const QPointF& pos)
{
    if (!loadFromFile(path))
        return false;
    setPosition(pos);
    return true;
}

// Swaps the picture and adjusts the scale so that the size stays the same. A 200 x 100 source at
// scale 0.1 measures 20 x 10; replaced by a 400 x 400 one, it gets the scale 0.05 x 0.025. The
// size is taken from the object's own scale, not the world transform, and must be read before
// setImage() replaces the bounds. A null image is ignored.
void MarkImage::setImageKeepWorldSize(const QImage& image)
{
    if (image.isNull())
        return;
    const QRectF oldBounds = computeLocalBounds();
    const double oldW = std::abs(oldBounds.width()) * std::abs(m_scale.x());
    const double oldH = std::abs(oldBounds.height()) * std::abs(m_scale.y());
    if (!std::isfinite(oldW) || !std::isfinite(oldH)) {
        qWarning() << "[setImageKeepWorldSize] 旧物理尺寸非有限，直接 setImage。" << "id=" << m_id;
        setImage(image);
        return;
    }
    setImage(image);
    const QRectF nb = computeLocalBounds();
    const double newW = nb.width();
    const double newH = nb.height();
    // Without a usable old or new size, for instance when the object had no image before, the new
    // image stays and the scale is left alone.
    if (newW <= 0 || newH <= 0 || newW < 1e-6 || newH < 1e-6 || oldW < 1e-6 || oldH < 1e-6)
        return;
    const QPointF newScale(oldW / newW, oldH / newH);
    if (!CompareRules::isFinite(newScale)) {
        qWarning() << "[setImageKeepWorldSize] 新 scale 非有限，跳过 scale 补偿。" << "id=" << m_id
                   << " newS=" << newScale;
        return;
    }
    // Both factors must take effect as computed, so keep-aspect is lifted.
    const bool keep = m_keepAspect;
    m_keepAspect = false;
    setScale(newScale);
    m_keepAspect = keep;
}

void MarkImage::setDotSpacingH(double mm)
{
    if (!std::isfinite(mm) || mm <= 0) {
        qWarning() << "[setDotSpacingH] 拒绝非法入参：" << mm << " id=" << m_id;
        return;
    }
    // A nearly equal spacing returns early, which spares the rebuild of the mark image.
    if (CompareRules::shiftedEqual(m_dotSpacingH, mm))
        return;
    m_dotSpacingH = mm;
    invalidateMarkImage();
    onGeometryChanged();
}

void MarkImage::setDotSpacingV(double mm)
{
    if (!std::isfinite(mm) || mm <= 0) {
        qWarning() << "[setDotSpacingV] 拒绝非法入参：" << mm << " id=" << m_id;
        return;
    }
    if (CompareRules::shiftedEqual(m_dotSpacingV, mm))
        return;
    m_dotSpacingV = mm;
    invalidateMarkImage();
    onGeometryChanged();
}

// The scan flags play no part in the resampling, so these three setters leave the cached mark
// image valid.
void MarkImage::setBidirectional(bool on)
{
    m_bidirectional = on;
}

void MarkImage::setVerticalScan(bool on)
{
    m_verticalScan = on;
}

void MarkImage::setScanOptimize(bool on)
{
    m_scanOptimize = on;
}

QImage MarkImage::imageDisplay() const
{
    if (m_image.isNull())
        return {};
    if (!m_bitmapInvert)
        return m_image;
    // setImage() may have stored any format, so the pixels are brought to ARGB32 first. InvertRgb
    // leaves alpha alone: 10, 20, 30 becomes 245, 235, 225 with the same opacity.
    QImage inverted = m_image.convertToFormat(QImage::Format_ARGB32);
    inverted.invertPixels(QImage::InvertRgb);
    return inverted;
}

// Builds the mark image on first use after an invalidation. The result depends on the source, the
// inversion, both spacings and the world transform, so a change to one of them needs
// invalidateMarkImage(). The returned reference is to the cache itself, which a later invalidation
// empties; copy the QImage to keep it.
const QImage& MarkImage::imageMark() const
{
    if (!m_markImageStale)
        return m_markImage;
    if (m_image.isNull()) {
        m_markImage = QImage();
    } else {
        const QImage display = imageDisplay();
        const QSize samples = markImageSize();
        if (samples.isValid()) {
            if (isDotSpacingDegraded()) {
                const QPointF eff = effectiveDotSpacing();
                qWarning() << "[MarkImage] 点距退化：" << "srcSize(px)=" << display.size()
                           << "spacingSet(mm)=" << m_dotSpacingH << "x" << m_dotSpacingV
                           << "samples=" << samples << "spacingActual(mm)=" << eff.x() << "x"
                           << eff.y() << "（超过 8192 单边采样上限，物理尺寸保持但分辨率下降）";
            }
            m_markImage = samples == display.size()
                ? display
                : display.scaled(samples, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            // No sample count could be worked out, so the picture is used at its source
            // resolution.
            m_markImage = display;
        }
    }
    m_markImageStale = false;
    return m_markImage;
}

void MarkImage::invalidateMarkImage() const
{
    m_markImageStale = true;
    m_markImage = QImage();
}

// The length of each matrix row is the scale along that axis, whatever the rotation: turned by 90
// degrees at scale 0.1, m11 is 0 and m12 is 0.1 in size, and hypot() still gives 0.1. Mirroring
// drops out, as lengths are not negative.
QPointF MarkImage::currentWorldScale() const
{
    const QTransform w = worldTransform();
    const double sx = std::hypot(w.m11(), w.m12());
    const double sy = std::hypot(w.m21(), w.m22());
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        qWarning() << "[MarkImage::currentWorldScale] worldScale 非有限，返回 (1,1)。" << "id=" << m_id;
        return QPointF(1, 1);
    }
    return QPointF(sx, sy);
}

QSizeF MarkImage::physicalSize() const
{
    const QPointF s = currentWorldScale();
    const QRectF b = computeLocalBounds();
    return QSizeF(std::abs(s.x() * b.width()), std::abs(s.y() * b.height()));
}

// Returns (-1, -1) when there is nothing to sample. Callers test isValid(), which would accept (0,
// 0), so the negative size matters.
QSize MarkImage::markImageSize() const
{
    if (m_image.isNull())
        return QSize(-1, -1);
    const QSizeF phys = physicalSize();
    if (!std::isfinite(phys.width()) || !std::isfinite(phys.height())) {
        qWarning() << "[MarkImage::markImageSize] 物理尺寸非有限，返回空。" << "id=" << m_id
                   << " physW=" << phys.width() << " physH=" << phys.height();
        return QSize(-1, -1);
    }
    if (phys.width() <= 1e-6 || phys.height() <= 1e-6)
        return QSize(-1, -1);
    const double sh = workingSpacing(m_dotSpacingH);
    const double sv = workingSpacing(m_dotSpacingV);
    if (!std::isfinite(sh) || !std::isfinite(sv))
        return QSize(-1, -1);
    return QSize(samplesFor(phys.width(), sh), samplesFor(phys.height(), sv));
}

// The spacing that results from the whole, capped sample count: 500 mm over 8192 samples gives
// about 0.061 mm instead of 0.0423. Without a sample count it returns the set values, which
// isDotSpacingDegraded() then sees as no deviation.
QPointF MarkImage::effectiveDotSpacing() const
{
    const QSize samples = markImageSize();
    if (!samples.isValid())
        return QPointF(m_dotSpacingH, m_dotSpacingV);
    const QSizeF phys = physicalSize();
    return QPointF(phys.width() / samples.width(), phys.height() / samples.height());
}

// True when either axis is off by more than 1 % of its set spacing. Besides the sample cap,
// rounding on a small object can cause this: 1 mm at 0.3 mm gives 3 samples, hence 0.333 mm, about
// 11 % off.
bool MarkImage::isDotSpacingDegraded() const
{
    const QPointF eff = effectiveDotSpacing();
    return std::abs(eff.x() - m_dotSpacingH) > m_dotSpacingH * kDegradeTolerance
        || std::abs(eff.y() - m_dotSpacingV) > m_dotSpacingV * kDegradeTolerance;
}

QTransform MarkImage::accumulateWorldTransform() const
{
    return worldTransform();
}

void MarkImage::dumpDiagnostics(const QString& tag) const
{
    // The stream is emitted when d is destroyed, so the pieces appear as one message on both
    // return paths.
    QDebug d = qDebug();
    d << "[MarkImage]" << tag;
    if (m_image.isNull()) {
        d << "image null";
        return;
    }
    const QPointF ws = currentWorldScale();
    const QSizeF phys = physicalSize();
    const QPointF eff = effectiveDotSpacing();
    d << "srcSize(px)=" << m_image.size() << "worldScale=" << ws << "physSize(mm)=" << phys.width()
      << phys.height() << "spacingSet(mm)=" << m_dotSpacingH << m_dotSpacingV
      << "samples=" << markImageSize() << "spacingActual(mm)=" << eff.x() << eff.y()
      << "degraded=" << yesNo(isDotSpacingDegraded()) << "inverted=" << yesNo(m_bitmapInvert);
}

// The scale decides the size in millimetres and with it the sample count, so the cached mark image
// no longer fits.
void MarkImage::setScale(const QPointF& s)
{
    MarkObject::setScale(s);
    invalidateMarkImage();
}

// Rebuilt when stale; without an image the outline is an empty path, not a zero-sized rectangle.
const QPainterPath& MarkImage::localPath() const
{
    if (m_outlineStale) {
        m_outline = QPainterPath();
        if (!m_image.isNull())
            m_outline.addRect(computeLocalBounds());
        m_outlineStale = false;
    }
    return m_outline;
}

// Centred on the local origin, so scaling and rotation keep the middle of the picture in place:
// 200 x 100 pixels give -100, -50, 200, 100.
QRectF MarkImage::computeLocalBounds() const
{
    if (m_image.isNull())
        return QRectF(0, 0, 0, 0);
    const double w = m_image.width();
    const double h = m_image.height();
    return QRectF(-w / 2, -h / 2, w, h);
}

bool MarkImage::hasBitmap() const
{
    return true;
}

QImage MarkImage::toBitmap() const
{
    return imageMark();
}

bool MarkImage::prefersBitmap() const
{
    return true;
}

// The inversion is baked into the mark image through imageDisplay(); the outline does not depend
// on it.
void MarkImage::onBitmapInvertChanged()
{
    invalidateMarkImage();
}

// The caches are not copied: the new object starts with both marked stale and builds its own.
// Copying the QImage shares the pixels until one side changes them.
std::unique_ptr<MarkObject> MarkImage::clone() const
{
    auto copy = std::make_unique<MarkImage>();
    copyBaseTo(*copy, true);
    copy->m_image = m_image;
    copy->m_dotSpacingH = m_dotSpacingH;
    copy->m_dotSpacingV = m_dotSpacingV;
    copy->m_bidirectional = m_bidirectional;
    copy->m_verticalScan = m_verticalScan;
    copy->m_scanOptimize = m_scanOptimize;
    return copy;
}

// Without an image nothing is written, not even the spacings and scan flags, which therefore load
// as defaults.
void MarkImage::serializeExtra(QJsonObject& json) const
{
    if (m_image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!m_image.save(&buffer, kPngFormat, -1))
        qWarning() << "[MarkImage] PNG 编码失败：" << "id=" << m_id;
    json.insert(QStringLiteral("imageFormat"), QStringLiteral("PNG"));
    json.insert(QStringLiteral("image"), QString::fromLatin1(png.toBase64()));
    // deserializeExtra() does not read the width and height; the size comes from the decoded PNG.
    json.insert(QStringLiteral("imageWidth"), m_image.width());
    json.insert(QStringLiteral("imageHeight"), m_image.height());
    json.insert(QStringLiteral("dotSpacingH"), m_dotSpacingH);
    json.insert(QStringLiteral("dotSpacingV"), m_dotSpacingV);
    json.insert(QStringLiteral("bidirectional"), m_bidirectional);
    json.insert(QStringLiteral("verticalScan"), m_verticalScan);
    json.insert(QStringLiteral("scanOptimize"), m_scanOptimize);
    json.insert(QStringLiteral("inverted"), m_bitmapInvert);
}

void MarkImage::deserializeExtra(const QJsonObject& json)
{
    // Cleared first, so a missing or undecodable picture leaves the object empty instead of
    // keeping the old one.
    m_image = QImage();
    const QJsonValue data = json.value(QStringLiteral("image"));
    if (data.isString() && !data.toString().isEmpty()) {
        QByteArray png = QByteArray::fromBase64(data.toString().toLatin1());
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        // The format is fixed to PNG, and the same pixel cap applies as for files.
        m_image = decodeBounded(&buffer, kPngFormat, QStringLiteral("id=%1").arg(m_id));
    }
    const QJsonValue h = json.value(QStringLiteral("dotSpacingH"));
    const QJsonValue v = json.value(QStringLiteral("dotSpacingV"));
    m_dotSpacingH = spacingOr(h.isDouble() ? h.toDouble() : 0.0);
    m_dotSpacingV = spacingOr(v.isDouble() ? v.toDouble() : 0.0);
    m_bidirectional = json.value(QStringLiteral("bidirectional")).toBool(false);
    m_verticalScan = json.value(QStringLiteral("verticalScan")).toBool(false);
    m_scanOptimize = json.value(QStringLiteral("scanOptimize")).toBool(false);
    invalidateMarkImage();
    markFillDirty();
    markDirty();
    onGeometryChanged();
    m_outlineStale = true;
}

QVariantMap MarkImage::captureExtra() const
{
    QVariantMap map;
    map.insert(QStringLiteral("dotSpacingH"), m_dotSpacingH);
    map.insert(QStringLiteral("dotSpacingV"), m_dotSpacingV);
    map.insert(QStringLiteral("bidirectional"), m_bidirectional);
    map.insert(QStringLiteral("verticalScan"), m_verticalScan);
    map.insert(QStringLiteral("scanOptimize"), m_scanOptimize);
    // Stores the QImage itself: implicit sharing makes this cheap, and no PNG encoding is
    // involved.
    map.insert(QStringLiteral("image"), m_image);
    map.insert(QStringLiteral("imageWidth"), m_image.width());
    map.insert(QStringLiteral("imageHeight"), m_image.height());
    return map;
}

void MarkImage::restoreExtra(const QVariantMap& map)
{
    const auto spacing = [&map](const QString& key) {
        const auto it = map.constFind(key);
        return spacingOr(it == map.constEnd() ? 0.0 : it->toDouble());
    };
    m_dotSpacingH = spacing(QStringLiteral("dotSpacingH"));
    m_dotSpacingV = spacing(QStringLiteral("dotSpacingV"));
    m_bidirectional = map.value(QStringLiteral("bidirectional"), false).toBool();
    m_verticalScan = map.value(QStringLiteral("verticalScan"), false).toBool();
    m_scanOptimize = map.value(QStringLiteral("scanOptimize"), false).toBool();
    // A missing key gives a null image, so the object is emptied. The conversion below brings
    // snapshots of images set in another format to ARGB32, as the decoder does.
    m_image = map.value(QStringLiteral("image")).value<QImage>();
    if (!m_image.isNull() && m_image.format() != QImage::Format_ARGB32)
        m_image = m_image.convertToFormat(QImage::Format_ARGB32);
    invalidateMarkImage();
    markFillDirty();
    markDirty();
    onGeometryChanged();
    m_outlineStale = true;
}
