// The counters of a document as its file and its history need them, driven
// as a client or an operator drives them: every save lets go the counter of
// a deleted object that neither the file nor an undo can bring back, and the
// numbering dialog's reset is taken back by Ctrl+Z without handing out a
// serial twice. The counter files and the card simulator's records are the
// truth.
#include "markingjobtest.h"
#include "common/whenmodal.h"

#include "commands/commandexecutor.h"
#include "numbering/builtinnumberingsources.h"
#include "document/markdocument.h"
#include "numbering/namedcountersource.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingsettingsdialog.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
#include "numberpeer.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace MarkingJobTest;

namespace {

QString sourceOf(const MarkDocument& doc, quint64 id)
{
    const NumberingConfig* config = NumberedObjects::configOf(doc.findById(id));
    return config ? config->sourceLogicalId : QString();
}

qint64 nextOnDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("next")).toInteger(-1);
}

void showActive(QWidget& window)
{
    window.show();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&window);
}

bool finishJob(CardRig& card)
{
    RpcTestClient& c = card.rig.client;
    return QTest::qWaitFor([&] { return card.rig.window.coordinator()->canStartNextSession(); }, 10000)
        && result(c, R"({"method":"startMarking"})") == QJsonValue(true)
        && result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})") == QJsonValue(true);
}

// The object list's 跳号… button opens the dialog in exec(); its reset is
// answered Yes and the dialog closed with Esc. The question asked, or "not
// shown".
QString resetInDialog(MainWindow& window, RpcTestClient& c, quint64 id)
{
    if (result(c, R"({"method":"selectObjects","params":{"ids":[)" + QByteArray::number(id) + "]}}") != QJsonValue(1))
        return QStringLiteral("not selected");
    QPushButton* open = nullptr;
    if (!QTest::qWaitFor([&] {
            open = window.findChild<QPushButton*>(QStringLiteral("numberingSettingsButton"));
            return open && open->isVisible() && open->isEnabled();
        }))
        return QStringLiteral("no button");
    QString question = QStringLiteral("not shown");
    whenModal<NumberingSettingsDialog>([&](NumberingSettingsDialog* dialog) {
        whenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("resetButton")), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(open, Qt::LeftButton);
    // The window has the focus back once the dialog is gone.
    window.activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&window);
    return question;
}

SourceConfig lineSource(const QString& id, const QString& type, const QJsonObject& params)
{
    SourceConfig config;
    config.logicalId = id;
    config.type = type;
    config.params = params;
    return config;
}

} // namespace

class TestRpcCounterKeep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareSettings();
        QVERIFY(VtsStore::instance()->ensureDir(nullptr));
        QVERIFY(NamedSourceStore::instance()->ensureDir(nullptr));
        BuiltinNumberingSources::registerAll();
    }

    void init()
    {
        for (const char* id : {"lot94csv", "peer94"}) {
            if (NumberingSourcePool::instance()->exists(QLatin1String(id)))
                NumberingSourcePool::instance()->removeSource(QLatin1String(id), nullptr);
        }
        for (VtsSource* source : VtsStore::instance()->sources())
            VtsStore::instance()->removeSource(source->id);
    }

    // A deleted object's counter goes with the save that no longer holds the
    // object, whichever road saves; it stays while the undo history can
    // bring the object back, and while the document's own file still holds
    // it (a client saved a copy elsewhere).
    void everySaveLetsGoTheCounterOfADeletedObject_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("historyCleared");
        for (const bool cleared : {true, false}) {
            const char* tail = cleared ? ", history cleared" : ", undo can bring it back";
            QTest::newRow(qPrintable(QStringLiteral("Ctrl+S%1").arg(tail))) << "window" << cleared;
            QTest::newRow(qPrintable(QStringLiteral("saveDocument%1").arg(tail))) << "rpc" << cleared;
            QTest::newRow(qPrintable(QStringLiteral("saveDocument elsewhere%1").arg(tail))) << "elsewhere" << cleared;
        }
    }

    void everySaveLetsGoTheCounterOfADeletedObject()
    {
        QFETCH(QString, road);
        QFETCH(bool, historyCleared);
        QTemporaryDir files;
        Rig rig;
        showActive(rig.window);
        RpcTestClient& c = rig.client;
        MarkDocument& doc = rig.document;
        const QString path = files.filePath(QStringLiteral("label.nuv"));
        QVERIFY(doc.saveToFile(path));
        doc.setFilePath(path);
        const quint64 id = addSerial(doc, QStringLiteral("local"))->id();
        QCOMPARE(result(c, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 1);
        const QString counter = sourceOf(doc, id);
        QVERIFY(VtsStore::instance()->byId(counter));
        const QString counterFile = VtsStore::instance()->byId(counter)->filePath;
        QCOMPARE(result(c, pathRequest("saveDocument", path)), QJsonValue(true));
        QVERIFY(QFile::exists(counterFile));

        QCOMPARE(result(c, R"({"method":"removeObjects","params":{"ids":[)" + QByteArray::number(id) + "]}}"),
                 QJsonValue(true));
        if (historyCleared)
            QCOMPARE(result(c, R"({"method":"clearUndoHistory"})"), QJsonValue(true));
        if (road == QLatin1String("window")) {
            QTest::keySequence(&rig.window, QKeySequence::Save);
            QVERIFY(!doc.isModified());
        } else {
            const QString to = road == QLatin1String("rpc") ? path : files.filePath(QStringLiteral("copy.nuv"));
            QCOMPARE(result(c, pathRequest("saveDocument", to)), QJsonValue(true));
        }
        const bool gone = historyCleared && road != QLatin1String("elsewhere");
        QCOMPARE(QFile::exists(counterFile), !gone);
        QCOMPARE(VtsStore::instance()->byId(counter) != nullptr, !gone);
        if (!historyCleared) {
            QCOMPARE(result(c, R"({"method":"undo"})"), QJsonValue(true));
            QVERIFY(doc.findById(id));
            QCOMPARE(sourceOf(doc, id), counter);
            QCOMPARE(nextText(c, id), serialName(1));
        } else if (!gone) {
            // The document's own file is saved without the object at last.
            QCOMPARE(result(c, pathRequest("saveDocument", path)), QJsonValue(true));
            QVERIFY(!QFile::exists(counterFile));
            QVERIFY(!VtsStore::instance()->byId(counter));
        }
    }

    // The operator resets a counter in the numbering dialog and takes the
    // reset back with Ctrl+Z, then redoes it: undo gives the counter its
    // position back and redo resets it again, each only while no job has
    // taken a serial since; otherwise the counter stays where the jobs left
    // it. The text always shows what the next job marks.
    void dialogResetIsTakenBackByUndo_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("jobAfterReset");
        QTest::addColumn<bool>("jobAfterUndo");
        QTest::addColumn<int>("afterUndo");
        QTest::addColumn<int>("afterRedo");
        for (const char* counter : {"named", "own", "in-object", "csv"}) {
            const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s, %s", counter, what); };
            row("no job") << counter << false << false << 4 << 1;
            row("job after the reset") << counter << true << false << 2 << 2;
            row("job after the undo") << counter << false << true << 4 << 5;
            row("jobs after both") << counter << true << true << 2 << 3;
        }
    }

    void dialogResetIsTakenBackByUndo()
    {
        QFETCH(QString, counter);
        QFETCH(bool, jobAfterReset);
        QFETCH(bool, jobAfterUndo);
        QFETCH(int, afterUndo);
        QFETCH(int, afterRedo);
        QTemporaryDir records;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        MainWindow& window = card.rig.window;
        showActive(window);
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;

        QString file;
        quint64 id = 0;
        QTemporaryDir rows;
        if (counter == QLatin1String("csv")) {
            QByteArray lines;
            for (int n = 1; n <= 20; ++n)
                lines += QByteArray::number(n) + "\n";
            const QString path = rows.filePath(QStringLiteral("lot94.csv"));
            QFile csv(path);
            QVERIFY(csv.open(QIODevice::WriteOnly) && csv.write(lines) == lines.size());
            csv.close();
            QString error;
            QVERIFY2(NumberingSourcePool::instance()->addSource(
                         lineSource(QStringLiteral("lot94csv"), QStringLiteral("csv"), {{"filePath", path}}), &error),
                     qPrintable(error));
            id = addSerial(doc, QStringLiteral("lot94csv"))->id();
        } else if (counter == QLatin1String("named")) {
            NamedCounterSource* named = NamedSourceStore::instance()->create(QStringLiteral("lot94"), true, nullptr);
            QVERIFY(named);
            file = named->filePath();
            id = addSerial(doc, QStringLiteral("lot94"))->id();
        } else {
            id = addSerial(doc, QStringLiteral("local"))->id();
            if (counter == QLatin1String("own")) {
                QCOMPARE(result(c, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 1);
                file = VtsStore::instance()->byId(sourceOf(doc, id))->filePath;
            }
        }
        const auto shows = [&](int serial) {
            const QJsonObject info =
                result(c, R"({"method":"numberingInfo","params":{"id":)" + QByteArray::number(id) + "}}").toObject();
            const bool onDisk = file.isEmpty() || nextOnDisk(file) == serial;
            return info.value("nextText").toString() == serialName(serial)
                && info.value("text").toString() == serialName(serial) && onDisk;
        };
        for (int job = 0; job < 3; ++job)
            QVERIFY(finishJob(card));
        QVERIFY(shows(4));

        const QString question = resetInDialog(window, c, id);
        QVERIFY2(question.endsWith(QStringLiteral("此操作可撤销（Ctrl+Z）。")), qPrintable(question));
        QVERIFY(shows(1));
        if (jobAfterReset)
            QVERIFY(finishJob(card));

        QTest::keySequence(&window, QKeySequence::Undo);
        QVERIFY(shows(afterUndo));
        if (jobAfterUndo)
            QVERIFY(finishJob(card));
        QTest::keySequence(&window, QKeySequence::Redo);
        QVERIFY(shows(afterRedo));
        QVERIFY(finishJob(card));

        QList<int> expected{1, 2, 3};
        if (jobAfterReset)
            expected << 1;
        if (jobAfterUndo)
            expected << afterUndo;
        expected << afterRedo;
        const QList<CardJob> jobs = cardJobs(records.path());
        QCOMPARE(jobs.size(), expected.size());
        const QList<QByteArray> candidates = candidateMarks(card, records.path(), 6);
        QList<int> marked;
        for (const CardJob& job : jobs)
            marked << serialOf(job, candidates);
        QCOMPARE(marked, expected);
        if (counter == QLatin1String("named"))
            QVERIFY(NamedSourceStore::instance()->remove(QStringLiteral("lot94"), true, nullptr));
        if (counter == QLatin1String("csv"))
            QVERIFY(NumberingSourcePool::instance()->removeSource(QStringLiteral("lot94csv"), nullptr));
    }

    // A peer that hands out the serials cannot be told to go back: the reset
    // reconnects it and drops the answer it had read ahead, the question says
    // so and claims no undo, and Ctrl+Z and Ctrl+Shift+Z leave the peer
    // alone. No serial is marked twice.
    void dialogResetOfAPeerClaimsNoUndo()
    {
        QTemporaryDir records;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        MainWindow& window = card.rig.window;
        showActive(window);
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;
        NumberPeerThread peer;
        QVERIFY(peer.isListening());
        QString error;
        QVERIFY2(NumberingSourcePool::instance()->addSource(
                     lineSource(QStringLiteral("peer94"), QStringLiteral("network"),
                                {{"host", "127.0.0.1"}, {"port", int(peer.port())}}),
                     &error),
                 qPrintable(error));
        const quint64 id = addSerial(doc, QStringLiteral("peer94"))->id();
        for (int job = 0; job < 3; ++job)
            QVERIFY(finishJob(card));
        QCOMPARE(shownSerial(c, doc.findById(id)), serialName(4));

        const QString question = resetInDialog(window, c, id);
        QCOMPARE(question, QStringLiteral("确定复位当前值吗？\n\n复位后：\n · 数据源「peer94」重新启动，已收到但尚未打标的数据将被丢弃\n"
                                          " · 对象文本立即变为数据源发来的下一个值\n · 下一次打标使用数据源发来的下一个值\n\n"
                                          "数据源的复位不能撤销：撤销（Ctrl+Z）只恢复对象的跳号设置。"));
        QCOMPARE(shownSerial(c, doc.findById(id)), serialName(5));
        const int connections = peer.peer()->connectionCount();
        const QByteArray asked = peer.peer()->received();
        QTest::keySequence(&window, QKeySequence::Undo);
        QTest::keySequence(&window, QKeySequence::Redo);
        QCOMPARE(shownSerial(c, doc.findById(id)), serialName(5));
        QCOMPARE(peer.peer()->connectionCount(), connections);
        QCOMPARE(peer.peer()->received(), asked);
        QVERIFY(finishJob(card));

        const QList<CardJob> jobs = cardJobs(records.path());
        QCOMPARE(jobs.size(), 4);
        const QList<QByteArray> candidates = candidateMarks(card, records.path(), 6);
        QList<int> marked;
        for (const CardJob& job : jobs)
            marked << serialOf(job, candidates);
        QCOMPARE(marked, (QList<int>{1, 2, 3, 5}));
        QVERIFY(NumberingSourcePool::instance()->removeSource(QStringLiteral("peer94"), nullptr));
    }
};

QTEST_MAIN(TestRpcCounterKeep)

#include "tst_rpccounterkeep.moc"
