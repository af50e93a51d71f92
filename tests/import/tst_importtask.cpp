/*
 * Checks that ImportTask, which does its work in the background, leaves the same result as the
 * direct import and parsing calls. The caller passes a Waiter, whose wait() is called with the job
 * and the name of a step; the base class lets the work run, while the two subclasses here give up
 * or change the document in between. Documents are compared through describe(), which puts each
 * object on one line of text. The tests cover equal results, imports beside existing objects,
 * cancelling, and text outlines of a file parsed on a worker.
 */
#include "importertesthelpers.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "import/dxfparser.h"
#include "import/importtask.h"
#include "objects/markshape.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QUndoStack>
#include <QtTest>

using namespace ImporterTest;

namespace {

// Gives up on every step at once, as the progress dialog's "取消" does.
class GivingUp : public ImportTask::Waiter
{
public:
    // Does not call the base wait(), so the job's work is not waited for here. It sets the cancel
    // flag before returning false, so both signs of giving up are present.
    bool wait(ImportTask::Job& job, const QString& what) override
    {
        steps << what;
        job.progress().cancelled = true;
        return false;
    }
    // Names of the steps asked for, which shows how far the import went before it stopped.
    QStringList steps;
};

// Lets the work run, but while a file's shapes are made another object
// comes into the document, as a window's own edit would if it slipped by.
class ObjectMeanwhile : public ImportTask::Waiter
{
public:
    explicit ObjectMeanwhile(MarkDocument* doc)
        : m_doc(doc)
    {
    }
    // The object goes in before the base wait() runs, so the document has already changed when the
    // finished shapes are added.
    bool wait(ImportTask::Job& job, const QString& what) override
    {
        if (what == QLatin1String("converting")) {
            auto shape = std::make_unique<MarkShape>();
            shape->setRect(QRectF(0, 0, 2, 2));
            // Added straight to the document instead of through the executor used for undoable
            // commands.
            addedId = m_doc->addObject(std::move(shape));
        }
        return ImportTask::Waiter::wait(job, what);
    }
    // Stays 0 if the converting step does not come.
    quint64 addedId = 0;

private:
    // Not owned; the document must outlive the waiter.
    MarkDocument* m_doc;
};

// Lays the strokes out in rows of 40, without touching. For i = 85 the column is 5, the row 2, the
// srcId 86 and the last argument 1.
QList<Element> strokes(int count)
{
    QList<Element> out;
    for (int i = 0; i < count; ++i)
        out << pathElement(QRectF(i % 40, i / 40, 0.5, 0.25), i + 1, i % 3);
    return out;
}

// The name stands first so that a comparison can cut it off. Ids are left out, and tests that care
// about them compare them separately.
QStringList describe(const MarkDocument& doc)
{
    QStringList out;
    for (const auto& o : doc.objects()) {
        const QRectF b = o->worldPath().boundingRect();
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(o->name())
                   .arg(o->layerId())
                   .arg(o->markOrder())
                   .arg(b.x(), 0, 'g', 15)
                   .arg(b.y(), 0, 'g', 15)
                   .arg(b.width(), 0, 'g', 15);
    }
    return out;
}

} // namespace

class TestImportTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        // QFontInfo gives the family really matched, not the one asked for. If the font is not
        // installed, the run stops here instead of failing later on outlines.
        QCOMPARE(QFontInfo(QFont()).family(), QStringLiteral("DejaVu Sans"));
    }

    // Made on a worker, added in one step: the same objects, names aside
    // (their counter runs on), the same undo history as the direct import.
    void backgroundImportMatchesTheDirectOne_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("mode");
        // 999 and 1000 lie on the two sides of the switch to batch adding, so both ways of adding
        // are compared with the direct import.
        QTest::newRow("one undo step") << 999 << int(ImportOptions::PerElement);
        QTest::newRow("batch") << 1000 << int(ImportOptions::PerElement);
        QTest::newRow("per layer") << 50 << int(ImportOptions::PerLayer);
        QTest::newRow("one object") << 50 << int(ImportOptions::OneObject);
    }
    void backgroundImportMatchesTheDirectOne()
    {
        QFETCH(int, count);
        QFETCH(int, mode);
        const ImportGeometry g = modelOf(strokes(count), QStringLiteral("PLT"));
        ImportOptions options = perElement();
        options.mode = ImportOptions::Mode(mode);
        options.mapLayerToLayer = true;
        options.undoText = QStringLiteral("导入 PLT");

        MarkDocument direct;
        const GeometryImporter::Result a = GeometryImporter::importToDocument(&direct, g, options);
        MarkDocument background;
        ImportTask::Waiter waiter;
        // Starts as true, so the check for false below shows that the task has written it.
        bool cancelled = true;
        const GeometryImporter::Result b =
            ImportTask::importInBackground(&background, g, options, waiter, &cancelled);
        QVERIFY(a.ok && b.ok);
        QVERIFY(!cancelled);
        QCOMPARE(b.objectCount, a.objectCount);
        // Ids can be compared directly because both documents start out empty.
        QCOMPARE(b.objectIds, a.objectIds);
        QCOMPARE(b.layerMappedCount, a.layerMappedCount);
        QCOMPARE(b.warning, a.warning);
        // Drops everything up to the first space: "A 2 6 6 0 0.5" becomes "2 6 6 0 0.5". A name
        // with a space in it would leave its rest behind.
        const auto withoutNames = [](QStringList lines) {
            for (QString& line : lines)
                line = line.section(QLatin1Char(' '), 1);
            return lines;
        };
        QCOMPARE(withoutNames(describe(background)), withoutNames(describe(direct)));
        QCOMPARE(background.executor()->undoStack()->count(), direct.executor()->undoStack()->count());
        QCOMPARE(background.executor()->undoStack()->undoText(), direct.executor()->undoStack()->undoText());
    }

    // A large import into a document that has objects already, with or
    // without an object coming in while the shapes are made: every object
    // kept, each id once, each found by its id, the file's in file order.
    void batchBesideObjectsAlreadyThere_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("objectMeanwhile");
        QTest::newRow("a few before") << 3 << false;
        QTest::newRow("more before than the file has") << 1500 << false;
        QTest::newRow("an object meanwhile") << 3 << true;
    }
    void batchBesideObjectsAlreadyThere()
    {
        // The objects already there come from a background import too, and null is passed where
        // the cancel flag is of no interest.
        QFETCH(int, before);
        QFETCH(bool, objectMeanwhile);
        MarkDocument doc;
        ImportTask::Waiter plain;
        QVERIFY(ImportTask::importInBackground(&doc, modelOf(strokes(before)), perElement(), plain, nullptr).ok);
        QCOMPARE(qsizetype(doc.objects().size()), qsizetype(before));
        const QStringList was = describe(doc);
        ObjectMeanwhile meanwhile(&doc);
        // A reference, so the subclass's wait() is still the one called.
        ImportTask::Waiter& waiter = objectMeanwhile ? meanwhile : plain;
        const GeometryImporter::Result r
            = ImportTask::importInBackground(&doc, modelOf(strokes(1200)), perElement(), waiter, nullptr);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.objectCount, 1200);
        QCOMPARE(qsizetype(doc.objects().size()), qsizetype(before + 1200 + (objectMeanwhile ? 1 : 0)));
        // The earlier objects stay at the front with their position and mark order unchanged.
        QCOMPARE(describe(doc).mid(0, before), was);
        QSet<quint64> ids;
        for (const auto& o : doc.objects()) {
            QVERIFY(!ids.contains(o->id()));
            ids.insert(o->id());
            // Looking up each id must give this very object, which a stale index after the batch
            // would not.
            QCOMPARE(doc.findById(o->id()), o.get());
        }
        // Index of the file's first object. With 3 before and one added meanwhile it is 4, and
        // that object's mark order is 4 as well.
        const qsizetype first = before + (objectMeanwhile ? 1 : 0);
        for (qsizetype i = 0; i < r.objectIds.size(); ++i) {
            QCOMPARE(doc.objects().at(std::size_t(first + i))->id(), r.objectIds.at(i));
            QCOMPARE(doc.objects().at(std::size_t(first + i))->markOrder(), int(first + i));
        }
        if (objectMeanwhile)
            QVERIFY(doc.findById(meanwhile.addedId));
    }

    // Given up on, the import changes nothing: no object, no undo step.
    void givingUpChangesNothing()
    {
        MarkDocument doc;
        ImportTask::Waiter plain;
        QVERIFY(ImportTask::importInBackground(&doc, modelOf(strokes(3)), perElement(), plain, nullptr).ok);
        const QStringList before = describe(doc);
        // Taken after the first import, so the comparison shows that the cancelled one pushed no
        // step.
        const int steps = doc.executor()->undoStack()->count();
        GivingUp waiter;
        bool cancelled = false;
        const GeometryImporter::Result r =
            ImportTask::importInBackground(&doc, modelOf(strokes(2000)), perElement(), waiter, &cancelled);
        QVERIFY(cancelled);
        QVERIFY(!r.ok);
        QVERIFY(r.objectIds.isEmpty());
        // One entry: after the first refused wait no further step is asked for.
        QCOMPARE(waiter.steps, QStringList{QStringLiteral("converting")});
        QCOMPARE(describe(doc), before);
        QCOMPARE(doc.executor()->undoStack()->count(), steps);
    }

    // A file read on a worker has its text outlines made on the GUI thread,
    // where the fonts are: the same outlines as a reading on the GUI thread.
    void textOutlinesOfAWorkerReading()
    {
        // Two DXF entities: a TEXT of height 2.5 at (3, 4) with Latin and Chinese characters, and
        // an MTEXT whose \P starts a new line, giving "A" and "BC".
        const QString text = QStringLiteral("0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n1\nHello 标刻\n40\n2.5\n10\n3\n20\n4\n"
                                            "0\nMTEXT\n8\n0\n1\nA\\PBC\n40\n5\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n");
        const ReaderResult here = DxfParser::parseContent(text);
        QVERIFY2(here.ok, qPrintable(here.error));
        QCOMPARE(here.geometry.elements.size(), 2);
        ImportTask::Waiter waiter;
        GeometryImporter::ParseResult there;
        // The text is captured by value, so the worker has its own copy. The reader's result is
        // repacked, since the task expects a ParseResult.
        QVERIFY(ImportTask::parseInBackground(
            [text] {
                GeometryImporter::ParseResult r;
                const ReaderResult read = DxfParser::parseContent(text);
                r.ok = read.ok;
                r.geometry = read.geometry;
                return r;
            },
            waiter, &there));
        QVERIFY(there.ok);
        // Checked before the loop, which indexes both lists with the same i.
        QCOMPARE(there.geometry.elements.size(), here.geometry.elements.size());
        for (int i = 0; i < here.geometry.elements.size(); ++i) {
            QCOMPARE(there.geometry.elements.at(i).localPath, here.geometry.elements.at(i).localPath);
            QCOMPARE(there.geometry.elements.at(i).center, here.geometry.elements.at(i).center);
        }
    }
};

// Outlines need fonts, so this test runs with a GUI application.
QTEST_MAIN(TestImportTask)
#include "tst_importtask.moc"
