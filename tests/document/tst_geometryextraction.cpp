/*
 * Checks how a document turns its objects into the point lists that get marked, how it measures
 * bounds, and how bakeTransform works a matrix into the objects' placements. Small helpers build
 * scenes from test objects and groups; the raw pointers they return belong to the document.
 * Expected geometry mostly comes from the objects' own world paths, read before a bake or next to
 * an extraction, and is compared point by point. A recording paint device captures what a preview
 * draws, and a helper thread holds the document lock for the cases where the lock is taken.
 */
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/pathutils.h"
#include "fill/fillalgorithm.h"

#include <QPaintEngine>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>
#include <climits>
#include <cmath>
#include <thread>
#include <type_traits>

namespace {

using Polylines = QList<QList<QPointF>>;

// An L shape: no symmetry, so a mirror can never pass for a turn.
QPainterPath lShape()
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(4, 0);
    p.lineTo(4, 1);
    p.lineTo(1, 1);
    p.lineTo(1, 3);
    p.lineTo(0, 3);
    p.closeSubpath();
    return p;
}

// Differs from TestObject only in its answer to prefersBitmap; the path works as before, so its
// outline can still be checked.
class BitmapObject : public TestObject
{
public:
    bool prefersBitmap() const override { return true; }
};

// The path is set before the document takes the object over. The returned pointer is not owned by
// the caller and lasts as long as the object stays in the document. The type argument counts only
// for a plain TestObject.
template<typename T = TestObject>
T* add(MarkDocument& doc, const QPainterPath& path = lShape(), MarkObjectType type = MarkObjectType::Shape)
{
    std::unique_ptr<T> o;
    // The choice is made at compile time because subclasses such as BitmapObject have no
    // constructor that takes a type; an ordinary if would not compile for them.
    if constexpr (std::is_same_v<T, TestObject>)
        o = std::make_unique<T>(type);
    else
        o = std::make_unique<T>();
    o->setPath(path);
    T* raw = o.get();
    doc.addObject(std::move(o));
    return raw;
}

MarkGroup* addGroup(MarkDocument& doc, MarkGroup* parent = nullptr)
{
    auto g = std::make_unique<MarkGroup>();
    MarkGroup* raw = g.get();
    doc.addObject(std::move(g));
    // Nesting is linked on both sides after the new group has been added, the same two steps as in
    // adopt.
    if (parent) {
        raw->setParentGroupId(parent->id());
        parent->addChild(raw->id());
    }
    return raw;
}

void adopt(MarkGroup* group, MarkObject* child)
{
    child->setParentGroupId(group->id());
    group->addChild(child->id());
}

// Fields not set here keep the FillParams defaults, so such a fill runs once and draws its
// outline.
FillParams parallel(double spacing, double angle = 0.0, double inset = 0.0)
{
    FillParams f;
    f.type = FillParams::Parallel;
    f.spacing = spacing;
    f.angle = angle;
    f.inset = inset;
    return f;
}

QList<quint64> idsOf(const QList<ObjectPoints>& list)
{
    QList<quint64> ids;
    for (const ObjectPoints& p : list)
        ids << p.id;
    return ids;
}

// The result points into the list that was passed in, or is null if the id has no entry. Keep the
// list in a variable: a pointer into a temporary would dangle after the statement.
const ObjectPoints* entryFor(const QList<ObjectPoints>& list, quint64 id)
{
    for (const ObjectPoints& p : list) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

// Points are matched by index, with the tolerance applied to x and y separately. The same shape
// begun at another corner, or run the other way round, does not count as equal.
bool samePoints(const QList<QPointF>& a, const QList<QPointF>& b, double tolerance = 1e-9)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].x() - b[i].x()) > tolerance || std::abs(a[i].y() - b[i].y()) > tolerance)
            return false;
    }
    return true;
}

// Breaks between lines matter as well: two lines of two points never equal one line of four.
bool sameLines(const Polylines& a, const Polylines& b, double tolerance = 1e-9)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!samePoints(a[i], b[i], tolerance))
            return false;
    }
    return true;
}

QList<QPointF> worldOutline(const MarkObject& o)
{
    return PathUtils::pathToFlatPoints(o.worldPath());
}

// Records what a painter draws, each path already in device coordinates,
// with the colour of the pen it was drawn with.
class RecordingEngine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating them, so paths arrive untransformed and
    // this class applies the transform itself.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        // An update carries only what changed, as told by the flags. Transform and pen are
        // therefore remembered until the next change.
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
    }
    void drawPath(const QPainterPath& path) override
    {
        // The path is mapped at once, since the transform may be a different one by the next call.
        drawn.append({m_pen.color().rgba(), m_transform.map(path)});
    }
    // Pure virtual in QPaintEngine, so it must exist; pixmaps are not recorded.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    Type type() const override { return QPaintEngine::User; }

    QList<QPair<QRgb, QPainterPath>> drawn;

private:
    QTransform m_transform;
    QPen m_pen;
};

class RecordingDevice : public QPaintDevice
{
public:
    // QPaintDevice declares this const yet hands out a non-const engine, hence the mutable member.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingEngine& engine() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmWidthMM:
        case PdmHeightMM:
            // Agrees with the other metrics: 1000 pixels at 96 per inch are 10.42 inches, or about
            // 265 mm.
            return 265;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale, which gives a ratio of 1.
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    mutable RecordingEngine m_engine;
};

// Holds the document lock on another thread for the lifetime of the scope.
class LockHolder
{
public:
    // Locking and unlocking both happen on the helper thread. The constructor waits until the
    // attempt has been made, so locked() is settled as soon as the object exists.
    explicit LockHolder(MarkDocument& doc)
        : m_thread([this, &doc] {
            m_locked = doc.tryLock();
            // The flag is written before this release and read after the matching acquire, so the
            // two threads do not race on it.
            m_ready.release();
            m_release.acquire();
            if (m_locked)
                doc.unlock();
        })
    {
        m_ready.acquire();
    }
    ~LockHolder()
    {
        // The thread sleeps until this release; joining first would wait forever. The document has
        // to outlive the holder, because the thread unlocks it here.
        m_release.release();
        m_thread.join();
    }
    bool locked() const { return m_locked; }

private:
    QSemaphore m_ready;
    QSemaphore m_release;
    bool m_locked = false;
    // Declared last so that it is constructed last: the thread starts at once and uses the
    // semaphores and the flag above.
    std::thread m_thread;
};

struct Placement
{
    QPointF position;
    double rotation;
    QPointF scale;
    bool operator==(const Placement& o) const
    {
        // QPointF's == allows for rounding, while the rotation has to match exactly.
        return position == o.position && rotation == o.rotation && scale == o.scale;
    }
};

QList<Placement> placements(const MarkDocument& doc)
{
    QList<Placement> all;
    for (const auto& o : doc.objects())
        all << Placement{o->position(), o->rotation(), o->scale()};
    return all;
}

// Top-level objects of every kind the bake must keep looking the same:
// plain, rotated about an origin with an uneven scale, mirrored under the
// aspect lock, and a mirrored group holding a rotated child and a nested
// group with a mirrored child.
void buildBakeScene(MarkDocument& doc)
{
    TestObject* plain = add(doc);
    plain->setPosition({3, 4});

    TestObject* rotated = add(doc);
    rotated->setOrigin({1, 1});
    rotated->setRotation(30);
    rotated->setKeepAspect(false);
    rotated->setScale({2, 2});
    rotated->setPosition({-6, 2});

    TestObject* mirrored = add(doc);
    mirrored->setKeepAspect(false);
    mirrored->setScale({-1, 1});
    // The lock is lifted only while the factors of opposite sign are set, then restored, so the
    // bake meets an object that is mirrored and has the lock on.
    mirrored->setKeepAspect(true);
    mirrored->setRotation(40);
    mirrored->setPosition({1, -5});

    TestObject* turned = add(doc);
    // Qt applies the left factor first, so this turns by 25 degrees and then shifts: (1, 0) goes
    // to about (0.91, 0.42) and on to (1.91, 2.42). The turn does not show in rotation().
    turned->setExtraTransform(QTransform().rotate(25) * QTransform::fromTranslate(1, 2));
    turned->setPosition({8, 8});

    MarkGroup* group = addGroup(doc);
    TestObject* child = add(doc);
    adopt(group, child);
    child->setRotation(20);
    child->setPosition({2, 0});
    MarkGroup* nested = addGroup(doc, group);
    nested->setRotation(-30);
    TestObject* inner = add(doc);
    adopt(nested, inner);
    inner->setKeepAspect(false);
    inner->setScale({1, -1});
    inner->setPosition({0, 5});
    // Children are placed relative to their group, so moving, turning and mirroring the group
    // carries along everything built above.
    group->setPosition({10, 0});
    group->setRotation(15);
    group->setKeepAspect(false);
    group->setScale({-1, 1});
}

} // namespace

class TestGeometryExtraction : public QObject
{
    Q_OBJECT
private slots:
    // ---- order ---------------------------------------------------------------------

    void markingOrderIsStable()
    {
        MarkDocument doc;
        const int orders[] = {5, 2, 5, 2};
        QList<quint64> ids;
        for (int order : orders) {
            TestObject* o = add(doc);
            o->setMarkOrder(order);
            ids << o->id();
        }
        // Equal orders keep the sequence in which the objects were added: the two with order 2
        // come first, at indices 1 and 3, then the two with order 5, at 0 and 2.
        QCOMPARE(idsOf(doc.extractAllPaths()), (QList<quint64>{ids[1], ids[3], ids[0], ids[2]}));
    }

    void layerOrderThenMarkOrder()
    {
        MarkDocument doc;
        struct Spec { quint64 slot; int order; };
        const Spec specs[] = {{3, 0}, {1, 9}, {1, 4}, {3, -1}};
        QList<quint64> ids;
        for (const Spec& s : specs) {
            TestObject* o = add(doc);
            o->setLayerId(s.slot);
            o->setMarkOrder(s.order);
            ids << o->id();
        }
        // The layer decides first and the mark order only within it. Layer 1 gives orders 4 and 9,
        // layer 3 gives -1 and 0; a negative order is valid and sorts ahead of zero.
        QCOMPARE(idsOf(doc.extractAllPathsByLayerOrder()),
                 (QList<quint64>{ids[2], ids[1], ids[3], ids[0]}));
        QCOMPARE(idsOf(doc.extractPathsBySlot(1)), (QList<quint64>{ids[2], ids[1]}));
        QCOMPARE(idsOf(doc.extractPathsBySlot(3)), (QList<quint64>{ids[3], ids[0]}));
        QVERIFY(doc.extractPathsBySlot(2).isEmpty());
        const QList<ObjectPoints> all = doc.extractAllPaths();
        QCOMPARE(entryFor(all, ids[1])->layer, 1);
    }

    // ---- what is kept ------------------------------------------------------------------

    void visibility()
    {
        MarkDocument doc;
        TestObject* hidden = add(doc);
        hidden->setLayerId(4);
        hidden->setVisible(false);
        QVERIFY(doc.extractAllPaths().isEmpty());
        QVERIFY(doc.extractPathsBySlot(4).isEmpty());
        QVERIFY(doc.extractAllPathsByLayerOrder().isEmpty());
        QVERIFY(doc.extractAllPoints().isEmpty());

        MarkGroup* group = addGroup(doc);
        group->setFillParams(0, parallel(0.5));
        TestObject* child = add(doc);
        adopt(group, child);
        group->setVisible(false);
        // Hiding a group drops the group's own fill entry but does not hide its children, which
        // follow their own flag.
        QCOMPARE(idsOf(doc.extractAllPaths()), QList<quint64>{child->id()});
    }

    // A shape with an outline count of 0 and no fill leaves nothing to mark and is dropped, as is
    // an empty group. IO and timer objects are steps in the sequence and stay without geometry;
    // the path, fill and fill-first flag given to the IO object must not reach its entry.
    void emptyObjectsDroppedStepsKept()
    {
        MarkDocument doc;
        TestObject* bare = add(doc);
        bare->setOutlineRepeatCount(0);
        TestObject* io = add(doc, lShape(), MarkObjectType::IO);
        io->setFillFirst(true);
        io->setFillParams(0, parallel(0.5));
        TestObject* timer = add(doc, QPainterPath(), MarkObjectType::Timer);
        MarkGroup* emptyGroup = addGroup(doc);
        (void)emptyGroup;
        const QList<ObjectPoints> all = doc.extractAllPaths();
        QCOMPARE(idsOf(all), (QList<quint64>{io->id(), timer->id()}));
        for (const ObjectPoints& p : all) {
            QVERIFY(p.outline.isEmpty());
            QVERIFY(!p.fillFirst);
            for (const ObjectPoints::Fill& f : p.fills) {
                // Layer -1 marks an unused fill slot, which goes with no lines and a count of 1.
                QCOMPARE(f.layer, -1);
                QVERIFY(f.lines.isEmpty());
                QCOMPARE(f.repeat, 1);
            }
        }
        QCOMPARE(all[0].type, MarkObjectType::IO);
        QCOMPARE(all[1].type, MarkObjectType::Timer);
    }

    void outlineIsTheWorldMarkPath()
    {
        MarkDocument doc;
        TestObject* o = add(doc);
        o->setRotation(30);
        o->setPosition({5, 5});
        o->setOutlineRepeatCount(3);
        o->setFillFirst(true);
        o->setLayerId(6);
        const QList<ObjectPoints> all = doc.extractAllPaths();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].type, MarkObjectType::Shape);
        QCOMPARE(all[0].layer, 6);
        QCOMPARE(all[0].outlineRepeat, 3);
        QVERIFY(all[0].fillFirst);
        // The count of 3 travels as a number only; the outline itself holds the points once.
        QVERIFY(sameLines(all[0].outline, o->worldPoints()));
        // extractAllPoints joins the separate lines end to end, so the breaks between them are
        // gone from its result.
        QList<QPointF> flat;
        for (const auto& line : o->worldPoints())
            flat << line;
        QVERIFY(samePoints(doc.extractAllPoints(), flat));
    }

    void fillEntries_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("repeatCount");
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("repeat");
        QTest::newRow("active group") << int(FillParams::Parallel) << 0.5 << 3 << 9 << 3;
        // The threshold itself still counts as no fill. An inactive slot does not carry its count
        // along either: 3 becomes 1.
        QTest::newRow("spacing 1e-6 is inactive") << int(FillParams::Parallel) << 1e-6 << 3 << -1 << 1;
        QTest::newRow("type 0 is inactive") << int(FillParams::None) << 0.5 << 3 << -1 << 1;
        QTest::newRow("repeat 0 becomes 1") << int(FillParams::Cross) << 0.5 << 0 << 9 << 1;
        QTest::newRow("negative repeat becomes 1") << int(FillParams::Parallel) << 0.5 << -4 << 9 << 1;
    }
    void fillEntries()
    {
        QFETCH(int, type);
        QFETCH(double, spacing);
        QFETCH(int, repeatCount);
        QFETCH(int, layer);
        QFETCH(int, repeat);
        MarkDocument doc;
        doc.setGeometryDebounceMs(0);
        TestObject* o = add(doc, TestObject::rect(0, 0, 10, 10));
        // With a turned object, fill lines left in object coordinates would not match the world
        // fill path.
        o->setRotation(10);
        FillParams f = parallel(spacing);
        f.type = type;
        f.repeatCount = repeatCount;
        f.fillLayer = 9;
        // The middle slot is used so that the unused neighbours on both sides can show a mix-up of
        // indices.
        o->setFillParams(1, f);
        const QList<ObjectPoints> all = doc.extractAllPaths();
        QCOMPARE(all.size(), 1);
        const ObjectPoints::Fill& entry = all[0].fills[1];
        QCOMPARE(entry.layer, layer);
        QCOMPARE(entry.repeat, repeat);
        QCOMPARE(entry.lines.isEmpty(), layer < 0);
        if (layer >= 0)
            QVERIFY(sameLines(entry.lines, PathUtils::pathToPoints(o->worldFillPath(1))));
        QCOMPARE(all[0].fills[0].layer, -1);
        QCOMPARE(all[0].fills[2].layer, -1);
    }

    void bitmapObjectsGiveTheirOutlineOnly()
    {
        MarkDocument doc;
        auto* o = add<BitmapObject>(doc, TestObject::rect(0, 0, 5, 5));
        // A plain shape with this count would lose its outline, as in
        // emptyObjectsDroppedStepsKept. For a bitmap object the outline must come through anyway,
        // and the fill must not.
        o->setOutlineRepeatCount(0);
        o->setFillParams(0, parallel(0.5));
        const QList<ObjectPoints> all = doc.extractAllPaths();
        QCOMPARE(all.size(), 1);
        QVERIFY(!all[0].outline.isEmpty());
        QCOMPARE(all[0].fills[0].layer, -1);
        QVERIFY(all[0].fills[0].lines.isEmpty());
    }

    // Right after an edit (or a load) the fill cache is stale until the
    // deferred rebuild runs; marking must not lose the fill meanwhile.
    void staleFillCacheIsRebuiltForMarking()
    {
        MarkDocument doc;
        // The delay is long and no event loop runs in between, so the deferred rebuild cannot get
        // in before the extraction.
        doc.setGeometryDebounceMs(1000);
        TestObject* o = add(doc, TestObject::rect(0, 0, 10, 10));
        o->setFillParams(0, parallel(1.0));
        o->setPath(TestObject::rect(0, 0, 20, 4));
        // Guards the premise: with a valid cache the rest would prove nothing.
        QVERIFY(!o->isGeometryCacheValid());
        const QList<ObjectPoints> all = doc.extractAllPaths();
        QCOMPARE(all.size(), 1);
        QVERIFY(!all[0].fills[0].lines.isEmpty());
        QVERIFY(sameLines(all[0].fills[0].lines, PathUtils::pathToPoints(o->worldFillPath(0))));
        // The old square was 10 high and the new one is 4, so a line from the stale hatch would
        // show up with y above 4.
        for (const auto& line : all[0].fills[0].lines) {
            for (const QPointF& p : line)
                QVERIFY(p.y() >= -1e-9 && p.y() <= 4 + 1e-9);
        }
    }

    void groupsGiveFillsButNoOutline()
    {
        MarkDocument doc;
        MarkGroup* group = addGroup(doc);
        TestObject* child = add(doc, TestObject::rect(0, 0, 8, 8));
        adopt(group, child);
        group->setRotation(45);
        group->setFillParams(2, parallel(0.5));
        const QList<ObjectPoints> all = doc.extractAllPaths();
        const ObjectPoints* g = entryFor(all, group->id());
        QVERIFY(g);
        QCOMPARE(g->type, MarkObjectType::Group);
        // The count is 0 and the outline empty because the child brings its own outline in its own
        // entry, checked at the end.
        QCOMPARE(g->outlineRepeat, 0);
        QVERIFY(g->outline.isEmpty());
        QVERIFY(!g->fills[2].lines.isEmpty());
        QVERIFY(sameLines(g->fills[2].lines, PathUtils::pathToPoints(group->worldFillPath(2))));
        QVERIFY(entryFor(all, child->id()));
    }

    // What the group preview draws for a nested group's hatch is what is
    // marked, line for line, also when the nested group is turned, scaled
    // unevenly and inset (where a hatch over its world outline differs).
    void nestedGroupPreviewMatchesExtraction()
    {
        MarkDocument doc;
        doc.setGeometryDebounceMs(0);
        MarkGroup* outer = addGroup(doc);
        MarkGroup* nested = addGroup(doc, outer);
        adopt(nested, add(doc, TestObject::rect(0, 0, 12, 6)));
        adopt(nested, add(doc, TestObject::rect(2, 8, 5, 5)));
        nested->setKeepAspect(false);
        nested->setScale({2, 1.5});
        nested->setRotation(30);
        nested->setPosition({4, -3});
        FillParams f = parallel(0.7, 15, 0.4);
        // The children keep their own layer, so this layer's colour is what tells the hatch from
        // their outlines in the recording below.
        f.fillLayer = 5;
        nested->setFillParams(0, f);
        outer->setPosition({20, 10});
        outer->setRotation(-50);

        RecordingDevice device;
        {
            QPainter painter(&device);
            // paintChildren draws in the outer group's coordinates. Starting from that group's
            // world transform makes the recorded device coordinates world coordinates, comparable
            // with the extraction.
            painter.setWorldTransform(outer->worldTransform());
            outer->paintChildren(painter);
        }
        Polylines previewed;
        const QRgb fillColor = MarkDocument::defaultLayerColor(5).rgba();
        for (const auto& [color, path] : device.engine().drawn) {
            if (color == fillColor)
                previewed << PathUtils::pathToPoints(path);
        }
        const QList<ObjectPoints> all = doc.extractAllPaths();
        const ObjectPoints* marked = entryFor(all, nested->id());
        QVERIFY(marked);
        QCOMPARE(marked->fills[0].layer, 5);
        QVERIFY(!previewed.isEmpty());
        // The tolerance is wider than the default since the two sides pass through different
        // chains of transforms, each with its own rounding.
        QVERIFY(sameLines(marked->fills[0].lines, previewed, 1e-7));

        // Counter-check that the scene can tell the two methods apart. Spacing and inset apply
        // before the group is scaled: an inset of 0.4 becomes 0.8 along one axis and 0.6 along the
        // other, while a hatch over the world outline would keep 0.4 on both.
        const Polylines overWorldOutline =
            PathUtils::pathToPoints(FillAlgorithm::generate(nested->worldPath(), f));
        QVERIFY(!sameLines(overWorldOutline, previewed, 1e-3));
    }

    // ---- bounds ----------------------------------------------------------------------

    void allObjectsBounds()
    {
        MarkDocument doc;
        QCOMPARE(doc.allObjectsBounds(true), QRectF(0, 0, 0, 0));
        TestObject* point = add(doc, QPainterPath());
        // Placed far out so that it would show: an object without a path must not stretch the box
        // to -20.
        point->setPosition({-20, -20});
        QCOMPARE(doc.allObjectsBounds(false), QRectF(0, 0, 0, 0));
        add(doc, TestObject::rect(0, 0, 2, 2));
        // A level line has bounds of zero height, for which QRectF::isEmpty() is true. It must
        // count all the same, and it alone brings the left edge to -3.
        QPainterPath line;
        line.moveTo(-3, 1);
        line.lineTo(-1, 1);
        add(doc, line);
        TestObject* hidden = add(doc, TestObject::rect(10, 10, 1, 1));
        hidden->setVisible(false);
        QCOMPARE(doc.allObjectsBounds(true), QRectF(-3, 0, 5, 2));
        // Passing false takes in the hidden square, which ends at (11, 11): from -3 to 11 is 14
        // wide, from 0 to 11 is 11 high.
        QCOMPARE(doc.allObjectsBounds(false), QRectF(-3, 0, 14, 11));
    }

    void objectsBounds()
    {
        MarkDocument doc;
        TestObject* a = add(doc, TestObject::rect(0, 0, 2, 2));
        a->setPosition({1, 1});
        TestObject* empty = add(doc, QPainterPath());
        TestObject* hidden = add(doc, TestObject::rect(5, 5, 1, 3));
        hidden->setVisible(false);
        // Unlike allObjectsBounds(true), a list of ids includes hidden objects. The box runs from
        // (1, 1) to (6, 8); the unknown id and the object without a path are passed over.
        QCOMPARE(doc.objectsBounds({a->id(), 999, empty->id(), hidden->id()}), QRectF(1, 1, 5, 7));
        QCOMPARE(doc.objectsBounds({999, empty->id()}), QRectF(0, 0, 0, 0));
        QCOMPARE(doc.objectsBounds({}), QRectF(0, 0, 0, 0));
    }

    // ---- bake ------------------------------------------------------------------------------

    void bakeKeepsWorldGeometry_data()
    {
        QTest::addColumn<QTransform>("t");
        QTest::newRow("translation (5, -3)") << QTransform::fromTranslate(5, -3);
        // Shift the centre to the origin, turn, shift back: (3, 1) goes to (1, 0), then (0, 1),
        // and ends at (2, 2).
        QTest::newRow("rotation 90 about (2, 1)")
            << QTransform::fromTranslate(-2, -1) * QTransform().rotate(90)
                * QTransform::fromTranslate(2, 1);
        QTest::newRow("rotation 33") << QTransform().rotate(33);
        QTest::newRow("mirror in x") << QTransform::fromScale(-1, 1);
        // The determinant is -1, so no mere rotation will do; the mirror has to end up in the sign
        // of a scale factor.
        QTest::newRow("mirror in y after a turn") << QTransform().rotate(33) * QTransform::fromScale(1, -1);
        QTest::newRow("scale 2, then shift") << QTransform::fromScale(2, 2) * QTransform::fromTranslate(1, 1);
    }
    void bakeKeepsWorldGeometry()
    {
        QFETCH(QTransform, t);
        MarkDocument doc;
        buildBakeScene(doc);
        // Worked out before the bake, which changes the objects in place. The shapes have straight
        // edges only, so mapping the corner points is the same as mapping the whole path.
        QList<QList<QPointF>> expectedPoints;
        for (const auto& o : doc.objects()) {
            QList<QPointF> mapped;
            for (const QPointF& p : worldOutline(*o))
                mapped << t.map(p);
            expectedPoints << mapped;
        }
        QString error;
        QVERIFY2(doc.bakeTransform(t, &error), qPrintable(error));
        QVERIFY(!doc.isLocked());
        for (std::size_t i = 0; i < doc.objects().size(); ++i) {
            const MarkObject& o = *doc.objects()[i];
            QVERIFY2(samePoints(worldOutline(o), expectedPoints[qsizetype(i)], 1e-9),
                     qPrintable(QStringLiteral("object %1").arg(o.id())));
            // A zero or non-finite determinant would mean that an object was flattened or its
            // placement ruined.
            const double det = o.worldTransform().determinant();
            QVERIFY(std::isfinite(det) && det != 0);
        }
    }

    void bakeOfATranslationOnlyMoves()
    {
        MarkDocument doc;
        buildBakeScene(doc);
        const QList<Placement> before = placements(doc);
        QVERIFY(doc.bakeTransform(QTransform::fromTranslate(5, -3)));
        const QList<Placement> after = placements(doc);
        for (std::size_t i = 0; i < doc.objects().size(); ++i) {
            const MarkObject& o = *doc.objects()[i];
            const Placement& b = before[qsizetype(i)];
            const Placement& a = after[qsizetype(i)];
            QCOMPARE(a.rotation, b.rotation);
            QCOMPARE(a.scale, b.scale);
            // Only objects without a parent take the shift. Children follow their group, so
            // shifting them too would move them by (5, -3) twice.
            if (o.parentGroupId() == 0)
                QCOMPARE(a.position, b.position + QPointF(5, -3));
            else
                QCOMPARE(a.position, b.position);
        }
    }

    void bakeWithTheIdentityDoesNothing()
    {
        MarkDocument doc;
        buildBakeScene(doc);
        doc.setModified(false);
        doc.setEditable(false);
        // Either a document that is not editable or a lock held elsewhere would make a real bake
        // fail, as bakeRefuses shows. Success here means that the identity is recognised before
        // both checks.
        LockHolder holder(doc);
        QVERIFY(holder.locked());
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QSignalSpy modified(&doc, &MarkDocument::modifiedChanged);
        const QList<Placement> before = placements(doc);
        QVERIFY(doc.bakeTransform(QTransform()));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(modified.count(), 0);
        QCOMPARE(placements(doc), before);
    }

    void bakeNotifiesTopLevelObjectsAfterUnlocking()
    {
        MarkDocument doc;
        buildBakeScene(doc);
        // Cleared before connecting, so the bake makes the flag change and its signal fires.
        doc.setModified(false);
        QStringList log;
        // Both handlers write to one log, which fixes the order between the two signals as well as
        // their number.
        connect(&doc, &MarkDocument::modifiedChanged, this,
                [&](bool m) { log << QStringLiteral("modified(%1)").arg(m); });
        connect(&doc, &MarkDocument::objectChanged, this, [&](quint64 id) {
            // A notification sent while the document is still locked adds a word to its entry and
            // so fails the comparison.
            log << QStringLiteral("changed(%1)%2").arg(id).arg(doc.isLocked() ? " locked" : "");
        });
        QVERIFY(doc.bakeTransform(QTransform::fromTranslate(1, 0)));
        QStringList expected{"modified(1)"};
        for (const auto& o : doc.objects()) {
            // Children get no notification of their own although their world position changes; a
            // listener has to work that out from the group.
            if (o->parentGroupId() == 0)
                expected << QStringLiteral("changed(%1)").arg(o->id());
        }
        QCOMPARE(log, expected);
    }

    // An object whose parent id names nothing is placed as a top-level one,
    // so the bake moves it like one.
    void bakeMovesObjectsWithAMissingParent()
    {
        MarkDocument doc;
        TestObject* orphan = add(doc);
        orphan->setParentGroupId(777);
        const QList<QPointF> before = worldOutline(*orphan);
        QVERIFY(doc.bakeTransform(QTransform::fromTranslate(2, 2)));
        QList<QPointF> expected;
        for (const QPointF& p : before)
            expected << p + QPointF(2, 2);
        QVERIFY(samePoints(worldOutline(*orphan), expected));
    }

    void bakeRefuses_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QTransform>("t");
        QTest::addColumn<QString>("error");
        const QString shear = "变换矩阵包含错切分量，无法分解为位置+旋转+缩放。";
        // Maps x to x + 0.5y and leaves y alone, so (0, 2) goes to (1, 2). Position, rotation and
        // scale cannot express that.
        QTest::newRow("shear matrix") << "" << QTransform(1, 0, 0.5, 1, 0, 0) << shear;
        // Here the divisor is 1 + 0.001x, so x = 1000 is halved. It is refused with the same
        // message as a shear.
        QTest::newRow("perspective") << "" << QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1) << shear;
        // The matrix has no shear itself, but it makes one out of a turned object. At 30 degrees
        // the axes (0.87, 0.5) and (-0.5, 0.87) become (1.73, 0.5) and (-1, 0.87), no longer at
        // right angles.
        QTest::newRow("uneven scale of a turned object")
            << "" << QTransform::fromScale(2, 1) << shear;
        // Even a plain turn is refused once an object carries a shear; a translation is not, see
        // bakeKeepsAShearedObjectUnderATranslation.
        QTest::newRow("turn of a sheared object")
            << "sheared" << QTransform().rotate(20) << shear;
        QTest::newRow("document not editable")
            << "locked down" << QTransform::fromTranslate(1, 1)
            << "文档处于锁定状态（可能有打标任务正在进行），无法烘焙变换。请等待任务结束后重试。";
        QTest::newRow("lock held by another thread")
            << "held" << QTransform::fromTranslate(1, 1) << "文档被其他线程占用，无法烘焙变换。";
    }
    void bakeRefuses()
    {
        QFETCH(QString, scenario);
        QFETCH(QTransform, t);
        QFETCH(QString, error);
        MarkDocument doc;
        buildBakeScene(doc);
        if (scenario == "sheared") {
            TestObject* sheared = add(doc);
            sheared->setShear(0.3, 0);
        }
        if (scenario == "locked down")
            doc.setEditable(false);
        // Declared after the document, so if a check returns early the holder goes first and
        // unlocks a document that still exists.
        std::unique_ptr<LockHolder> holder;
        if (scenario == "held")
            holder = std::make_unique<LockHolder>(doc);
        doc.setModified(false);
        const QList<Placement> before = placements(doc);
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QSignalSpy modified(&doc, &MarkDocument::modifiedChanged);
        QString text;
        QVERIFY(!doc.bakeTransform(t, &text));
        QCOMPARE(text, error);
        // A refusal must leave nothing half done. The first object of the scene is not turned and
        // could take the uneven scale, yet it must stay as it was because a later one cannot.
        QCOMPARE(placements(doc), before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(modified.count(), 0);
        QVERIFY(!doc.bakeTransform(t)); // no error pointer: no crash
        // In the "held" scenario the helper thread still has the lock. Resetting joins that
        // thread, so the check below sees whether the bake itself left a lock behind.
        holder.reset();
        QVERIFY(!doc.isLocked());
    }

    void bakeKeepsAShearedObjectUnderATranslation()
    {
        MarkDocument doc;
        TestObject* sheared = add(doc);
        sheared->setShear(0.3, 0.1);
        // Multiplied onto the present matrix instead of replacing it, so the shear stays and an
        // offset comes on top.
        sheared->setExtraTransform(sheared->extraTransform() * QTransform::fromTranslate(0.5, -0.7));
        sheared->setPosition({2, 3});
        QList<QPointF> expected;
        for (const QPointF& p : worldOutline(*sheared))
            expected << p + QPointF(5, -3);
        // A shift needs no splitting into rotation and scale, so it goes through where bakeRefuses
        // expects a turn to fail.
        QVERIFY(doc.bakeTransform(QTransform::fromTranslate(5, -3)));
        QVERIFY(samePoints(worldOutline(*sheared), expected));
    }
};

// Painting goes to the recording device alone, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestGeometryExtraction)
#include "tst_geometryextraction.moc"
