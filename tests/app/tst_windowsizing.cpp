/*
 * Checks the sizes that WindowSizing::forScreen derives from a screen size. QtTest fills a table
 * from sizes_data and runs sizes once per row, so each row is one screen with its six expected
 * results. The columns are fetched by name, and the values in a row must follow the column order.
 */
#include "app/windowsizing.h"

#include <QtTest>

class TestWindowSizing : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("layers");
        QTest::addColumn<int>("debug");
        QTest::newRow("1920x1040") << QSize(1920, 1040) << QSize(1024, 640) << 22 << QSize(1400, 900) << 340 << 280
                                   << 160;
        // The window here is 92 % of the screen, rounded down: 1366 × 0.92 = 1256.72 gives 1256,
        // and 728 × 0.92 = 669.76 gives 669. The minimum height is 728 − 100 = 628.
        QTest::newRow("1366x728") << QSize(1366, 728) << QSize(1024, 628) << 16 << QSize(1256, 669) << 300 << 245
                                  << 120;
        // The window never passes the screen.
        QTest::newRow("1024x600") << QSize(1024, 600) << QSize(924, 500) << 16 << QSize(1024, 600) << 225 << 184
                                  << 120;
        QTest::newRow("640x480") << QSize(640, 480) << QSize(640, 480) << 16 << QSize(640, 480) << 200 << 180 << 120;
        // An invalid size, as with no screen at all, yields the same result as 1280x800.
        QTest::newRow("no screen") << QSize() << QSize(1024, 640) << 18 << QSize(1177, 736) << 281 << 230 << 140;
        QTest::newRow("800 high") << QSize(1280, 800) << QSize(1024, 640) << 18 << QSize(1177, 736) << 281 << 230
                                  << 140;
        // One pixel below 800 the icon and debug panel drop a step.
        QTest::newRow("799 high") << QSize(1280, 799) << QSize(1024, 640) << 16 << QSize(1177, 735) << 281 << 230
                                  << 120;
    }

    void sizes()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, minimum);
        QFETCH(int, icon);
        QFETCH(QSize, window);
        QFETCH(int, list);
        QFETCH(int, layers);
        QFETCH(int, debug);
        const WindowSizing s = WindowSizing::forScreen(screen);
        QCOMPARE(s.minimumSize, minimum);
        QCOMPARE(s.toolBarIcon, icon);
        QCOMPARE(s.windowSize, window);
        QCOMPARE(s.graphicListWidth, list);
        QCOMPARE(s.layerPanelWidth, layers);
        QCOMPARE(s.debugPanelHeight, debug);
    }
};

QTEST_MAIN(TestWindowSizing)
#include "tst_windowsizing.moc"
