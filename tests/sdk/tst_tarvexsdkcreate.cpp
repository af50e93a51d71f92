/*
 * Drives the SDK's creation, preview and export calls and compares what they leave behind: the
 * document, the undo stack, the error state and files on disk. A _data slot fills a table of calls
 * and expected values, and the slot of the same name runs once for each row, with the call itself
 * carried as a std::function. Tests of both modes run that call through a Side built for the row's
 * mode, while tests of local geometry use a default-constructed SDK and reach its document through
 * TarvexSdkTestAccess. Where the exact request or reply matters, a ScriptedRpcPeer takes the
 * application's place and records what it is sent. The slots share one temporary directory, and
 * initTestCase() has to prepare the process before they run.
 */
#include "commands/commandexecutor.h"
#include "common/fifotesthelpers.h"
#include "document/markdocument.h"
#include "document/markparams.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "sdk/scriptedrpcpeer.h"
#include "sdk/sdkbothmodes.h"
#include "sdk/tarvexsdkjson.h"
#include "sequence/sequencetesthelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>

using SdkModes::Mode;
using SdkModes::Side;
using Code = TarvexSDK::ErrorCode;
using Create = std::function<quint64(TarvexSDK&)>;
// Lets a std::function travel through QVariant, which addColumn and QFETCH need. The macro has to
// stand at global scope, ahead of the first use of the type in a test table.
Q_DECLARE_METATYPE(Create)

namespace {

// Compares the four edges rather than corner and size, so an error in position and one in width
// cannot hide each other. The comparison is strict, and a NaN in either rectangle makes the result
// false.
bool near(const QRectF& a, const QRectF& b, double tol = 1e-6)
{
    return std::abs(a.left() - b.left()) < tol && std::abs(a.top() - b.top()) < tol
        && std::abs(a.right() - b.right()) < tol && std::abs(a.bottom() - b.bottom()) < tol;
}

bool near(const QPointF& a, const QPointF& b, double tol = 1e-6)
{
    return std::abs(a.x() - b.x()) < tol && std::abs(a.y() - b.y()) < tol;
}

// QVERIFY2 prints only the text it is given, unlike QCOMPARE, so the rectangle has to be spelled
// out for a failure message to show the actual bounds.
QString rectText(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Stands in the message column of the rows that expect no error text.
const QString kNone;

} // namespace

// The creation operations in both modes: where the object lands, on which
// layer, as which undo step, and what is refused. In remote mode the
// application places and checks; where it differs, that is a row of its own.
class TstTarvexSdkCreate : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test slot and runs none of them if it fails, so an
    // unusable directory stops the run here.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SdkModes::prepareProcess(m_dir);
    }

    void creations_data()
    {
        // The order and types of the columns must match the << chain in the row lambda below and
        // the QFETCH lines in creations(). The error code travels as an int, so both sides cast it
        // before comparing.
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Create>("create");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QRectF>("bounds"); // world bounds of the new object
        QTest::addColumn<QString>("undoText");
        const QList<Mode> both{Mode::Local, Mode::Remote};
        // Adds one row for each mode given and puts the mode in front of the name, so that "rect"
        // can appear once as local and once as remote. Passing {} as bounds means that no object
        // is expected, and {} as undo text leaves the text of the undo step unchecked.
        auto row = [](QList<Mode> modes, const char* name, Create create, Code code, const QString& message,
                      QRectF bounds, const QString& undoText) {
            for (Mode m : modes)
                QTest::addRow("%s: %s", SdkModes::modeName(m), name)
                    << m << create << int(code) << message << bounds << undoText;
        };
        const QList<Mode> local{Mode::Local};
        const QList<Mode> remote{Mode::Remote};

        // The point is the centre: (5, -3) with 20 x 10 gives left 5 - 10 = -5 and top -3 - 5 =
        // -8.
        row(local, "rect", [](TarvexSDK& s) { return s.addRect({5, -3}, 20, 10); }, Code::None, kNone,
            QRectF(-5, -8, 20, 10), "SDK 添加矩形");
        row(remote, "rect", [](TarvexSDK& s) { return s.addRect({5, -3}, 20, 10); }, Code::None, kNone,
            QRectF(-5, -8, 20, 10), "RPC 添加矩形");
        row(local, "rect w 0", [](TarvexSDK& s) { return s.addRect({0, 0}, 0, 10); }, Code::InvalidArgument,
            "矩形宽高必须为正数", {}, {});
        row(local, "rect h -1", [](TarvexSDK& s) { return s.addRect({0, 0}, 3, -1); }, Code::InvalidArgument,
            "矩形宽高必须为正数", {}, {});
        // Nothing is checked on the SDK side: the application takes what it is sent.
        row(remote, "rect w 0", [](TarvexSDK& s) { return s.addRect({1, 2}, 0, 10); }, Code::None, kNone,
            QRectF(1, -3, 0, 10), "RPC 添加矩形");
        // The numbers are radii, so the box is twice as large: around (1, 1), radii 4 and 2 give
        // left -3, top -1 and 8 x 4.
        row(local, "ellipse", [](TarvexSDK& s) { return s.addEllipse({1, 1}, 4, 2); }, Code::None, kNone,
            QRectF(-3, -1, 8, 4), "SDK 添加椭圆");
        row(remote, "ellipse", [](TarvexSDK& s) { return s.addEllipse({1, 1}, 4, 2); }, Code::None, kNone,
            QRectF(-3, -1, 8, 4), "RPC 添加椭圆");
        row(local, "ellipse ry -1", [](TarvexSDK& s) { return s.addEllipse({0, 0}, 4, -1); },
            Code::InvalidArgument, "椭圆半径必须为正数", {}, {});
        row(local, "line", [](TarvexSDK& s) { return s.addLine({10, 0}, {20, 10}); }, Code::None, kNone,
            QRectF(10, 0, 10, 10), "SDK 添加直线");
        row(remote, "line", [](TarvexSDK& s) { return s.addLine({10, 0}, {20, 10}); }, Code::None, kNone,
            QRectF(10, 0, 10, 10), "RPC 添加直线");
        // Identical ends are refused locally, whereas the same kind of call is sent on unchecked
        // in remote mode, as remoteRequests() shows.
        row(local, "line with equal ends", [](TarvexSDK& s) { return s.addLine({1, 1}, {1, 1}); },
            Code::InvalidArgument, "直线两端点不能重合", {}, {});
        // The world vertices are the given points.
        row(local, "polyline", [](TarvexSDK& s) { return s.addPolyline({{10, 10}, {20, 10}, {20, 20}}); },
            Code::None, kNone, QRectF(10, 10, 10, 10), "SDK 添加多段线");
        // The application centres the outline on the origin.
        row(remote, "polyline", [](TarvexSDK& s) { return s.addPolyline({{10, 10}, {20, 10}, {20, 20}}); },
            Code::None, kNone, QRectF(-5, -5, 10, 10), "RPC 添加多段线");
        row(local, "polyline of one point", [](TarvexSDK& s) { return s.addPolyline({{3, 3}}); },
            Code::InvalidArgument, "多段线至少需要 2 个顶点", {}, {});
        row(local, "polygon", [](TarvexSDK& s) { return s.addPolygon({{0, 0}, {4, 0}, {4, 2}}); }, Code::None,
            kNone, QRectF(0, 0, 4, 2), "SDK 添加多边形");
        row(local, "2-point polygon", [](TarvexSDK& s) { return s.addPolygon({{0, 0}, {4, 0}}); },
            Code::InvalidArgument, "多边形至少需要 3 个顶点", {}, {});
        // Two nodes on one horizontal line give bounds of height 0. Such a rectangle is not null
        // for Qt, since its width is 10, so creations() still expects an object.
        row(local, "bezier", [](TarvexSDK& s) { return s.addBezier({{0, 0}, {10, 0}}, true); }, Code::None,
            kNone, QRectF(0, 0, 10, 0), "SDK 添加贝塞尔");
        row(local, "bezier of one point", [](TarvexSDK& s) { return s.addBezier({{0, 0}}, false); },
            Code::InvalidArgument, "贝塞尔至少需要 2 个控制点", {}, {});
        // A full sweep fills the whole ellipse box, so the centre (3, 4) less the radius 10 gives
        // the corner (-7, -6). One row serves both modes, with the undo text left unchecked.
        row(both, "full circle arc", [](TarvexSDK& s) { return s.addArc({3, 4}, 10, 10, 0, 360); }, Code::None,
            kNone, QRectF(-7, -6, 20, 20), {});
        row(local, "arc rx 0", [](TarvexSDK& s) { return s.addArc({0, 0}, 0, 10, 0, 90); }, Code::InvalidArgument,
            "圆弧参数无效：半轴必须为正数且数值有限", {}, {});
        // Axes and span are good here, so only a test for finite numbers can refuse the call. A
        // plain "not positive" test would not catch a NaN, because comparisons with it are false.
        row(local, "arc NaN start",
            [](TarvexSDK& s) { return s.addArc({0, 0}, 10, 10, std::numeric_limits<double>::quiet_NaN(), 90); },
            Code::InvalidArgument, "圆弧参数无效：半轴必须为正数且数值有限", {}, {});
        // The same message covers the centre: an infinite coordinate is refused although both axes
        // are positive.
        row(local, "arc infinite centre",
            [](TarvexSDK& s) { return s.addArc({std::numeric_limits<double>::infinity(), 0}, 10, 10, 0, 90); },
            Code::InvalidArgument, "圆弧参数无效：半轴必须为正数且数值有限", {}, {});
        row(local, "empty text", [](TarvexSDK& s) { return s.addText(QString(), QFont(), {0, 0}); },
            Code::InvalidArgument, "文字内容不能为空", {}, {});
        // Refused whole, by the SDK and by the application alike.
        row(both, "text longer than a text keeps",
            [](TarvexSDK& s) {
                // One character past the limit, the shortest text that must be refused. The length
                // follows the constant, while the expected message has 4096 written out, so the
                // two have to agree.
                return s.addText(QString(MarkText::kMaxTextLength + 1, QLatin1Char('A')), QFont(), {0, 0});
            },
            Code::InvalidArgument, "text too long (max 4096 characters)", {}, {});
        row(local, "empty barcode",
            [](TarvexSDK& s) { return s.addBarcode(QString(), TarvexSDK::BarcodeType::QRCode, {0, 0}, false); },
            Code::InvalidArgument, "条码内容不能为空", {}, {});
        row(local, "null image", [](TarvexSDK& s) { return s.addImage(QImage(), {0, 0}, 10); },
            Code::InvalidArgument, "图像为空", {}, {});
        // The image is not null, so what refuses it is the mode and not its content. The
        // file-based call is the way to bring in an image remotely.
        row(remote, "image", [](TarvexSDK& s) { return s.addImage(QImage(4, 4, QImage::Format_ARGB32), {0, 0}, 10); },
            Code::Unsupported, "远程模式暂不支持直接传 QImage，请使用 importImage 传路径", {}, {});
        // The path is part of the local message. The remote row below has no error at all, so a
        // caller there can tell the failure only by the returned 0.
        row(local, "missing image file", [](TarvexSDK& s) { return s.importImage("/nonexistent/a.png", {0, 0}, 10); },
            Code::FileNotFound, "无法加载图片：/nonexistent/a.png", {}, {});
        // The application answers 0 without an error.
        row(remote, "missing image file", [](TarvexSDK& s) { return s.importImage("/nonexistent/a.png", {0, 0}, 10); },
            Code::None, kNone, {}, {});
    }

    // Runs one row from start to finish: the call, the error state, then either an untouched
    // document or exactly one object that a single undo takes away again.
    void creations()
    {
        QFETCH(Mode, mode);
        QFETCH(Create, create);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QRectF, bounds);
        QFETCH(QString, undoText);
        Side side(mode);
        // The calls take no layer argument, so the new object has to pick up the document's
        // current layer. Setting 7 beforehand gives the layer checks below a definite value to
        // find.
        side.doc().setCurrentLayer(7);
        QUndoStack* stack = side.doc().executor()->undoStack();
        // The spy has to exist before the call, since it counts only signals emitted after it was
        // connected.
        QSignalSpy errors(&side.sdk(), &TarvexSDK::errorOccurred);
        // Starts as false, so the check after the call passes only if run() has set it.
        bool ended = false;
        const quint64 id = side.run(create, &ended);
        QVERIFY(ended);
        QCOMPARE(int(side.sdk().lastErrorCode()), code);
        QCOMPARE(side.sdk().lastError(), message);
        // A refused creation reports exactly once, and a successful one emits nothing.
        QCOMPARE(errors.count(), code == 0 ? 0 : 1);
        // The second condition is for the remote import of a missing file, which yields no error
        // and no object. QRectF::isNull() needs both width and height to be 0, so the remote
        // rectangle of 0 x 10 and the flat bezier of 10 x 0 go on to the object checks.
        if (code != 0 || bounds.isNull()) {
            QCOMPARE(id, quint64(0));
            QCOMPARE(side.doc().objects().size(), size_t(0));
            QCOMPARE(stack->count(), 0);
            return;
        }
        MarkObject* object = side.doc().findById(id);
        QVERIFY(object);
        QCOMPARE(side.doc().objects().size(), size_t(1));
        // The tolerance is 1e-3, wider than the default of near(), for all shapes and both modes.
        // Tighter checks of local geometry are in the slots further down.
        QVERIFY2(near(object->worldBounds(), bounds, 1e-3), qPrintable(rectText(object->worldBounds())));
        QCOMPARE(object->layerId(), quint64(7));
        QCOMPARE(object->bitmapLayer(), quint64(7));
        QVERIFY(object->name().isEmpty());
        // A creation has to be one undo step. If it were split into several, the single undo()
        // below would leave a half-made object or document behind.
        QCOMPARE(stack->count(), 1);
        if (!undoText.isEmpty())
            QCOMPARE(stack->text(0), undoText);
        stack->undo();
        QVERIFY(side.doc().objects().empty());
    }

    // ---- local geometry ----------------------------------------------------------------

    void lineEndsAroundItsMidpoint()
    {
        // Built without host and port, the SDK works on a document in this process, so its objects
        // can be inspected directly. The dynamic_cast turns both a failed creation and an object
        // of another class into a null pointer for QVERIFY to catch.
        TarvexSDK sdk;
        auto* line = dynamic_cast<MarkShape*>(
            TarvexSdkTestAccess::document(sdk)->findById(sdk.addLine({0, 0}, {10, 0})));
        QVERIFY(line);
        // The shape sits at the middle of its ends, (0 + 10) / 2 = 5, and keeps the ends relative
        // to that point as -5 and +5. World coordinates are the position plus the local ends.
        QCOMPARE(line->position(), QPointF(5, 0));
        QCOMPARE(line->kind(), MarkShape::Line);
        QCOMPARE(line->lineP1(), QPointF(-5, 0));
        QCOMPARE(line->lineP2(), QPointF(5, 0));
    }

    // An end point very near the start closes the outline and is dropped as a vertex: four points
    // with a gap of 0.0005 become three vertices. A gap of 0.01 leaves all four and an open path,
    // so the limit lies between the two values.
    void polylineClosing_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("vertices");
        QTest::newRow("end 0.0005 from the start") << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 0.0005}} << true
                                                   << 3;
        QTest::newRow("two points never close") << QList<QPointF>{{0, 0}, {0, 0.0005}} << false << 2;
        QTest::newRow("end 0.01 away") << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 0.01}} << false << 4;
    }

    void polylineClosing()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(bool, closed);
        QFETCH(int, vertices);
        TarvexSDK sdk;
        auto* shape = dynamic_cast<MarkShape*>(TarvexSdkTestAccess::document(sdk)->findById(sdk.addPolyline(points)));
        QVERIFY(shape);
        // A closed path ends with an extra element that returns to the start. Three vertices
        // therefore give four path elements, which is why one is taken off before comparing the
        // count.
        const QPainterPath& path = shape->worldPath();
        const QPointF first = path.elementAt(0);
        const QPointF last = path.elementAt(path.elementCount() - 1);
        QCOMPARE(first == last, closed);
        QCOMPARE(path.elementCount() - (closed ? 1 : 0), vertices);
        // The world vertices are the given points.
        for (int i = 0; i < vertices; ++i)
            QVERIFY2(near(path.elementAt(i), points.at(i), 1e-9), qPrintable(QString::number(i)));
    }

    void polygonAndBezierPlacement()
    {
        TarvexSDK sdk;
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        auto* triangle = dynamic_cast<MarkShape*>(doc->findById(sdk.addPolygon({{0, 0}, {4, 0}, {4, 2}})));
        QVERIFY(triangle);
        // The position is the centre of the bounding box, 4 / 2 and 2 / 2. The mean of the three
        // vertices would be about (2.67, 0.67), so this line tells the two apart.
        QCOMPARE(triangle->position(), QPointF(2, 1));
        const QPainterPath& outline = triangle->worldPath();
        QCOMPARE(outline.elementCount(), 4); // three vertices and the closing segment
        QCOMPARE(QPointF(outline.elementAt(3)), QPointF(0, 0));
        // Closing is asked for with only two nodes. The call still succeeds and makes an open
        // curve instead of reporting an error.
        auto* curve = dynamic_cast<MarkShape*>(doc->findById(sdk.addBezier({{0, 0}, {10, 0}}, true)));
        QVERIFY(curve);
        QCOMPARE(curve->kind(), MarkShape::Bezier);
        QVERIFY(!curve->bezierClosed()); // closing takes three nodes
        QCOMPARE(curve->position(), QPointF(5, 0));
    }

    // The given point becomes the centre of the box around the swept piece, not the centre of the
    // ellipse. A quarter of radius 10 runs from (10, 0) to (0, -10) about its own centre, and its
    // box has the middle (5, -5). Moving that middle to the origin puts the ends at (5, 5) and
    // (-5, -5). For a full circle both centres coincide, so the row in creations_data() does not
    // show this.
    void quarterArc()
    {
        TarvexSDK sdk;
        auto* arc = dynamic_cast<MarkShape*>(
            TarvexSdkTestAccess::document(sdk)->findById(sdk.addArc({0, 0}, 10, 10, 0, 90)));
        QVERIFY(arc);
        const QPainterPath& path = arc->worldPath();
        QVERIFY2(near(path.elementAt(0), QPointF(5, 5)), qPrintable(rectText(path.boundingRect())));
        QVERIFY(near(path.elementAt(path.elementCount() - 1), QPointF(-5, -5)));
        QVERIFY(near(path.boundingRect(), QRectF(-5, -5, 10, 10)));
    }

    void textTakesTheSystemFont_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("pixelSize"); // 0: a font of 12 points
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("undoText");
        // A font given in points must arrive as 32 pixels in either mode, while one given in
        // pixels keeps its size.
        QTest::newRow("local: 12 pt") << Mode::Local << 0 << 32 << "SDK 添加文字";
        QTest::newRow("local: 20 px") << Mode::Local << 20 << 20 << "SDK 添加文字";
        QTest::newRow("remote: 20 px") << Mode::Remote << 20 << 20 << "RPC 添加文字";
        QTest::newRow("remote: 12 pt") << Mode::Remote << 0 << 32 << "RPC 添加文字";
    }

    void textTakesTheSystemFont()
    {
        QFETCH(Mode, mode);
        QFETCH(int, pixelSize);
        QFETCH(int, expected);
        QFETCH(QString, undoText);
        QFont font(QStringLiteral("DejaVu Sans"));
        // QFont holds either a pixel or a point size. After setPointSize() its pixelSize() is -1,
        // so the expected 32 can be met only if the size was converted on the way to the object.
        if (pixelSize > 0)
            font.setPixelSize(pixelSize);
        else
            font.setPointSize(12);
        Side side(mode);
        side.doc().setCurrentLayer(3);
        const quint64 id = side.run([&](TarvexSDK& s) { return s.addText("AB", font, {3, 4}); });
        QCOMPARE(side.sdk().lastErrorCode(), Code::None);
        auto* text = dynamic_cast<MarkText*>(side.doc().findById(id));
        QVERIFY(text);
        QCOMPARE(text->text(), QString("AB"));
        QCOMPARE(text->fontSpec().kind, FontSpec::kSystem);
        QCOMPARE(text->fontSpec().font.family(), QString("DejaVu Sans"));
        QCOMPARE(text->fontSpec().font.pixelSize(), expected);
        // The text's position is the given point itself, whatever the size of the rendered
        // letters.
        QCOMPARE(text->position(), QPointF(3, 4));
        QCOMPARE(text->layerId(), quint64(3));
        QCOMPARE(side.doc().executor()->undoStack()->text(0), undoText);
    }

    void barcodeSymbologyAndScale_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("isBitmap");
        QTest::addColumn<QString>("undoText");
        for (Mode m : {Mode::Local, Mode::Remote}) {
            // The undo text names the side that made the step, so the same call leaves a different
            // text in each mode.
            const QString undo = m == Mode::Local ? "SDK 添加条码" : "RPC 添加条码";
            QTest::addRow("%s: vector", SdkModes::modeName(m)) << m << false << undo;
            QTest::addRow("%s: bitmap", SdkModes::modeName(m)) << m << true << undo;
        }
    }

    void barcodeSymbologyAndScale()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, isBitmap);
        QFETCH(QString, undoText);
        Side side(mode);
        side.doc().setCurrentLayer(9);
        const quint64 id = side.run([isBitmap](TarvexSDK& s) {
            return s.addBarcode("HELLO", TarvexSDK::BarcodeType::QRCode, {1, 2}, isBitmap);
        });
        QCOMPARE(side.sdk().lastErrorCode(), Code::None);
        auto* code = dynamic_cast<MarkBarcode*>(side.doc().findById(id));
        QVERIFY(code);
        QCOMPARE(code->text(), QString("HELLO"));
        // Written as a number instead of through the enum, so a change of the value behind QRCode
        // is noticed. The same goes for the 71 of DataMatrix in remoteRequests_data().
        QCOMPARE(code->symbology(), 58);
        // Scale 2 and the hidden readable text have no argument in addBarcode(), so these two
        // lines pin the defaults that each new barcode gets.
        QCOMPARE(code->barcodeScale(), 2);
        QVERIFY(!code->showHrt());
        QCOMPARE(code->isBitmap(), isBitmap);
        QCOMPARE(code->position(), QPointF(1, 2));
        QCOMPARE(code->layerId(), quint64(9));
        QCOMPARE(side.doc().executor()->undoStack()->text(0), undoText);
    }

    // ---- images ------------------------------------------------------------------------------

    void imageSizes_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("width");
        QTest::addColumn<QSizeF>("mm");
        QTest::addColumn<QString>("undoText");
        // There is no remote entry without a file, because addImage() is refused as unsupported in
        // that mode. Each way has an undo text of its own.
        const struct
        {
            Mode mode;
            bool file;
            const char* undo;
        } ways[] = {{Mode::Local, false, "SDK 添加图片"}, {Mode::Local, true, "SDK 导入图片"}, {Mode::Remote, true, "导入位图"}};
        for (const auto& w : ways) {
            const QByteArray how = QByteArray(SdkModes::modeName(w.mode)) + (w.file ? ": file" : ": image");
            // The width sets the scale and the height follows: 20 / 100 = 0.2, and 50 x 0.2 = 10
            // mm.
            QTest::addRow("%s 100 x 50 at width 20", how.constData())
                << w.mode << w.file << QSize(100, 50) << 20.0 << QSizeF(20, 10) << QString(w.undo);
            // Width 0 means no scaling, and each pixel then takes 1 mm.
            QTest::addRow("%s 100 x 50 at width 0", how.constData())
                << w.mode << w.file << QSize(100, 50) << 0.0 << QSizeF(100, 50) << QString(w.undo);
            // With a single column the requested 20 is ignored, and the size stays 1 x 50 mm.
            QTest::addRow("%s 1 pixel wide is never scaled", how.constData())
                << w.mode << w.file << QSize(1, 50) << 20.0 << QSizeF(1, 50) << QString(w.undo);
        }
    }

    // Creates the same image from memory or from a file and checks its pixels, its size in the
    // world, its layer and its undo step.
    void imageSizes()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, fromFile);
        QFETCH(QSize, pixels);
        QFETCH(double, width);
        QFETCH(QSizeF, mm);
        QFETCH(QString, undoText);
        QImage source(pixels, QImage::Format_ARGB32);
        // An opaque colour and a lossless PNG bring back exactly the same pixel, so the comparison
        // below can be exact.
        source.fill(qRgba(10, 200, 30, 255));
        const QString path = m_dir.filePath("source.png");
        QVERIFY(source.save(path));
        Side side(mode);
        side.doc().setCurrentLayer(4);
        const quint64 id = side.run([&](TarvexSDK& s) {
            if (mode == Mode::Local)
                s.addRect({0, 0}, 0, 0); // an error for the success to clear
            return fromFile ? s.importImage(path, {7, 8}, width) : s.addImage(source, {7, 8}, width);
        });
        QCOMPARE(side.sdk().lastErrorCode(), Code::None);
        auto* image = dynamic_cast<MarkImage*>(side.doc().findById(id));
        QVERIFY(image);
        QCOMPARE(image->image().size(), pixels);
        QCOMPARE(image->image().pixel(0, 0), qRgba(10, 200, 30, 255));
        const QRectF bounds = image->worldBounds();
        // The point is the image's centre. For 20 x 10 mm at (7, 8) the expected corner is (7 -
        // 10, 8 - 5) = (-3, 3).
        QVERIFY2(near(bounds, QRectF(QPointF(7 - mm.width() / 2, 8 - mm.height() / 2), mm), 1e-6),
                 qPrintable(rectText(bounds)));
        QCOMPARE(image->layerId(), quint64(4));
        QUndoStack* stack = side.doc().executor()->undoStack();
        // Looks at the newest step on the stack, the one that belongs to the image.
        QCOMPARE(stack->text(stack->count() - 1), undoText);
    }

    // A FIFO would block the caller until someone writes to it.
    void importImageRefusesAFifo()
    {
        // The name ends in .png, so the suffix gives no reason for a refusal and the kind of file
        // has to decide.
        TestFifo fifo(m_dir.filePath("pipe.png"));
        QVERIFY(fifo.isValid());
        Side side(Mode::Local);
        QCOMPARE(side.run([&](TarvexSDK& s) { return s.importImage(fifo.path(), {0, 0}, 10); }), quint64(0));
        // A refusal after opening would come too late, as opening the pipe for reading is what can
        // block. The caller sees the same code and message as for a missing file.
        QVERIFY(!fifo.wasOpened());
        QCOMPARE(side.sdk().lastErrorCode(), Code::FileNotFound);
        QCOMPARE(side.sdk().lastError(), QStringLiteral("无法加载图片：%1").arg(fifo.path()));
        QVERIFY(side.doc().objects().empty());
    }

    // Each call here has arguments that are refused for a reason of their own in an editable
    // document: a size of 0, an empty text, a null image, a missing file. Getting Busy instead
    // shows which check comes first.
    void lockedDocumentRefusesEveryCreation_data()
    {
        QTest::addColumn<Create>("create");
        QTest::newRow("rect") << Create([](TarvexSDK& s) { return s.addRect({0, 0}, 0, 0); });
        QTest::newRow("text") << Create([](TarvexSDK& s) { return s.addText(QString(), QFont(), {0, 0}); });
        QTest::newRow("image") << Create([](TarvexSDK& s) { return s.addImage(QImage(), {0, 0}, 1); });
        QTest::newRow("image file") << Create([](TarvexSDK& s) { return s.importImage("/nonexistent.png", {0, 0}, 1); });
    }

    void lockedDocumentRefusesEveryCreation()
    {
        // The lock is tested before the arguments.
        QFETCH(Create, create);
        TarvexSDK sdk;
        // This is the state that the SDK reports as Busy. A lock held by another thread is a
        // different case with a different error, tested in documentLockHeldElsewhere().
        TarvexSdkTestAccess::document(sdk)->setEditable(false);
        QCOMPARE(create(sdk), quint64(0));
        QCOMPARE(sdk.lastErrorCode(), Code::Busy);
        QCOMPARE(sdk.lastError(), QString("文档已锁定"));
        QVERIFY(TarvexSdkTestAccess::document(sdk)->objects().empty());
    }

    // Has a second thread hold the document lock during a creation. The arguments are good and the
    // document is editable, so the call gets as far as adding the object and fails there, with
    // Internal instead of Busy.
    void documentLockHeldElsewhere()
    {
        TarvexSDK sdk;
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        // Handshake between the threads: 0 at the start, 1 once the holder has been through
        // tryLock(), 2 when the test lets it unlock. It is atomic because both threads read and
        // write it.
        std::atomic<int> step{0};
        std::thread holder([&] {
            doc->tryLock();
            step = 1;
            while (step.load() == 1)
                std::this_thread::yield();
            doc->unlock();
        });
        // The creation must not start before the holder has reached step 1, or it could find the
        // lock free and succeed.
        QTRY_COMPARE_WITH_TIMEOUT(step.load(), 1, 5000);
        QCOMPARE(sdk.addRect({0, 0}, 2, 2), quint64(0));
        QCOMPARE(sdk.lastErrorCode(), Code::Internal);
        QCOMPARE(sdk.lastError(), QString("addObject 失败"));
        // Has to come before join(): the holder spins as long as the step is 1, and joining it
        // earlier would wait forever.
        step = 2;
        holder.join();
        QVERIFY(doc->objects().empty());
    }

    // ---- preview and export ------------------------------------------------------------------

    void previewFitsTheDocument()
    {
        // 50 x 50 mm into 200 x 100 px: the central 100 x 100 px at 2 px/mm.
        TarvexSDK sdk;
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        // Gives layer 0 an opaque red, the colour in which the outline is expected below.
        SequenceTest::setLayer(*doc, 0, LaserParams(), 0xFFFF0000u);
        // The square lies away from the origin, so the picture is right only if the frame follows
        // the content and not the world's zero point.
        sdk.addRect({10, 20}, 50, 50);
        // A refused call leaves an error behind on purpose. The check after rendering shows that a
        // successful preview neither clears nor replaces it.
        sdk.addRect({0, 0}, 0, 0);
        const QImage image = sdk.renderPreview(QSize(200, 100), Qt::white);
        QCOMPARE(sdk.lastError(), QString("矩形宽高必须为正数"));
        QCOMPARE(image.size(), QSize(200, 100));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        const QRgb white = qRgb(255, 255, 255);
        // A thin red line blended over white keeps red at 255 and lowers green and blue by the
        // same amount. The limit of 250 demands a visible trace, not a rounding difference.
        auto reddish = [](QRgb p) { return qRed(p) == 255 && qGreen(p) < 250 && qGreen(p) == qBlue(p); };
        // The outline's 0.2 px lines lie on x = 50 and 150, y = 0 and 100.
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                const QRgb p = image.pixel(x, y);
                // A line centred on x = 50 lies half in column 49 and half in column 50, and
                // likewise 149 and 150 for the right side. The lines at y = 0 and y = 100 are half
                // outside the image, which leaves only rows 0 and 99.
                const bool onEdge = ((x == 49 || x == 50 || x == 149 || x == 150) && y >= 0)
                                    || ((y == 0 || y == 99) && x >= 49 && x <= 150);
                // Pixels off the outline must be pure white, so neither a fill nor a stray mark is
                // accepted. Of the outline, this pass checks the colour only in columns 50 and
                // 149; the loops below sample the other columns and the top and bottom rows.
                if (!onEdge)
                    QVERIFY2(p == white, qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(p, 8, 16)));
                else if (x > 49 && x < 150 && y > 0 && y < 99) // away from the corners
                    QVERIFY2(reddish(p), qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(p, 8, 16)));
            }
        }
        for (int y = 5; y < 95; y += 10)
            QVERIFY(reddish(image.pixel(49, y)) && reddish(image.pixel(50, y)) && reddish(image.pixel(149, y))
                    && reddish(image.pixel(150, y)));
        for (int x = 55; x < 150; x += 10)
            QVERIFY(reddish(image.pixel(x, 0)) && reddish(image.pixel(x, 99)));
    }

    void hiddenObjectsWidenTheFrame()
    {
        TarvexSDK sdk;
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        SequenceTest::setLayer(*doc, 0, LaserParams(), 0xFF0000FFu);
        // The larger square is drawn nowhere but still sets the frame. If it were left out, the 50
        // mm square would fill the picture and its edges would lie at the borders.
        const quint64 hidden = sdk.addRect({0, 0}, 100, 100);
        sdk.addRect({0, 0}, 50, 50);
        doc->findById(hidden)->setVisible(false);
        // 100 mm into 100 px: the visible square spans 25..75.
        const QImage image = sdk.renderPreview(QSize(100, 100), Qt::black);
        // Columns 0 and 99 are where the hidden square's sides would show. The middle pixel is
        // black as well, because the visible square is an outline without a fill.
        QCOMPARE(image.pixel(0, 50), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(99, 50), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(50, 50), qRgb(0, 0, 0));
        QVERIFY(qBlue(image.pixel(25, 50)) > 0 && qRed(image.pixel(25, 50)) == 0);
        // The lower edge falls on the boundary between rows 74 and 75, so a trace in either of
        // them is enough.
        QVERIFY(qBlue(image.pixel(50, 75)) > 0 || qBlue(image.pixel(50, 74)) > 0);
        // Stops short of column 24, which may hold half of the line centred on x = 25.
        for (int x = 0; x < 24; ++x)
            QCOMPARE(image.pixel(x, 50), qRgb(0, 0, 0));
    }

    // Each row has a single reason for refusal. The two rows with 16385 lie one past the largest
    // side, as exportWritesTheFile() succeeds with 16384.
    void previewRefusals_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("withContent");
        QTest::newRow("empty document") << QSize(100, 100) << false;
        QTest::newRow("width 0") << QSize(0, 100) << true;
        QTest::newRow("height -1") << QSize(100, -1) << true;
        QTest::newRow("width 16385") << QSize(16385, 10) << true;
        QTest::newRow("height 16385") << QSize(10, 16385) << true;
    }

    void previewRefusals()
    {
        QFETCH(QSize, size);
        QFETCH(bool, withContent);
        TarvexSDK sdk;
        if (withContent)
            sdk.addRect({0, 0}, 5, 5);
        // Leaves a known error in place. A refused preview returns a null image and reports
        // nothing itself, so afterwards the ellipse message must still be the last one.
        sdk.addEllipse({0, 0}, 0, 0);
        QVERIFY(sdk.renderPreview(size, Qt::white).isNull());
        QCOMPARE(sdk.lastErrorCode(), Code::InvalidArgument);
        QCOMPARE(sdk.lastError(), QString("椭圆半径必须为正数"));
    }

    void previewOfALine()
    {
        // Everything on one horizontal line has no height to fit.
        TarvexSDK sdk;
        sdk.addLine({0, 0}, {10, 0});
        // Size and content are both acceptable here; only the frame's height of 0 makes the
        // preview return a null image.
        QVERIFY(sdk.renderPreview(QSize(10, 10), Qt::white).isNull());
    }

    // A side of 0 or less is replaced by 1024, each side by itself: 300 x -4 becomes 300 x 1024.
    // renderPreview() given such a size directly returns a null image instead.
    void exportWritesTheFile_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("written");
        QTest::newRow("0 x 0") << 0 << 0 << QSize(1024, 1024);
        QTest::newRow("300 x -4") << 300 << -4 << QSize(300, 1024);
        QTest::newRow("16384 x 2") << 16384 << 2 << QSize(16384, 2);
    }

    void exportWritesTheFile()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, written);
        TarvexSDK sdk;
        sdk.addRect({0, 0}, 10, 10);
        const QString path = m_dir.filePath("export.png");
        // The rows share one path. Without the removal, a file from the row before could stand in
        // for one that was not written.
        QFile::remove(path);
        QVERIFY(sdk.exportToBitmap(path, width, height, Qt::white));
        const QImage image(path);
        QCOMPARE(image.size(), written);
        // The export must show the same picture as a preview of that size. QImage treats images of
        // different formats as unequal, so the preview is first converted to the format in which
        // the file was loaded.
        QCOMPARE(image, sdk.renderPreview(written, Qt::white).convertToFormat(image.format()));
    }

    // Two rows fail on the file name, from which no image format can be told, and one on the size
    // with a good name.
    void failedExportKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::newRow("unknown suffix") << "old.xyz" << 10;
        QTest::newRow("no suffix") << "old" << 10;
        QTest::newRow("16385 wide") << "old.png" << 16385;
    }

    void failedExportKeepsTheOldFile()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        TarvexSDK sdk;
        sdk.addRect({0, 0}, 10, 10);
        const QString path = m_dir.filePath(name);
        {
            // The inner block closes the file, so its contents are on disk before the export tries
            // to replace it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old contents");
        }
        // Taken after the old file was written, and compared as a whole. Files that other tests
        // left in the shared directory are in both lists and do not matter.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
        QVERIFY(!sdk.exportToBitmap(path, width, 10, Qt::white));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before); // no temporary left
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old contents"));
    }

    // ---- remote requests ---------------------------------------------------------------------

    void remoteRequests_data()
    {
        // The params column holds the whole JSON object expected on the wire, with its exact key
        // names.
        QTest::addColumn<Create>("create");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonObject>("params");
        QJsonArray pts{QJsonObject{{"x", 1}, {"y", 2}}, QJsonObject{{"x", 3}, {"y", 4}}};
        // The same two points as in pts, once as arguments and once as the JSON they must turn
        // into.
        const QList<QPointF> points{{1, 2}, {3, 4}};
        // Arguments the local mode would refuse are sent all the same.
        QTest::newRow("addRect") << Create([](TarvexSDK& s) { return s.addRect({1, 2}, 0, -4); }) << "addRect"
                                 << QJsonObject{{"cx", 1}, {"cy", 2}, {"w", 0}, {"h", -4}};
        QTest::newRow("addEllipse") << Create([](TarvexSDK& s) { return s.addEllipse({1, 2}, 3, 4); })
                                    << "addEllipse" << QJsonObject{{"cx", 1}, {"cy", 2}, {"rx", 3}, {"ry", 4}};
        QTest::newRow("addLine") << Create([](TarvexSDK& s) { return s.addLine({1, 2}, {1, 2}); }) << "addLine"
                                 << QJsonObject{{"x1", 1}, {"y1", 2}, {"x2", 1}, {"y2", 2}};
        QTest::newRow("addPolyline") << Create([points](TarvexSDK& s) { return s.addPolyline(points); })
                                     << "addPolyline" << QJsonObject{{"points", pts}};
        QTest::newRow("addPolygon") << Create([points](TarvexSDK& s) { return s.addPolygon(points); })
                                    << "addPolygon" << QJsonObject{{"points", pts}};
        QTest::newRow("addBezier") << Create([points](TarvexSDK& s) { return s.addBezier(points, true); })
                                   << "addBezier" << QJsonObject{{"points", pts}, {"closed", true}};
        // All six numbers differ, so two swapped parameters would show.
        QTest::newRow("addArc") << Create([](TarvexSDK& s) { return s.addArc({1, 2}, 3, 4, 5, 6); }) << "addArc"
                                << QJsonObject{{"cx", 1}, {"cy", 2}, {"rx", 3}, {"ry", 4}, {"startDeg", 5},
                                               {"spanDeg", 6}};
        QFont font("DejaVu Sans");
        font.setPixelSize(20);
        // The expected font comes from the helper itself, so this row fixes where the font goes in
        // the request and not how its fields look.
        QTest::newRow("addText") << Create([font](TarvexSDK& s) { return s.addText("", font, {1, 2}); }) << "addText"
                                 << QJsonObject{{"text", ""},
                                                {"font", TarvexSdkJson::fontToJson(font)},
                                                {"cx", 1},
                                                {"cy", 2}};
        QTest::newRow("addBarcode")
            << Create([](TarvexSDK& s) { return s.addBarcode("A1", TarvexSDK::BarcodeType::DataMatrix, {1, 2}, true); })
            << "addBarcode" << QJsonObject{{"text", "A1"}, {"type", 71}, {"cx", 1}, {"cy", 2}, {"isBitmap", true}};
        QTest::newRow("importImage") << Create([](TarvexSDK& s) { return s.importImage("/a.png", {1, 2}, 30); })
                                     << "importImage"
                                     << QJsonObject{{"path", "/a.png"}, {"cx", 1}, {"cy", 2}, {"width", 30}};
    }

    // Sends one call to a scripted peer that answers 12, then checks the returned id and the
    // recorded request.
    void remoteRequests()
    {
        QFETCH(Create, create);
        QFETCH(QString, method);
        QFETCH(QJsonObject, params);
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(request, 12)};
        });
        // Host and port put the SDK in remote mode, here connected to the peer in this process.
        TarvexSDK sdk("127.0.0.1", peer.port());
        QCOMPARE(create(sdk), quint64(12));
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        const QList<QJsonObject> requests = peer.requests();
        // One request in total: neither connecting nor the creation may send anything extra.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value("method").toString(), method);
        // Compares whole objects, so an additional key fails the test just as a missing one does.
        QCOMPARE(requests.first().value("params").toObject(), params);
    }

    void remoteErrorReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Code and message of the application reach the caller unchanged. With an error but no
        // code, as in the next row, the message is kept and the code stays 0.
        QTest::newRow("busy") << QJsonObject{{"error", "Document is busy (marking in progress)"}, {"errorCode", 7}}
                              << 7 << "Document is busy (marking in progress)";
        QTest::newRow("without a code") << QJsonObject{{"error", "x"}} << 0 << "x";
        // A reply without an error whose result is no JSON number gives the id 0 and no error,
        // even for "12" as a string.
        QTest::newRow("result not a number") << QJsonObject{{"result", true}} << 0 << "";
        QTest::newRow("id as a string") << QJsonObject{{"result", "12"}} << 0 << "";
    }

    void remoteErrorReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        ScriptedRpcPeer peer([reply](const QJsonObject& request, int) {
            return ScriptedRpcPeer::replyFor(request, reply);
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        QCOMPARE(sdk.addRect({0, 0}, 1, 1), quint64(0));
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), message);
        // The signal follows the message and not the code: the reply without a code leaves the
        // code at 0 but still emits once.
        QCOMPARE(errors.count(), message.isEmpty() ? 0 : 1);
    }

    void failedRemoteConnectionHasNoDocument()
    {
        // Nothing listens on the port, so the constructor returns an SDK with neither a connection
        // nor a document of its own.
        TarvexSDK sdk("127.0.0.1", ScriptedRpcPeer::closedPort());
        QCOMPARE(sdk.addRect({0, 0}, 1, 1), quint64(0));
        QCOMPARE(sdk.lastErrorCode(), Code::Internal);
        QCOMPARE(sdk.lastError(), QString("document 或 executor 为空"));
        // Here addImage() reports the missing document, not Unsupported as it does over a working
        // connection. After a failed connection the SDK does not answer as a remote one.
        QCOMPARE(sdk.addImage(QImage(2, 2, QImage::Format_ARGB32), {0, 0}, 1), quint64(0));
        QCOMPARE(sdk.lastError(), QString("document 或 executor 为空"));
        QVERIFY(sdk.importCad("/a.dxf").isEmpty());
        QCOMPARE(sdk.lastError(), QString("document 或 executor 为空"));
        QVERIFY(sdk.renderPreview(QSize(10, 10), Qt::white).isNull());
    }

    void remoteLocalOnlyOperationsSendNothing()
    {
        // The peer would answer any request with true. A call that did go out would thus get a
        // reply and also appear in received().
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(request, true)};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // Preview and export just return a null image and false in remote mode and leave the error
        // code at None, while addImage() below does set one.
        QVERIFY(sdk.renderPreview(QSize(10, 10), Qt::white).isNull());
        QVERIFY(!sdk.exportToBitmap(m_dir.filePath("remote.png"), 10, 10, Qt::white));
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        QVERIFY(!QFile::exists(m_dir.filePath("remote.png")));
        QCOMPARE(sdk.addImage(QImage(2, 2, QImage::Format_ARGB32), {0, 0}, 1), quint64(0));
        QCOMPARE(sdk.lastErrorCode(), Code::Unsupported);
        QVERIFY(peer.received().isEmpty());
    }

private:
    // Shared by the slots and deleted together with the test object. Slots use file names of their
    // own, and those that run several rows write the same names again.
    QTemporaryDir m_dir;
};

// The class is defined in a source file, so its moc output has to be included here, after the
// definition, for the slots to be found and the program to link.
QTEST_MAIN(TstTarvexSdkCreate)
#include "tst_tarvexsdkcreate.moc"
