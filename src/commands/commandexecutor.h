#pragma once

#include "document/markdocument.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class MarkDocument;
class MarkObject;
class MarkBarcode;
class MarkImage;
class MarkText;
class QColor;
class QFont;
class QLineF;
class QPainterPath;
class QTransform;
class QUndoStack;
struct FillParams;
struct FontSpec;
struct MarkParams;
struct NumberingConfig;
struct ObjectState;

// The document's mutation interface. Every mutating operation needs the
// document's editable flag and takes the document lock without waiting; when
// either fails it does nothing, silently. Each operation's result says whether
// it changed anything (false, 0 or an empty list otherwise), so a caller never
// reports success for a refused or empty edit. Undoable edits are one undo
// step each; layer parameters and colours, object locks and the batch import
// record none. GUI thread only.
class CommandExecutor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 100;
    static constexpr double kMinBoundsExtentMM = 0.001;

    // Milliseconds since the epoch; stamps the undo steps that merge.
    using MergeClock = std::function<qint64()>;

    CommandExecutor(MarkDocument* document, QObject* parent);
    ~CommandExecutor() override;

    MarkDocument* document() const { return m_document; }
    QUndoStack* undoStack() const { return m_undoStack; }

    // The system clock unless replaced (tests); an empty clock restores it.
    void setMergeClock(MergeClock clock);
    qint64 mergeClockNow() const;

    // ---- history -------------------------------------------------------------
    bool canUndo() const;
    bool canRedo() const;
    // Drops every undo and redo step.
    void clearHistory();
    void beginMacro(const QString& text);
    void endMacro();
    // One step inside a document batch; refused with a warning while the
    // document is not editable or its lock is held elsewhere. True when a
    // step was undone (redone).
    bool undo();
    bool redo();
    // The objects out of the document that an undo or redo can bring back
    // (removed ones, added ones undone), owned by their steps.
    QList<const MarkObject*> heldObjects() const;
    // Moves a named counter or an object's own counter to `next` as an undo
    // step (CounterPositionCommand); false when the id names no such counter
    // or the document takes no edit now.
    bool moveCounter(const QString& logicalId, qint64 next);
    // Restarts a file-fed line source as an undo step that can put it back
    // on its row (SourceRestartCommand); false when the id names no such
    // source or the document takes no edit now.
    bool restartLineSource(const QString& logicalId);

    // ---- queries (no guard) ------------------------------------------------------
    // The object, or null when it is missing or locked.
    MarkObject* findObj(quint64 id) const;
    // The world bounding rectangle of a top-level object, at least 0.001 mm
    // wide and high; the null rectangle for a missing, empty or child object.
    QRectF objectBounds(quint64 id) const;
    QRectF selectedBounds() const;
    QRectF allTopLevelBounds(bool visibleOnly) const;
    // The ids, in order and with repeats, that name objects (locked and
    // group children included).
    QList<quint64> filterValid(const QList<quint64>& ids) const;

    // ---- selection (no guard) -----------------------------------------------------
    const QList<quint64>& selection() const { return m_selection; }
    // Stores the list as given; emits when it differs. setSelectedIds is the
    // checked form callers use.
    void setSelection(const QList<quint64>& ids);
    // Keeps, in order and without repeats, the non-zero ids of top-level
    // objects; emits selectionChanged when that differs from the selection.
    void setSelectedIds(const QList<quint64>& ids);
    int selectTopLevelObjects(const QList<quint64>& ids);
    bool selectTopLevelObject(quint64 id);
    void clearSelection();
    // How many ids the selection grew by.
    int addTopLevelObjects(const QList<quint64>& ids);
    bool addTopLevelObject(quint64 id);

    // ---- objects -----------------------------------------------------------------
    // Gives the object a fresh id and adds it as one undo step ("添加 %1" by
    // default); returns the id, or 0 (the object is then destroyed).
    quint64 addObject(std::unique_ptr<MarkObject> object, const QString& text);
    // Removes the objects with their group members and dependents as one undo
    // step; a locked object named directly is skipped. Returns how many
    // objects were removed.
    int removeObjects(const QList<quint64>& ids);
    int removeObject(quint64 id);
    // Adds the objects in one document batch without an undo step and clears
    // the selection; returns the ids added, in order.
    QList<quint64> importObjectsBatch(std::vector<std::unique_ptr<MarkObject>> objects);
    // The same for objects numbered on the ticket (MarkDocument::numberBatch)
    // with their index; when the document took another object meanwhile
    // they are numbered afresh and added one by one.
    QList<quint64> importNumberedBatch(const MarkDocument::BatchTicket& ticket,
                                       std::vector<std::unique_ptr<MarkObject>> objects,
                                       QHash<quint64, MarkObject*> index);

    // ---- layers, locks, task counter (no undo step) ------------------------------
    bool setLayerParams(int slot, const MarkParams& params);
    // The same as one undo step with the given text (the layer panel's
    // paste); a later one of the same slot within 600 ms joins it.
    bool setLayerParamsUndoable(int slot, const MarkParams& params, const QString& text);
    bool setLayerColor(int slot, const QColor& color);
    bool setObjectLocked(quint64 id, bool locked);
    // Counts one marking task.
    bool incrementTaskCount();
    // Lifts the job counter to at least `floor` (never lowers it).
    bool raiseTaskCount(quint64 floor);
    // Rebuilds the outline of every ellipse (group members and locked
    // objects too) from its own radii with the current circle precision.
    // How many were rebuilt.
    int rebuildEllipses();

    // ---- property setters: one undo step each, nothing for an equal value ---------
    bool setPosition(quint64 id, const QPointF& position);
    bool setVisible(quint64 id, bool visible);
    bool setKeepAspect(quint64 id, bool keepAspect);
    // The object and its group descendants; a slot outside 0..255 is refused.
    bool setLayerId(quint64 id, quint64 layer);
    // A group outside 0..2, or a fill layer outside 0..255, is refused.
    bool setFillParams(int index, quint64 id, const FillParams& params);
    bool setFillParams(quint64 id, const FillParams& params);
    bool setFillFirst(quint64 id, bool fillFirst);
    bool setOutlineRepeatCount(quint64 id, int count);
    bool setDrawOutline(quint64 id, bool on);
    // Needs neither the editable flag nor the lock and changes locked objects
    // too (numbering runs during a job); a slot outside 0..255 is refused.
    bool setBitmapLayer(quint64 id, quint64 layer);
    bool setBitmapInvert(quint64 id, bool invert);
    bool setName(quint64 id, const QString& name);
    // For edits no setter covers: runs the change on the unlocked object of
    // an editable document under its lock, records one undo step when it
    // changed anything and then announces the change. True when a step was
    // pushed.
    bool editObject(quint64 id, const QString& undoText, const std::function<void(MarkObject*)>& change);

    // ---- text and content ---------------------------------------------------------------
    bool setText(quint64 id, const QString& text);
    bool setFontSpec(quint64 id, const FontSpec& spec);
    bool setFont(quint64 id, const QFont& font);
    // A size of 0 or less is refused.
    bool setTextPixelSize(quint64 id, int pixelSize);
    bool setNumberingConfig(quint64 id, const NumberingConfig& config);
    bool setTextCharSpacing(quint64 id, double mm);
    bool setTextLineSpacing(quint64 id, double mm);
    bool setTextTextAlign(quint64 id, int align);
    bool setTextCharSpacingMode(quint64 id, int mode);
    bool setTextStrictBaselineAlign(quint64 id, bool on);
    bool setTextPerCharFill(quint64 id, bool on);
    bool setTextLayoutMode(quint64 id, int mode);
    bool setTextVertical(quint64 id, bool vertical);
    // In the arc layout the text moves so that the arc keeps its centre.
    bool setTextArcDiameter(quint64 id, double mm);
    bool setTextArcBaseAngle(quint64 id, double degrees);
    bool setTextArcLimitAngle(quint64 id, bool on);
    bool setTextArcTotalAngle(quint64 id, double degrees);
    bool setTextIsBitmap(quint64 id, bool on);
    // These need a text in bitmap mode.
    bool setTextDotSpacingH(quint64 id, double mm);
    bool setTextDotSpacingV(quint64 id, double mm);
    bool setTextBidirectional(quint64 id, bool on);
    bool setTextVerticalScan(quint64 id, bool on);
    bool setTextLongSideMM(quint64 id, double mm);
    bool setTextSourceLongSidePx(quint64 id, int px);
    bool setTextBitmapFill(quint64 id, bool on);
    bool setTextScanOptimize(quint64 id, bool on);
    // Serial numbering during a job: no editable flag, no lock, locked
    // objects too, no undo step; the geometry is rebuilt at once.
    bool setTextForNumbering(quint64 id, const QString& text);
    bool setBarcodeTextForNumbering(quint64 id, const QString& text);

    // ---- bitmaps and barcodes ------------------------------------------------------------
    bool setImageDotSpacingH(quint64 id, double mm);
    bool setImageDotSpacingV(quint64 id, double mm);
    bool setImageBidirectional(quint64 id, bool on);
    bool setImageVerticalScan(quint64 id, bool on);
    bool setImageScanOptimize(quint64 id, bool on);
    // These need a barcode in bitmap mode; the long side also its fixed
    // long side.
    bool setBarcodeDotSpacingH(quint64 id, double mm);
    bool setBarcodeDotSpacingV(quint64 id, double mm);
    bool setBarcodeBidirectional(quint64 id, bool on);
    bool setBarcodeVerticalScan(quint64 id, bool on);
    bool setBarcodeScanOptimize(quint64 id, bool on);
    bool setBarcodeSourceLongSidePx(quint64 id, int px);
    bool setBarcodeLongSideMM(quint64 id, double mm);
    // Linear symbologies only.
    bool setBarcodeBarHeightMM(quint64 id, double mm);
    // Clamped to 0..1.
    bool setBarcodeDotStyle(quint64 id, int style);
    // Clamped to 10..120; a non-finite value is refused.
    bool setBarcodeDotSizePercent(quint64 id, double percent);

    // ---- transforms -----------------------------------------------------------------
    // About the centre of the object's local bounds, which keeps its place.
    bool setRotation(quint64 id, double degrees);
    // About the object's effective origin; the position is not compensated.
    // A scale the shape refuses records no step and is false, with why.
    bool setScale(quint64 id, const QPointF& scale, QString* why = nullptr);
    // Records a finished drag whose after values the objects already show.
    bool transformObjectsBatch(const QList<quint64>& ids, const QList<QPointF>& oldPositions,
                               const QList<double>& oldRotations, const QList<QPointF>& oldScales,
                               const QList<QPointF>& newPositions, const QList<double>& newRotations,
                               const QList<QPointF>& newScales, const QString& text);
    // MarkDocument::bakeTransform as one undo step with the given text; a
    // bake with the same non-zero merge key as the step on top of the stack
    // joins it. An identity transform changes nothing and is true.
    bool bakeTransform(const QTransform& transform, const QString& text, quint64 mergeKey,
                       QString* error = nullptr);
    // Rotates the unlocked objects about a point; the two lists only need one
    // entry per id. Returns how many objects were rotated.
    int rotateObjectsAround(const QList<quint64>& ids, const QPointF& centre, double angleDeg,
                            const QList<QPointF>& newPositions, const QList<double>& newRotations);

    // ---- mark order and moves ---------------------------------------------------------
    int topLevelCount() const;
    // 0 outside 0..topLevelCount()-1.
    quint64 topLevelIdAt(int index) const;
    // Numbers the objects (groups by their members) 0, 1, 2, ... in the
    // given order; a group takes the number of its first member, so the
    // top-level list shows the order that is marked.
    bool reorderObjects(const QList<quint64>& ids);
    // Returns how many objects moved.
    int moveObjectsTo(const QList<quint64>& ids, const QList<QPointF>& positions);

    // ---- grouping, barcode bundle, cloning, control points ----
    // Groups two or more top-level objects (locked ones too) as one undo step,
    // on the first member's layer when layerId is 0. The new group's id, or 0.
    quint64 groupObjects(const QList<quint64>& ids, quint64 layerId);
    // Dissolves a group (locked or nested ones too); its active hatch stays
    // as fill-line shapes unless a child is marked as a bitmap.
    bool ungroupObject(quint64 id);

    // Mode value 1 shows the library's own text line, value 2 a linked text
    // object (created when missing; when switched off hidden, never deleted).
    bool setBarcodeHrtMode(quint64 id, int mode);
    // A bundle of barcode properties (the keys of applyBarcodePropsTo) as one
    // undo step; false for a missing, locked or non-barcode object.
    bool applyBarcodeProps(quint64 id, const QVariantMap& props);
    // No undo, no lock: also for a barcode outside any document. False for a
    // null barcode or an empty map; unknown keys are ignored.
    static bool applyBarcodePropsTo(MarkBarcode* barcode, const QVariantMap& props);
    // The id of the barcode's custom text, linked and refreshed, created (one
    // undo step of its own) when it has none; 0 when that is refused. Takes
    // no lock of its own.
    quint64 ensureCustomHrt(quint64 barcodeId);
    // Inside an open macro, under the lock.
    void applyHrtModeInternal(MarkBarcode* barcode, int mode);

    // Copies of the unlocked objects (with group members and custom texts),
    // moved by the offset; the ids of the top-level copies.
    QList<quint64> duplicateObjects(const QList<quint64>& ids, const QPointF& offset);
    // Copies of detached objects centred on a point; layer < 0 keeps each
    // object's layer. Barcode-text links are rebuilt among the copies only.
    QList<quint64> pasteObjects(const std::vector<std::unique_ptr<MarkObject>>& objects,
                                const QPointF& centre, int layer);
    // Replaces unlocked objects by editable shapes; bitmap-marked objects
    // (groups excepted) stay. A barcode's custom text is converted with it.
    bool convertObjectsToEditableShapes(const QList<quint64>& ids);

    // Control points are in the object's local coordinates. A drag: take the
    // state before, move with updateControlPointDuringDrag (no undo step),
    // take the state after and commit once.
    bool updateControlPointDuringDrag(quint64 id, int index, const QPointF& point);
    bool commitControlPointDrag(quint64 id, const ObjectState& before, const ObjectState& after);
    bool setControlPoint(quint64 id, int index, const QPointF& point);
    // Polylines only; index may equal the point count (append).
    bool insertControlPoint(quint64 id, int index, const QPointF& point);
    // Polylines of more than two points only.
    bool removeControlPoint(quint64 id, int index);

private:
    // Called on every copy the clone step makes at top level (and on the copy
    // of a top-level barcode's custom text); may be empty.
    using CloneAdjustment = std::function<void(MarkObject*)>;

    // The clone step shared by duplicate, paste, mirror and the arrays: copies
    // the source (a document object or a detached one) with its group members
    // and a barcode's custom text, gives every copy a fresh id and mark order
    // 0 and pushes one AddObjectCommand per copy (text, or "阵列" when empty).
    // The id of the top-level copy, 0 when none was made. Checks no guard and
    // opens no macro: the caller holds the lock and the macro.
    quint64 deepCloneAndCommit(const MarkObject* source, const CloneAdjustment& adjustment,
                               const QString& text);
    // The clone step over a list of sources with one adjustment (a duplicate,
    // one array cell, a mirror). A custom text whose barcode is copied too
    // (listed, or inside a listed group) is not copied on its own: it comes
    // once, linked, with each copy of its barcode, and that copy's id is
    // listed just before the id of the top-level copy it came with. The ids
    // of the top-level copies; nulls are skipped.
    QList<quint64> deepCloneAllAndCommit(const QList<const MarkObject*>& sources,
                                         const CloneAdjustment& adjustment, const QString& text);
    // What one clone operation has copied so far, for relinking barcodes and
    // texts among the copies (defined with the clone step).
    struct CloneSession;
    // One level of the clone step. followHrt false copies this barcode
    // without following its custom-text link.
    quint64 cloneRecursive(const MarkObject* object, quint64 parentId, bool top, bool followHrt,
                           const CloneAdjustment& adjustment, const QString& text, CloneSession& session);
    // Links each barcode copy to the copy of its source's custom text when
    // the operation made one.
    void relinkClones(const CloneSession& session);

public:
    // ---- align, arrays, fill extraction, weld, trim ----
    // Boxes are the bounds of the world outlines; locked objects are neither
    // moved nor counted, since undo could not move them back.
    enum AlignMode : int {
        AlignLeft = 0,
        AlignHCenter = 1,
        AlignRight = 2,
        AlignTop = 3,
        AlignVCenter = 4,
        AlignBottom = 5,
    };
    enum DistributeMode : int { DistributeHorizontal = 0, DistributeVertical = 1 };
    enum DistributeSpacing : int { DistributeCentres = 0, DistributeGaps = 1 };
    // Needs two unlocked objects; boxes of zero width or height are passed over.
    bool alignObjects(const QList<quint64>& ids, AlignMode mode);
    // Needs three such boxes; the outermost stay, the others are spaced evenly.
    bool distributeObjects(const QList<quint64>& ids, DistributeMode mode, DistributeSpacing spacing);
    // Moves the unlocked selected objects together so that their common box
    // is centred on the origin, the centre of the mark area.
    bool centerSelectedObjects();
    // For every active fill group of every unlocked object, a top-level group
    // of polylines tracing its hatch; the group is then switched off. One
    // undo step; false when nothing was extracted.
    bool extractFillToGroup(const QList<quint64>& ids);
    // Joins the mark outlines of at least two unlocked top-level objects into
    // one free-path shape and removes them; bitmap objects and objects that
    // mark no outline are passed over. The new shape's id, or 0 (the reason
    // is logged tagged "[weld]").
    quint64 weldObjects(const QList<quint64>& ids);
    // Removes the stretch of a shape's outline that cutPath (world
    // coordinates) runs along. False, with nothing recorded, when nothing is
    // removed or the trim is refused (logged tagged "[trim]").
    bool trimObject(quint64 id, const QPainterPath& cutPath);
    // Mirrored copies of the unlocked selected objects about the axis through
    // two points (mm); the sources stay. The ids of the copies, in selection
    // order; empty for an axis shorter than 1e-6 mm.
    QList<quint64> mirrorSelectedObjects(const QLineF& axis);
    // The sources count as the first instance of the pattern, and copies are
    // placed by their positions. Both return the valid source ids, then the
    // copies in creation order; empty when refused.
    static constexpr qint64 kMaxArrayInstances = 1000;
    // Row by row, columns × rows cells at most kMaxArrayInstances.
    QList<quint64> arrayRectangular(const QList<quint64>& ids, int columns, int rows, double dx, double dy);
    // count instances (2..kMaxArrayInstances) spread over angle degrees about
    // the centre; a full turn divides the circle evenly, any other angle puts
    // the last copy at it.
    QList<quint64> arrayRadial(const QList<quint64>& ids, int count, const QPointF& centre, double angle,
                               bool rotateCopies);

signals:
    void selectionChanged(const QList<quint64>& ids);

private:
    // Records the object (and its dependents), runs the change, commits; true
    // when a step was pushed.
    bool recordEdit(quint64 id, const QString& text, const std::function<void()>& change);
    // The same as a step that joins no neighbour.
    bool recordOwnStep(quint64 id, const QString& text, const std::function<void()>& change);
    // The unlocked text, optionally only in bitmap mode; the caller holds the lock.
    MarkText* findText(quint64 id, bool bitmapOnly = false) const;
    MarkBarcode* findBarcode(quint64 id, bool bitmapOnly = false) const;
    MarkImage* findImage(quint64 id) const;
    bool recordArcEdit(MarkText* text, const QString& undoText, const std::function<void()>& change);

    MarkDocument* m_document;
    QUndoStack* m_undoStack;
    QList<quint64> m_selection;
    MergeClock m_mergeClock;
};
