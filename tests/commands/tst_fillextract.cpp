// Fill extraction: hatch lines become a group of editable polylines.

#include "commandtestsupport.h"
#include "document/pathutils.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QtTest>

namespace {

// The inset is set to zero explicitly; spacing, angle and layer are what the tests vary.
FillParams parallel(double spacing, double angle, int layer = 0)
{
    FillParams p;
    p.type = FillParams::Parallel;
    p.spacing = spacing;
    p.angle = angle;
    p.fillLayer = layer;
    p.inset = 0.0;
    return p;
}

// Sets no fill despite its name: the tests put fill values on the returned shape and then rebuild
// its geometry cache. The document owns the shape.
MarkShape* addFilledRect(MarkDocument& doc, const QRectF& r)
{
    auto shape = std::make_unique<MarkShape>();
    shape->setRect(r);
    MarkShape* raw = shape.get();
    doc.addObject(std::move(shape));
    return raw;
}

// Maps the hatch of one fill slot from local to world coordinates and splits it into point lists,
// one for each line. The tests call rebuildGeometryCache() beforehand so that the path matches the
// current fill.
QList<QList<QPointF>> worldRuns(const MarkObject& object, int slot)
{
    return PathUtils::pathToPoints(object.worldTransform().map(object.localFillPath(slot)));
}

// Compares point by point in order, so the same line drawn backwards does not match. The tolerance
// absorbs rounding from the transforms.
bool samePoints(const QList<QPointF>& a, const QList<QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (QLineF(a.at(i), b.at(i)).length() > 1e-9)
            return false;
    }
    return true;
}

QList<MarkGroup*> topLevelGroups(const MarkDocument& doc)
{
    QList<MarkGroup*> groups;
    for (const auto& object : doc.objects()) {
        // The cast gives null for anything but a group, and a parent id of 0 marks the top level.
        // The pointers are not const even though the document is, because a const unique_ptr still
        // hands out a mutable object.
        if (auto* g = dynamic_cast<MarkGroup*>(object.get()); g && g->parentGroupId() == 0)
            groups.append(g);
    }
    return groups;
}

// The lines of an extracted group, in world coordinates, in child order.
QList<QList<QPointF>> groupLines(const MarkDocument& doc, const MarkGroup& group)
{
    QList<QList<QPointF>> lines;
    for (const quint64 id : group.children()) {
        // One id that cannot be found empties the whole result, so a broken group does not pass as
        // a shorter one.
        const MarkObject* child = doc.findById(id);
        if (!child)
            return {};
        // An extracted line is a single run, hence the first entry. value(0) gives an empty list
        // for a path without points, where at(0) would assert.
        lines.append(PathUtils::pathToPoints(child->worldPath()).value(0));
    }
    return lines;
}

} // namespace

class TestFillExtract : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before every test function and data row, so each one starts from reset
    // settings.
    void init()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TARVEX_DATA_DIR", m_dir.path().toUtf8());
        AppSettings::instance()->resetForTest();
    }

    void hatchBecomesAGroupOfLinesUndoneInOneStep()
    {
        MarkDocument doc;
        MarkShape* rect = addFilledRect(doc, {0, 0, 10, 8});
        const FillParams params = parallel(1.0, 30.0, 5);
        rect->setFillParams(0, params);
        // Differs from the fill's layer 5 on purpose: the group and its lines must take the layer
        // of the fill, not that of the object.
        rect->setLayerId(2);
        rect->rebuildGeometryCache();
        // Read before the extraction, which switches the fill off.
        const QList<QList<QPointF>> expected = worldRuns(*rect, 0);
        // Makes sure the comparison loop below has lines to compare.
        QVERIFY(expected.size() >= 5);
        const QPainterPath outline = rect->worldPath();

        QVERIFY(doc.executor()->extractFillToGroup({rect->id()}));
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("提取填充为组合"));
        const QList<MarkGroup*> groups = topLevelGroups(doc);
        QCOMPARE(groups.size(), 1);
        MarkGroup* group = groups.first();
        QCOMPARE(group->name(), QString("填充组合 (组1)"));
        QCOMPARE(group->layerId(), quint64(5));
        QCOMPARE(group->children().size(), expected.size());
        const QList<QList<QPointF>> lines = groupLines(doc, *group);
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(samePoints(lines.at(i), expected.at(i)), qPrintable(QString("line %1").arg(i)));
        for (const quint64 id : group->children()) {
            const auto* line = dynamic_cast<const MarkShape*>(doc.findById(id));
            QVERIFY(line);
            QCOMPARE(line->kind(), MarkShape::Polyline);
            QCOMPARE(line->layerId(), quint64(5));
            QCOMPARE(line->parentGroupId(), group->id());
            // The lines are outlines only; an active fill on them would produce a hatch again.
            QVERIFY(!line->fillParams(0).isActive());
        }
        // The source keeps its outline and every fill value but the type.
        FillParams off = params;
        off.type = FillParams::None;
        // Spacing 1.0, angle 30 and layer 5 survive, so switching the type back on restores the
        // same hatch.
        QCOMPARE(rect->fillParams(0), off);
        QCOMPARE(rect->worldPath(), outline);

        // Kept as a number because undo takes the group out of the document, after which the group
        // pointer must not be used. The source rectangle stays in place, so rect remains usable.
        const quint64 groupId = group->id();
        const int objectCount = int(doc.objects().size());
        QVERIFY(doc.executor()->undo());
        QCOMPARE(int(doc.objects().size()), 1);
        QCOMPARE(rect->fillParams(0), params);
        QVERIFY(doc.executor()->redo());
        QCOMPARE(int(doc.objects().size()), objectCount);
        // Redo brings the group back under its former id, not a new one.
        QVERIFY(doc.findById(groupId));
        QCOMPARE(rect->fillParams(0).type, qint32(FillParams::None));
    }

    void everyActiveSlotMakesItsOwnGroup()
    {
        MarkDocument doc;
        MarkShape* rect = addFilledRect(doc, {0, 0, 10, 10});
        rect->setFillParams(0, parallel(2.0, 0.0));
        rect->setFillParams(1, parallel(1e-7, 45.0)); // spacing too small: inactive
        rect->setFillParams(2, parallel(2.0, 90.0));
        rect->rebuildGeometryCache();
        QVERIFY(doc.executor()->extractFillToGroup({rect->id()}));
        QStringList names;
        for (const MarkGroup* g : topLevelGroups(doc))
            names.append(g->name());
        // Group names count slots from 1, so slots 0 and 2 give 1 and 3; the inactive slot 1
        // leaves a gap in the numbering.
        QCOMPARE(names, QStringList({"填充组合 (组1)", "填充组合 (组3)"}));
        // Only extracted slots are switched off, so the inactive one keeps its type.
        QCOMPARE(rect->fillParams(1).type, qint32(FillParams::Parallel));
    }

    void linesOfAChildOfARotatedGroupLieOnTheMarkedHatch()
    {
        MarkDocument doc;
        TestObject* inner = addRect(doc, {0, 0, 12, 6});
        inner->setFillParams(0, parallel(1.5, 10.0));
        MarkGroup* outer = addGroup(doc, {inner});
        outer->setPosition({40, 20});
        // The child's hatch now depends on the parent's offset and 35 degree turn, which
        // worldRuns() picks up through the world transform.
        outer->setRotation(35);
        inner->rebuildGeometryCache();
        const QList<QList<QPointF>> expected = worldRuns(*inner, 0);
        QVERIFY(!expected.isEmpty());
        QVERIFY(doc.executor()->extractFillToGroup({inner->id()}));
        QList<MarkGroup*> groups = topLevelGroups(doc);
        // The rotated parent is a top-level group too; without it only the new group is left.
        groups.removeAll(outer);
        QCOMPARE(groups.size(), 1);
        // The new group stays outside the rotated one, so its lines must carry that offset and
        // turn in their own geometry.
        QCOMPARE(groups.first()->parentGroupId(), quint64(0));
        const QList<QList<QPointF>> lines = groupLines(doc, *groups.first());
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY(samePoints(lines.at(i), expected.at(i)));
    }

    void nothingToExtractRecordsNothing_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("fillOn");
        QTest::newRow("fills off") << false << false;
        // Undo could not switch a locked object's fill back on.
        QTest::newRow("locked source") << true << true;
    }
    void nothingToExtractRecordsNothing()
    {
        QFETCH(bool, locked);
        QFETCH(bool, fillOn);
        MarkDocument doc;
        MarkShape* rect = addFilledRect(doc, {0, 0, 10, 10});
        if (fillOn)
            rect->setFillParams(0, parallel(1.0, 0.0));
        rect->rebuildGeometryCache();
        // Locked only after the fill and its cache are in place, so the lock is the one thing that
        // stops the extraction in that row.
        rect->setLocked(locked);
        const QByteArray before = documentFingerprint(doc);
        QVERIFY(!doc.executor()->extractFillToGroup({rect->id()}));
        // An empty id list is refused the same way, and the fingerprint below covers both calls.
        QVERIFY(!doc.executor()->extractFillToGroup({}));
        QCOMPARE(documentFingerprint(doc), before);
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
    }

    void refusedWithoutAnEditableDocument()
    {
        MarkDocument doc;
        MarkShape* rect = addFilledRect(doc, {0, 0, 10, 10});
        // The fill is active and has lines to give, which leaves the editable flag as the only
        // reason for the refusal.
        rect->setFillParams(0, parallel(1.0, 0.0));
        rect->rebuildGeometryCache();
        doc.setEditable(false);
        const QByteArray before = documentFingerprint(doc);
        QVERIFY(!doc.executor()->extractFillToGroup({rect->id()}));
        QCOMPARE(documentFingerprint(doc), before);
    }

private:
    // A member, so the directory outlasts every test and is deleted together with the test object.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestFillExtract)
#include "tst_fillextract.moc"
