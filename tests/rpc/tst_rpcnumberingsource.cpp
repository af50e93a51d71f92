// A counter changed under numbered objects by a client on the RPC line:
// to a named counter, to another object's per-object counter, away from a
// shared counter. What the card simulator marked (the text read from its
// outline, the QR code and the Code 128 read by zbarimg) against the
// "nextText" the client read before each job.
#include "app/mainwindow.h"
#include "common/barcodescan.h"
#include "common/markedtext.h"
#include "common/rpcwindowrig.h"
#include "coordinator/markcoordinator.h"
#include "numbering/namedcountersource.h"
#include "numbering/namedsourcestore.h"
#include "numbering/vtsstore.h"
#include "objects/marktext.h"
#include "panels/graphiclistpanel.h"
#include "panels/graphiclistpanel_p.h"

#include <QDateTime>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace RpcWindowTest;

namespace {

QString serial(int n)
{
    return QStringLiteral("SN%1").arg(n, 4, 10, QLatin1Char('0'));
}

QStringList serials(std::initializer_list<int> values)
{
    QStringList out;
    for (const int v : values)
        out << serial(v);
    return out;
}

QByteArray json(const QJsonObject& request)
{
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

QStringList recordFiles(const QString& dir)
{
    QStringList paths;
    const QDir records(dir);
    for (const QString& name : records.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name))
        paths << records.filePath(name);
    return paths;
}

// A counter of its own name for each case, standing at `next`.
QString namedCounter(qint64 next)
{
    static int made = 0;
    const QString name = QStringLiteral("line-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++made);
    NamedCounterSource* counter = NamedSourceStore::instance()->create(name, true, nullptr);
    if (!counter)
        return {};
    counter->setInitialized(next);
    return counter->save(nullptr) ? name : QString();
}

const QJsonObject kSerialLook{{"enabled", true}, {"source", "local"}, {"prefix", "SN"}, {"padding", 4}, {"step", 1}};

QJsonObject localFrom(int start)
{
    QJsonObject p = kSerialLook;
    p.insert(QStringLiteral("startValue"), start);
    return p;
}

struct Line
{
    explicit Line(const QString& recordDir)
        : card(0, recordDir)
        , records(recordDir)
    {
        // Marked fast: the codes' solid fills take a million card steps at
        // the default speed (a minute on a slowed host); the lines the card
        // draws are the same.
        auto block = std::make_unique<MarkParams>(card.rig.document.params(0));
        LaserParams laser = readLaserParams(*block);
        laser.speed = 8000.0;
        block->marker = MarkParams::kMarkerSet;
        block->laser = laser;
        card.rig.document.setParams(0, *block);
    }

    QJsonObject call(const QString& method, const QJsonObject& params = {})
    {
        const int waitMs = params.value(QStringLiteral("timeout")).toInt(0) + 10000;
        return QJsonDocument::fromJson(
                   RpcWindowTest::call(client(), json({{"method", method}, {"params", params}}), waitMs))
            .object();
    }
    QJsonValue result(const QString& method, const QJsonObject& params = {})
    {
        return call(method, params).value(QStringLiteral("result"));
    }
    RpcTestClient& client() { return card.rig.client; }

    quint64 addText(const QString& text, double cy)
    {
        return quint64(result("addText", {{"text", text}, {"sizeMM", 4}, {"sizeMode", "cap"}, {"cx", 0}, {"cy", cy}})
                           .toInteger());
    }
    // Modules filled solid, as a part is marked to be read.
    quint64 addBarcode(const QString& text, int type, double cx, const QJsonObject& props = {})
    {
        QJsonObject params{{"text", text}, {"type", type}, {"cx", cx}, {"cy", -15}};
        if (!props.isEmpty())
            params.insert(QStringLiteral("props"), props);
        const quint64 id = quint64(result("addBarcode", params).toInteger());
        if (id == 0
            || result("setFillParams", {{"id", qint64(id)},
                                        {"group", 0},
                                        {"params", QJsonObject{{"type", 1}, {"spacing", 0.05}, {"repeatCount", 1},
                                                               {"direction", 1}}}})
                   != QJsonValue(true))
            return 0;
        return id;
    }
    bool setNumbering(quint64 id, QJsonObject params)
    {
        params.insert(QStringLiteral("id"), qint64(id));
        return result("setNumbering", params) == QJsonValue(true);
    }
    QJsonObject info(quint64 id) { return result("numberingInfo", {{"id", qint64(id)}}).toObject(); }

    // Started, waited for, and the card's record of it.
    QString mark()
    {
        const qsizetype before = recordFiles(records).size();
        if (!QTest::qWaitFor([&] { return card.rig.window.coordinator()->canStartNextSession(); }, 10000)
            || result("startMarking") != QJsonValue(true)
            || result("waitForMarkingFinished", {{"timeout", 120000}}) != QJsonValue(true)
            || !QTest::qWaitFor([&] { return recordFiles(records).size() == before + 1; }, 10000))
            return {};
        return recordFiles(records).at(before);
    }

    // What the record holds where the text stands, and on the two codes.
    QStringList marked(const QString& record, quint64 text, bool codes)
    {
        QStringList candidates;
        for (int n = 1; n <= 12; ++n)
            candidates << serial(n);
        candidates << serial(42) << serial(43) << serial(100) << serial(101) << QStringLiteral("LT0002")
                   << QStringLiteral("LT0003");
        for (int n = 500; n <= 512; ++n)
            candidates << serial(n);
        const auto* object = dynamic_cast<const MarkText*>(card.rig.document.findById(text));
        QStringList out{object ? MarkedText::markedText(MarkedText::markedLines(record), *object, candidates)
                               : QStringLiteral("?")};
        if (codes) {
            const QStringList scans = BarcodeScan::scannedBarcodes(record);
            out << BarcodeScan::scannedCode(scans, QStringLiteral("QR-Code"))
                << BarcodeScan::scannedCode(scans, QStringLiteral("CODE-128"));
        }
        return out;
    }

    // One job: what "numberingInfo" said and the text showed before it for
    // each object, and what the card marked on the text and the two codes
    // ("?" where nothing of it was marked, as for an object that is gone).
    struct Job
    {
        QStringList said;
        QStringList shown;
        QStringList marked;
    };
    Job job(quint64 text, const QList<quint64>& ids)
    {
        Job out;
        for (const quint64 id : ids) {
            const QJsonObject info = this->info(id);
            out.said << info.value("nextText").toString(QStringLiteral("?"));
            out.shown << info.value("text").toString(QStringLiteral("?"));
        }
        const QString record = mark();
        out.marked = record.isEmpty() ? QStringList{QStringLiteral("no job")} : marked(record, text, true);
        return out;
    }

    // A text on `counter` (a named one, or the text's own per-object one
    // when empty) and a QR code and a Code 128 on it, all from SN0001.
    QList<quint64> sharedThree(QString* counter)
    {
        const quint64 text = addText(serial(1), 25);
        if (text == 0 || !setNumbering(text, localFrom(1)))
            return {};
        if (counter->isEmpty()) {
            if (result("vtsMigrate").toObject().value("migrated").toInt() != 1)
                return {};
            *counter = info(text).value("source").toString();
        } else if (!setNumbering(text, {{"source", *counter}})) {
            return {};
        }
        QList<quint64> ids{text};
        for (const auto& [type, cx] : {std::pair{58, -22.0}, std::pair{20, 22.0}}) {
            const quint64 id = addBarcode(serial(1), type, cx);
            if (id == 0 || !setNumbering(id, localFrom(1)) || !setNumbering(id, {{"source", *counter}}))
                return {};
            ids << id;
        }
        return ids;
    }

    CardRig card;
    QString records;
};

// The said and shown texts of the objects a job marks: those where the card
// marked something.
QStringList where(const QStringList& values, const QStringList& marked)
{
    QStringList out;
    for (int i = 0; i < values.size() && i < marked.size(); ++i)
        out << (marked.at(i) == QLatin1String("?") ? QStringLiteral("?") : values.at(i));
    return out;
}

} // namespace

class TestRpcNumberingSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareSettings();
        QVERIFY(VtsStore::instance()->ensureDir(nullptr));
        QVERIFY(NamedSourceStore::instance()->ensureDir(nullptr));
    }

    // Before every job the client reads "nextText" and "text" of each
    // object; the two agree, and the card marks them.
    void markedIsWhatNextTextSaid_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("codes");
        QTest::addColumn<QList<QStringList>>("jobs");
        QTest::newRow("a text to a named counter")
            << "text to named" << false << QList<QStringList>{serials({500}), serials({501})};
        QTest::newRow("a text and its codes to a named counter")
            << "all to named" << true << QList<QStringList>{serials({1, 2, 3}), serials({4, 5, 6})};
        QTest::newRow("codes to a named counter by their properties")
            << "codes to named by props" << true << QList<QStringList>{serials({1, 2, 3}), serials({4, 5, 6})};
        QTest::newRow("codes to the text's per-object counter")
            << "codes to the text's counter" << true << QList<QStringList>{serials({1, 2, 3}), serials({4, 5, 6})};
        QTest::newRow("the text leaves the shared counter")
            << "text leaves" << true
            << QList<QStringList>{serials({1, 2, 3}), serials({100, 4, 5}), serials({101, 6, 7})};
        // No counter changes: a counting text takes another prefix.
        QTest::newRow("a counting text's prefix changes")
            << "prefix changes" << false << QList<QStringList>{serials({1}), QStringList{"LT0002"}, QStringList{"LT0003"}};
    }

    void markedIsWhatNextTextSaid()
    {
        QFETCH(QString, change);
        QFETCH(bool, codes);
        QFETCH(QList<QStringList>, jobs);
        QTemporaryDir records;
        Line line(records.path());
        QVERIFY(line.card.connect());

        // A template as it comes: each object counts on its own and shows
        // its serial.
        const int local = change == QLatin1String("text to named") ? 42 : 1;
        const quint64 text = line.addText(serial(local), 25);
        QVERIFY(text != 0);
        QList<quint64> ids{text};
        QVERIFY(line.setNumbering(text, localFrom(local)));
        QString counter;
        if (change == QLatin1String("prefix changes")) {
            counter = QStringLiteral("local");
        } else if (change == QLatin1String("codes to the text's counter")) {
            QCOMPARE(line.result("vtsMigrate").toObject().value("migrated").toInt(), 1);
            counter = line.info(text).value("source").toString();
            QVERIFY(VtsStore::instance()->byId(counter));
        } else {
            counter = namedCounter(change == QLatin1String("text to named") ? 500 : 1);
            QVERIFY(!counter.isEmpty());
        }
        if (codes) {
            for (const auto& [type, cx] : {std::pair{58, -22.0}, std::pair{20, 22.0}}) {
                const quint64 id = line.addBarcode(serial(local), type, cx);
                QVERIFY(id != 0);
                QVERIFY(line.setNumbering(id, localFrom(1)));
                ids << id;
            }
        }
        for (const quint64 id : ids)
            QCOMPARE(line.info(id).value("nextText").toString(), serial(local));

        // The counter changes.
        const QJsonObject toCounter{{"source", counter}};
        if (change == QLatin1String("codes to named by props")) {
            QVERIFY(line.setNumbering(text, toCounter));
            for (const quint64 id : ids.mid(1))
                QCOMPARE(line.result("setBarcodeProps", {{"id", qint64(id)}, {"props", QJsonObject{{"numbering", toCounter}}}}),
                         QJsonValue(true));
        } else if (change == QLatin1String("codes to the text's counter")) {
            for (const quint64 id : ids.mid(1))
                QVERIFY(line.setNumbering(id, toCounter));
        } else {
            for (const quint64 id : ids)
                QVERIFY(line.setNumbering(id, toCounter));
        }
        for (const quint64 id : ids)
            QCOMPARE(line.info(id).value("source").toString(), counter);

        QList<QStringList> said;
        QList<QStringList> shown;
        QList<QStringList> marked;
        for (int job = 0; job < jobs.size(); ++job) {
            if (change == QLatin1String("text leaves") && job == 1)
                QVERIFY(line.setNumbering(text, localFrom(100)));
            if (change == QLatin1String("prefix changes") && job == 1)
                QVERIFY(line.setNumbering(text, {{"prefix", "LT"}}));
            QStringList next;
            QStringList texts;
            for (const quint64 id : ids) {
                const QJsonObject info = line.info(id);
                next << info.value("nextText").toString();
                texts << info.value("text").toString();
            }
            said << next;
            shown << texts;
            const QString record = line.mark();
            QVERIFY(!record.isEmpty());
            marked << line.marked(record, text, codes);
        }
        QCOMPARE(marked, jobs);
        QCOMPARE(said, jobs);
        QCOMPARE(shown, jobs);
    }

    // A locked object (the operator locks it on the canvas) that a client
    // moves onto a counter keeps its settings and its text: nothing of the
    // counter is shown or used.
    void refusedChangeShowsNothing()
    {
        QTemporaryDir records;
        Line line(records.path());
        const quint64 text = line.addText(serial(7), 0);
        QVERIFY(line.setNumbering(text, localFrom(7)));
        const QString counter = namedCounter(300);
        QVERIFY(!counter.isEmpty());
        const QString shown = line.info(text).value("text").toString();
        line.card.rig.document.findById(text)->setLocked(true);
        QCOMPARE(line.result("setNumbering", {{"id", qint64(text)}, {"source", counter}}), QJsonValue(true));
        const QJsonObject info = line.info(text);
        QCOMPARE(info.value("source").toString(), QStringLiteral("local"));
        QCOMPARE(info.value("text").toString(), shown);
        QCOMPARE(info.value("nextText").toString(), serial(7));
        QCOMPARE(NamedSourceStore::instance()->byName(counter)->next(), qint64(300));
    }
    // A client adds codes whose properties name the text's counter: they
    // join it, as "setBarcodeProps" with the same properties does, and each
    // object of a round marks a serial of its own.
    void addedBarcodeJoinsTheCounter_data()
    {
        QTest::addColumn<bool>("perObject");
        QTest::newRow("the text's per-object counter") << true;
        QTest::newRow("a named counter") << false;
    }

    void addedBarcodeJoinsTheCounter()
    {
        QFETCH(bool, perObject);
        QTemporaryDir records;
        Line line(records.path());
        QVERIFY(line.card.connect());
        const quint64 text = line.addText(serial(1), 25);
        QVERIFY(text != 0);
        QVERIFY(line.setNumbering(text, localFrom(1)));
        QString counter;
        if (perObject) {
            QCOMPARE(line.result("vtsMigrate").toObject().value("migrated").toInt(), 1);
            counter = line.info(text).value("source").toString();
        } else {
            counter = namedCounter(1);
            QVERIFY(line.setNumbering(text, {{"source", counter}}));
        }
        QJsonObject numbering = localFrom(1);
        numbering.insert(QStringLiteral("source"), counter);
        QList<quint64> ids{text};
        for (const auto& [type, cx] : {std::pair{58, -22.0}, std::pair{20, 22.0}}) {
            const quint64 id = line.addBarcode(QStringLiteral("X"), type, cx, {{"numbering", numbering}});
            QVERIFY(id != 0);
            QCOMPARE(line.info(id).value("source").toString(), counter);
            ids << id;
        }
        for (const QStringList& expected : {serials({1, 2, 3}), serials({4, 5, 6})}) {
            const Line::Job job = line.job(text, ids);
            QCOMPARE(job.marked, expected);
            QCOMPARE(job.said, expected);
            QCOMPARE(job.shown, expected);
        }
    }

    // An object of a shared counter goes, hides, comes back or moves in the
    // marking order: every other object's value moves with it, and the texts
    // show it before the next job.
    void editOnASharedCounter_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("perObject");
        QTest::addColumn<QStringList>("second");
        for (const bool perObject : {false, true}) {
            const char* kind = perObject ? "per-object counter" : "named counter";
            QTest::addRow("%s: the QR code removed", kind) << "remove" << perObject
                                                           << QStringList{serial(4), "?", serial(5)};
            QTest::addRow("%s: the QR code hidden", kind) << "hide" << perObject
                                                          << QStringList{serial(4), "?", serial(5)};
            // Back at the end of the document's list, so last in the round.
            QTest::addRow("%s: the QR code removed and the removal undone", kind)
                << "remove undone" << perObject << serials({4, 6, 5});
            // The marking order is not the round's order: nothing moves.
            QTest::addRow("%s: the text dragged to the end of the object list", kind)
                << "reorder" << perObject << serials({4, 5, 6});
        }
    }

    void editOnASharedCounter()
    {
        QFETCH(QString, edit);
        QFETCH(bool, perObject);
        QFETCH(QStringList, second);
        QTemporaryDir records;
        Line line(records.path());
        QVERIFY(line.card.connect());
        QString counter = perObject ? QString() : namedCounter(1);
        const QList<quint64> ids = line.sharedThree(&counter);
        QCOMPARE(ids.size(), 3);
        const quint64 text = ids.first();
        const quint64 qr = ids.at(1);
        QCOMPARE(line.job(text, ids).marked, serials({1, 2, 3}));

        if (edit == QLatin1String("remove") || edit == QLatin1String("remove undone")) {
            QCOMPARE(line.result("removeObject", {{"id", qint64(qr)}}), QJsonValue(true));
            if (edit == QLatin1String("remove undone"))
                QCOMPARE(line.result("undo"), QJsonValue(true));
        } else if (edit == QLatin1String("hide")) {
            QCOMPARE(line.result("setObjectVisible", {{"id", qint64(qr)}, {"v", false}}), QJsonValue(true));
        } else {
            // The operator drags the text's row below the last one.
            auto* panel = line.card.rig.window.findChild<GraphicListPanel*>();
            QVERIFY(panel);
            QTreeWidget* tree = panel->tree();
            QTRY_COMPARE(tree->topLevelItemCount(), 3);
            const auto rowOf = [&](quint64 id) {
                for (int r = 0; r < tree->topLevelItemCount(); ++r)
                    if (tree->topLevelItem(r)->data(0, Qt::UserRole).toULongLong() == id)
                        return r;
                return -1;
            };
            QCOMPARE(rowOf(text), 0);
            const auto mouse = [&](QEvent::Type type, const QPoint& p, Qt::MouseButtons held) {
                QMouseEvent event(type, QPointF(p), QPointF(tree->viewport()->mapToGlobal(p)), Qt::LeftButton, held,
                                  Qt::NoModifier);
                QApplication::sendEvent(tree->viewport(), &event);
            };
            const QRect first = tree->visualItemRect(tree->topLevelItem(0));
            const QRect last = tree->visualItemRect(tree->topLevelItem(2));
            const QPoint from = first.center();
            const QPoint to(last.center().x(), last.bottom() + last.height() / 2);
            mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
            mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
            mouse(QEvent::MouseMove, to, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
            QTRY_COMPARE(rowOf(text), 2);
        }
        const Line::Job job = line.job(text, ids);
        QCOMPARE(job.marked, second);
        QCOMPARE(where(job.said, job.marked), second);
        QCOMPARE(where(job.shown, job.marked), second);
    }

    // A numbering change undone, or undone and redone: the text shows what
    // the settings then in force mark next, not the text the step recorded.
    void undoAndRedoShowTheNextText_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("redo");
        QTest::addColumn<QString>("second");
        QTest::newRow("a prefix, undone") << "prefix" << false << serial(2);
        QTest::newRow("a prefix, undone and redone") << "prefix" << true << QStringLiteral("LT0002");
        QTest::newRow("to a named counter, undone") << "named" << false << serial(2);
        QTest::newRow("to a named counter, undone and redone") << "named" << true << serial(500);
    }

    void undoAndRedoShowTheNextText()
    {
        QFETCH(QString, change);
        QFETCH(bool, redo);
        QFETCH(QString, second);
        QTemporaryDir records;
        Line line(records.path());
        QVERIFY(line.card.connect());
        const quint64 text = line.addText(serial(1), 25);
        QVERIFY(line.setNumbering(text, localFrom(1)));
        QCOMPARE(line.job(text, {text}).marked.first(), serial(1));
        // Another step on top, so that the change below is a step of its own
        // and not merged into the quick edits before it.
        QVERIFY(line.addText(QStringLiteral("X"), -40) != 0);
        if (change == QLatin1String("prefix")) {
            QVERIFY(line.setNumbering(text, {{"prefix", "LT"}}));
        } else {
            const QString counter = namedCounter(500);
            QVERIFY(line.setNumbering(text, {{"source", counter}}));
        }
        QCOMPARE(line.result("undo"), QJsonValue(true));
        if (redo)
            QCOMPARE(line.result("redo"), QJsonValue(true));
        const Line::Job job = line.job(text, {text});
        QCOMPARE(job.marked.first(), second);
        QCOMPARE(job.said, QStringList{second});
        QCOMPARE(job.shown, QStringList{second});
    }

    // After "numberingReset" the text and "nextText" show the start value,
    // and the card marks it once, then the values after it.
    void resetMarksTheStartValueOnce_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("the text listed") << true;
        QTest::newRow("every object") << false;
    }

    void resetMarksTheStartValueOnce()
    {
        QFETCH(bool, listed);
        QTemporaryDir records;
        Line line(records.path());
        QVERIFY(line.card.connect());
        const quint64 text = line.addText(serial(10), 25);
        QVERIFY(line.setNumbering(text, localFrom(10)));
        QList<QStringList> said;
        QList<QStringList> shown;
        QList<QString> marked;
        for (int job = 0; job < 4; ++job) {
            if (job == 2) {
                const QJsonObject params = listed ? QJsonObject{{"ids", QJsonArray{qint64(text)}}} : QJsonObject{};
                QCOMPARE(line.result("numberingReset", params), QJsonValue(listed ? 1 : -1));
            }
            const Line::Job done = line.job(text, {text});
            said << done.said;
            shown << done.shown;
            marked << done.marked.first();
        }
        const QList<QStringList> expected{serials({10}), serials({11}), serials({10}), serials({11})};
        QCOMPARE(marked, (QList<QString>{serial(10), serial(11), serial(10), serial(11)}));
        QCOMPARE(said, expected);
        QCOMPARE(shown, expected);
    }
};

QTEST_MAIN(TestRpcNumberingSource)
#include "tst_rpcnumberingsource.moc"
