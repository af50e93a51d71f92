// Text and content setters of CommandExecutor: one recorded undo step per change.

#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/comparerules.h"
#include "document/markdocument.h"
#include "fonts/fontspec.h"
#include "numbering/numberingconfig.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

namespace {

using CompareRules::shiftedEqual;

} // namespace

// Null covers a missing object, another class and, with bitmapOnly, a text that is not in bitmap
// mode, so callers need a single test. dynamic_cast passes a null from findObj through.
MarkText* CommandExecutor::findText(quint64 id, bool bitmapOnly) const
{
    auto* text = dynamic_cast<MarkText*>(findObj(id));
    if (!text || (bitmapOnly && !text->isBitmap()))
        return nullptr;
    return text;
}

// Runs a change that may displace the arc's centre and moves the text back by the difference. The
// centre is mapped to the canvas before and after the change: if it goes from (50, 50) to (50,
// 60), the position is shifted by (0, -10). A text in another layout mode gets the change alone.
bool CommandExecutor::recordArcEdit(MarkText* text, const QString& undoText,
                                    const std::function<void()>& change)
{
    return recordEdit(text->id(), undoText, [&] {
        if (text->layoutMode() != MarkText::Arc) {
            change();
            return;
        }
        // The arc keeps its centre on the canvas; the move is part of the step.
        const QPointF c0 = text->worldTransform().map(text->arcCenterLocal());
        change();
        const QPointF c1 = text->worldTransform().map(text->arcCenterLocal());
        // Compared coordinate by coordinate because QPointF's own operators are fuzzy: a tiny
        // drift would pass as equal and could add up over many edits.
        if (c0.x() != c1.x() || c0.y() != c1.y())
            text->setPosition(text->position() + (c0 - c1));
    });
}

// Serves both classes that carry content, text and barcode. A null object fails both casts and
// ends at the last return, as does an object of any other class.
bool CommandExecutor::setText(quint64 id, const QString& text)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (auto* t = dynamic_cast<MarkText*>(object)) {
        if (t->text() == text)
            return false;
        return recordEdit(id, tr("修改文字"), [&] { t->setText(text); });
    }
    if (auto* b = dynamic_cast<MarkBarcode*>(object)) {
        if (b->text() == text)
            return false;
        return recordEdit(id, tr("修改条码内容"), [&] { b->setText(text); });
    }
    return false;
}

bool CommandExecutor::setFontSpec(quint64 id, const FontSpec& spec)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || t->fontSpec() == spec)
        return false;
    return recordEdit(id, tr("修改字体"), [&] { t->setFontSpec(spec); });
}

// Wraps the font in a system font spec; the lock, the lookup and the compare happen in
// setFontSpec.
bool CommandExecutor::setFont(quint64 id, const QFont& font)
{
    return setFontSpec(id, FontSpec::makeSystem(font));
}

bool CommandExecutor::setTextPixelSize(quint64 id, int pixelSize)
{
    if (pixelSize <= 0)
        return false;
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    // A QFont whose size was set in points reports a pixel size of -1, which differs from every
    // size accepted here, so such a font is always changed.
    if (!t || t->fontSpec().font.pixelSize() == pixelSize)
        return false;
    // The size is changed on a copy, so the rest of the spec is kept and the object itself is
    // touched only inside the recorded edit.
    FontSpec spec = t->fontSpec();
    spec.setPixelSize(pixelSize);
    return recordEdit(id, tr("修改字号"), [&] { t->setFontSpec(spec); });
}

// Its own undo step: one undo takes back the settings, never an edit made
// just before or after them.
bool CommandExecutor::setNumberingConfig(quint64 id, const NumberingConfig& config)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (auto* t = dynamic_cast<MarkText*>(object)) {
        if (t->numberingConfig() == config)
            return false;
        return recordOwnStep(id, tr("修改跳号配置"), [&] { t->setNumberingConfig(config); });
    }
    // Reached for a barcode or an object without numbering settings, since a text has returned
    // above.
    if (auto* b = dynamic_cast<MarkBarcode*>(object)) {
        if (b->numberingConfig() == config)
            return false;
        return recordOwnStep(id, tr("修改跳号配置"), [&] { b->setNumberingConfig(config); });
    }
    return false;
}

bool CommandExecutor::setTextCharSpacing(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    // shiftedEqual decides for each double setting in this file whether the value has changed;
    // integers, flags and enums use ==.
    if (!t || shiftedEqual(t->charSpacing(), mm))
        return false;
    return recordEdit(id, tr("修改字间距"), [&] { t->setCharSpacing(mm); });
}

bool CommandExecutor::setTextLineSpacing(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || shiftedEqual(t->lineSpacing(), mm))
        return false;
    return recordEdit(id, tr("修改行/列间距"), [&] { t->setLineSpacing(mm); });
}

bool CommandExecutor::setTextTextAlign(quint64 id, int align)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || t->textAlign() == align)
        return false;
    return recordEdit(id, tr("修改对齐方式"), [&] { t->setTextAlign(align); });
}

// mode has to be a value of MarkText::CharSpacingMode: it is compared as an int and cast as it
// comes.
bool CommandExecutor::setTextCharSpacingMode(quint64 id, int mode)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || int(t->charSpacingMode()) == mode)
        return false;
    return recordEdit(id, tr("修改字间距基准"),
                      [&] { t->setCharSpacingMode(MarkText::CharSpacingMode(mode)); });
}

bool CommandExecutor::setTextStrictBaselineAlign(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || t->strictBaselineAlign() == on)
        return false;
    return recordEdit(id, tr("修改严格对齐"), [&] { t->setStrictBaselineAlign(on); });
}

bool CommandExecutor::setTextPerCharFill(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || t->perCharFill() == on)
        return false;
    return recordEdit(id, tr("修改文字填充模式"), [&] { t->setPerCharFill(on); });
}

// mode has to be a value of MarkText::LayoutMode. The edit goes through recordEdit and not
// recordArcEdit, so a switch to or from the arc gets no shift that would hold the centre.
bool CommandExecutor::setTextLayoutMode(quint64 id, int mode)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || int(t->layoutMode()) == mode)
        return false;
    return recordEdit(id, tr("修改排布方向"), [&] { t->setLayoutMode(MarkText::LayoutMode(mode)); });
}

bool CommandExecutor::setTextVertical(quint64 id, bool vertical)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    // Every mode but Vertical counts as not vertical. With vertical false an arc text already
    // matches, returns false and stays an arc; with true it becomes vertical.
    if (!t || (t->layoutMode() == MarkText::Vertical) == vertical)
        return false;
    const MarkText::LayoutMode mode = vertical ? MarkText::Vertical : MarkText::Horizontal;
    return recordEdit(id, tr("修改文字方向"), [&] { t->setLayoutMode(mode); });
}

// Also accepted outside the arc layout: the value is then stored without moving the text. The same
// holds for the other arc setters, which share recordArcEdit.
bool CommandExecutor::setTextArcDiameter(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || shiftedEqual(t->arcDiameter(), mm))
        return false;
    return recordArcEdit(t, tr("修改圆弧直径"), [&] { t->setArcDiameter(mm); });
}

bool CommandExecutor::setTextArcBaseAngle(quint64 id, double degrees)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || shiftedEqual(t->arcBaseAngle(), degrees))
        return false;
    return recordArcEdit(t, tr("修改基准角度"), [&] { t->setArcBaseAngle(degrees); });
}

bool CommandExecutor::setTextArcLimitAngle(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || t->arcLimitAngle() == on)
        return false;
    return recordArcEdit(t, tr("限制角度范围"), [&] { t->setArcLimitAngle(on); });
}

// Whether the angle limit is switched on is not tested, so the total angle can be set ahead of it.
bool CommandExecutor::setTextArcTotalAngle(quint64 id, double degrees)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || shiftedEqual(t->arcTotalAngle(), degrees))
        return false;
    return recordArcEdit(t, tr("修改角度范围"), [&] { t->setArcTotalAngle(degrees); });
}

// Decides which later edits are possible: the setters that call findText with true, from the dot
// spacing to the scan optimisation, return false while the text is a vector one. A caller that
// wants both has to switch to bitmap first.
bool CommandExecutor::setTextIsBitmap(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id) : nullptr;
    if (!t || t->isBitmap() == on)
        return false;
    return recordEdit(id, on ? tr("文字转位图") : tr("文字转矢量"), [&] { t->setIsBitmap(on); });
}

bool CommandExecutor::setTextDotSpacingH(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    // The true asks for a text in bitmap mode; on a vector text nothing is stored and the result
    // is false.
    MarkText* t = lock ? findText(id, true) : nullptr;
    if (!t || shiftedEqual(t->dotSpacingH(), mm))
        return false;
    return recordEdit(id, tr("文字水平点间距"), [&] { t->setDotSpacingH(mm); });
}

bool CommandExecutor::setTextDotSpacingV(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id, true) : nullptr;
    if (!t || shiftedEqual(t->dotSpacingV(), mm))
        return false;
    return recordEdit(id, tr("文字垂直点间距"), [&] { t->setDotSpacingV(mm); });
}

bool CommandExecutor::setTextBidirectional(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id, true) : nullptr;
    if (!t || t->bidirectional() == on)
        return false;
    return recordEdit(id, tr("文字双向打标"), [&] { t->setBidirectional(on); });
}

bool CommandExecutor::setTextVerticalScan(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id, true) : nullptr;
    if (!t || t->verticalScan() == on)
        return false;
    return recordEdit(id, tr("文字垂直扫描"), [&] { t->setVerticalScan(on); });
}

bool CommandExecutor::setTextLongSideMM(quint64 id, double mm)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id, true) : nullptr;
    if (!t || shiftedEqual(t->longSideMM(), mm))
        return false;
    return recordEdit(id, tr("文字位图长边"), [&] { t->setLongSideMM(mm); });
}

bool CommandExecutor::setTextSourceLongSidePx(quint64 id, int px)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id, true) : nullptr;
    if (!t || t->sourceLongSidePx() == px)
        return false;
    return recordEdit(id, tr("文字源像素长边"), [&] { t->setSourceLongSidePx(px); });
}

bool CommandExecutor::setTextBitmapFill(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id, true) : nullptr;
    if (!t || t->bitmapFill() == on)
        return false;
    // The undo text names the state that was switched to: filled for on, outlined for off.
    return recordEdit(id, on ? tr("文字位图填充") : tr("文字位图描边"), [&] { t->setBitmapFill(on); });
}

bool CommandExecutor::setTextScanOptimize(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkText* t = lock ? findText(id, true) : nullptr;
    if (!t || t->scanOptimize() == on)
        return false;
    return recordEdit(id, tr("文字扫描优化"), [&] { t->setScanOptimize(on); });
}

// Puts the next content into a text without an edit lock and without an undo step. The lookup goes
// directly to the document and not through findObj. True means that the shown content really
// changed and that its geometry is ready for marking.
bool CommandExecutor::setTextForNumbering(quint64 id, const QString& text)
{
    if (!m_document)
        return false;
    auto* t = dynamic_cast<MarkText*>(m_document->findById(id));
    if (!t)
        return false;
    const QString before = t->text();
    if (before == text)
        return false;
    t->setText(text);
    // A text linked to a barcode shows the barcode's content and refuses its own.
    if (t->text() == before)
        return false;
    // Marked next, so built now rather than after the debounce.
    t->rebuildGeometryCache();
    // The geometry is up to date by now, so a rebuild still waiting for this id would only repeat
    // the work.
    m_document->cancelPendingRebuild(id);
    // Sent last, so that whoever reacts to it finds the new geometry in place.
    m_document->notifyObjectChanged(id);
    return true;
}

// Same order of steps as setTextForNumbering: write, rebuild at once, cancel the waiting rebuild,
// notify. The content is not read back here, so the result rests on the compare made before the
// write. No undo step is recorded either.
bool CommandExecutor::setBarcodeTextForNumbering(quint64 id, const QString& text)
{
    if (!m_document)
        return false;
    auto* b = dynamic_cast<MarkBarcode*>(m_document->findById(id));
    if (!b || b->text() == text)
        return false;
    b->setText(text);
    b->rebuildGeometryCache();
    m_document->cancelPendingRebuild(id);
    m_document->notifyObjectChanged(id);
    return true;
}
