/*
 * Sends importImage and importCad requests to a real window and checks what lands in the document,
 * what the undo stack says and what the client is told. ImportRig holds the document, controller,
 * window and client; its window hands CAD work to an ImportSpy, which notes the paths read and the
 * options received before passing them on to the real importer. That lets a test tell a request
 * refused up front from one refused by the reader or by the document. Sample drawings are copied
 * once into a temporary folder by initTestCase().
 */
#include "app/backendcadimport.h"
#include "app/mainwindow.h"
#include "canvas/markscene.h"
#include "commands/commandexecutor.h"
#include "common/fifotesthelpers.h"
#include "common/filetesthelpers.h"
#include "common/rpcwindowrig.h"
#include "document/markdocument.h"
#include "document/markparams.h"
#include "import/ezd/ezdtestwriter.h"
#include "import/importertesthelpers.h"
#include "objects/markimage.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <cstring>
#include <memory>
#include <optional>

using namespace RpcWindowTest;

namespace {

const QString kOpenscad = QStringLiteral("/usr/share/openscad/testdata/dxf/");
const QString kHpTests = QStringLiteral("/usr/share/doc/hp2xx/hp-tests/");

// Turns text into a JSON string with its quotes and escapes. QJsonDocument holds only an array or
// an object at the top, so the text goes into an array of one and the two brackets are cut off:
// ["a\"b"] becomes "a\"b".
QByteArray quoted(const QString& text)
{
    QByteArray out = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return out.mid(1, out.size() - 2);
}

// The window's real reader and importer, with what the import was asked.
class ImportSpy : public BackendCadImportServices
{
public:
    GeometryImporter::ParseResult parseFile(const QString& path) override
    {
        // Noted before the real reader runs, so a file that fails to parse still counts as
        // reached.
        parsed << path;
        return BackendCadImportServices::parseFile(path);
    }
    GeometryImporter::Result importToDocument(MarkDocument* document, const ImportGeometry& geometry,
                                              const ImportOptions& o) override
    {
        // Both ways into the importer note their options in the same list, so a list of one shows
        // that one import ran, whichever way it took.
        options << o;
        return BackendCadImportServices::importToDocument(document, geometry, o);
    }
    // The road an RPC import takes: converted off the GUI thread.
    ImportTask::Conversion startImport(MarkDocument* document, const ImportGeometry& geometry,
                                       const ImportOptions& o) override
    {
        options << o;
        return BackendCadImportServices::startImport(document, geometry, o);
    }

    QStringList parsed;
    QList<ImportOptions> options;
};

// The base class is built before `spy` and destroyed after it. So the window is given the spy only
// in the constructor's body, once it exists, and the destructor takes it back before the member
// goes, leaving ~MainWindow() no dangling pointer.
class SpiedWindow : public MainWindow
{
public:
    SpiedWindow(MarkDocument* document, MarkController* controller)
        : MainWindow(document, controller)
    {
        setCadImportServices(&spy);
    }
    ~SpiedWindow() override { setCadImportServices(nullptr); }

    ImportSpy spy;
};

// The order of the members matters. The window needs the document and the controller, and the
// client needs the port of the window's server, so they are declared in that order; on the way out
// the client goes first and the document last.
struct ImportRig
{
    ImportRig()
        : window(&document, &controller)
        , client(window.rpcServer()->serverPort())
    {
    }
    int undoCount() const { return document.executor()->undoStack()->count(); }

    // Gives just the "result" of the reply. Tests that need the error, the warning or the exact
    // bytes use the free call() with the client instead.
    QJsonValue call(const QByteArray& method, const QByteArray& params)
    {
        return result(client, R"({"method":")" + method + R"(","params":)" + params + "}");
    }
    // Empty `options` leave the key out, which is a different request from an empty object. With
    // {"mode":2} the params read {"path":"...","options":{"mode":2}}.
    QList<quint64> importCad(const QString& path, const QByteArray& options = QByteArray())
    {
        QByteArray params = R"({"path":)" + quoted(path);
        if (!options.isEmpty())
            params += R"(,"options":)" + options;
        const QJsonValue answer = call("importCad", params + "}");
        QList<quint64> ids;
        if (!answer.isArray())
            ids << quint64(-1); // no array at all: never a valid answer
        for (const QJsonValue& v : answer.toArray())
            ids << quint64(v.toInteger());
        return ids;
    }

    MarkDocument document;
    TcpMarkController controller;
    SpiedWindow window;
    RpcTestClient client;
};

// The options record in one line, so a failing row shows every field.
QString describe(const ImportOptions& o)
{
    // %10 and %11 are markers of their own to QString::arg(), not %1 with a digit behind it. The
    // undo text is put in last, so nothing in it can be taken for a marker still to be filled.
    return QStringLiteral("mode=%1 circle=%2 map=%3 start=%4 layer=%5 subst=%6 filter=%7 cx=%8 cy=%9 keep=%10 undo=%11")
        .arg(int(o.mode))
        .arg(int(o.circleAsEllipse))
        .arg(int(o.mapLayerToLayer))
        .arg(o.startLayer)
        .arg(o.defaultLayerId)
        .arg(int(o.substituteMissingFont))
        .arg(int(o.filterFillLines))
        .arg(o.targetCenterX)
        .arg(o.targetCenterY)
        .arg(int(o.preservePosition))
        .arg(o.undoText);
}

// The options the importer gets when the request names none: layers mapped, missing fonts
// substituted, the position kept, and no undo text. Rows that change one field replace just that
// part of this line.
QString defaults()
{
    return QStringLiteral("mode=0 circle=0 map=1 start=0 layer=0 subst=1 filter=0 cx=0 cy=0 keep=1 undo=");
}

// A sample copied under the given name; empty when the package is missing.
QString sample(const QTemporaryDir& dir, const QString& source, const QString& name)
{
    // The copy's name is free, so the same drawing can be offered with an unknown suffix or with
    // none. QFile::copy() doesn't overwrite, so a name can be used once per folder.
    const QString path = dir.filePath(name);
    if (!QFile::exists(source) || !QFile::copy(source, path))
        return QString();
    return path;
}

// An empty string means the image couldn't be written, and callers check for it. The file name is
// fixed, so a second call in the same folder replaces the first image.
QString writePng(const QTemporaryDir& dir, int w, int h)
{
    QImage pixels(w, h, QImage::Format_ARGB32);
    pixels.fill(qRgba(10, 20, 30, 255));
    const QString path = dir.filePath(QStringLiteral("bitmap.png"));
    return pixels.save(path, "PNG") ? path : QString();
}

// An absolute tolerance, fit for coordinates of the size used here, where scaling and moving can
// leave rounding in the last digits.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// A path of the named kind, made in the folder; false when it could not be.
// A FIFO lives in `fifo`, which lets go a reader that opens it by mistake.
bool makePath(const QTemporaryDir& dir, const QString& kind, const QString& name, QString* path,
              std::optional<TestFifo>* fifo)
{
    *path = dir.filePath(name);
    if (kind == QLatin1String("fifo")) {
        // Built in the caller's optional, so the FIFO outlives this function and is still there
        // while the request is handled.
        fifo->emplace(*path);
        return (*fifo)->isValid();
    }
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(*path);
    // `name` is ignored here. /dev/zero never reaches an end, so a reader that took it for a file
    // would go on reading.
    if (kind == QLatin1String("device")) {
        *path = QStringLiteral("/dev/zero");
        return true;
    }
    if (kind == QLatin1String("garbage")) {
        QFile f(*path);
        return f.open(QIODevice::WriteOnly) && f.write("not a drawing at all\n") > 0;
    }
    if (kind == QLatin1String("empty"))
        path->clear();
    return true; // "missing"
}

} // namespace

// The packaged samples are optional: a test whose sample is missing is skipped.
#define SKIP_WITHOUT_SAMPLE(path)                                                                                      \
    if ((path).isEmpty())                                                                                              \
    QSKIP("sample missing: run scripts/packages.sh")

class TestRpcImportMethods : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    QTemporaryDir m_samples;
    QString m_layers; // openscad-testing-data's multiple-layers.dxf
    QString m_circle; // and its circle.dxf
    QString m_fill;   // hp2xx's fill.plt

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid() && m_samples.isValid());
        // Has to come after the folder is known to exist and before the first ImportRig builds a
        // window.
        RpcWindowTest::prepareSettings(m_data.path());
        m_layers = sample(m_samples, kOpenscad + QStringLiteral("multiple-layers.dxf"), QStringLiteral("layers.dxf"));
        m_circle = sample(m_samples, kOpenscad + QStringLiteral("circle.dxf"), QStringLiteral("circle.dxf"));
        m_fill = sample(m_samples, kHpTests + QStringLiteral("fill.plt"), QStringLiteral("fill.plt"));
    }

    void imageLandsSizedOnTheCurrentLayer_data()
    {
        QTest::addColumn<QByteArray>("params"); // after "path"
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<double>("scale");
        // 20 units over 400 pixels is a scale of 0.05, and the 200 pixel rows then take 10 units:
        // the height follows from the width. A width of 0 or less leaves the scale at 1.
        QTest::newRow("width 20") << QByteArray(R"("width":20,"cx":5,"cy":-3)") << QPointF(5, -3) << 0.05;
        QTest::newRow("width 0 keeps the natural size") << QByteArray(R"("width":0)") << QPointF() << 1.0;
        QTest::newRow("negative width likewise") << QByteArray(R"("width":-5,"cx":1)") << QPointF(1, 0) << 1.0;
    }
    void imageLandsSizedOnTheCurrentLayer()
    {
        QFETCH(QByteArray, params);
        QFETCH(QPointF, position);
        QFETCH(double, scale);
        QTemporaryDir dir;
        const QString path = writePng(dir, 400, 200);
        QVERIFY(!path.isEmpty());
        ImportRig rig;
        // The image request has no layer parameter, so the current layer decides; 7 is set to tell
        // it from the default.
        rig.document.setCurrentLayer(7);
        const QJsonValue id = rig.call("importImage", "{\"path\":" + quoted(path) + "," + params + "}");
        QVERIFY(id.isDouble() && id.toInteger() > 0);
        // The cast gives null both for an unknown id and for an object of another class, so one
        // check covers the two.
        const auto* image = dynamic_cast<const MarkImage*>(rig.document.findById(quint64(id.toInteger())));
        QVERIFY(image);
        QCOMPARE(image->image().size(), QSize(400, 200));
        QCOMPARE(image->scale(), QPointF(scale, scale));
        QCOMPARE(image->position(), position);
        QCOMPARE(image->layerId(), quint64(7));
        // Only the "width 20" row scales the image down, so the size in world units is checked for
        // that row alone.
        if (scale < 1) {
            const QRectF world = image->worldBounds();
            QVERIFY2(near(world.width(), 20) && near(world.height(), 10),
                     qPrintable(QStringLiteral("%1 x %2").arg(world.width()).arg(world.height())));
        }
        QCOMPARE(rig.undoCount(), 1);
        QCOMPARE(rig.document.executor()->undoStack()->undoText(), QStringLiteral("导入位图"));
        QCOMPARE(rig.document.objects().size(), size_t(1));
    }

    void imageRefusalsAnswerZero_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty path") << "empty";
        QTest::newRow("no path key") << "no key";
        QTest::newRow("path not a string") << "number";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("folder") << "folder";
        // Opened for reading, a FIFO holds the GUI thread until a writer comes.
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("not an image") << "garbage";
        QTest::newRow("locked document") << "locked";
    }
    void imageRefusalsAnswerZero()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        ImportRig rig;
        QString path;
        std::optional<TestFifo> fifo;
        QByteArray params;
        if (kind == QLatin1String("no key")) {
            params = R"({"width":20})";
        } else if (kind == QLatin1String("number")) {
            params = R"({"path":12})";
        } else if (kind == QLatin1String("locked")) {
            // The file is a good image, so the lock is the only reason left for a refusal.
            path = writePng(dir, 40, 20);
            rig.document.setEditable(false);
            params = "{\"path\":" + quoted(path) + "}";
        } else {
            QVERIFY(makePath(dir, kind, QStringLiteral("x.png"), &path, &fifo));
            params = "{\"path\":" + quoted(path) + "}";
        }
        // A path of the wrong kind is told as such, not looked up as "".
        const QByteArray answer = kind == QLatin1String("number")
            ? QByteArray(R"({"error":"Invalid parameter: path","errorCode":4,"id":1})")
            : QByteArray(R"({"id":1,"result":0})");
        // Apart from the path of the wrong kind, the refusals all answer a plain 0 with no reason
        // beside it. Object ids of real imports are above 0, so a client can tell the two apart.
        QCOMPARE(call(rig.client, R"({"id":1,"method":"importImage","params":)" + params + "}"), answer);
        QVERIFY(rig.document.objects().empty());
        QCOMPARE(rig.undoCount(), 0);
    }

    // What the request's "options" become, as the importer receives them.
    void cadOptionsFromTheRequest_data()
    {
        QTest::addColumn<QByteArray>("options"); // empty: the key is left out
        QTest::addColumn<QString>("expected");
        const QString d = defaults();
        QTest::newRow("no options") << QByteArray() << d;
        QTest::newRow("empty object") << QByteArray("{}") << d;
        QTest::newRow("every key") << QByteArray(R"({"mode":2,"circleAsEllipse":true,"mapLayerToLayer":false,)"
                                                 R"("startLayer":5,"defaultLayerId":"7","substituteMissingFont":false,)"
                                                 R"("filterFillLines":true,"targetCenterX":1.5,"targetCenterY":-2,)"
                                                 R"("preservePosition":false})")
                                   << QStringLiteral(
                                          "mode=2 circle=1 map=0 start=5 layer=7 subst=0 filter=1 cx=1.5 cy=-2 keep=0 undo=");
        QTest::newRow("defaultLayerId as a string")
            << QByteArray(R"({"defaultLayerId":"3"})") << QString(d).replace("layer=0", "layer=3");
        // 18446744073709551615 is 2^64 - 1, the largest layer id that fits; as a JSON number it
        // would lose digits in a client that reads numbers as doubles. One more no longer fits and
        // falls back to the default 0 in the next row.
        QTest::newRow("defaultLayerId of 64 bits")
            << QByteArray(R"({"defaultLayerId":"18446744073709551615"})")
            << QString(d).replace("layer=0", "layer=18446744073709551615");
        QTest::newRow("defaultLayerId past 64 bits") << QByteArray(R"({"defaultLayerId":"18446744073709551616"})") << d;
        QTest::newRow("mode passed on unchanged") << QByteArray(R"({"mode":7})")
                                                  << QString(d).replace("mode=0", "mode=7");
    }
    void cadOptionsFromTheRequest()
    {
        QFETCH(QByteArray, options);
        QFETCH(QString, expected);
        // The macro's QSKIP returns from the function it stands in, so it belongs in the test
        // itself and before any work; in a helper, the test would carry on.
        SKIP_WITHOUT_SAMPLE(m_layers);
        const QString path = m_layers;
        ImportRig rig;
        // The ids aren't looked at: this test is about what reached the importer, which the spy
        // has kept.
        rig.importCad(path, options);
        QCOMPARE(rig.window.spy.parsed, QStringList{path});
        QCOMPARE(rig.window.spy.options.size(), 1);
        QCOMPARE(describe(rig.window.spy.options.first()), expected);
    }

    // A number of the wrong kind was once read as the default and imported
    // with it (a drawing centred on 0 for "targetCenterX":"3"): refused, and
    // nothing is read or added.
    void wrongKindsRefusedBeforeAnyRead_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params"); // after "path"
        QTest::addColumn<QString>("key");
        // "params" is what follows the path in the request, and "key" is the name the error has to
        // give.
        QTest::newRow("image width as text") << QByteArray("importImage") << QByteArray(R"("width":"20")") << "width";
        QTest::newRow("image centre as text") << QByteArray("importImage") << QByteArray(R"("cx":"5")") << "cx";
        QTest::newRow("cad mode not whole") << QByteArray("importCad") << QByteArray(R"("options":{"mode":1.5})")
                                            << "mode";
        QTest::newRow("cad start layer as text")
            << QByteArray("importCad") << QByteArray(R"("options":{"startLayer":"3"})") << "startLayer";
        // Both centre values are of the wrong kind, and the reply names the first one only.
        QTest::newRow("cad centre as text") << QByteArray("importCad")
                                            << QByteArray(R"("options":{"targetCenterX":"3","targetCenterY":true})")
                                            << "targetCenterX";
        // A switch of the wrong kind was read as off ("preservePosition":
        // "true" moved the drawing to the origin and answered success).
        const struct
        {
            // These rows share importCad and differ in the options alone. A null is a value of the
            // wrong kind, not an absent key, and 1 doesn't pass for true. A layer id has to be a
            // string of digits only, so the number 3, a sign, a blank or a trailing letter are all
            // refused.
            const char* row;
            const char* params;
            const char* key;
        } refused[] = {
            {"cad options not an object", R"("options":[1,2])", "options"},
            {"cad keep position as text", R"("options":{"preservePosition":"true"})", "preservePosition"},
            {"cad keep position as yes", R"("options":{"preservePosition":"yes"})", "preservePosition"},
            {"cad fill filter as text", R"("options":{"filterFillLines":"yes"})", "filterFillLines"},
            {"cad layer mapping as 1", R"("options":{"mapLayerToLayer":1})", "mapLayerToLayer"},
            {"cad font substitute null", R"("options":{"substituteMissingFont":null})", "substituteMissingFont"},
            {"cad circles as text", R"("options":{"circleAsEllipse":"yes"})", "circleAsEllipse"},
            {"cad circles as 1", R"("options":{"mode":2,"circleAsEllipse":1})", "circleAsEllipse"},
            {"cad default layer as a number", R"("options":{"defaultLayerId":3})", "defaultLayerId"},
            {"cad default layer signed", R"("options":{"defaultLayerId":"-3"})", "defaultLayerId"},
            {"cad default layer with a blank", R"("options":{"defaultLayerId":" 3"})", "defaultLayerId"},
            {"cad default layer with letters", R"("options":{"defaultLayerId":"3a"})", "defaultLayerId"},
        };
        for (const auto& r : refused)
            QTest::newRow(r.row) << QByteArray("importCad") << QByteArray(r.params) << QString::fromLatin1(r.key);
    }
    void wrongKindsRefusedBeforeAnyRead()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(QString, key);
        SKIP_WITHOUT_SAMPLE(m_layers);
        QTemporaryDir dir;
        // The method gets a file it could import, so the refusal can only come from the parameter.
        const QString path = method == "importImage" ? writePng(dir, 40, 20) : m_layers;
        ImportRig rig;
        const QJsonObject reply = QJsonDocument::fromJson(
                                      call(rig.client, R"({"method":")" + method + R"(","params":{"path":)"
                                                           + quoted(path) + "," + params + "}}"))
                                      .object();
        QCOMPARE(reply.value(QStringLiteral("error")).toString(), QStringLiteral("Invalid parameter: ") + key);
        QCOMPARE(reply.value(QStringLiteral("errorCode")).toInt(), 4);
        // The spy sees CAD reads only; for an image it is the empty document that shows nothing
        // was imported.
        QVERIFY(rig.window.spy.parsed.isEmpty());
        QVERIFY(rig.document.objects().empty());
    }

    // The layer slots of the objects of multiple-layers.dxf: eleven lines on
    // three source layers (four, one and six in file order).
    void cadObjectsOnTheirLayers_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QList<quint64>>("layers");
        QTest::newRow("whole file, no options") << QByteArray() << QList<quint64>{0};
        QTest::newRow("whole file, defaultLayerId \"3\"")
            << QByteArray(R"({"defaultLayerId":"3"})") << QList<quint64>{3};
        // Mode 0 makes one object of the whole file, so there is no source layer to map and
        // startLayer 9 has no effect; the object goes to defaultLayerId, here 0.
        QTest::newRow("whole file ignores the mapping")
            << QByteArray(R"({"mode":0,"mapLayerToLayer":true,"startLayer":9})") << QList<quint64>{0};
        // Source layers 0, 1 and 2 are added to startLayer, giving 10, 11 and 12. defaultLayerId 4
        // isn't used while the mapping is on.
        QTest::newRow("per layer, mapped from startLayer")
            << QByteArray(R"({"mode":1,"startLayer":10,"defaultLayerId":"4"})") << QList<quint64>{10, 11, 12};
        // 254 + 2 would be 256, but slots end at 255, so the last two layers share that one.
        QTest::newRow("per layer, mapping clamped") << QByteArray(R"({"mode":1,"startLayer":254})")
                                                    << QList<quint64>{254, 255, 255};
        // One object per line, in file order: four on 0 + 1, one on 1 + 1 and six on 2 + 1.
        QTest::newRow("per element") << QByteArray(R"({"mode":2,"startLayer":1})")
                                     << QList<quint64>{1, 1, 1, 1, 2, 3, 3, 3, 3, 3, 3};
    }
    void cadObjectsOnTheirLayers()
    {
        QFETCH(QByteArray, options);
        QFETCH(QList<quint64>, layers);
        SKIP_WITHOUT_SAMPLE(m_layers);
        const QString path = m_layers;
        ImportRig rig;
        const QList<quint64> ids = rig.importCad(path, options);
        QList<quint64> got;
        for (const quint64 id : ids) {
            const MarkObject* object = rig.document.findById(id);
            QVERIFY(object);
            got << object->layerId();
        }
        QCOMPARE(got, layers);
        QCOMPARE(rig.document.objects().size(), size_t(ids.size()));
        // However many objects came in, they are one undo step, and a single undo over the RPC has
        // to empty the document again.
        QCOMPARE(rig.undoCount(), 1);
        QCOMPARE(rig.document.executor()->undoStack()->undoText(), QStringLiteral("导入图形"));
        QCOMPARE(rig.call("undo", "{}"), QJsonValue(true));
        QVERIFY(rig.document.objects().empty());
    }

    void cadKeepsOrMovesThePosition_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<bool>("kept");
        QTest::newRow("preservePosition absent") << QByteArray(R"({"targetCenterX":50,"targetCenterY":-20})") << true;
        QTest::newRow("preservePosition false")
            << QByteArray(R"({"preservePosition":false,"targetCenterX":50,"targetCenterY":-20})") << false;
    }
    void cadKeepsOrMovesThePosition()
    {
        QFETCH(QByteArray, options);
        QFETCH(bool, kept);
        SKIP_WITHOUT_SAMPLE(m_layers);
        const QString path = m_layers;
        // Read here once more without the window, to learn where the drawing lies in its own
        // coordinates.
        const GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
        QVERIFY(parsed.ok);
        const QRectF source = parsed.geometry.bounds;
        // A drawing that was already centred on the target would make the kept and moved rows look
        // the same.
        QVERIFY(source.width() > 0 && source.center() != QPointF(50, -20));
        ImportRig rig;
        const QList<quint64> ids = rig.importCad(path, options);
        QCOMPARE(ids.size(), 1);
        const QRectF world = rig.document.findById(ids.first())->worldBounds();
        // The target is where the centre of the drawing's box goes, and it takes effect only with
        // preservePosition false; the size stays the same in both cases.
        const QPointF expected = kept ? source.center() : QPointF(50, -20);
        QVERIFY2(near(world.center().x(), expected.x()) && near(world.center().y(), expected.y()),
                 qPrintable(QStringLiteral("%1,%2").arg(world.center().x()).arg(world.center().y())));
        QVERIFY(near(world.width(), source.width()) && near(world.height(), source.height()));
    }

    // hp2xx's fill test: hatched polygons drawn with several pens.
    void plotterFileByPen()
    {
        SKIP_WITHOUT_SAMPLE(m_fill);
        const QString path = m_fill;
        const GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
        QVERIFY(parsed.ok);
        // The expected numbers come from the file as parsed, not from constants, so the test holds
        // for whatever pens the sample uses.
        QSet<int> pens;
        for (const ImportGeometry::Element& e : parsed.geometry.elements)
            pens.insert(e.layerIndex);
        ImportRig rig;
        // Mode 1 makes one object per pen, so the number of ids must equal the number of different
        // pens.
        const QList<quint64> ids = rig.importCad(path, R"({"mode":1,"startLayer":20})");
        QCOMPARE(ids.size(), pens.size());
        QSet<quint64> layers;
        for (const quint64 id : ids)
            layers.insert(rig.document.findById(id)->layerId());
        QSet<quint64> expected;
        // The same rule as for DXF layers: pen 1 with startLayer 20 lands on slot 21, kept within
        // 0 to 255. Sets are compared, so the order of the objects isn't checked.
        for (const int pen : std::as_const(pens))
            expected.insert(quint64(std::clamp(pen + 20, 0, 255)));
        QCOMPARE(layers, expected);
    }

    void cadCircleAsEllipse_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<bool>("ellipse");
        // Mode 2 brings the circle in as an object of its own, which is what the shape check below
        // needs.
        QTest::newRow("default") << QByteArray(R"({"mode":2})") << false;
        QTest::newRow("true") << QByteArray(R"({"mode":2,"circleAsEllipse":true})") << true;
    }
    void cadCircleAsEllipse()
    {
        QFETCH(QByteArray, options);
        QFETCH(bool, ellipse);
        SKIP_WITHOUT_SAMPLE(m_circle);
        const QString path = m_circle;
        ImportRig rig;
        const QList<quint64> ids = rig.importCad(path, options);
        QCOMPARE(ids.size(), 1);
        const auto* shape = dynamic_cast<const MarkShape*>(rig.document.findById(ids.first()));
        QVERIFY(shape);
        // Compares two truths, so the default row also fails if the circle turns into an ellipse
        // unasked.
        QCOMPARE(shape->kind() == MarkShape::Ellipse, ellipse);
    }

    // The scene shows every new object, and the refresh is timed in the file log.
    void cadRefreshesTheSceneAndLogsIt()
    {
        SKIP_WITHOUT_SAMPLE(m_layers);
        const QString path = m_layers;
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("import.log"));
        // Set before the rig is built, so that the log goes to this test's own file; being
        // declared first, it also outlives the window.
        const ImporterTest::EnvScope env("EZD_LOG_FILE", QFile::encodeName(log));
        ImportRig rig;
        const QList<quint64> ids = rig.importCad(path, R"({"mode":2})");
        QCOMPARE(ids.size(), 11);
        for (const quint64 id : ids)
            QVERIFY(rig.window.scene()->itemForObject(id));
        // The pattern ends in $, which without the multiline option matches only at the end of the
        // text, so the log is cut into lines first.
        const QStringList lines = QString::fromUtf8(TestFiles::readFile(log)).split(QLatin1Char('\n'));
        const QRegularExpression refresh(QStringLiteral(R"(\[TIME\] scene refresh ms=\d+$)"));
        // Exactly one refresh for eleven objects: refreshing the scene once per object would show
        // up as more lines.
        QCOMPARE(std::count_if(lines.cbegin(), lines.cend(),
                               [&](const QString& line) { return refresh.match(line).hasMatch(); }),
                 1);
    }

    // The pens of an EZD file are the window's menu import's business only.
    void cadEzdLeavesLayerParametersAlone()
    {
        using namespace EzdTest;
        File f;
        f.stream = rect(QPointF(0, 0), QPointF(20, 10), QTransform(), {0, 0, 0, 0}, 1);
        // Both pens of the file carry the changed field, so whichever of them was applied to slot
        // 1 would alter it.
        QList<QByteArray> pen = penFields();
        pen[5] = f64(1234.5);
        f.pens = {structOf(pen), structOf(pen)};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.ezd"));
        TestFiles::writeFile(path, f.build());
        ImportRig rig;
        // A copy made before the import, compared as raw bytes afterwards, so a change in any
        // field of the slot fails and not only in the one set above.
        auto before = std::make_unique<MarkParams>(rig.document.params(1));
        const QList<quint64> ids = rig.importCad(path, R"({"mode":2})");
        QCOMPARE(ids.size(), 1);
        // The object still goes to the layer of its pen; only the parameters of that layer are
        // left alone.
        QCOMPARE(rig.document.findById(ids.first())->layerId(), quint64(1));
        QCOMPARE(std::memcmp(before.get(), &rig.document.params(1), sizeof(MarkParams)), 0);
    }

    // The list keeps its shape; the reason beside it tells a refusal from a
    // drawing with nothing in it, whatever the format.
    void cadRefusalsAnswerAnEmptyList_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("parsed"); // whether the reader was reached
        QTest::addColumn<QString>("error"); // %1: the path
        const QString cannotOpen = QStringLiteral("无法打开文件：%1");
        // These five rows are turned away by the kind of path, before the reader is called, and
        // all give the same text with the path in it.
        QTest::newRow("empty path") << "empty" << QString() << false << cannotOpen;
        QTest::newRow("missing file") << "missing" << "none.dxf" << false << cannotOpen;
        QTest::newRow("folder") << "folder" << "folder.dxf" << false << cannotOpen;
        QTest::newRow("FIFO") << "fifo" << "pipe.dxf" << false << cannotOpen;
        QTest::newRow("device") << "device" << QString() << false << cannotOpen;
        // From here on the reader is called. The message for an unknown format has the bare file
        // name, not the whole path.
        QTest::newRow("unknown suffix") << "sample" << "layers.xyz" << true
                                        << QStringLiteral("无法识别的文件格式：layers.xyz");
        QTest::newRow("no suffix") << "sample" << "layers" << true << QStringLiteral("无法识别的文件格式：layers");
        QTest::newRow("broken drawing") << "garbage" << "broken.dxf" << true << QStringLiteral("DXF 内容为空");
        // An empty expected text means that the reply must repeat the reader's own message,
        // whatever that is.
        QTest::newRow("broken SVG") << "garbage" << "broken.svg" << true << QString();
        QTest::newRow("broken plot") << "garbage" << "broken.plt" << true << QString();
        // The drawing is read first and the lock is found afterwards, so "parsed" is true here,
        // although nothing may be added.
        QTest::newRow("locked document") << "locked" << "layers.dxf" << true
                                         << QStringLiteral("文档已锁定，无法导入");
    }
    void cadRefusalsAnswerAnEmptyList()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, parsed);
        QFETCH(QString, error);
        QTemporaryDir dir;
        ImportRig rig;
        QString path;
        std::optional<TestFifo> fifo;
        if (kind == QLatin1String("sample") || kind == QLatin1String("locked")) {
            SKIP_WITHOUT_SAMPLE(m_layers);
            path = sample(dir, m_layers, name);
            // Rows of kind "sample" stay editable, so their refusal comes from the file name
            // alone.
            rig.document.setEditable(kind != QLatin1String("locked"));
        } else {
            QVERIFY(makePath(dir, kind, name, &path, &fifo));
        }
        const QJsonObject reply = QJsonDocument::fromJson(call(rig.client, R"({"id":1,"method":"importCad","params":{"path":)"
                                                                               + quoted(path) + "}}"))
                                      .object();
        QCOMPARE(reply.value(QStringLiteral("id")), QJsonValue(1));
        QCOMPARE(reply.value(QStringLiteral("result")), QJsonValue(QJsonArray()));
        QCOMPARE(reply.value(QStringLiteral("errorCode")), QJsonValue(15));
        // the reader's own text where the row names none
        const QString reason = reply.value(QStringLiteral("error")).toString();
        // The file is parsed again to get the reader's message, which must not be empty. Where a
        // row names a text, the path is filled in only if there is a %1 for it.
        if (error.isEmpty())
            QVERIFY2(!reason.isEmpty() && reason == GeometryImporter::parseFile(path).error, qPrintable(reason));
        else
            QCOMPARE(reason, error.contains(QLatin1String("%1")) ? error.arg(path) : error);
        QVERIFY(rig.document.objects().empty());
        QCOMPARE(rig.undoCount(), 0);
        // Ties the refusal to its stage: either the spy saw the file or the path was stopped
        // before.
        QCOMPARE(!rig.window.spy.parsed.isEmpty(), parsed);
    }

    // What the reader left out reaches the client as the window shows it:
    // a hatch's pattern, a DXF's dot and a byte its code page lacks, shapes
    // parked beside an SVG's page (the frame of no paint does not come in),
    // an SVG's images (its drawing is taken from the switch it is wrapped
    // in; neither its pattern tile nor its shape of no opacity comes in).
    void cadWarningReachesTheClient_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QSizeF>("box"); // the object's size; invalid: not checked
        // A default QSizeF is -1 x -1 and so not valid, which switches the size check off for this
        // row.
        QTest::newRow("dxf hatch") << QStringLiteral("dxfdata/hatchpolyline.dxf")
                                   << QStringLiteral("1 个填充只导入了边界轮廓，填充图案未导入") << QSizeF();
        // Two things are reported for this file, joined by a line break in one "warning" string.
        QTest::newRow("dxf in a DOS page, a dot and a broken character")
            << QStringLiteral("dxfdata/dospage.dxf")
            << QStringLiteral("1 条长度为零的直线（LINE）无轮廓，未导入\n"
                              "DXF 文件中有 1 处字节不是代码页 DOS936 中的字符，已各自替换为“\uFFFD”")
            << QSizeF();
        QTest::newRow("svg beyond the page")
            << QStringLiteral("svgdata/offpage.svg")
            << QStringLiteral("SVG 文件中有 2 个图形全部或部分位于页面（viewBox 或 width × height）之外，已按原位置导入\n"
                              "SVG 文件中有 1 个标记（<marker>）未被任何图形使用，未导入")
            << QSizeF(5, 35);
        QTest::newRow("svg images in a wrapped drawing")
            << QStringLiteral("svgdata/wrappedimages.svg") << QStringLiteral("SVG 文件中有 2 个图片（<image>）未导入")
            << QSizeF(10, 20);
    }

    void cadWarningReachesTheClient()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        QFETCH(QSizeF, box);
        ImportRig rig;
        // These drawings come from the source tree, not from a package, so a missing one fails the
        // test and doesn't skip it.
        const QString path = qEnvironmentVariable("TARVEX_SOURCE_DIR") + QStringLiteral("/tests/import/") + file;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QJsonObject reply =
            QJsonDocument::fromJson(call(rig.client, R"({"id":2,"method":"importCad","params":{"path":)"
                                                         + quoted(path) + "}}"))
                .object();
        QCOMPARE(reply.value(QStringLiteral("result")).toArray().size(), 1);
        // A warning goes along with a successful import: the list holds its one id and there is no
        // error beside it.
        QVERIFY(!reply.contains(QStringLiteral("error")));
        QCOMPARE(reply.value(QStringLiteral("warning")).toString(), warning);
        QCOMPARE(rig.document.objects().size(), size_t(1));
        if (box.isValid()) {
            // Measured on the path of the object, so that a shape that should have stayed out
            // would widen the box and be noticed.
            const QRectF bounds = rig.document.objects().front()->worldPath().boundingRect();
            QVERIFY2(std::abs(bounds.width() - box.width()) < 1e-6 && std::abs(bounds.height() - box.height()) < 1e-6,
                     qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
        }
    }

    void whileMarking_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("importImage") << QByteArray("importImage");
        QTest::newRow("importCad") << QByteArray("importCad");
    }
    void whileMarking()
    {
        QFETCH(QByteArray, method);
        QTemporaryDir dir;
        QString path = writePng(dir, 40, 20);
        // The image is replaced by the drawing, so each method is asked for a file that it could
        // import if it weren't for the job.
        if (method == "importCad") {
            SKIP_WITHOUT_SAMPLE(m_layers);
            path = m_layers;
        }
        CardRig card;
        QVERIFY(card.startJob());
        RpcTestClient& c = card.rig.client;
        QCOMPARE(call(c, "{\"id\":1,\"method\":\"" + method + "\",\"params\":{\"path\":" + quoted(path) + "}}"),
                 QByteArray(R"x({"error":"Document is busy (marking in progress)","errorCode":7,"id":1})x"));
        // The one object is there from the rig and its job, so the count shows that the refused
        // import added none.
        QCOMPARE(card.rig.document.objects().size(), size_t(1));
        // Ends the job and waits until the controller is idle, so that the next row starts with
        // nothing being marked.
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
    }
};

QTEST_MAIN(TestRpcImportMethods)
#include "tst_rpcimportmethods.moc"
