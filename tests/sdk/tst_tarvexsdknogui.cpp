#include "common/testobjects.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "sequence/sequencetesthelpers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// A local SDK in a process that has only a QCoreApplication: everything but
// glyph building and marking texts keeps working.
class TstTarvexSdkNoGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        SequenceTest::useFreshSettings(m_dir);
    }

    void constructorRecordsUnsupportedSilently()
    {
        TarvexSDK sdk;
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Unsupported);
        QCOMPARE(sdk.lastError(),
                 QString("未检测到 QGuiApplication：文字渲染/打标不可用。请改用 QGuiApplication（无窗口可设 "
                         "QT_QPA_PLATFORM=offscreen），或使用远程模式 TarvexSDK(host, port)。"));
        sdk.clearError();
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        QVERIFY(sdk.lastError().isEmpty());
    }

    void markingTextsIsRefusedWithoutSignal()
    {
        TarvexSDK sdk;
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        auto text = std::make_unique<TestObject>(MarkObjectType::Text);
        TarvexSdkTestAccess::document(sdk)->addObject(std::move(text));
        QVERIFY(!sdk.startMarking());
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Unsupported);
        QCOMPARE(sdk.lastError(), QString("文档含文字对象，但当前进程没有 QGuiApplication；打标会在构建字形时崩溃。"
                                          "请改用 QGuiApplication 或远程模式。"));
        QCOMPARE(errors.count(), 0);
    }

    void otherOperationsStillWork()
    {
        TarvexSDK sdk;
        SequenceTest::addRect(*TarvexSdkTestAccess::document(sdk), QRectF(0, 0, 2, 2));
        QVERIFY(!sdk.startMarking()); // no text: the ordinary refusal
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::NotConnected);
        QCOMPARE(sdk.objectCount(), 1);
        sdk.beginMacro("m");
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        sdk.endMacro();
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TstTarvexSdkNoGui)
#include "tst_tarvexsdknogui.moc"
