/*
 * Runs under a plain QCoreApplication and checks that a local TarvexSDK turns down textInfo and
 * measureText before it touches any font. One table-driven test sends both calls through the same
 * checks: code, message, no signal, out structs unchanged. A second test shows that numbering
 * calls are not held back by this rule.
 */
#include "sdk/tarvexsdk.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

// Reading and measuring texts need Qt's font engine: without a
// QGuiApplication a local SDK refuses them as it refuses the font setters,
// silently, instead of crashing in the font metrics.
class TstTarvexSdkTextInfoNoGui : public QObject
{
    Q_OBJECT

private slots:
    // Guards the premise: with a GUI application the refusals below would not occur.
    void initTestCase() { QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance())); }

    void refusedWithTheFontSettersText_data()
    {
        QTest::addColumn<bool>("measure");
        QTest::newRow("textInfo") << false;
        QTest::newRow("measureText") << true;
    }

    void refusedWithTheFontSettersText()
    {
        QFETCH(bool, measure);
        TarvexSDK sdk;
        sdk.clearError();
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        TarvexSDK::TextInfo info;
        info.name = QStringLiteral("untouched");
        TarvexSDK::TextMetrics metrics;
        metrics.pixelSize = 7;
        TarvexSDK::TextMeasureRequest request;
        request.text = QStringLiteral("A");
        request.font.setPixelSize(20);
        // Id 1 does not exist in the new document, yet the missing font engine is reported, so
        // that check comes first.
        const bool ok = measure ? sdk.measureText(request, &metrics) : sdk.textInfo(1, &info);
        QVERIFY(!ok);
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Unsupported);
        QCOMPARE(sdk.lastError(),
                 QString("未检测到 QGuiApplication：文字渲染依赖 Qt 字体引擎。请使用 QGuiApplication（无窗口可设 "
                         "QT_QPA_PLATFORM=offscreen），或使用远程模式 TarvexSDK(host, port)。"));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(info.name, QString("untouched"));
        QCOMPARE(metrics.pixelSize, 7);
    }

    void numberingNeedsNoFontEngine()
    {
        TarvexSDK sdk;
        // The complaint is about the object, not the font engine. The reset of an empty list then
        // returns -1 but leaves the code at None.
        QVERIFY(!sdk.setNumbering(1, {}));
        QCOMPARE(sdk.lastError(), QString("对象不是文字或条码：id=1"));
        QCOMPARE(sdk.numberingReset({}), -1);
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
    }
};

QTEST_GUILESS_MAIN(TstTarvexSdkTextInfoNoGui)
#include "tst_tarvexsdktextinfonogui.moc"
