/*
 * Checks what the F-Theta dialog displays for a table and an optional corrector by reading its
 * labels, its parameter table and its animation state. The first two tests build a "tps" corrector
 * from the table and open the dialog on both, while the others pass a null corrector. No test
 * shows the dialog or runs an event loop: widgets are found by type and text, and the animation is
 * stepped by invoking slots directly, so results do not depend on timing. Texts are compared
 * literally, so a new wording or number format in the dialog fails here.
 */
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetacorrector_factory.h"
#include "ftheta/fthetatable.h"
#include "ftheta/fthetavisualcanvas.h"
#include "ftheta/fthetavisualdialog.h"
#include "ftheta/fthetatesthelpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Needs an item in each cell of the column, because item() returns null for a cell that was never
// set.
QStringList column(const QTableWidget* t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, c)->text();
    return out;
}

// Looks the name up in column 0 and takes the first match. A missing row gives an empty string,
// which looks the same as a row with an empty value.
QString valueOf(const QTableWidget* t, const QString& name)
{
    const int r = int(column(t, 0).indexOf(name));
    return r < 0 ? QString() : t->item(r, 1)->text();
}

bool hasLabel(const QDialog& d, const QString& text)
{
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->text() == text)
            return true;
    return false;
}

} // namespace

class TestFThetaVisualDialog : public QObject
{
    Q_OBJECT

private slots:
    void thinPlateTable()
    {
        // Registration comes before create() looks up "tps"; doing it in each test that needs it
        // lets a single test run alone.
        FThetaCorrectorFactory::registerBuiltins();
        auto table = std::make_shared<FThetaTable>(FThetaTest::grid(5, 5, 100.0, QPointF(0.01, -0.02)));
        auto corrector = FThetaCorrectorFactory::create(QStringLiteral("tps"));
        QVERIFY(corrector);
        QVERIFY(corrector->build(*table, FThetaTest::rawMap(100, 100)));
        FThetaVisualDialog dialog(table, corrector);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("F-Theta 校正可视化"));
        QCOMPARE(dialog.minimumSize(), QSize(1100, 700));
        QCOMPARE(dialog.size(), QSize(1200, 780));
        QVERIFY(dialog.styleSheet().startsWith(QStringLiteral("QDialog { background: #0f172a; }QLabel {")));
        QVERIFY(hasLabel(dialog, QStringLiteral("F-Theta 校正可视化 — 薄板样条（散点友好）")));
        QVERIFY(hasLabel(dialog, QStringLiteral("25 / 25")));

        const QTableWidget* t = dialog.findChild<QTableWidget*>();
        QVERIFY(t);
        const QStringList names = column(t, 0);
        // Compares just the rows up to the separator; the corrector's own rows follow it, and
        // their order is checked in the affine test.
        QCOMPARE(names.mid(0, 6), (QStringList{"算法 id", "算法名", "是否需要 LUT", "幅面", "网格", "——————"}));
        QCOMPARE(valueOf(t, "算法 id"), QStringLiteral("tps"));
        QCOMPARE(valueOf(t, "算法名"), QStringLiteral("薄板样条（散点友好）"));
        QCOMPARE(valueOf(t, "是否需要 LUT"), QStringLiteral("否"));
        QCOMPARE(valueOf(t, "count"), QStringLiteral("25"));
        // 25 nodes with an x and a y each make 50 numbers, too many for the cell, so it ends with
        // the total.
        QVERIFY(valueOf(t, "points").endsWith(QStringLiteral(" ... (共 50 项)")));
        QVERIFY(valueOf(t, "weights").endsWith(QStringLiteral(" ... (共 50 项)")));
        QCOMPARE(valueOf(t, "affine").split(QStringLiteral(", ")).size(), 6);
    }

    // A displacement that is affine in the normalised coordinates
    // (u = x / 50, v = y / 50 on a 100 mm field): the spline's affine part is
    // that map itself and every kernel weight is zero, so each shown figure
    // is known beforehand.
    void thinPlateFiguresOfAnAffineField()
    {
        FThetaCorrectorFactory::registerBuiltins();
        auto table = std::make_shared<FThetaTable>(FThetaTest::grid(5, 5, 100.0));
        for (FThetaTable::MeasurePoint& p : table->measures) {
            const double u = p.theoX / 50.0;
            const double v = p.theoY / 50.0;
            // The spline fits real minus theoretical position, so the expected u term is 0.021 and
            // not 50.021. At the first node u = v = -0.7, which gives an x shift of 0.012 - 0.0147
            // - 0.0238 = -0.0265 mm.
            p.realX = p.theoX + 0.012 + 0.021 * u + 0.034 * v;
            p.realY = p.theoY - 0.025 - 0.013 * u + 0.005 * v;
        }
        auto corrector = FThetaCorrectorFactory::create(QStringLiteral("tps"));
        QVERIFY(corrector->build(*table, FThetaTest::rawMap(100, 100)));
        FThetaVisualDialog dialog(table, corrector);
        const QTableWidget* t = dialog.findChild<QTableWidget*>();
        QVERIFY(t);
        QCOMPARE(column(t, 0), (QStringList{"算法 id", "算法名", "是否需要 LUT", "幅面", "网格", "——————", "affine",
                                            "count", "points", "weights"}));
        QCOMPARE(valueOf(t, "幅面"), QStringLiteral("100.0 × 100.0 mm"));
        QCOMPARE(valueOf(t, "网格"), QStringLiteral("5 × 5"));
        // Constant, u and v terms, each x then y, six decimals.
        QCOMPARE(valueOf(t, "affine"),
                 QStringLiteral("0.012000, -0.025000, 0.021000, -0.013000, 0.034000, 0.005000"));
        QCOMPARE(valueOf(t, "count"), QStringLiteral("25"));
        // The first two nodes at (-35, -35) and (-17.5, -35) mm.
        QCOMPARE(valueOf(t, "points"), QStringLiteral("-0.700000, -0.700000, -0.350000, -0.700000 ... (共 50 项)"));
        const QString weights = valueOf(t, "weights");
        QVERIFY(weights.endsWith(QStringLiteral(" ... (共 50 项)")));
        // Drops the suffix with the total, leaving the four values that a shortened cell shows.
        const QStringList w = weights.left(weights.indexOf(QStringLiteral(" ..."))).split(QStringLiteral(", "));
        QCOMPARE(w.size(), 4);
        // The solver may leave round-off of either sign, and a tiny negative number prints as
        // -0.000000, so both forms count as zero.
        for (const QString& one : w)
            QVERIFY2(one == QStringLiteral("0.000000") || one == QStringLiteral("-0.000000"), qPrintable(one));
    }

    void plainTable()
    {
        auto table = std::make_shared<FThetaTable>(FThetaTest::grid(5, 5, 100.0, QPointF(0.3, 0.4)));
        // Points 9 to 24 become unfilled, which leaves 9 of 25. Their extra 5 mm would push the
        // maximum above 5 mm if they entered the figures.
        for (int i = 9; i < table->measures.size(); ++i) {
            table->measures[i].filled = false;
            table->measures[i].realX += 5.0; // not counted
        }
        // Moves one counted point from (0.3, 0.4) to (1.3, 0.4), so the maximum, sqrt(1.69 + 0.16)
        // = 1.3601, differs from the root mean square.
        table->measures[0].realX += 1.0;
        // With neither an id nor data in the table and no corrector, the name, LUT and separator
        // rows disappear and the id shows as a dash.
        table->correctionAlgorithmId.clear();
        table->algorithmData.clear();
        FThetaVisualDialog dialog(table, nullptr);
        const QTableWidget* t = dialog.findChild<QTableWidget*>();
        QCOMPARE(column(t, 0), (QStringList{"算法 id", "幅面", "网格"}));
        QCOMPARE(valueOf(t, "算法 id"), QStringLiteral("—"));
        QVERIFY(hasLabel(dialog, QStringLiteral("9 / 25")));
        QVERIFY(hasLabel(dialog, QStringLiteral("F-Theta 校正可视化")));
        // sqrt((8 x 0.25 + 1.3^2 + 0.4^2) / 9)
        QVERIFY(hasLabel(dialog, QStringLiteral("0.6540 mm")));
        QVERIFY(hasLabel(dialog, QStringLiteral("1.3601 mm")));
    }

    void animation()
    {
        auto table = std::make_shared<FThetaTable>(FThetaTest::grid(3, 3));
        FThetaVisualDialog dialog(table, nullptr);
        QVERIFY(dialog.isAnimating());
        QCOMPARE(dialog.canvas()->progress(), 0.0);
        // The run takes 94 ticks: after 93 it is still going, and the next one stops it with
        // progress at exactly 1.
        for (int i = 0; i < 93; ++i)
            QMetaObject::invokeMethod(&dialog, "onAnimationTick", Qt::DirectConnection);
        QVERIFY(dialog.isAnimating());
        QMetaObject::invokeMethod(&dialog, "onAnimationTick", Qt::DirectConnection);
        QVERIFY(!dialog.isAnimating());
        QCOMPARE(dialog.canvas()->progress(), 1.0);

        QMetaObject::invokeMethod(&dialog, "onReplayClicked", Qt::DirectConnection);
        QVERIFY(dialog.isAnimating());
        QCOMPARE(dialog.canvas()->progress(), 0.0);
        // The button is recognised by its caption, so the text here must match the dialog's to the
        // character, double space included.
        QPushButton* reset = nullptr;
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("⟲  复位视图"))
                reset = b;
        QVERIFY(reset);
        // click() calls connected slots at once. Resetting in mid-run stops the animation at its
        // end state, progress 1, not at 0.
        reset->click();
        QVERIFY(!dialog.isAnimating());
        QCOMPARE(dialog.canvas()->progress(), 1.0);
    }
};

QTEST_MAIN(TestFThetaVisualDialog)
#include "tst_fthetavisualdialog.moc"
