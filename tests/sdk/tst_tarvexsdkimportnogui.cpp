/*
 * Checks how a local TarvexSDK behaves in a process that has only a QCoreApplication, so Qt's font
 * engine cannot be used. A table of operations that would need glyphs runs through one shared
 * body, which expects a refusal with Unsupported and a fixed message, no errorOccurred signal, an
 * unchanged object count and no image file. Two further tests mark the border of that rule: a DXF
 * holding nothing but text is reported as having no geometry to import, while lines and rectangles
 * go all the way to a written image.
 */
#include "common/filetesthelpers.h"
#include "common/testobjects.h"
#include "import/ezd/ezdtestwriter.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "sequence/sequencetesthelpers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using Code = TarvexSDK::ErrorCode;
using Op = std::function<bool(TarvexSDK&, const QString& dir)>;
// QTest keeps table cells in QVariant, so the std::function type has to be a known metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Op)

namespace {

const QString kNoGui = QStringLiteral("未检测到 QGuiApplication：文字渲染依赖 Qt 字体引擎。请使用 QGuiApplication（无窗口可设 "
                                      "QT_QPA_PLATFORM=offscreen），或使用远程模式 TarvexSDK(host, port)。");

QString dxf(const QString& entities)
{
    // The entities are spliced in unchanged, so they must end with a newline; otherwise the 0 that
    // opens ENDSEC would run into the last value.
    return QStringLiteral("0\nSECTION\n2\nENTITIES\n") + entities + QStringLiteral("0\nENDSEC\n0\nEOF\n");
}

const QString kLine = QStringLiteral("0\nLINE\n10\n0\n20\n0\n11\n10\n21\n5\n");
const QString kText = QStringLiteral("0\nTEXT\n10\n0\n20\n0\n40\n5\n1\nHi\n");

QString ezdWithText(const QString& dir)
{
    using namespace EzdTest;
    File f;
    // A plain line stands beside the text, so the import is refused although part of the file
    // could be drawn without glyphs.
    f.stream = curve({polySegment({{0, 0}, {5, 5}})}, false) + text(textArgs(QStringLiteral("AB")));
    f.pens = {structOf(penFields())};
    const QString path = dir + QStringLiteral("/texts.ezd");
    TestFiles::writeFile(path, f.build());
    return path;
}

} // namespace

// A local SDK in a process with only a QCoreApplication: what would build
// glyphs is refused with Unsupported, silently, and changes nothing.
class TstTarvexSdkImportNoGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        QVERIFY(m_dir.isValid());
        SequenceTest::useFreshSettings(m_dir);
    }

    void textsAreRefused_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<bool>("withText"); // a text object in the document first
        // The operations are reduced to true for success whatever they return: id 0, a null image
        // or an empty list becomes false, so one body can serve all rows.
        QTest::newRow("addText") << Op([](TarvexSDK& s, const QString&) {
            return s.addText(QStringLiteral("A"), QFont(), {0, 0}) != 0;
        }) << false;
        QTest::newRow("addText with empty text") << Op([](TarvexSDK& s, const QString&) {
            return s.addText(QString(), QFont(), {0, 0}) != 0;
        }) << false;
        QTest::newRow("renderPreview") << Op([](TarvexSDK& s, const QString&) {
            return !s.renderPreview(QSize(10, 10), Qt::white).isNull();
        }) << true;
        QTest::newRow("exportToBitmap") << Op([](TarvexSDK& s, const QString& dir) {
            return s.exportToBitmap(dir + QStringLiteral("/x.png"), 10, 10, Qt::white);
        }) << true;
        QTest::newRow("importCad of a DXF with text") << Op([](TarvexSDK& s, const QString& dir) {
            const QString path = dir + QStringLiteral("/text.dxf");
            TestFiles::writeFile(path, dxf(kLine + kText).toUtf8());
            return !s.importCad(path).isEmpty();
        }) << false;
        QTest::newRow("importCad of an EZD with text") << Op([](TarvexSDK& s, const QString& dir) {
            return !s.importCad(ezdWithText(dir)).isEmpty();
        }) << false;
        QTest::newRow("importEzd with text") << Op([](TarvexSDK& s, const QString& dir) {
            return !s.importEzd(ezdWithText(dir), true).isEmpty();
        }) << false;
    }

    void textsAreRefused()
    {
        QFETCH(Op, op);
        QFETCH(bool, withText);
        TarvexSDK sdk;
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        // The rendering rows need a text that is already there. It is put straight into the
        // document, because addText is itself refused in this process.
        if (withText)
            doc->addObject(std::make_unique<TestObject>(MarkObjectType::Text));
        // Drops any error left by the setup, so the code and text compared below come from the
        // operation alone.
        sdk.clearError();
        const size_t before = doc->objects().size();
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        QVERIFY(!op(sdk, m_dir.path()));
        QCOMPARE(sdk.lastErrorCode(), Code::Unsupported);
        QCOMPARE(sdk.lastError(), kNoGui);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(doc->objects().size(), before);
        QVERIFY(!QFile::exists(m_dir.filePath("x.png")));
    }

    void dxfOfTextAloneHasNothingToImport()
    {
        TarvexSDK sdk;
        const QString path = m_dir.filePath("only-text.dxf");
        TestFiles::writeFile(path, dxf(kText).toUtf8());
        // The same text that gives Unsupported beside a LINE gives FileCorrupted when it stands
        // alone.
        QVERIFY(sdk.importCad(path).isEmpty());
        QCOMPARE(sdk.lastErrorCode(), Code::FileCorrupted);
        QVERIFY(sdk.lastError().startsWith(QStringLiteral("DXF 文件中无可导入的几何")));
    }

    void withoutTextsTheyWork()
    {
        TarvexSDK sdk;
        const QString path = m_dir.filePath("lines.dxf");
        TestFiles::writeFile(path, dxf(kLine).toUtf8());
        QCOMPARE(sdk.importCad(path).size(), 1);
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        QVERIFY(sdk.addRect({0, 0}, 4, 4) != 0);
        const QImage image = sdk.renderPreview(QSize(20, 20), Qt::white);
        QCOMPARE(image.size(), QSize(20, 20));
        QVERIFY(sdk.exportToBitmap(m_dir.filePath("lines.png"), 20, 20, Qt::white));
        QCOMPARE(QImage(m_dir.filePath("lines.png")).size(), QSize(20, 20));
    }

private:
    QTemporaryDir m_dir;
};

// Creates a QCoreApplication only. QTEST_MAIN in a build with Qt GUI would create a
// QGuiApplication, and the first check in initTestCase would fail.
QTEST_GUILESS_MAIN(TstTarvexSdkImportNoGui)
#include "tst_tarvexsdkimportnogui.moc"
