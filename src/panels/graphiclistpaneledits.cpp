// The edits of the object list's property area: every value entered there
// goes to the document through the executor (or the scene's selection
// transforms), one undo step per user action.

#include "panels/graphiclistpanel.h"

#include "canvas/markscene.h"
#include "canvas/objectedits.h"
#include "canvas/pathitem.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "dialogs/objects/objecteditflow.h"
#include "document/comparerules.h"
#include "document/fillparams.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "numbering/numberingsettingsdialog.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cmath>

using CompareRules::shiftedEqual;

namespace {

// An extent this small counts as none. It guards the divisions in editSize, editMultiSize and
// computeSourceAlignedDpi: a horizontal line, for example, has a local height of 0, and no factor
// could turn that into another height.
constexpr double kMinExtent = 1e-6;

// The cast is decided by the item's type() number, so a null item or one of another kind gives
// null and callers test a single pointer.
PathItem* pathItemOf(QGraphicsItem* item)
{
    return item && item->type() == PathItem::Type ? static_cast<PathItem*>(item) : nullptr;
}

// Used for the partner field of an aspect-locked edit. Without the blocker the value written here
// would emit valueChanged and start a second edit of the same object.
void setSpin(QDoubleSpinBox* spin, double value)
{
    const QSignalBlocker blocker(spin);
    spin->setValue(value);
}

// Null for a null object, for another kind of object and for a barcode outside bitmap mode, so
// callers can chain it in an if without tests of their own.
MarkBarcode* bitmapBarcode(MarkObject* object)
{
    auto* barcode = dynamic_cast<MarkBarcode*>(object);
    return barcode && barcode->isBitmap() ? barcode : nullptr;
}

// A text in vector mode yields null, which makes the bitmap handlers below do nothing for it.
MarkText* bitmapText(MarkObject* object)
{
    auto* text = dynamic_cast<MarkText*>(object);
    return text && text->isBitmap() ? text : nullptr;
}

using ScanSetter = bool (CommandExecutor::*)(quint64, bool);

// A scan option of the first kind that applies: an image, a barcode in
// bitmap mode, a text in bitmap mode; anything else is left alone.
void editScanFlag(CommandExecutor* executor, MarkObject* object, bool on, bool (MarkImage::*imageFlag)() const,
                  ScanSetter imageSetter, bool (MarkBarcode::*barcodeFlag)() const, ScanSetter barcodeSetter,
                  bool (MarkText::*textFlag)() const, ScanSetter textSetter)
{
    // The getters and setters come in as member pointers, so the three scan handlers share one
    // choice of object kind. A flag is written when it differs from the stored one, so a toggle
    // that changes nothing does not reach the executor.
    if (!executor || !object)
        return;
    // Images take part without a mode test, since showBitmapRows treats them as bitmaps too.
    if (auto* image = dynamic_cast<MarkImage*>(object)) {
        if ((image->*imageFlag)() != on)
            (executor->*imageSetter)(object->id(), on);
    } else if (MarkBarcode* barcode = bitmapBarcode(object)) {
        if ((barcode->*barcodeFlag)() != on)
            (executor->*barcodeSetter)(object->id(), on);
    } else if (MarkText* text = bitmapText(object)) {
        if ((text->*textFlag)() != on)
            (executor->*textSetter)(object->id(), on);
    }
}

// The fill types whose alignment the user may choose. The same four numbers stand in
// refreshAlignEnabledForGroup and loadFillGroup, and the three places must agree, or the box would
// offer a choice that is not stored.
bool alignOffered(int type)
{
    return type == 1 || type == 2 || type == 4 || type == 6;
}

} // namespace

// ---- geometry rows --------------------------------------------------------------------

void GraphicListPanel::onPosXEditingFinished()
{
    // Nothing is written while updating is set or before the panel has a scene with a document.
    // Most handlers below open with the same test.
    if (updating || !m_scene || !m_scene->document())
        return;
    const int n = int(m_scene->selectedItems().size());
    // With several objects selected showMultiSelection has set currentObjectId to 0, so
    // shownObject() would find nothing; the selection is moved as a whole instead.
    if (n > 1) {
        editMultiPosition(true, posXSpin->value());
        return;
    }
    MarkObject* object = n == 1 ? shownObject() : nullptr;
    const double v = posXSpin->value();
    // shiftedEqual is the tolerance test used throughout for stored doubles; an entry equal to the
    // stored value ends here and makes no undo step.
    if (!object || shiftedEqual(v, object->position().x()))
        return;
    // Y is taken from the object, not from its field, because the field keeps three decimals and
    // would round a coordinate the user did not touch.
    m_scene->document()->executor()->setPosition(currentObjectId, QPointF(v, object->position().y()));
}

void GraphicListPanel::onPosYEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    const int n = int(m_scene->selectedItems().size());
    if (n > 1) {
        editMultiPosition(false, posYSpin->value());
        return;
    }
    MarkObject* object = n == 1 ? shownObject() : nullptr;
    const double v = posYSpin->value();
    if (!object || shiftedEqual(v, object->position().y()))
        return;
    // X is passed on from the object for the same reason as Y in the handler above.
    m_scene->document()->executor()->setPosition(currentObjectId, QPointF(object->position().x(), v));
}

void GraphicListPanel::editMultiPosition(bool x, double value)
{
    const QRectF u = m_scene->computeSelectionUnionBounds();
    if (u.width() <= 0 || u.height() <= 0)
        return;
    // The reference is the corner that showMultiSelection puts in the position fields. Bounds at
    // (10, 20) with height 5 give (10, 25); entering X 15 moves the selection from (10, 25) to
    // (15, 25), so Y stays as it was.
    const QPointF r(u.x(), u.y() + u.height());
    if (shiftedEqual(value, x ? r.x() : r.y()))
        return;
    m_scene->moveSelectedObjects(r, x ? QPointF(value, r.y()) : QPointF(r.x(), value));
}

// A single object takes the entry as its own angle. Several objects have no common angle, so they
// are turned together about the centre of their union bounds.
void GraphicListPanel::onRotationEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    const int n = int(m_scene->selectedItems().size());
    const double v = rotationSpin->value();
    if (n > 1) {
        // An accumulated angle: each entry turns the selection by its
        // difference to the one before.
        const double delta = v - multiRotation;
        // Stored before the turn, so a refresh that comes with the turn shows the entered angle.
        // Starting from 0, an entry of 30 turns by 30 and a following entry of 45 turns by 15.
        multiRotation = v;
        if (std::abs(delta) <= 1e-12)
            return;
        const QRectF u = m_scene->computeSelectionUnionBounds();
        if (u.width() <= 0 || u.height() <= 0)
            return;
        m_scene->rotateSelectedObjects(u.center(), delta);
        return;
    }
    MarkObject* object = n == 1 ? shownObject() : nullptr;
    // The same mapping leads from the stored angle to the shown one here and back again in the
    // write below, which works as long as visualRotationDelta is its own inverse, as a change of
    // sign is.
    if (!object || shiftedEqual(v, object->visualRotationDelta(object->rotation())))
        return;
    m_scene->document()->executor()->setRotation(currentObjectId, object->visualRotationDelta(v));
}

void GraphicListPanel::onWidthEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    // An empty selection matches neither branch, so the entry is dropped.
    const int n = int(m_scene->selectedItems().size());
    if (n > 1)
        editMultiSize(true, widthSpin->value());
    else if (n == 1)
        editSize(true, widthSpin->value());
}

void GraphicListPanel::onHeightEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    const int n = int(m_scene->selectedItems().size());
    if (n > 1)
        editMultiSize(false, heightSpin->value());
    else if (n == 1)
        editSize(false, heightSpin->value());
}

// A size is stored as a scale: the entered extent divided by the local one. Local bounds of 10 by
// 5 with scale (2, 2) show 20 by 10; entering width 30 gives factor 3, and with the aspect locked
// the height becomes 15 and the scale (3, 3).
void GraphicListPanel::editSize(bool width, double v)
{
    MarkObject* object = shownObject();
    if (!object)
        return;
    const QRectF lb = object->localBounds();
    const double own = width ? lb.width() : lb.height();
    const double other = width ? lb.height() : lb.width();
    // No factor can give an extent to a side that has none, so the entry is dropped before the
    // division.
    if (own <= kMinExtent)
        return;
    const QPointF s = object->scale();
    QPointF next = width ? QPointF(v / lb.width(), s.y()) : QPointF(s.x(), v / lb.height());
    // A flat other side keeps its factor, because both directions of the calculation would divide
    // by an extent of about 0.
    if (lockAspectCheck->isChecked() && other > kMinExtent) {
        // This is the aspect as shown, with the scale included, so an object that is already
        // stretched keeps its present proportions and does not return to those of its local
        // bounds.
        const double aspect = (lb.width() * s.x()) / (s.y() * lb.height());
        if (width) {
            const double h = v / aspect;
            next.setY(h / lb.height());
            setSpin(heightSpin, h);
        } else {
            const double w = v * aspect;
            next.setX(w / lb.width());
            setSpin(widthSpin, w);
        }
    }
    // Compared after the lock has had its say on both factors, so a partner factor that changes
    // still counts as an edit.
    if (shiftedEqual(next.x(), s.x()) && shiftedEqual(next.y(), s.y()))
        return;
    // Asked first: a size the shape refuses must not move it either.
    const auto* shape = dynamic_cast<const MarkShape*>(object);
    QString why;
    if (shape && !shape->acceptsScale(next, &why)) {
        qInfo().noquote() << "[GraphicListPanel] size refused, id" << object->id() << why;
        m_scene->showStatusMessage(why);
        // The refresh also takes back the partner field, which was filled above before the shape
        // was asked.
        updatePropertyArea(m_scene->itemForObject(currentObjectId));
        return;
    }
    // The object grows away from the lower left corner of its world bounds.
    const QRectF wb = object->worldPath().boundingRect();
    // The position need not lie on this corner, so it is scaled about it by the change of the
    // factor. With the corner at x 100, the position at 110 and the factor going from 2 to 3, the
    // new x is 100 + 10 * 1.5 = 115.
    const QPointF anchor(wb.x(), wb.y() + wb.height());
    const QPointF p = object->position();
    // A present factor of about 0 has no ratio; 1.0 leaves the position on that axis where it is.
    const auto ratio = [](double to, double from) { return std::abs(from) <= 1e-9 ? 1.0 : to / from; };
    const QPointF position(anchor.x() + (p.x() - anchor.x()) * ratio(next.x(), s.x()),
                           anchor.y() + (p.y() - anchor.y()) * ratio(next.y(), s.y()));
    // Through the executor's edit step, so a locked object or a document
    // that is not editable is refused as for every other edit.
    m_scene->document()->executor()->editObject(currentObjectId, width ? tr("修改宽度") : tr("修改高度"),
                                                [&](MarkObject* o) {
                                                    // Both values belong to one edit, so a single undo
                                                    // restores them together. They are set on the object
                                                    // the executor hands in, not on the pointer read
                                                    // above.
                                                    o->setPosition(position);
                                                    o->setScale(next);
                                                });
}

void GraphicListPanel::editMultiSize(bool width, double v)
{
    const QRectF u = m_scene->computeSelectionUnionBounds();
    const double own = width ? u.width() : u.height();
    // A flat selection leaves here before the division below, as does an entry equal to the shown
    // extent.
    if (own <= kMinExtent || shiftedEqual(v, own))
        return;
    // With union bounds of 40 by 20, entering width 60 gives 1.5. Unlocked the factors are (1.5,
    // 1); locked they are (1.5, 1.5) and the height field shows 30.
    const double f = v / own;
    QPointF factors = width ? QPointF(f, 1.0) : QPointF(1.0, f);
    // The box is read as a setting of the panel for the whole selection; keepAspect of the
    // selected objects is not asked.
    if (lockAspectCheck->isChecked()) {
        factors = QPointF(f, f);
        if (width)
            setSpin(heightSpin, u.height() * f);
        else
            setSpin(widthSpin, u.width() * f);
    }
    // Refused: the fields show the selection as it still is.
    if (!m_scene->scaleSelectedObjects(QPointF(u.x(), u.y() + u.height()), factors)
        && !m_scene->selectedItems().isEmpty())
        updatePropertyArea(m_scene->selectedItems().first());
}

void GraphicListPanel::onScaleXEditingFinished()
{
    // The selection count needs no test: for several objects the scale fields are disabled and
    // currentObjectId is 0, which ends editScale at once.
    if (!updating && m_scene && m_scene->document())
        editScale(true, scaleXSpin->value());
}

void GraphicListPanel::onScaleYEditingFinished()
{
    if (!updating && m_scene && m_scene->document())
        editScale(false, scaleYSpin->value());
}

void GraphicListPanel::editScale(bool x, double v)
{
    MarkObject* object = shownObject();
    if (!object)
        return;
    const QPointF s = object->scale();
    if (shiftedEqual(v, x ? s.x() : s.y()))
        return;
    QPointF next = x ? QPointF(v, s.y()) : QPointF(s.x(), v);
    if (lockAspectCheck->isChecked()) {
        // The ratio of the two factors stays.
        if (x) {
            // With factors (2, 4), entering X 3 gives Y 3 / 2 * 4 = 6, so the ratio of 1 to 2
            // holds.
            next.setY(v / s.x() * s.y());
            setSpin(scaleYSpin, next.y());
        } else {
            next.setX(v / s.y() * s.x());
            setSpin(scaleXSpin, next.x());
        }
    }
    QString why;
    // A refusal is reported when it brings a reason. The refresh then also takes back the partner
    // field that the locked ratio has filled.
    if (!m_scene->document()->executor()->setScale(currentObjectId, next, &why) && !why.isEmpty()) {
        // Refused by the shape: the fields show it as it still is.
        m_scene->showStatusMessage(why);
        updatePropertyArea(m_scene->itemForObject(currentObjectId));
    }
}

void GraphicListPanel::onLockAspectToggled(bool locked)
{
    // With several objects selected the box steers editMultiSize and is not stored in the objects.
    if (updating || !m_scene || !m_scene->document() || m_scene->selectedItems().size() > 1)
        return;
    MarkObject* object = shownObject();
    if (object && object->keepAspect() != locked)
        m_scene->document()->executor()->setKeepAspect(currentObjectId, locked);
}

void GraphicListPanel::onLockEditToggled(bool locked)
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    if (object && object->isLocked() != locked)
        m_scene->document()->executor()->setObjectLocked(currentObjectId, locked);
}

void GraphicListPanel::onOutlineRepeatChanged(int count)
{
    // Runs at each keystroke, as this field tracks the keyboard: typing 12 writes 1 first and then
    // 12. A count of 0 is valid and is written like any other.
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    if (object && object->outlineRepeatCount() != count)
        m_scene->document()->executor()->setOutlineRepeatCount(currentObjectId, count);
}

void GraphicListPanel::onNameEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    const QString text = nameEdit->text();
    // editingFinished also comes when the field merely loses focus, so the comparison is what
    // keeps an untouched name from becoming an edit.
    if (object && object->name() != text)
        m_scene->document()->executor()->setName(currentObjectId, text);
}

// ---- fill groups ------------------------------------------------------------------------

void GraphicListPanel::onFillParamsChangedForGroup(int g)
{
    if (updating || !m_scene || g < 0 || g > 2)
        return;
    // Done before the object is looked up, so the fields follow a newly chosen type even when no
    // object is shown.
    updateFillGroupWidgetsEnabled(g);
    MarkObject* object = shownObject();
    const FillGroupWidgets& w = fillGroups[g];
    if (!object || !w.typeCombo)
        return;
    const FillParams& stored = object->fillParams(g);
    // Starting from a copy keeps whatever FillParams holds beyond the values the widgets offer.
    FillParams fp = stored;
    fp.type = w.typeCombo->currentData().toInt();
    fp.spacing = w.spacingSpin->value();
    fp.angle = w.angleSpin->value();
    fp.inset = w.insetSpin->value();
    fp.direction = w.directionCombo->currentData().toInt();
    fp.fillLayer = w.fillLayerCombo->currentData().toInt();
    fp.repeatCount = std::max(1, w.repeatSpin->value());
    // The box counts for the types that offer the choice. Types 3 and 5 are stored as centred and
    // the rest as aligned to the edge, whatever the box shows; type 8 with the box ticked still
    // stores FillAlignEdge.
    if (alignOffered(fp.type))
        fp.align = w.alignCheck->isChecked() ? FillAlignCenter : FillAlignEdge;
    else
        fp.align = fp.type == 3 || fp.type == 5 ? FillAlignCenter : FillAlignEdge;
    fp.walkEdge = w.walkEdgeCheck->isChecked();
    // This makes repeated calls harmless: the debounce timer, editingFinished and a flush may ask
    // for the same group one after the other, and a call that finds nothing new writes nothing.
    if (fp == stored)
        return;
    if (CommandExecutor* executor = m_scene->document()->executor())
        executor->setFillParams(g, currentObjectId, fp);
    // The tab marks depend on the type combos, so they are brought up to date after a write that
    // may have changed one.
    refreshFillTabColors();
}

void GraphicListPanel::applyFillGroupAtOnce(int g)
{
    if (updating || !m_scene || currentObjectId == 0 || !m_scene->document())
        return;
    const quint64 id = currentObjectId;
    PathItem* item = pathItemOf(m_scene->itemForObject(id));
    // The id must still lead to an item of this scene that has an object, and to an object of the
    // document; otherwise nothing is written and no rebuild is asked for.
    if (!item || item->scene() != m_scene || !item->object() || !m_scene->document()->findById(id))
        return;
    // The write comes first, so the rebuild has the new values to work on. It is requested even
    // when the write finds no difference.
    onFillParamsChangedForGroup(g);
    m_scene->document()->scheduleGeometryRebuild(id, true);
}

void GraphicListPanel::onFillFirstToggled(bool on)
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    CommandExecutor* executor = m_scene->document()->executor();
    if (object && object->fillFirst() != on && executor)
        executor->setFillFirst(currentObjectId, on);
}

// ---- content, bitmap and barcode rows --------------------------------------------------

void GraphicListPanel::onTextEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    // A null object fails both casts below, so nothing is written when no object is shown.
    MarkObject* object = shownObject();
    const QString text = contentEdit->text();
    CommandExecutor* executor = m_scene->document()->executor();
    // The executor's setter records "修改文字" or "修改条码内容" and refuses a
    // locked object or a document that is not editable.
    if (auto* t = dynamic_cast<MarkText*>(object); t && t->text() != text)
        executor->setText(currentObjectId, text);
    else if (auto* b = dynamic_cast<MarkBarcode*>(object); b && b->text() != text)
        executor->setText(currentObjectId, text);
}

void GraphicListPanel::onFontButtonClicked()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    // What follows the dialog works from this id and looks the object up again, because the
    // pointer may no longer hold once the user has closed it.
    const quint64 id = currentObjectId;
    CommandExecutor* executor = m_scene->document()->executor();
    if (auto* text = dynamic_cast<MarkText*>(object)) {
        const TextEditValues current = TextEditValues::of(*text);
        // The dialog is given the present values twice: current to start from and a copy to fill,
        // so fields it leaves alone keep what the object has.
        TextEditValues values = current;
        if (!Prompts::instance().editText(this, tr("编辑文字"), current, &values))
            return;
        applyTextEdit(executor, id, values, tr("编辑文字"));
        // The tool tip is built from the object as it stands after the edit, not from the dialog's
        // values, so it stays right if the edit was refused.
        if (auto* now = dynamic_cast<MarkText*>(m_scene->document()->findById(id)))
            fontButton->setToolTip(tr("当前字体：%1 %2px\n点击修改")
                                       .arg(now->fontSpec().displayName())
                                       .arg(now->fontSpec().font.pixelSize()));
        return;
    }
    if (auto* barcode = dynamic_cast<MarkBarcode*>(object)) {
        const BarcodeEditValues current = BarcodeEditValues::of(*barcode);
        BarcodeEditValues values = current;
        if (!Prompts::instance().editBarcode(this, QString(), current, &values))
            return;
        applyBarcodeEdit(executor, id, values, tr("修改条码设置"));
    }
}

void GraphicListPanel::onIsBitmapToggled(bool on)
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    CommandExecutor* executor = m_scene->document()->executor();
    if (auto* barcode = dynamic_cast<MarkBarcode*>(object)) {
        // The undo text names the direction of the change. The cast is repeated inside, as
        // editObject hands in a plain MarkObject.
        if (barcode->isBitmap() != on)
            executor->editObject(currentObjectId, on ? tr("条码转位图") : tr("条码转矢量"), [on](MarkObject* o) {
                if (auto* b = dynamic_cast<MarkBarcode*>(o))
                    b->setIsBitmap(on);
            });
    } else if (auto* text = dynamic_cast<MarkText*>(object)) {
        if (text->isBitmap() != on)
            executor->setTextIsBitmap(currentObjectId, on);
    }
}

void GraphicListPanel::onBitmapFillToggled(bool on)
{
    if (updating || !m_scene || !m_scene->document())
        return;
    if (MarkText* text = bitmapText(shownObject()); text && text->bitmapFill() != on)
        m_scene->document()->executor()->setTextBitmapFill(currentObjectId, on);
}

void GraphicListPanel::onBidirectionalToggled(bool on)
{
    // The pairs must name the same option for image, barcode and text. Their types are alike for
    // the three scan options, so the compiler would accept a getter of one option beside a setter
    // of another.
    if (!updating && m_scene && m_scene->document())
        editScanFlag(m_scene->document()->executor(), shownObject(), on, &MarkImage::bidirectional,
                     &CommandExecutor::setImageBidirectional, &MarkBarcode::bidirectional,
                     &CommandExecutor::setBarcodeBidirectional, &MarkText::bidirectional,
                     &CommandExecutor::setTextBidirectional);
}

void GraphicListPanel::onVerticalScanToggled(bool on)
{
    if (!updating && m_scene && m_scene->document())
        editScanFlag(m_scene->document()->executor(), shownObject(), on, &MarkImage::verticalScan,
                     &CommandExecutor::setImageVerticalScan, &MarkBarcode::verticalScan,
                     &CommandExecutor::setBarcodeVerticalScan, &MarkText::verticalScan,
                     &CommandExecutor::setTextVerticalScan);
}

void GraphicListPanel::onScanOptimizeToggled(bool on)
{
    if (!updating && m_scene && m_scene->document())
        editScanFlag(m_scene->document()->executor(), shownObject(), on, &MarkImage::scanOptimize,
                     &CommandExecutor::setImageScanOptimize, &MarkBarcode::scanOptimize,
                     &CommandExecutor::setBarcodeScanOptimize, &MarkText::scanOptimize,
                     &CommandExecutor::setTextScanOptimize);
}

void GraphicListPanel::onBitmapInvertToggled(bool on)
{
    if (updating || !m_scene || !m_scene->document())
        return;
    m_scene->document()->executor()->setBitmapInvert(currentObjectId, on);
}

void GraphicListPanel::onBitmapLayerChanged()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    // The entries carry their slot as quint64, see buildBitmapTab, so it is read back in that
    // type.
    const quint64 slot = bitmapLayerCombo->currentData().toULongLong();
    // The setter checks nothing, for numbering during a job; an edit from
    // the panel must respect the editable flag and the object's lock.
    if (!object || object->bitmapLayer() == slot || !m_scene->document()->isEditable() || object->isLocked())
        return;
    m_scene->document()->executor()->setBitmapLayer(currentObjectId, slot);
}

void GraphicListPanel::onDpiHEditingFinished()
{
    editDotSpacing(true);
}

void GraphicListPanel::onDpiVEditingFinished()
{
    editDotSpacing(false);
}

void GraphicListPanel::editDotSpacing(bool horizontal)
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    const int value = (horizontal ? dpiHSpin : dpiVSpin)->value();
    if (!object || value < 1)
        return;
    // DPI becomes a dot distance in millimetres: 600 gives 25.4 / 600, about 0.0423. The test
    // above keeps the divisor at 1 or more.
    const double spacing = 25.4 / value;
    CommandExecutor* executor = m_scene->document()->executor();
    if (auto* image = dynamic_cast<MarkImage*>(object)) {
        const double old = horizontal ? image->dotSpacingH() : image->dotSpacingV();
        if (!shiftedEqual(spacing, old))
            horizontal ? executor->setImageDotSpacingH(currentObjectId, spacing)
                       : executor->setImageDotSpacingV(currentObjectId, spacing);
    } else if (MarkBarcode* barcode = bitmapBarcode(object)) {
        const double old = horizontal ? barcode->dotSpacingH() : barcode->dotSpacingV();
        if (!shiftedEqual(spacing, old))
            horizontal ? executor->setBarcodeDotSpacingH(currentObjectId, spacing)
                       : executor->setBarcodeDotSpacingV(currentObjectId, spacing);
        // The long side in source pixels may change with the spacing, so its field is read again
        // from the object, looked up anew after the edit. An image has no such value and skips
        // this step.
        showSourceLongSide(shownObject());
    } else if (MarkText* text = bitmapText(object)) {
        const double old = horizontal ? text->dotSpacingH() : text->dotSpacingV();
        if (!shiftedEqual(spacing, old))
            horizontal ? executor->setTextDotSpacingH(currentObjectId, spacing)
                       : executor->setTextDotSpacingV(currentObjectId, spacing);
        showSourceLongSide(shownObject());
    }
}

void GraphicListPanel::showSourceLongSide(MarkObject* object)
{
    // -1 means there is nothing to show: for an image or a null object the field keeps what it
    // has.
    int px = -1;
    if (const auto* barcode = dynamic_cast<const MarkBarcode*>(object))
        px = barcode->sourceLongSidePx();
    else if (const auto* text = dynamic_cast<const MarkText*>(object))
        px = text->sourceLongSidePx();
    if (px < 0)
        return;
    const QSignalBlocker blocker(sourceLongSidePxSpin);
    sourceLongSidePxSpin->setValue(px);
}

void GraphicListPanel::onLongSideMMEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    const double v = longSideMMSpin->value();
    CommandExecutor* executor = m_scene->document()->executor();
    if (MarkBarcode* barcode = bitmapBarcode(object)) {
        // A barcode that does not use a fixed long side ignores the entry.
        if (!barcode->twoDFixedLongSide())
            return;
        if (!shiftedEqual(v, barcode->longSideMM()))
            executor->setBarcodeLongSideMM(currentObjectId, v);
        showSourceLongSide(shownObject());
    } else if (MarkText* text = bitmapText(object)) {
        if (!shiftedEqual(v, text->longSideMM()))
            executor->setTextLongSideMM(currentObjectId, v);
        showSourceLongSide(shownObject());
    }
}

void GraphicListPanel::onSourceLongSidePxEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    const int n = sourceLongSidePxSpin->value();
    CommandExecutor* executor = m_scene->document()->executor();
    if (MarkBarcode* barcode = bitmapBarcode(object)) {
        if (barcode->sourceLongSidePx() != n)
            executor->setBarcodeSourceLongSidePx(currentObjectId, n);
    } else if (MarkText* text = bitmapText(object)) {
        if (text->sourceLongSidePx() != n)
            executor->setTextSourceLongSidePx(currentObjectId, n);
    }
}

void GraphicListPanel::onBarHeightMMEditingFinished()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    auto* barcode = dynamic_cast<MarkBarcode*>(shownObject());
    const double v = barHeightMMSpin->value();
    // The height applies to one-dimensional codes; for a 2D symbology the entry is dropped, in
    // line with the field being disabled by showBitmapRows.
    if (barcode && !MarkBarcode::is2DSymbology(barcode->symbology()) && !shiftedEqual(v, barcode->barHeightMM()))
        m_scene->document()->executor()->setBarcodeBarHeightMM(currentObjectId, v);
}

QSize GraphicListPanel::computeSourceAlignedDpi(const MarkObject* object) const
{
    const QSize invalid(-1, -1);
    QSize source;
    if (const auto* image = dynamic_cast<const MarkImage*>(object))
        source = image->image().size();
    else if (const auto* barcode = dynamic_cast<const MarkBarcode*>(object); barcode && barcode->isBitmap())
        source = barcode->sourceBitmapSize();
    else if (const auto* text = dynamic_cast<const MarkText*>(object); text && text->isBitmap())
        source = text->sourceBitmapSize();
    else
        return invalid;
    if (source.width() <= 0 || source.height() <= 0)
        return invalid;
    // Local bounds times scale are used instead of world bounds, so rotation does not change the
    // result. A negative factor counts by its size.
    const QRectF lb = object->localBounds();
    const double w = std::abs(lb.width() * object->scale().x());
    const double h = std::abs(object->scale().y() * lb.height());
    if (w < kMinExtent || h < kMinExtent)
        return invalid;
    // The limits are those of the DPI fields, so the fields can show the result: 8000 px across 5
    // mm would give 40640 and is held at 25400.
    return QSize(std::clamp(qRound(source.width() * 25.4 / w), 10, 25400),
                 std::clamp(qRound(source.height() * 25.4 / h), 10, 25400));
}

void GraphicListPanel::onApplySourceSizeClicked()
{
    if (updating || !m_scene || !m_scene->document())
        return;
    MarkObject* object = shownObject();
    // This test settles the kind of object, which is why the last branch of applySourceSizeDpi can
    // take it for a text.
    if (dynamic_cast<MarkImage*>(object) || bitmapBarcode(object) || bitmapText(object))
        applySourceSizeDpi(object);
}

void GraphicListPanel::applySourceSizeDpi(MarkObject* object)
{
    const QSize dpi = computeSourceAlignedDpi(object);
    if (dpi.width() <= 0 || dpi.height() <= 0)
        return;
    {
        const QSignalBlocker bh(dpiHSpin), bv(dpiVSpin);
        dpiHSpin->setValue(dpi.width());
        dpiVSpin->setValue(dpi.height());
    }
    const quint64 id = object->id();
    // Derived from the rounded DPI that the fields now show, so field and stored spacing agree:
    // 508 gives 0.05 mm.
    const double h = 25.4 / dpi.width();
    const double v = 25.4 / dpi.height();
    CommandExecutor* executor = m_scene->document()->executor();
    if (dynamic_cast<MarkImage*>(object)) {
        executor->setImageDotSpacingH(id, h);
        executor->setImageDotSpacingV(id, v);
    } else if (dynamic_cast<MarkBarcode*>(object)) {
        executor->setBarcodeDotSpacingH(id, h);
        executor->setBarcodeDotSpacingV(id, v);
    } else {
        executor->setTextDotSpacingH(id, h);
        executor->setTextDotSpacingV(id, v);
    }
}

void GraphicListPanel::onEditObjectClicked()
{
    if (updating || !m_scene || !m_scene->document() || !shownObject())
        return;
    const quint64 id = currentObjectId;
    // The refresh goes through the id kept before the dialog, and it is left out when the dialog
    // flow returns false.
    if (editObjectWithDialog(this, m_scene->document(), id))
        updatePropertyArea(m_scene->itemForObject(id));
}

void GraphicListPanel::onNumberingSettingsClicked()
{
    MarkDocument* document = m_scene ? m_scene->document() : nullptr;
    // The ids come from the selection and not from currentObjectId, which is 0 for several
    // objects, so numbering can be set for a group in one go.
    const QList<quint64> ids = currentSelectedIds();
    if (!document || ids.isEmpty())
        return;
    NumberingSettingsDialog dialog(document, ids, this);
    // The result is not asked for: the summary is read anew from the document, which is right
    // after accepting and cancelling alike.
    Prompts::instance().runDialog(&dialog);
    updateNumberingSummary();
}
