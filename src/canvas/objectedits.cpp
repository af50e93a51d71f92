/*
 * Carries the values of the text and barcode dialogs between the objects and the command executor.
 * A dialog starts from a snapshot made by of(); the accepted copy comes back to an apply function,
 * which finds the object again by id, compares, and changes it through the executor so that the
 * edit can be undone. A new field has to be added to the snapshot, the comparison and the apply
 * step alike, or its edits get lost on the way.
 */
#include "canvas/objectedits.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

namespace {

// qFuzzyCompare is relative, so nothing but 0 itself would equal 0. Shifted by 1, 0 and 1e-13
// compare as equal, which absorbs the rounding of a value that passed through a dialog.
bool near(double a, double b)
{
    return qFuzzyCompare(1.0 + a, 1.0 + b);
}

} // namespace

// The layout and spacing modes are kept as int, so the header needs no more than a forward
// declaration of MarkText.
TextEditValues TextEditValues::of(const MarkText& t)
{
    TextEditValues v;
    v.text = t.text();
    v.fontSpec = t.fontSpec();
    v.layoutMode = int(t.layoutMode());
    v.charSpacing = t.charSpacing();
    v.charSpacingMode = int(t.charSpacingMode());
    v.lineSpacing = t.lineSpacing();
    v.textAlign = t.textAlign();
    v.perCharFill = t.perCharFill();
    v.arcDiameter = t.arcDiameter();
    v.arcBaseAngle = t.arcBaseAngle();
    v.arcLimitAngle = t.arcLimitAngle();
    v.arcTotalAngle = t.arcTotalAngle();
    v.strictBaselineAlign = t.strictBaselineAlign();
    return v;
}

// applyTextEdit() returns early on equality, so a field left out here could not be edited on its
// own.
bool TextEditValues::operator==(const TextEditValues& o) const
{
    return text == o.text && fontSpec == o.fontSpec && layoutMode == o.layoutMode
        && near(charSpacing, o.charSpacing) && charSpacingMode == o.charSpacingMode
        && near(lineSpacing, o.lineSpacing) && textAlign == o.textAlign && perCharFill == o.perCharFill
        && near(arcDiameter, o.arcDiameter) && near(arcBaseAngle, o.arcBaseAngle)
        && arcLimitAngle == o.arcLimitAngle && near(arcTotalAngle, o.arcTotalAngle)
        && strictBaselineAlign == o.strictBaselineAlign;
}

BarcodeEditValues BarcodeEditValues::of(const MarkBarcode& b)
{
    BarcodeEditValues v;
    v.text = b.text();
    v.symbology = b.symbology();
    v.scale = b.barcodeScale();
    v.showHrt = b.showHrt();
    v.isBitmap = b.isBitmap();
    v.dotStyle = b.dotStyle();
    v.dotSizePercent = b.dotSizePercent();
    v.moduleWidthMM = b.moduleWidthMM();
    v.barHeightMM = b.barHeightMM();
    v.oneDFixedWidth = b.oneDFixedWidth();
    v.oneDTotalWidthMM = b.oneDTotalWidthMM();
    v.twoDFixedLongSide = b.twoDFixedLongSide();
    v.longSideMM = b.longSideMM();
    v.hrtSmallText = b.hrtSmallText();
    v.hrtBoldText = b.hrtBoldText();
    v.hrtEanGuard = b.hrtEanGuard();
    v.hrtTextGap = b.hrtTextGap();
    v.hrtMode = int(b.hrtMode());
    return v;
}

// The mirror image of of(): one true term is enough, and applyBarcodeEdit() opens the values step
// only then.
bool BarcodeEditValues::differsFrom(const MarkBarcode& b) const
{
    return text != b.text() || symbology != b.symbology() || scale != b.barcodeScale()
        || showHrt != ((int(b.hrtMode()) & MarkBarcode::HrtBuiltIn) != 0) || hrtMode != int(b.hrtMode())
        || isBitmap != b.isBitmap() || dotStyle != b.dotStyle() || hrtSmallText != b.hrtSmallText()
        || hrtBoldText != b.hrtBoldText() || hrtEanGuard != b.hrtEanGuard()
        || oneDFixedWidth != b.oneDFixedWidth() || twoDFixedLongSide != b.twoDFixedLongSide()
        || !near(oneDTotalWidthMM, b.oneDTotalWidthMM()) || !near(longSideMM, b.longSideMM())
        || !near(hrtTextGap, b.hrtTextGap()) || !near(dotSizePercent, b.dotSizePercent())
        || !near(moduleWidthMM, b.moduleWidthMM()) || !near(barHeightMM, b.barHeightMM());
}

// Works on the object directly and opens no undo step, so it belongs inside the callback of
// editObject().
void BarcodeEditValues::applyTo(MarkBarcode& b) const
{
    b.setBarcodeParams(text, symbology, scale, showHrt, isBitmap);
    b.setDotStyle(dotStyle);
    b.setDotSizePercent(dotSizePercent);
    b.setModuleWidthMM(moduleWidthMM);
    b.setBarHeightMM(barHeightMM);
    b.setOneDFixedWidth(oneDFixedWidth);
    b.setOneDTotalWidthMM(oneDTotalWidthMM);
    b.setTwoDFixedLongSide(twoDFixedLongSide);
    b.setLongSideMM(longSideMM);
    b.setHrtSmallText(hrtSmallText);
    b.setHrtBoldText(hrtBoldText);
    b.setHrtEanGuard(hrtEanGuard);
    b.setHrtTextGap(hrtTextGap);
}

bool applyTextEdit(CommandExecutor* executor, quint64 id, const TextEditValues& v, const QString& undoText)
{
    // A null executor ends as a null text below and returns false, so callers need no check of
    // their own.
    MarkDocument* document = executor ? executor->document() : nullptr;
    // The dialog may have run events; the object may be gone.
    auto* text = document ? dynamic_cast<MarkText*>(document->findById(id)) : nullptr;
    // A refused edit would leave an empty step behind.
    if (!text || !document->isEditable() || !executor->findObj(id) || v == TextEditValues::of(*text))
        return false;
    // Groups the commands below into one undo step. Nothing may return before endMacro(), or the
    // macro stays open.
    executor->beginMacro(undoText);
    bool changed = false;
    if (v.text != text->text())
        changed |= executor->setText(id, v.text);
    if (v.fontSpec != text->fontSpec())
        changed |= executor->setFontSpec(id, v.fontSpec);
    // The |= runs each setter whatever the earlier ones returned; a short-circuiting || would skip
    // the rest after the first change.
    changed |= executor->setTextLayoutMode(id, v.layoutMode);
    changed |= executor->setTextCharSpacing(id, v.charSpacing);
    changed |= executor->setTextCharSpacingMode(id, v.charSpacingMode);
    changed |= executor->setTextLineSpacing(id, v.lineSpacing);
    changed |= executor->setTextTextAlign(id, v.textAlign);
    changed |= executor->setTextPerCharFill(id, v.perCharFill);
    changed |= executor->setTextArcDiameter(id, v.arcDiameter);
    changed |= executor->setTextArcBaseAngle(id, v.arcBaseAngle);
    changed |= executor->setTextArcLimitAngle(id, v.arcLimitAngle);
    changed |= executor->setTextArcTotalAngle(id, v.arcTotalAngle);
    changed |= executor->setTextStrictBaselineAlign(id, v.strictBaselineAlign);
    executor->endMacro();
    return changed;
}

void applyBarcodeEdit(CommandExecutor* executor, quint64 id, const BarcodeEditValues& v, const QString& undoText)
{
    MarkDocument* document = executor ? executor->document() : nullptr;
    auto* barcode = document ? dynamic_cast<MarkBarcode*>(document->findById(id)) : nullptr;
    if (!barcode)
        return;
    if (v.differsFrom(*barcode)) {
        // The values are captured by reference, so the callback has to run before this function
        // returns. It casts the object it is handed and does not reuse the pointer found above.
        executor->editObject(id, undoText, [&v](MarkObject* object) {
            if (auto* b = dynamic_cast<MarkBarcode*>(object))
                v.applyTo(*b);
        });
    }
    // Comes last, after applyTo() has set the show-HRT flag that overlaps with bit 0 of this mode.
    // The barcode is addressed by id here, since the edit above may have touched the object.
    executor->setBarcodeHrtMode(id, v.hrtMode);
}
