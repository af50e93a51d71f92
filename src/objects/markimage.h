#pragma once

#include "document/markobject.h"

#include <QImage>
#include <QSize>

// A raster image marked as dots. One source pixel is one local unit, so the
// object's scale is the pixel size in millimetres. The mark image is the
// source resampled so that one sample falls on every marking dot.
class MarkImage : public MarkObject
{
public:
    static constexpr double kDefaultDotSpacing = 0.0423333333333333; // 25.4 mm / 600
    static constexpr int kMaxSamplesPerSide = 8192;
    // Decoded sources (files, records) are refused beyond this many pixels,
    // checked from the header before decoding; the image reader's allocation
    // limit is raised to what this cap needs.
    static constexpr qint64 kMaxSourcePixels = qint64(8192) * 8192;

    MarkImage();
    ~MarkImage() override;

    // Decodes an image file under the pixel cap, as ARGB32; null when refused.
    // Only a regular file is opened: a FIFO or a device would block the
    // caller until someone writes to it, or never end.
    static QImage readFile(const QString& path);

    const QImage& image() const { return m_image; }
    double dotSpacingH() const { return m_dotSpacingH; }
    double dotSpacingV() const { return m_dotSpacingV; }
    bool bidirectional() const { return m_bidirectional; }
    bool verticalScan() const { return m_verticalScan; }
    bool scanOptimize() const { return m_scanOptimize; }

    void setImage(const QImage& image);
    bool loadFromFile(const QString& path);
    bool loadFromFileAt(const QString& path, const QPointF& pos);
    void setImageKeepWorldSize(const QImage& image);
    void setDotSpacingH(double mm);
    void setDotSpacingV(double mm);
    void setBidirectional(bool on);
    void setVerticalScan(bool on);
    void setScanOptimize(bool on);

    QImage imageDisplay() const;
    const QImage& imageMark() const;
    void invalidateMarkImage() const;
    QPointF currentWorldScale() const;
    QSize markImageSize() const;
    QPointF effectiveDotSpacing() const;
    bool isDotSpacingDegraded() const;
    QTransform accumulateWorldTransform() const;
    void dumpDiagnostics(const QString& tag) const;

    void setScale(const QPointF& s) override;
    const QPainterPath& localPath() const override;
    bool hasBitmap() const override;
    QImage toBitmap() const override;
    bool prefersBitmap() const override;
    std::unique_ptr<MarkObject> clone() const override;

protected:
    void serializeExtra(QJsonObject& json) const override;
    void deserializeExtra(const QJsonObject& json) override;
    QVariantMap captureExtra() const override;
    void restoreExtra(const QVariantMap& map) override;
    QRectF computeLocalBounds() const override;
    void onBitmapInvertChanged() override;

private:
    void sourceChanged();
    QSizeF physicalSize() const;

    QImage m_image;
    mutable QImage m_markImage;
    mutable bool m_markImageStale = true;
    double m_dotSpacingH = kDefaultDotSpacing;
    double m_dotSpacingV = kDefaultDotSpacing;
    bool m_bidirectional = false;
    bool m_verticalScan = false;
    bool m_scanOptimize = false;
    mutable QPainterPath m_outline;
    mutable bool m_outlineStale = true;
};
