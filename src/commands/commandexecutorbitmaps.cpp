// Bitmap and barcode setters of CommandExecutor: one recorded undo step per change.

#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/comparerules.h"
#include "document/markdocument.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"

#include <algorithm>
#include <cmath>

namespace {

using CompareRules::shiftedEqual;

constexpr int kDotStyleMin = 0;
constexpr int kDotStyleMax = 1;

} // namespace

MarkBarcode* CommandExecutor::findBarcode(quint64 id, bool bitmapOnly) const
{
    auto* barcode = dynamic_cast<MarkBarcode*>(findObj(id));
    if (!barcode || (bitmapOnly && !barcode->isBitmap()))
        return nullptr;
    return barcode;
}

MarkImage* CommandExecutor::findImage(quint64 id) const
{
    return dynamic_cast<MarkImage*>(findObj(id));
}

// ---- bitmaps -----------------------------------------------------------------------

bool CommandExecutor::setImageDotSpacingH(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkImage* image = lock ? findImage(id) : nullptr;
    if (!image || shiftedEqual(image->dotSpacingH(), mm))
        return false;
    return recordEdit(id, tr("水平点间距"), [&] { image->setDotSpacingH(mm); });
}

bool CommandExecutor::setImageDotSpacingV(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkImage* image = lock ? findImage(id) : nullptr;
    if (!image || shiftedEqual(image->dotSpacingV(), mm))
        return false;
    return recordEdit(id, tr("垂直点间距"), [&] { image->setDotSpacingV(mm); });
}

bool CommandExecutor::setImageBidirectional(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkImage* image = lock ? findImage(id) : nullptr;
    if (!image || image->bidirectional() == on)
        return false;
    return recordEdit(id, tr("双向打标"), [&] { image->setBidirectional(on); });
}

bool CommandExecutor::setImageVerticalScan(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkImage* image = lock ? findImage(id) : nullptr;
    if (!image || image->verticalScan() == on)
        return false;
    return recordEdit(id, tr("垂直扫描"), [&] { image->setVerticalScan(on); });
}

bool CommandExecutor::setImageScanOptimize(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkImage* image = lock ? findImage(id) : nullptr;
    if (!image || image->scanOptimize() == on)
        return false;
    return recordEdit(id, tr("扫描优化"), [&] { image->setScanOptimize(on); });
}

// ---- barcodes ----------------------------------------------------------------------

bool CommandExecutor::setBarcodeDotSpacingH(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id, true) : nullptr;
    if (!b || shiftedEqual(b->dotSpacingH(), mm))
        return false;
    return recordEdit(id, tr("条码水平点间距"), [&] { b->setDotSpacingH(mm); });
}

bool CommandExecutor::setBarcodeDotSpacingV(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id, true) : nullptr;
    if (!b || shiftedEqual(b->dotSpacingV(), mm))
        return false;
    return recordEdit(id, tr("条码垂直点间距"), [&] { b->setDotSpacingV(mm); });
}

bool CommandExecutor::setBarcodeBidirectional(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id, true) : nullptr;
    if (!b || b->bidirectional() == on)
        return false;
    return recordEdit(id, tr("条码双向打标"), [&] { b->setBidirectional(on); });
}

bool CommandExecutor::setBarcodeVerticalScan(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id, true) : nullptr;
    if (!b || b->verticalScan() == on)
        return false;
    return recordEdit(id, tr("条码垂直扫描"), [&] { b->setVerticalScan(on); });
}

bool CommandExecutor::setBarcodeScanOptimize(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id, true) : nullptr;
    if (!b || b->scanOptimize() == on)
        return false;
    return recordEdit(id, tr("条码扫描优化"), [&] { b->setScanOptimize(on); });
}

bool CommandExecutor::setBarcodeSourceLongSidePx(quint64 id, int px)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id, true) : nullptr;
    if (!b || b->sourceLongSidePx() == px)
        return false;
    return recordEdit(id, tr("条码源像素长边"), [&] { b->setSourceLongSidePx(px); });
}

bool CommandExecutor::setBarcodeLongSideMM(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id, true) : nullptr;
    if (!b || !b->twoDFixedLongSide() || shiftedEqual(b->longSideMM(), mm))
        return false;
    return recordEdit(id, tr("条码长边尺寸"), [&] { b->setLongSideMM(mm); });
}

bool CommandExecutor::setBarcodeBarHeightMM(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id) : nullptr;
    if (!b || MarkBarcode::is2DSymbology(b->symbology()) || shiftedEqual(b->barHeightMM(), mm))
        return false;
    return recordEdit(id, tr("条码条高"), [&] { b->setBarHeightMM(mm); });
}

bool CommandExecutor::setBarcodeDotStyle(quint64 id, int style)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id) : nullptr;
    const int clamped = std::clamp(style, kDotStyleMin, kDotStyleMax);
    if (!b || b->dotStyle() == clamped)
        return false;
    return recordEdit(id, tr("修改点样式"), [&] { b->setDotStyle(clamped); });
}

bool CommandExecutor::setBarcodeDotSizePercent(quint64 id, double percent)
{
    // Clamping NaN would turn it into the upper bound; the barcode refuses it.
    if (!std::isfinite(percent))
        return false;
    DocumentEditLock lock(m_document);
    MarkBarcode* b = lock ? findBarcode(id) : nullptr;
    const double clamped = std::clamp(percent, MarkBarcode::kDotSizeMin, MarkBarcode::kDotSizeMax);
    if (!b || shiftedEqual(b->dotSizePercent(), clamped))
        return false;
    return recordEdit(id, tr("修改点大小"), [&] { b->setDotSizePercent(clamped); });
}
