/*
 * Exercises the text setters of a local TarvexSDK in a process without a GUI application. Each
 * table row wraps one font operation in an SdkOp, and a shared test runs it on a fresh text and
 * checks that it is refused with the same code and message, no signal, an unchanged font size and
 * no undo step. A last test shows that spacing and content can still be set and read back.
 */
#include "objects/marktext.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "sequence/sequencetesthelpers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <functional>
#include <memory>

using Kind = TarvexSDK::TextFontKind;
using SdkOp = std::function<bool(TarvexSDK&, quint64)>;
// Allows the operation to be a table column. The rows wrap their lambdas in SdkOp explicitly,
// because a streamed value must have exactly the type of its column.
Q_DECLARE_METATYPE(SdkOp)

namespace {

const char* const kFontNoGui =
    "未检测到 QGuiApplication：文字渲染依赖 Qt 字体引擎。请使用 QGuiApplication（无窗口可设 QT_QPA_PLATFORM=offscreen），"
    "或使用远程模式 TarvexSDK(host, port)。";

quint64 addText(TarvexSDK& sdk)
{
    // Goes straight to the document and not through the executor, so the undo stack is still empty
    // when the operation runs.
    auto text = std::make_unique<MarkText>();
    text->setText(QStringLiteral("ABC"));
    return TarvexSdkTestAccess::document(sdk)->addObject(std::move(text));
}

} // namespace

// A local SDK in a process with only a QCoreApplication: what reads font
// metrics is refused, the other text setters keep working.
class TstTarvexSdkTextNoGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        // The settings are placed in this directory, so it must be usable first.
        QVERIFY(m_dir.isValid());
        SequenceTest::useFreshSettings(m_dir);
    }

    void fontOperationsAreRefusedSilently_data()
    {
        QTest::addColumn<SdkOp>("op");
        QTest::newRow("setTextPixelSize") << SdkOp([](TarvexSDK& s, quint64 id) { return s.setTextPixelSize(id, 20); });
        QTest::newRow("setTextFontSystem")
            << SdkOp([](TarvexSDK& s, quint64 id) { return s.setTextFontSystem(id, QFont()); });
        QTest::newRow("setFont") << SdkOp([](TarvexSDK& s, quint64 id) { return s.setFont(id, QFont()); });
        QTest::newRow("setTextFontFile")
            << SdkOp([](TarvexSDK& s, quint64 id) { return s.setTextFontFile(id, Kind::Shx, "/a.shx", 9); });
        // Refused before its argument check, like the font setters.
        QTest::newRow("setTextFontFile of kind System")
            << SdkOp([](TarvexSDK& s, quint64 id) { return s.setTextFontFile(id, Kind::System, "", 0); });
        // Returns true if the call succeeded or if px was written. The test demands false, so this
        // one result covers both.
        QTest::newRow("setTextCapHeight") << SdkOp([](TarvexSDK& s, quint64 id) {
            int px = -1;
            const bool ok = s.setTextCapHeight(id, 7.0, &px, nullptr);
            return ok || px != -1;
        });
    }

    void fontOperationsAreRefusedSilently()
    {
        QFETCH(SdkOp, op);
        TarvexSDK sdk;
        const quint64 id = addText(sdk);
        const int size = dynamic_cast<MarkText*>(TarvexSdkTestAccess::document(sdk)->findById(id))
                             ->fontSpec()
                             .font.pixelSize();
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        sdk.clearError();
        QVERIFY(!op(sdk, id));
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Unsupported);
        QCOMPARE(sdk.lastError(), QString::fromUtf8(kFontNoGui));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(dynamic_cast<MarkText*>(TarvexSdkTestAccess::document(sdk)->findById(id))->fontSpec().font.pixelSize(),
                 size);
        // The text was added without a step, so any step found here would come from the refused
        // operation.
        QCOMPARE(TarvexSdkTestAccess::document(sdk)->executor()->undoStack()->count(), 0);
    }

    void otherTextSettersStillWork()
    {
        TarvexSDK sdk;
        const quint64 id = addText(sdk);
        QVERIFY(sdk.setTextCharSpacing(id, 0.4));
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        QCOMPARE(sdk.textCharSpacing(id), 0.4);
        QVERIFY(sdk.setText(id, "XY"));
        QCOMPARE(sdk.textContent(id), QString("XY"));
    }

private:
    // A member, so that the directory outlives every test that uses the settings in it.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TstTarvexSdkTextNoGui)
#include "tst_tarvexsdktextnogui.moc"
