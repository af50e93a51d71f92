// The canvas's finished drawings become document objects here, and the
// I/O and delay steps are inserted.

#include "app/mainwindow.h"

#include "canvas/markview.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markbarcode.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "objects/marktimer.h"
#include "settings/appsettings.h"

#include <QLineF>
#include <QPolygonF>
#include <QSpinBox>
#include <QStatusBar>
#include <QtMath>

// Turns what the canvas reports as drawn into document objects and inserts the I/O and delay
// steps. The connections made here lead each MarkView signal to a slot that drops unusable input,
// builds and fills the object, and passes it to addDrawn, which adds it through the document's
// command executor. An id of 0 means the add was refused, and the slot then shows no success
// message. The insert slots share insertAtViewCentre, which reports a refusal as well. Connect
// once only: a second call would double the connections, and one drawing would create two objects.
void MainWindow::connectCanvasResults()
{
    connect(m_view, &MarkView::shapeDrawn, this, &MainWindow::onShapeDrawn);
    connect(m_view, &MarkView::textDrawn, this, &MainWindow::onTextDrawn);
    connect(m_view, &MarkView::polylineDrawn, this, &MainWindow::onPolylineDrawn);
    connect(m_view, &MarkView::measureFinished, this, &MainWindow::onMeasureFinished);
    connect(m_view, &MarkView::polygonDrawn, this, &MainWindow::onPolygonDrawn);
    connect(m_view, &MarkView::bezierDrawn, this, &MainWindow::onBezierDrawn);
    connect(m_view, &MarkView::barcodeDrawn, this,
            [this](const QString& text, int symbology, int scale, const BarcodeHrtOptions& hrt, int hrtMode,
                   bool isBitmap, int dotStyle, double dotSizePercent, double moduleWidthMM, double barHeightMM,
                   bool oneDFixedWidth, double oneDTotalWidthMM, bool twoDFixedLongSide, double twoDLongSideMM,
                   const QPointF& position) {
                // Signal and slot differ in two types: the whole-number scale is widened to
                // double, and the dot size is cut, not rounded, to a whole percent, so 87.9
                // arrives as 87.
                onBarcodeDrawn(text, symbology, double(scale), hrt, hrtMode, isBitmap, dotStyle,
                               int(dotSizePercent), moduleWidthMM, barHeightMM, oneDFixedWidth, oneDTotalWidthMM,
                               twoDFixedLongSide, twoDLongSideMM, position);
            });
    connect(m_view, &MarkView::selectModeRequested, this, [this] {
        if (m_actSelect)
            m_actSelect->setChecked(true);
    });
    // Locking drops the view to the select tool without a request.
    connect(m_view, &MarkView::uiLockedChanged, this, [this] { syncToolActionToView(); });
    connect(m_view, &MarkView::pointPicked, this, &MainWindow::onPointPickedForMirror);
    // A cancelled pick clears both flags, whichever of the two mirror points was being asked for.
    connect(m_view, &MarkView::pointPickCancelled, this, [this] {
        m_mirrorPickFirst = false;
        m_mirrorPickSecond = false;
    });

    connect(AppSettings::instance(), &AppSettings::circleSegmentsChanged, this, [this] { rebuildAllEllipses(); });
    // A rebuild that was left pending is caught up here as soon as the document becomes editable
    // again; turning read-only does nothing.
    connect(m_document, &MarkDocument::editableChanged, this, [this](bool editable) {
        if (editable && m_ellipseRebuildPending)
            rebuildAllEllipses();
    });
}

namespace {

// The common end of the drawing slots: the new object on the current
// layer, one undo step; the id, 0 when refused.
quint64 addDrawn(MarkDocument* document, std::unique_ptr<MarkObject> object, const QString& undoText)
{
    // The layer is set before the hand-over, because the next line moves the object away. Without
    // an executor the object is destroyed on return and the caller gets 0, the same as for a
    // refusal.
    object->setLayerId(quint64(document->currentLayer()));
    return document->executor() ? document->executor()->addObject(std::move(object), undoText) : 0;
}

} // namespace

// The path is relative to the position, which is set separately. The path alone does not say which
// kind of shape was meant; the view's current tool does, so that tool must still be set when this
// slot runs. Without a view the mode counts as Select and the path is kept as it is.
void MainWindow::onShapeDrawn(const QPainterPath& localPath, const QPointF& position)
{
    if (!m_document || localPath.isEmpty())
        return;
    auto shape = std::make_unique<MarkShape>();
    switch (m_view ? m_view->toolMode() : MarkView::Select) {
    case MarkView::Ellipse:
        // Only the bounding box of the drawn path is kept, for the ellipse as for the rectangle
        // below, so both become parametric shapes and not a fixed outline.
        shape->setEllipse(localPath.boundingRect());
        break;
    case MarkView::Line:
        if (localPath.elementCount() < 2)
            return;
        // The line runs from the first path element to the last; anything between them is dropped.
        shape->setLine(QLineF(localPath.elementAt(0), localPath.elementAt(localPath.elementCount() - 1)));
        break;
    case MarkView::Rect:
        shape->setRect(localPath.boundingRect());
        break;
    default:
        shape->setPath(localPath);
        break;
    }
    shape->setPosition(position);
    if (const quint64 id = addDrawn(m_document, std::move(shape), tr("画图形")))
        statusBar()->showMessage(tr("已创建图形 (id=%1)").arg(id), 2000);
}

// Fewer than two vertices make no segment and are dropped without a message.
void MainWindow::onPolylineDrawn(const QList<QPointF>& worldPoints)
{
    if (!m_document || worldPoints.size() < 2)
        return;
    auto shape = std::make_unique<MarkShape>();
    shape->setPolyline(worldPoints);
    // The position is the centre of the bounding box, not the mean of the vertices: for (0, 0),
    // (10, 0) and (10, 4) it is (5, 2).
    shape->setPosition(QPolygonF(worldPoints).boundingRect().center());
    if (const quint64 id = addDrawn(m_document, std::move(shape), tr("画多段线")))
        statusBar()->showMessage(tr("已创建多段线（%1 个顶点，id=%2）").arg(worldPoints.size()).arg(id), 2000);
}

void MainWindow::onPolygonDrawn(double worldW, double worldH, const QPointF& centerScene)
{
    // Written as a negated >= so that NaN is refused too: every comparison with NaN is false, and
    // a plain "worldW < 0.01" would let it through.
    if (!m_document || !(worldW >= 0.01) || !(worldH >= 0.01))
        return;
    // The spin box wins while it exists; the stored setting is the fallback. The count is read
    // when the drawing is finished, so a change made during the drag still takes effect.
    const int sides = m_polygonSidesSpin ? m_polygonSidesSpin->value() : AppSettings::instance()->polygonSides();
    auto shape = std::make_unique<MarkShape>();
    shape->setPolygon(sides, worldW, worldH, -M_PI / 2);
    shape->setPosition(centerScene);
    if (const quint64 id = addDrawn(m_document, std::move(shape), tr("画多边形"))) {
        statusBar()->showMessage(tr("已创建 %1 边形（%2 × %3 mm，id=%4）")
                                     .arg(sides)
                                     .arg(worldW, 0, 'f', 2)
                                     .arg(worldH, 0, 'f', 2)
                                     .arg(id),
                                 2500);
    }
}

void MainWindow::onBezierDrawn(const QList<QPointF>& worldAnchors, bool closed)
{
    if (!m_document || worldAnchors.size() < 2)
        return;
    auto shape = std::make_unique<MarkShape>();
    // Unlike the other shapes, no setPosition follows: the anchors are handed over in world
    // coordinates, and any placement of the shape comes from this call alone.
    shape->setBezierNodes(worldAnchors, closed);
    if (const quint64 id = addDrawn(m_document, std::move(shape), closed ? tr("画闭合贝塞尔") : tr("画贝塞尔曲线"))) {
        statusBar()->showMessage(tr("已创建贝塞尔曲线（%1 锚点%2，id=%3）")
                                     .arg(worldAnchors.size())
                                     .arg(closed ? tr("，闭合") : QString())
                                     .arg(id),
                                 2500);
    }
}

// The object is filled completely before addDrawn gets it, so placing a text is one undo step and
// not one for each property. An empty text creates nothing.
void MainWindow::onTextDrawn(const QString& text, const FontSpec& fontSpec, int layoutMode, double charSpacing,
                             int charSpacingMode, double lineSpacing, int textAlign, bool perCharFill,
                             double arcDiameter, double arcBaseAngle, bool arcLimitAngle, double arcTotalAngle,
                             bool strictBaselineAlign, const QPointF& position)
{
    if (!m_document || text.isEmpty())
        return;
    auto object = std::make_unique<MarkText>();
    object->setText(text);
    object->setFontSpec(fontSpec);
    // Layout mode and, below, spacing mode arrive as plain integers and are cast, so the numbers
    // the view sends have to match the MarkText enums.
    object->setLayoutMode(MarkText::LayoutMode(layoutMode));
    object->setCharSpacing(charSpacing);
    object->setCharSpacingMode(MarkText::CharSpacingMode(charSpacingMode));
    object->setLineSpacing(lineSpacing);
    object->setTextAlign(textAlign);
    object->setPerCharFill(perCharFill);
    object->setArcDiameter(arcDiameter);
    object->setArcBaseAngle(arcBaseAngle);
    object->setArcLimitAngle(arcLimitAngle);
    object->setArcTotalAngle(arcTotalAngle);
    object->setStrictBaselineAlign(strictBaselineAlign);
    object->setPosition(position);
    if (const quint64 id = addDrawn(m_document, std::move(object), tr("放文字")))
        statusBar()->showMessage(tr("已创建文字 (id=%1)").arg(id), 2000);
}

// Builds the code in up to two undo steps: first the barcode with all its parameters, then the
// linked text object if the mode asks for one. Undoing once after such a drawing therefore takes
// back only the text part.
void MainWindow::onBarcodeDrawn(const QString& text, int symbology, double scale, const BarcodeHrtOptions& hrtOpts,
                                int hrtMode, bool isBitmap, int dotStyle, int dotSizePercent, double moduleWidthMM,
                                double barHeightMM, bool oneDFixedWidth, double oneDTotalWidthMM,
                                bool twoDFixedLongSide, double twoDLongSideMM, const QPointF& position)
{
    if (!m_document || text.isEmpty())
        return;
    auto barcode = std::make_unique<MarkBarcode>();
    // The scale is cut to a whole number here. From the canvas it already is one; another caller
    // passing 2.7 would get 2.
    barcode->setBarcodeParams(text, symbology, int(scale), hrtOpts.show, isBitmap);
    barcode->setDotStyle(dotStyle);
    barcode->setDotSizePercent(dotSizePercent);
    barcode->setModuleWidthMM(moduleWidthMM);
    barcode->setBarHeightMM(barHeightMM);
    barcode->setOneDFixedWidth(oneDFixedWidth);
    barcode->setOneDTotalWidthMM(oneDTotalWidthMM);
    barcode->setTwoDFixedLongSide(twoDFixedLongSide);
    barcode->setLongSideMM(twoDLongSideMM);
    barcode->setHrtSmallText(hrtOpts.smallText);
    barcode->setHrtBoldText(hrtOpts.boldText);
    barcode->setHrtEanGuard(hrtOpts.eanGuard);
    barcode->setHrtTextGap(hrtOpts.textGap);
    // Only codes that are not bitmaps are given the solid module fill, and before the add, so it
    // belongs to the same undo step.
    if (!isBitmap)
        barcode->setFillParams(0, MarkBarcode::solidModuleFill());
    barcode->setPosition(position);
    // The add comes before the text mode because setBarcodeHrtMode finds the barcode by this id;
    // after a refusal there is nothing to attach a text to, hence the early return.
    const quint64 id = addDrawn(m_document, std::move(barcode), tr("绘制条码"));
    if (id == 0)
        return;
    // Bit 1 of the mode is the linked text object: the custom-text mode and
    // the mode with both texts create it, as a second undo step.
    if (hrtMode & MarkBarcode::HrtCustomText)
        executor()->setBarcodeHrtMode(id, hrtMode);
    statusBar()->showMessage(tr("已创建条码 (id=%1)").arg(id), 2000);
}

// ---- I/O and delay steps ----------------------------------------------------------------

namespace {

// A step lands in the middle of what the canvas shows, on layer 0.
void insertAtViewCentre(MainWindow* window, MarkView* view, MarkDocument* document, std::unique_ptr<MarkObject> step,
                        const QString& undoText, const QString& done, const QString& refused)
{
    // Taken from the visible part of the view, so the step shows up on screen however the canvas
    // is scrolled or zoomed. For an 800 x 600 viewport the pixel mapped to the scene is (399,
    // 299), as QRect::center rounds down.
    step->setPosition(view->mapToScene(view->viewport()->rect().center()));
    CommandExecutor* ex = document->executor();
    // A missing executor and a refused add, which returns 0, end in the same refusal message.
    if (ex && ex->addObject(std::move(step), undoText))
        window->statusBar()->showMessage(done, 2000);
    else
        window->statusBar()->showMessage(refused, 3000);
}

} // namespace

void MainWindow::onInsertIoOutput()
{
    // Both pointers are checked here because insertAtViewCentre uses them without a check of its
    // own; the other two insert slots do the same.
    if (!m_document || !m_view)
        return;
    auto io = std::make_unique<MarkIO>(MarkIO::Output);
    io->setPort(1);
    io->setValue(false);
    io->setPwm(100);
    insertAtViewCentre(this, m_view, m_document, std::move(io), tr("插入 IO 输出口"), tr("已插入 IO 输出口"),
                       tr("插入 IO 输出口失败（文档已锁定或正在打标）"));
}

void MainWindow::onInsertIoWaitInput()
{
    if (!m_document || !m_view)
        return;
    // Kind, port, value and PWM are all set before the insert, so the step enters the undo history
    // complete, and undoing once removes it.
    auto io = std::make_unique<MarkIO>(MarkIO::WaitInput);
    io->setPort(11);
    io->setValue(true);
    io->setPwm(0);
    insertAtViewCentre(this, m_view, m_document, std::move(io), tr("插入等待输入口"), tr("已插入等待输入口"),
                       tr("插入等待输入口失败（文档已锁定或正在打标）"));
}

void MainWindow::onInsertMarkTimer()
{
    if (!m_document || !m_view)
        return;
    // The delay is given to the constructor, so the step needs no setters before it is handed
    // over.
    insertAtViewCentre(this, m_view, m_document, std::make_unique<MarkTimer>(1000), tr("插入延时对象"),
                       tr("已插入延时对象"), tr("插入延时对象失败（文档已锁定或正在打标）"));
}
