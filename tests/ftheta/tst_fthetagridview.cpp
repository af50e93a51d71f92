/*
 * Drives an FThetaGridView the way a user would and checks what it reports and what it paints.
 * Each test builds its own view and table, sizes the view so that pixel positions can be worked
 * out by hand, hands the table over with setTable, then sends mouse events or paints the view.
 * Colours are read from a grabbed image, while wording and legend layout are read from a
 * TextRecorder that the view renders into. The tests share no state, so they can run in any order.
 */
#include "ftheta/fthetagridview.h"
#include "ftheta/fthetatable.h"

#include "common/languagetexts.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Nodes lie 17.5 mm apart from -35 to 35 on both axes and are numbered row by row from the bottom
// left: index 0 is (-35, -35), 12 is (0, 0) and 18 is (17.5, 17.5).
std::shared_ptr<FThetaTable> fiveByFive()
{
    auto t = std::make_shared<FThetaTable>();
    t->initMeasureGrid(5, 5, 100, 100);
    return t;
}

// Gives each node equal theoretical and real positions, so its error is zero. List order is kept
// as index order, which the tests on reach and bounds depend on.
std::shared_ptr<FThetaTable> nodesAt(const QList<QPointF>& places)
{
    auto t = std::make_shared<FThetaTable>();
    for (const QPointF& p : places) {
        FThetaTable::MeasurePoint m;
        m.theoX = m.realX = p.x();
        m.theoY = m.realY = p.y();
        t->measures << m;
    }
    return t;
}

// Works out the expected pixel without asking the view, so a wrong mapping in the view cannot hide
// itself. The defaults fit only fiveByFive in a 372 x 372 view: 372 less two margins of 36 leaves
// 300 px for 70 mm. For (0, 0) that gives 36 + 35 * 300 / 70 = 186 on both axes. Other tables or
// sizes need their own s, minX and maxY.
QPoint pixelOf(double x, double y, double s = 300.0 / 70.0, double minX = -35, double maxY = 35)
{
    return QPoint(int(std::lround(36 + (x - minX) * s)), int(std::lround(36 + (maxY - y) * s)));
}

// A device that keeps the texts painted on it and nothing else: what the
// view writes, read back without looking at pixels.
class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(const QSize& size)
        : m_size(size)
    {
    }
    ~TextRecorder() override = default;

    struct PlacedText
    {
        QString text;
        QRectF box; // from the baseline start and the font's advance and height
    };
    QStringList texts() const { return m_engine.texts; }
    QList<PlacedText> placedTexts() const { return m_engine.placed; }
    QList<QRectF> ellipses() const { return m_engine.ellipses; }
    // QPaintDevice declares this const yet wants a non-const engine, which is why m_engine is
    // mutable.
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        // Millimetres have to agree with the 96 dpi reported below: 25.4 / 96 is 254 / 960, so 372
        // px come out as 98 mm.
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Stores texts and ellipses in painting order and drops pixmaps, paths and polygons. An entry
    // in texts and the entry at the same index in placed describe the same drawing call.
    struct Engine : QPaintEngine
    {
        QStringList texts;
        QList<PlacedText> placed;
        QList<QRectF> ellipses;
        // Must return true, as QPainter refuses to start on a device whose engine fails to begin,
        // and nothing would be recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            texts << item.text();
            const QFontMetricsF metrics(item.font());
            // The state's transform takes the baseline start to device coordinates, where the
            // tests do their comparing. A baseline lies below the top of the text by the ascent,
            // hence the subtraction for the box.
            const QPointF origin = state->transform().map(at);
            placed << PlacedText{item.text(), QRectF(origin.x(), origin.y() - metrics.ascent(),
                                                     metrics.horizontalAdvance(item.text()), metrics.height())};
        }
        void drawEllipse(const QRectF& r) override { ellipses << state->transform().mapRect(r); }
        Type type() const override { return User; }
    };
    QSize m_size;
    mutable Engine m_engine;
};

// Looks for ideographs between U+3400 and U+9FFF, such as U+672A in the legend. Full-width
// punctuation like U+3002 lies below that range and does not count.
bool hasChinese(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class TestFThetaGridView : public QObject
{
    Q_OBJECT

private slots:
    void nodesSitWhereTheMappingPutsThem();
    void clickWithinElevenPixelsSelects_data();
    void clickWithinElevenPixelsSelects();
    void earlierNodeWinsWithinReach();
    void rightClickAndEmptyClickKeepTheSelection();
    void dotColourFollowsTheError_data();
    void dotColourFollowsTheError();
    void withoutNodesOnlyTheHintIsDrawn();
    void singleColumnWidensTheBounds();
    void hoverFollowsTheMouseAndLeaving();
    void paintedTextsFollowTheLanguage_data();
    void paintedTextsFollowTheLanguage();
    void legendLabelsStayClearOfTheNextDot_data();
    void legendLabelsStayClearOfTheNextDot();
};

// The hint, the legend and the node box are the view's own texts: in the
// English window none of them stays Chinese.
void TestFThetaGridView::paintedTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("withTable");
    QTest::addColumn<QString>("expected"); // one of the texts painted
    // The two rows without a table leave setTable uncalled, which differs from the empty table
    // used in withoutNodesOnlyTheHintIsDrawn.
    QTest::newRow("Chinese, no table") << "zh_CN" << false << "暂无校正表";
    QTest::newRow("English, no table") << "en_US" << false << "No correction table";
    QTest::newRow("Chinese, a grid") << "zh_CN" << true << "未测";
    QTest::newRow("English, a grid") << "en_US" << true << "Unmeasured";
}

void TestFThetaGridView::paintedTextsFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, withTable);
    QFETCH(QString, expected);
    // Stays in scope until the test returns, so the chosen language covers both building and
    // rendering the view.
    const LanguageTexts shownIn(language);
    QVERIFY(shownIn.ready());
    FThetaGridView view;
    view.resize(372, 372);
    if (withTable) {
        // The click needs the table first, because setTable clears the selection.
        view.setTable(fiveByFive());
        // A selected node shows its info box as well.
        QTest::mouseClick(&view, Qt::LeftButton, {}, pixelOf(0, 0));
        QCOMPARE(view.selectedIndex(), 12);
    }
    TextRecorder recorder(view.size());
    view.render(&recorder);
    const QStringList texts = recorder.texts();
    // contains compares whole strings, so the expected text must be painted as one item. On
    // failure the message lists what was painted instead.
    QVERIFY2(texts.contains(expected), qPrintable(texts.join(QLatin1String(" | "))));
    if (language == QLatin1String("en_US")) {
        for (const QString& text : texts)
            QVERIFY2(!hasChinese(text), qPrintable(text));
    }
}

// Each legend label is whole: no dot of the next entry on it, and the last
// one inside the view, in both languages and at the view's smallest width.
void TestFThetaGridView::legendLabelsStayClearOfTheNextDot_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");
    for (const char* language : {"zh_CN", "en_US"}) {
        // Two languages by two widths make four rows, named like "en_US, 260 px".
        for (const int width : {260, 372})
            QTest::addRow("%s, %d px", language, width) << QString::fromLatin1(language) << width;
    }
}

void TestFThetaGridView::legendLabelsStayClearOfTheNextDot()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    const LanguageTexts shownIn(language);
    QVERIFY(shownIn.ready());
    FThetaGridView view;
    view.resize(width, 260);
    view.setTable(fiveByFive());
    TextRecorder recorder(view.size());
    view.render(&recorder);
    // The legend row: the dots centred 14 px above the bottom, the labels
    // beside them.
    const int h = view.height();
    QList<QRectF> dots;
    for (const QRectF& r : recorder.ellipses()) {
        // Grid nodes are ellipses too, so an ellipse must match both the legend's row and its 8 px
        // diameter. At a height of 260 the row is centred on y = 246.
        if (qAbs(r.center().y() - (h - 14)) < 0.5 && qAbs(r.width() - 8) < 0.5)
            dots << r;
    }
    QList<TextRecorder::PlacedText> labels;
    for (const TextRecorder::PlacedText& t : recorder.placedTexts()) {
        // The tolerance is wider than for the dots because the centre of a text box shifts with
        // the font's ascent and height.
        if (qAbs(t.box.center().y() - (h - 14)) < 4)
            labels << t;
    }
    // The loop below indexes four entries in both lists, so a wrong count has to stop the test
    // here.
    QCOMPARE(dots.size(), 4);
    QCOMPARE(labels.size(), 4);
    const auto byX = [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); };
    // Sorting both lists from left to right pairs dot i with label i whatever order the view
    // painted them in.
    std::sort(dots.begin(), dots.end(), byX);
    std::sort(labels.begin(), labels.end(),
              [](const TextRecorder::PlacedText& a, const TextRecorder::PlacedText& b) { return a.box.left() < b.box.left(); });
    QCOMPARE(labels.first().text, language == QLatin1String("en_US") ? QStringLiteral("Unmeasured") : QStringLiteral("未测"));
    for (int i = 0; i < 4; ++i) {
        const QRectF text = labels.at(i).box;
        QVERIFY2(dots.at(i).right() < text.left(), qPrintable(labels.at(i).text));
        // The first three labels must end before the following dot; the fourth has no follower and
        // is held to the view's right edge, for example 260.
        const qreal limit = i + 1 < 4 ? dots.at(i + 1).left() : qreal(width);
        QVERIFY2(text.right() < limit, qPrintable(QStringLiteral("\"%1\" ends at %2, the next dot or the edge at %3")
                                                      .arg(labels.at(i).text).arg(text.right()).arg(limit)));
    }
}

void TestFThetaGridView::nodesSitWhereTheMappingPutsThem()
{
    FThetaGridView view;
    view.resize(372, 372);
    auto t = fiveByFive();
    for (FThetaTable::MeasurePoint& p : t->measures) {
        // An error of 1.0 lies above the 0.5 where red begins, and filled must be set too, since
        // an unfilled node is painted white whatever its error.
        p.realX = p.theoX + 1.0; // every node red
        p.filled = true;
    }
    view.setTable(t);
    QCOMPARE(view.minX(), -35.0);
    QCOMPARE(view.maxY(), 35.0);
    // 300 px of usable width over 70 mm, y up.
    QCOMPARE(view.toPixel(-35, 35), QPointF(36, 36));
    QCOMPARE(view.toPixel(35, -35), QPointF(336, 336));
    QCOMPARE(view.plotRect(), QRectF(36, 36, 300, 300));
    // Reading widget coordinates straight from the image relies on one image pixel per widget
    // pixel.
    const QImage img = view.grab().toImage();
    const QColor red(0xEF, 0x44, 0x44);
    for (const FThetaTable::MeasurePoint& p : t->measures) {
        const QPoint at = pixelOf(p.theoX, p.theoY);
        QCOMPARE(img.pixelColor(at), red);
    }
    // Between two nodes lies the plot background, not a dot.
    QCOMPARE(img.pixelColor(pixelOf(-26.25, -26.25)), QColor(0xF3, 0xF7, 0xFD));
    // Outside the plot: the widget's background.
    QCOMPARE(img.pixelColor(10, 100), QColor(0xF9, 0xFA, 0xFC));
}

void TestFThetaGridView::clickWithinElevenPixelsSelects_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("selected");
    // The reach is a circle that includes its rim: 11 px still hits and 12 px misses. The diagonal
    // row tells a circle from a square, as 9 * 9 + 9 * 9 = 162 exceeds 11 * 11 = 121 although both
    // offsets are below 11.
    QTest::newRow("on the node") << QPoint(0, 0) << 0;
    QTest::newRow("11 px right") << QPoint(11, 0) << 0;
    QTest::newRow("11 px up") << QPoint(0, -11) << 0;
    QTest::newRow("12 px right") << QPoint(12, 0) << -1;
    QTest::newRow("9 px diagonal (12.7)") << QPoint(9, -9) << -1;
}

void TestFThetaGridView::clickWithinElevenPixelsSelects()
{
    QFETCH(QPoint, offset);
    QFETCH(int, selected);
    FThetaGridView view;
    view.resize(372, 372);
    view.setTable(fiveByFive());
    QList<int> reported;
    view.pointSelectedCallback = [&](int i) { reported << i; };
    const QPoint node = pixelOf(-35, -35); // index 0, bottom left
    QCOMPARE(node, QPoint(36, 336));
    QTest::mouseClick(&view, Qt::LeftButton, {}, node + offset);
    QCOMPARE(view.selectedIndex(), selected);
    // A miss must leave the callback uncalled, not call it with -1, so the expected list is empty
    // then.
    QCOMPARE(reported, selected < 0 ? QList<int>() : QList<int>{selected});
}

void TestFThetaGridView::earlierNodeWinsWithinReach()
{
    FThetaGridView view;
    view.resize(372, 372);
    // x spans 0..100 mm (3 px/mm); nodes 0 and 1 lie 1.5 px apart.
    view.setTable(nodesAt({QPointF(0.5, 0), QPointF(0, 0), QPointF(100, 0)}));
    // Uses the view's own mapping because the defaults of pixelOf do not fit these bounds. The
    // click lands on node 1 itself, yet node 0 is within 11 px, so list order decides and not the
    // smaller distance.
    const QPoint second = view.toPixel(0, 0).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, second);
    QCOMPARE(view.selectedIndex(), 0);
}

void TestFThetaGridView::rightClickAndEmptyClickKeepTheSelection()
{
    FThetaGridView view;
    view.resize(372, 372);
    view.setTable(fiveByFive());
    int calls = 0;
    view.pointSelectedCallback = [&](int) { ++calls; };
    QTest::mouseClick(&view, Qt::RightButton, {}, pixelOf(0, 0));
    QCOMPARE(view.selectedIndex(), -1);
    QTest::mouseClick(&view, Qt::LeftButton, {}, pixelOf(0, 0));
    QCOMPARE(view.selectedIndex(), 12);
    // Halfway between neighbours on both axes, 37.5 px each way, and so far beyond the reach of
    // any node.
    QTest::mouseClick(&view, Qt::LeftButton, {}, pixelOf(8.75, 8.75)); // between nodes
    QCOMPARE(view.selectedIndex(), 12);
    // Just the one left click that hit a node may report; the right click and the click on empty
    // space stay silent.
    QCOMPARE(calls, 1);
    // Even a table of the same shape drops the selection, since an index belongs to the table it
    // was picked in.
    view.setTable(fiveByFive());
    QCOMPARE(view.selectedIndex(), -1);
}

void TestFThetaGridView::dotColourFollowsTheError_data()
{
    QTest::addColumn<double>("error");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QColor>("colour");
    // The values at 0.05, 0.15, 0.3 and 0.5 show that a limit belongs to the band it opens: 0.049
    // is still green while 0.05 has the next colour.
    QTest::newRow("0.049") << 0.049 << true << QColor(0x22, 0xC5, 0x5E);
    QTest::newRow("0.05") << 0.05 << true << QColor(0x65, 0xC7, 0x4A);
    QTest::newRow("0.15") << 0.15 << true << QColor(0xEA, 0xB3, 0x08);
    QTest::newRow("0.3") << 0.3 << true << QColor(0xF9, 0x73, 0x16);
    QTest::newRow("0.5") << 0.5 << true << QColor(0xEF, 0x44, 0x44);
    QTest::newRow("unfilled 0.5") << 0.5 << false << QColor(Qt::white);
}

void TestFThetaGridView::dotColourFollowsTheError()
{
    QFETCH(double, error);
    QFETCH(bool, filled);
    QFETCH(QColor, colour);
    FThetaGridView view;
    view.resize(372, 372);
    auto t = fiveByFive();
    FThetaTable::MeasurePoint& centre = t->measures[12];
    // An error along a diagonal, so both axes take part.
    centre.realX = centre.theoX + error * 0.6;
    centre.realY = centre.theoY - error * 0.8;
    centre.filled = filled;
    view.setTable(t);
    const QImage img = view.grab().toImage();
    QCOMPARE(img.pixelColor(pixelOf(0, 0)), colour);
    // The outline: the same colour darkened, grey for an unfilled node.
    const QColor edge = img.pixelColor(pixelOf(0, 0) + QPoint(5, 0));
    const QColor expected = filled ? colour.darker(150) : QColor(0x96, 0xA2, 0xB2);
    // The tolerance of 60 leaves room for blended edge pixels but still rejects the plain fill.
    // For red, darker(150) takes 239 down to about 159, so the undarkened colour is off by 80.
    QVERIFY2(std::abs(edge.red() - expected.red()) < 60 && std::abs(edge.green() - expected.green()) < 60
                 && std::abs(edge.blue() - expected.blue()) < 60,
             qPrintable(edge.name()));
}

void TestFThetaGridView::withoutNodesOnlyTheHintIsDrawn()
{
    FThetaGridView view;
    view.resize(372, 372);
    view.setTable(std::make_shared<FThetaTable>());
    // With no nodes to measure, the bounds fall back to 0..1 and keep a width that can be divided
    // by.
    QCOMPARE(view.minX(), 0.0);
    QCOMPARE(view.maxX(), 1.0);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(186, 186));
    QCOMPARE(view.selectedIndex(), -1);
    const QImage img = view.grab().toImage();
    int hint = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            QVERIFY2(c != QColor(0xF3, 0xF7, 0xFD), "no plot area without nodes");
            // Counts exact matches only, so blended pixels at the edges of letters are left out.
            hint += c == QColor(0x96, 0x9B, 0xA5) ? 1 : 0;
        }
    QVERIFY(hint > 20); // the two-line hint text
}

void TestFThetaGridView::singleColumnWidensTheBounds()
{
    FThetaGridView view;
    view.resize(372, 372);
    view.setTable(nodesAt({QPointF(5, -10), QPointF(5, 0), QPointF(5, 10)}));
    // A width of zero is widened by 0.5 on either side of 5, while the y bounds, which already
    // span 20, stay as they are.
    QCOMPARE(view.minX(), 4.5);
    QCOMPARE(view.maxX(), 5.5);
    QCOMPARE(view.minY(), -10.0);
    QCOMPARE(view.maxY(), 10.0);
    // Dividing by a zero width would give infinity or NaN; this catches such a value reaching a
    // pixel.
    QVERIFY(std::isfinite(view.toPixel(5, 0).x()));
}

void TestFThetaGridView::hoverFollowsTheMouseAndLeaving()
{
    FThetaGridView view;
    // Without tracking, Qt delivers move events only while a button is held down.
    view.setMouseTracking(true);
    view.resize(372, 372);
    view.setTable(fiveByFive());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseMove(&view, pixelOf(0, 0) + QPoint(3, 3));
    // Simulated moves may arrive through the event loop, so the index is polled. The cursor can
    // then be compared at once.
    QTRY_COMPARE(view.hoverIndex(), 12);
    QCOMPARE(view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&view, pixelOf(8.75, 8.75));
    QTRY_COMPARE(view.hoverIndex(), -1);
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(&view, pixelOf(17.5, 17.5));
    QTRY_COMPARE(view.hoverIndex(), 18);
    QEvent leave(QEvent::Leave);
    // sendEvent delivers before it returns, so no polling is needed, and the event may live on the
    // stack.
    QApplication::sendEvent(&view, &leave);
    QCOMPARE(view.hoverIndex(), -1);
    QCOMPARE(view.cursor().shape(), Qt::PointingHandCursor); // kept until the next move
}

// Widgets and fonts need the full application object that this macro creates.
QTEST_MAIN(TestFThetaGridView)
#include "tst_fthetagridview.moc"
