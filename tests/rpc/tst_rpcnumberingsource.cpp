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

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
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

struct Line
{
    explicit Line(const QString& recordDir)
        : card(0, recordDir)
        , records(recordDir)
    {
    }

    QJsonObject call(const QString& method, const QJsonObject& params = {})
    {
        return QJsonDocument::fromJson(RpcWindowTest::call(client(), json({{"method", method}, {"params", params}})))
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
    quint64 addBarcode(const QString& text, int type, double cx)
    {
        const quint64 id = quint64(result("addBarcode", {{"text", text}, {"type", type}, {"cx", cx}, {"cy", -15}}).toInteger());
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
            || result("waitForMarkingFinished", {{"timeout", 30000}}) != QJsonValue(true)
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

    CardRig card;
    QString records;
};

const QJsonObject kSerialLook{{"enabled", true}, {"source", "local"}, {"prefix", "SN"}, {"padding", 4}, {"step", 1}};

QJsonObject localFrom(int start)
{
    QJsonObject p = kSerialLook;
    p.insert(QStringLiteral("startValue"), start);
    return p;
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
};

QTEST_MAIN(TestRpcNumberingSource)
#include "tst_rpcnumberingsource.moc"
