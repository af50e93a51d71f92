/*
 * Exercises MarkGroup through QtTest: child lists, the outline built from children, transforms,
 * records and state snapshots, copying, and painting of nested fills. Tests that need real
 * children build a MarkDocument and link objects into it with addGroup and addChild, because a
 * group holds only ids and finds the objects through its document. Painting is judged by rendering
 * into a small transparent image, and fill geometry by reading back a debug log that is switched
 * on through an environment variable. Dirty flags, the geometry version and the children's
 * markDirtyCalls counter show whether a change invalidated too much or too little.
 */
#include "common/testobjects.h"
#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "platform/apppaths.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QtTest>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The raw pointer is taken before the move, since g gives up the object when it is handed to the
// document. The result is therefore borrowed and must not be used after doc is gone.
MarkGroup* addGroup(MarkDocument& doc)
{
    auto g = std::make_unique<MarkGroup>();
    MarkGroup* raw = g.get();
    doc.addObject(std::move(g));
    return raw;
}

// Links both directions: the child stores the group's id, and the group lists the child's id.
// Outline and painting go down through the list, while world transforms go up through the parent
// id, so a half-made link would pass some tests and break others.
TestObject* addChild(MarkDocument& doc, MarkGroup* group, const QRectF& rect)
{
    auto o = std::make_unique<TestObject>();
    o->setPath(TestObject::rect(rect.x(), rect.y(), rect.width(), rect.height()));
    TestObject* raw = o.get();
    doc.addObject(std::move(o));
    raw->setParentGroupId(group->id());
    group->addChild(raw->id());
    return raw;
}

// Fields not set here keep their FillParams defaults, so the tests that check hatch rows also
// depend on the default direction.
FillParams parallel(double spacing, double inset = 0.0)
{
    FillParams f;
    f.type = FillParams::Parallel;
    f.spacing = spacing;
    f.inset = inset;
    return f;
}

// Looks at alpha only, so a black but opaque pixel counts as painted. This works because paint()
// starts from a fully transparent image.
bool imageIsBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

QImage paint(const MarkGroup& group)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; without this fill the blank check would read garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    group.paintChildren(painter);
    // The painter must finish with the image before the image is returned.
    painter.end();
    return image;
}

// The value after "key=" in one line of the fill debug file.
QString field(const QString& line, const QString& key)
{
    // Splits on spaces, so a value can't contain one. With "sub=7 fills=24" and key "fills" the
    // result is "24"; a key that is absent gives a null string.
    for (const QString& part : line.split(' ', Qt::SkipEmptyParts)) {
        if (part.startsWith(key + "="))
            return part.mid(key.size() + 1);
    }
    return QString();
}

// Expects x,y,width,height. Anything other than four parts, including a missing key, yields an
// empty rectangle, which then fails the comparisons in the caller.
QRectF rectField(const QString& line, const QString& key)
{
    const QStringList v = field(line, key).split(',');
    if (v.size() != 4)
        return QRectF();
    return QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests build their own groups and documents, so they don't depend on
// running order.
class TestMarkGroup : public QObject
{
    Q_OBJECT
private slots:
    void newGroup()
    {
        MarkGroup g;
        QCOMPARE(g.type(), MarkObjectType::Group);
        QVERIFY(g.children().isEmpty());
        // Checked before localPath() is called, because asking for the path may clear the flag.
        QVERIFY(g.isPathDirty());
        QVERIFY(g.localPath().isEmpty()); // no document
        QCOMPARE(g.effectiveOutlineRepeatCount(), 0);
        // A stored origin has no effect on a group: the effective origin stays at zero.
        g.setOrigin({5, 5});
        QCOMPARE(g.effectiveOrigin(), QPointF(0, 0));
    }

    void addingTwiceAndRemovingAbsentInvalidateOnce()
    {
        MarkDocument doc;
        MarkGroup* g = addGroup(doc);
        TestObject* child = addChild(doc, g, {0, 0, 1, 1});
        // The count is taken after setup, so only the calls below are measured. A repeated add and
        // the removal of an unknown id must both leave it unchanged.
        const int calls = child->markDirtyCalls();
        g->addChild(child->id());
        QCOMPARE(g->children().size(), 1);
        QCOMPARE(child->markDirtyCalls(), calls);
        g->removeChild(999);
        QCOMPARE(child->markDirtyCalls(), calls);
        QVERIFY(g->hasChild(child->id()));
        g->removeChild(child->id());
        QVERIFY(!g->hasChild(child->id()));
    }

    void unionOutlineOfVisibleChildren()
    {
        MarkDocument doc;
        MarkGroup* g = addGroup(doc);
        TestObject* a = addChild(doc, g, {0, 0, 2, 2});
        TestObject* b = addChild(doc, g, {0, 0, 2, 2});
        TestObject* hidden = addChild(doc, g, {0, 0, 50, 50});
        g->addChild(12345); // names nothing: skipped
        b->setPosition({10, 5});
        hidden->setVisible(false);
        // The position and visibility were changed without a notification to the document, so the
        // group is told directly to rebuild. The visible squares cover 0..2 and, after the move,
        // 10..12 by 5..7, giving 12 by 7; the hidden one would stretch this to 50.
        g->markDirty();
        QCOMPARE(g->localPath().boundingRect(), QRectF(0, 0, 12, 7));
        Q_UNUSED(a);
    }

    void movingTheGroupKeepsItsOutline()
    {
        MarkDocument doc;
        MarkGroup* g = addGroup(doc);
        TestObject* child = addChild(doc, g, {0, 0, 4, 4});
        (void)g->localPath();
        QVERIFY(!g->isPathDirty());
        QCOMPARE(child->worldBounds(), QRectF(0, 0, 4, 4));
        // The outline is in the group's own frame, so moving, rotating or scaling the group must
        // not raise this version. The children still have to be told, as their world geometry
        // changes.
        const quint64 version = g->geometryVersion();
        const int calls = child->markDirtyCalls();

        g->setPosition({10, 0});
        g->setRotation(90);
        g->setKeepAspect(false);
        g->setScale({2, 1});
        QVERIFY(!g->isPathDirty());
        QCOMPARE(g->geometryVersion(), version);
        // Four setters ran but only three invalidations reach the child.
        QCOMPARE(child->markDirtyCalls(), calls + 3);
        QCOMPARE(child->position(), QPointF(0, 0)); // the child's own fields stay
        // Scale applies first, then rotation, then position: (1, 0) becomes (2, 0), turns to (0,
        // 2) and shifts to (10, 2).
        QCOMPARE(child->worldTransform().map(QPointF(1, 0)), QPointF(10, 2));

        // The helper has already added the new child, so the outer call is a duplicate. The
        // version still rises by just one.
        g->addChild(addChild(doc, g, {0, 0, 1, 1})->id());
        QVERIFY(g->isPathDirty());
        QCOMPARE(g->geometryVersion(), version + 1);
    }

    // Bounds and dirtiness follow the children through the document's
    // change report.
    void boundsFollowChildren()
    {
        MarkDocument doc;
        MarkGroup* g = addGroup(doc);
        TestObject* child = addChild(doc, g, {0, 0, 4, 4});
        g->setPosition({100, 0});
        QCOMPARE(g->worldBounds(), QRectF(100, 0, 4, 4));
        g->rebuildGeometryCache();
        QVERIFY(g->isGeometryCacheValid());

        child->setPosition({5, 5});
        // This report is what reaches the group and drops its cached geometry. The child's offset
        // (5, 5) then adds to the group's (100, 0).
        doc.notifyObjectChanged(child->id());
        QVERIFY(!g->isGeometryCacheValid());
        QCOMPARE(g->worldBounds(), QRectF(105, 5, 4, 4));
        QCOMPARE(child->worldBounds(), QRectF(105, 5, 4, 4));
    }

    void poisonedChildIsSkippedWithAWarning()
    {
        MarkDocument doc;
        MarkGroup* g = addGroup(doc);
        addChild(doc, g, {0, 0, 2, 2});
        TestObject* bad = addChild(doc, g, {0, 0, 2, 2});
        QPainterPath p = TestObject::rect(0, 0, 2, 2);
        // Overwriting an element in place gets the NaN into the path; QPainterPath's moveTo and
        // lineTo refuse non-finite points.
        p.setElementPositionAt(2, kNaN, 1);
        bad->setPath(p);
        g->markDirty();
        // Must be registered before localPath() emits the warning. It also acts as a check, since
        // QtTest fails the test if the message never arrives. The total counts both children, the
        // skipped one included.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QString("^\\[MarkGroup::localPath\\] 跳过 1 "
                                                        "个被污染的子对象。group id= %1  total= 2$")
                                                    .arg(g->id())));
        QCOMPARE(g->localPath().boundingRect(), QRectF(0, 0, 2, 2));
    }

    void groupWithoutDocumentPaintsNothing()
    {
        MarkGroup g;
        // Without a document the id can't be resolved to an object, so there is nothing to draw.
        g.addChild(1);
        QVERIFY(imageIsBlank(paint(g)));
    }

    void paintsVisibleChildren()
    {
        MarkDocument doc;
        MarkGroup* g = addGroup(doc);
        addChild(doc, g, {4, 4, 20, 20});
        QVERIFY(!imageIsBlank(paint(*g)));
    }

    void childListFromRecord_data()
    {
        QTest::addColumn<QJsonValue>("children");
        QTest::addColumn<QList<quint64>>("expected");
        // Ids are stored as strings. A number or unparsable text becomes 0 but keeps its place, so
        // the list length doesn't change.
        QTest::newRow("mixed elements") << QJsonValue(QJsonArray{"5", 7, "x"})
                                        << QList<quint64>{5, 0, 0};
        QTest::newRow("duplicates stay") << QJsonValue(QJsonArray{"3", "3"})
                                         << QList<quint64>{3, 3};
        // The largest 64-bit id shows why strings are used: a JSON number held as a double is
        // exact only up to 2^53.
        QTest::newRow("largest id") << QJsonValue(QJsonArray{"18446744073709551615"})
                                    << QList<quint64>{std::numeric_limits<quint64>::max()};
        QTest::newRow("not an array") << QJsonValue("5") << QList<quint64>{};
    }
    void childListFromRecord()
    {
        QFETCH(QJsonValue, children);
        QFETCH(QList<quint64>, expected);
        MarkGroup g;
        g.deserialize(QJsonObject{{"type", 6}, {"children", children}});
        QCOMPARE(g.children(), expected);
    }

    void snapshotEntriesFromRecord_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("scale");
        QTest::newRow("no scale keys")
            << QJsonObject{{"id", "4"}, {"px", 1}, {"py", 2}} << QPointF(1, 2) << 0.0 << QPointF(1, 1);
        // A missing coordinate reads as 0 by itself and leaves the other one intact, unlike a
        // non-finite one.
        QTest::newRow("no px") << QJsonObject{{"py", 2}, {"sx", 3}, {"sy", 4}} << QPointF(0, 2) << 0.0
                               << QPointF(3, 4);
        // One non-finite coordinate resets the pair: the valid px of 5 is discarded too.
        QTest::newRow("non-finite py")
            << QJsonObject{{"px", 5}, {"py", std::numeric_limits<double>::infinity()}}
            << QPointF(0, 0) << 0.0 << QPointF(1, 1);
        // Scale is also reset as a pair, so the valid sy of 2 falls back to 1 along with sx.
        QTest::newRow("non-finite rotation and sx")
            << QJsonObject{{"rotation", kNaN}, {"sx", kNaN}, {"sy", 2}} << QPointF(0, 0) << 0.0
            << QPointF(1, 1);
    }
    void snapshotEntriesFromRecord()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QPointF, position);
        QFETCH(double, rotation);
        QFETCH(QPointF, scale);
        MarkGroup g;
        g.deserialize(QJsonObject{{"type", 6}, {"childSnapshots", QJsonArray{entry}}});
        QCOMPARE(g.childSnapshots().size(), 1);
        const MarkGroup::ChildSnapshot s = g.childSnapshots().first();
        QCOMPARE(QPointF(s.px, s.py), position);
        QCOMPARE(s.rotation, rotation);
        QCOMPARE(QPointF(s.sx, s.sy), scale);
    }

    // The snapshots column must not exceed the number of children, because the test indexes
    // children by snapshot number.
    void recordAndSnapshotRoundTrip_data()
    {
        QTest::addColumn<QList<quint64>>("children");
        QTest::addColumn<int>("snapshots");
        QTest::newRow("empty") << QList<quint64>{} << 0;
        QTest::newRow("two children") << QList<quint64>{3, std::numeric_limits<quint64>::max()} << 2;
    }
    void recordAndSnapshotRoundTrip()
    {
        QFETCH(QList<quint64>, children);
        QFETCH(int, snapshots);
        MarkGroup g;
        for (quint64 id : children)
            g.addChild(id);
        QList<MarkGroup::ChildSnapshot> list;
        for (int i = 0; i < snapshots; ++i)
            list.append({children[i], quint64(i + 10), 1.5 * i, -2.0, 45.0 * i, 2.0, 0.5});
        g.setChildSnapshots(list);

        QJsonObject json;
        g.serialize(json);
        // Both keys must be written as arrays even when the lists are empty, which the "empty" row
        // covers.
        QVERIFY(json.value("children").isArray());
        QVERIFY(json.value("childSnapshots").isArray());
        MarkGroup fromRecord;
        fromRecord.deserialize(json);
        QCOMPARE(fromRecord.children(), children);
        QCOMPARE(fromRecord.childSnapshots(), list);

        // The second route, through the in-memory ObjectState, must preserve the same lists as the
        // JSON record.
        MarkGroup fromSnapshot;
        fromSnapshot.restoreState(g.captureState());
        QCOMPARE(fromSnapshot.children(), children);
        QCOMPARE(fromSnapshot.childSnapshots(), list);
        QVERIFY(fromSnapshot.captureState() == g.captureState());
    }

    void snapshotMapWithNonFinitePosition()
    {
        MarkGroup g;
        // Starts from a captured state so that everything except the two replaced extras is valid.
        ObjectState s = g.captureState();
        const QMap<QString, QVariant> entry{{"id", qulonglong(2)}, {"px", kNaN}, {"py", 3.0},
                                            {"sx", 2.0}, {"sy", 2.0}};
        s.extras["childSnapshots"] = QVariantList{QVariant(entry)};
        s.extras["children"] = QVariantList{qulonglong(2), QString("x")};
        g.restoreState(s);
        QCOMPARE(g.children(), (QList<quint64>{2, 0}));
        // The NaN in px also discards the finite py of 3, the same pair rule as for records, while
        // the scale survives.
        QCOMPARE(QPointF(g.childSnapshots().first().px, g.childSnapshots().first().py),
                 QPointF(0, 0));
        QCOMPARE(g.childSnapshots().first().sx, 2.0);
    }

    void copies_data()
    {
        QTest::addColumn<int>("repeat");
        QTest::addColumn<int>("editableRepeat");
        // Converting to an editable shape cuts three outline passes to one, but an outline that is
        // off stays off.
        QTest::newRow("outline marked three times") << 3 << 1;
        QTest::newRow("outline off") << 0 << 0;
    }
    void copies()
    {
        QFETCH(int, repeat);
        QFETCH(int, editableRepeat);
        MarkGroup g;
        g.setId(7);
        g.addChild(1);
        g.setChildSnapshots({{1, 0, 1, 2, 3, 4, 5}});
        g.setFillParams(1, parallel(0.5));
        g.setFillFirst(true);
        g.setOutlineRepeatCount(repeat);

        const auto clone = g.clone();
        auto* copy = dynamic_cast<MarkGroup*>(clone.get());
        QVERIFY(copy);
        // A clone keeps the id, child list and snapshots, yet starts with a dirty path, so its
        // outline is computed anew.
        QCOMPARE(copy->id(), quint64(7));
        QCOMPARE(copy->children(), g.children());
        QCOMPARE(copy->childSnapshots(), g.childSnapshots());
        QVERIFY(copy->isPathDirty());

        // The editable shape drops children and snapshots but carries over the fill settings and
        // the fill order.
        const auto editable = g.toEditableShape();
        auto* empty = dynamic_cast<MarkGroup*>(editable.get());
        QVERIFY(empty);
        QVERIFY(empty->children().isEmpty());
        QVERIFY(empty->childSnapshots().isEmpty());
        QCOMPARE(empty->outlineRepeatCount(), editableRepeat);
        QVERIFY(empty->fillParams(1) == g.fillParams(1));
        QVERIFY(empty->fillFirst());
    }

    // Cyclic and shared child lists come only from damaged files; every
    // recursive operation must still end.
    void cyclicStructureTerminates()
    {
        MarkDocument doc;
        MarkGroup* a = addGroup(doc);
        MarkGroup* b = addGroup(doc);
        TestObject* shape = addChild(doc, b, {0, 0, 3, 3});
        a->addChild(b->id());
        b->addChild(a->id());
        a->addChild(a->id());
        // Shared entries too: a walk without a guard would also grow
        // exponentially here.
        b->deserialize(QJsonObject{{"type", 6},
                                   {"id", QString::number(b->id())},
                                   {"children", QJsonArray{QString::number(a->id()),
                                                           QString::number(a->id()),
                                                           QString::number(shape->id()),
                                                           QString::number(b->id())}}});
        // Makes the parent chain circular as well, which is the direction worldTransform()
        // follows.
        a->setParentGroupId(b->id());
        b->setParentGroupId(a->id());
        a->setFillParams(0, parallel(1));
        b->setFillParams(0, parallel(1));
        a->markDirty();
        // Each walk ends, and with a bounded result: an outline holds the one
        // shape (5 elements) at most once per entry of b's list, never the
        // exponentially many copies an unguarded walk would make.
        const QPainterPath pathA = a->localPath();
        const QPainterPath pathB = b->localPath();
        for (const QPainterPath& path : {pathA, pathB}) {
            QVERIFY2(path.elementCount() >= 5 && path.elementCount() <= 5 * 4,
                     qPrintable(QString::number(path.elementCount())));
            QCOMPARE(path.boundingRect(), QRectF(0, 0, 3, 3));
        }
        QVERIFY(CompareRules::isFinite(a->worldTransform()));
        QVERIFY(!imageIsBlank(paint(*a)));
        QVERIFY(!imageIsBlank(paint(*b)));
    }

    // The preview of a nested group's hatch must be what is marked: the
    // object cache rule (closed, inset by inset / s, spacing / s).
    void nestedGroupPreviewUsesTheObjectCacheRule_data()
    {
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<double>("inset");
        QTest::addColumn<QRectF>("expectedBox");
        // Square 0..12 in the nested group's frame, spacing 1 mm.
        QTest::newRow("scale (2, 2), inset 1 mm") << QPointF(2, 2) << 1.0 << QRectF(1, 1, 22, 22);
        QTest::newRow("scale (1, 1), no inset") << QPointF(1, 1) << 0.0 << QRectF(0, 0, 12, 12);
    }
    void nestedGroupPreviewUsesTheObjectCacheRule()
    {
        QFETCH(QPointF, scale);
        QFETCH(double, inset);
        QFETCH(QRectF, expectedBox);
        // Removes lines left by earlier runs or rows, since the test expects exactly one line.
        QFile::remove(AppPaths::dataPath("filldbg.log"));
        qputenv("TARVEX_FILLDBG", "1");
        MarkDocument doc;
        MarkGroup* outer = addGroup(doc);
        MarkGroup* nested = addGroup(doc);
        nested->setParentGroupId(outer->id());
        outer->addChild(nested->id());
        addChild(doc, nested, {0, 0, 12, 12});
        nested->setKeepAspect(false);
        nested->setScale(scale);
        nested->setFillParams(0, parallel(1.0, inset));

        (void)paint(*outer);
        // Switched off before the first check, because a failing QVERIFY returns at once and would
        // leave logging on for later tests.
        qunsetenv("TARVEX_FILLDBG");

        QVERIFY(nested->isGeometryCacheValid());
        const QPainterPath& hatch = nested->localFillPath(0);
        QVERIFY(!hatch.isEmpty());
        QFile file(AppPaths::dataPath("filldbg.log"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(field(lines[0], "sub"), QString::number(nested->id()));
        QCOMPARE(field(lines[0], "fills").toInt(), hatch.elementCount());
        const QRectF box = rectField(lines[0], "fillBox");
        const double tolerance = 1.0; // a hatch row may sit up to a spacing inside
        // Hatch rows run horizontally and end on the inset outline, so left and right must match
        // exactly, while top and bottom depend on where the first and last rows fall.
        QVERIFY2(std::abs(box.left() - expectedBox.left()) < 1e-6, qPrintable(lines[0]));
        QVERIFY2(std::abs(box.right() - expectedBox.right()) < 1e-6, qPrintable(lines[0]));
        QVERIFY(box.top() >= expectedBox.top() - 1e-6 && box.top() <= expectedBox.top() + tolerance);
        QVERIFY(box.bottom() <= expectedBox.bottom() + 1e-6
                && box.bottom() >= expectedBox.bottom() - tolerance);
        // Rows are one nominal millimetre apart in the outer frame.
        const int rows = hatch.elementCount() / 2;
        QVERIFY2(std::abs(rows - expectedBox.height()) <= 1, qPrintable(QString::number(rows)));
    }
};

QTEST_GUILESS_MAIN(TestMarkGroup)
#include "tst_markgroup.moc"
