// A text on its per-object counter and two barcodes that name the same
// counter in their numbering dialog, marked on the card simulator from F2:
// what the card marked, read back from its records, against what the
// numbering dialog, the canvas and the RPC said each object would get.
#include "canvas/markscene.h"
#include "common/barcodescan.h"
#include "common/cardsimrecords.h"
#include "common/markedtext.h"
#include "common/recordingprompts.h"
#include "common/rpcwindowrig.h"
#include "coordinator/markcoordinator.h"
#include "numbering/builtinnumberingsources.h"
#include "numbering/numberedobjects.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "panels/processbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGraphicsItem>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace RpcWindowTest;

namespace {

const QString kFormat = QStringLiteral("SN{n:04d}");

QString serial(int n)
{
    return QStringLiteral("SN%1").arg(n, 4, 10, QLatin1Char('0'));
}

// No per-object counter left from an earlier case: the text's counter is
// named "SN" again.
void dropCounters()
{
    VtsStore* store = VtsStore::instance();
    for (VtsSource* source : store->sources())
        store->removeSource(source->id);
    if (!store->ensureDir(nullptr) || store->folder().isEmpty())
        return;
    QDir folder(store->folder());
    for (const QString& file : folder.entryList({QStringLiteral("*.vts")}, QDir::Files))
        folder.remove(file);
}

// The card's records of the jobs, oldest first.
QStringList jobRecords(const QString& dir)
{
    QStringList paths;
    const QDir records(dir);
    for (const QString& name : records.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name))
        paths << records.filePath(name);
    return paths;
}

} // namespace

class TestMainWindowSharedCounter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_userConfig;

    struct Bench
    {
        QTemporaryDir records;
        QTemporaryDir files;
        RecordingPrompts prompts;
        std::unique_ptr<CardRig> card;
        quint64 text = 0;
        quint64 qr = 0;
        quint64 code128 = 0;

        MainWindow& window() { return card->rig.window; }
        MarkDocument& doc() { return card->rig.document; }
        RpcTestClient& rpc() { return card->rig.client; }
        QList<quint64> all() const { return {text, qr, code128}; }

        QString canvasText(quint64 id)
        {
            const MarkObject* object = doc().findById(id);
            if (const auto* t = dynamic_cast<const MarkText*>(object))
                return t->text();
            if (const auto* b = dynamic_cast<const MarkBarcode*>(object))
                return b->text();
            return QString();
        }
        QString nextText(quint64 id)
        {
            return result(rpc(), R"({"method":"numberingInfo","params":{"id":)" + QByteArray::number(id) + "}}")
                .toObject()
                .value(QStringLiteral("nextText"))
                .toString();
        }

        void select(const QList<quint64>& ids)
        {
            MarkScene* scene = window().scene();
            MarkScene::SelectionBatchGuard guard(scene);
            scene->clearSelection();
            for (const quint64 id : ids)
                scene->itemForObject(id)->setSelected(true);
        }

        // Selects the objects, presses the object list's numbering button and
        // runs `work` inside the dialog's exec(); false when the dialog did
        // not come up.
        bool inDialog(const QList<quint64>& ids, const std::function<void(QDialog*)>& work)
        {
            select(ids);
            auto* button = window().findChild<QPushButton*>(QStringLiteral("numberingSettingsButton"));
            if (!button || !QTest::qWaitFor([&] { return button->isEnabled() && button->isVisible(); }, 5000))
                return false;
            bool ran = false;
            prompts.dialogAnswer = [&](QDialog* dialog) {
                QTimer::singleShot(0, dialog, [&, dialog] {
                    if (QTest::qWaitForWindowExposed(dialog)) {
                        work(dialog);
                        ran = true;
                    }
                    if (dialog->isVisible())
                        dialog->reject();
                });
                return dialog->exec();
            };
            QTest::mouseClick(button, Qt::LeftButton);
            prompts.dialogAnswer = nullptr;
            return ran;
        }

        static void clickButton(QDialog* dialog, QDialogButtonBox::StandardButton which)
        {
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QTest::mouseClick(box->button(which), Qt::LeftButton);
        }

        // Picks the entry of that text in the dialog's source list with the
        // keys; the entry shown then.
        static QString chooseSource(QDialog* dialog, const QString& sourceText)
        {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("sourceCombo"));
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Home);
            for (int i = 0; i < combo->count() && combo->currentText() != sourceText; ++i)
                QTest::keyClick(combo, Qt::Key_Down);
            return combo->currentText();
        }

        // Numbering switched on with the format typed in, on the source of
        // that combo text (empty: the one the dialog offers), then OK; for
        // several objects at once when more ids are given.
        bool switchOn(quint64 id, const QString& sourceText, const QList<quint64>& more = {})
        {
            QString chosen;
            const bool ran = inDialog(QList<quint64>{id} + more, [&](QDialog* dialog) {
                auto* enable = dialog->findChild<QCheckBox*>(QStringLiteral("enableBox"));
                enable->setFocus();
                QTest::keyClick(enable, Qt::Key_Space);
                if (!sourceText.isEmpty())
                    chosen = chooseSource(dialog, sourceText);
                auto* format = dialog->findChild<QLineEdit*>(QStringLiteral("formatEdit"));
                format->setFocus();
                QTest::keyClick(format, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(format, kFormat);
                clickButton(dialog, QDialogButtonBox::Ok);
            });
            return ran && chosen == sourceText;
        }

        QString preview(quint64 id)
        {
            QString shown;
            inDialog({id}, [&](QDialog* dialog) {
                shown = dialog->findChild<QLabel*>(QStringLiteral("previewLabel"))->text();
                clickButton(dialog, QDialogButtonBox::Cancel);
            });
            return shown;
        }

        // F2, then the job's record once the card ended it.
        QString markFromTheKeyboard()
        {
            const int before = int(jobRecords(records.path()).size());
            MarkCoordinator* coordinator = window().coordinator();
            auto* start = window().processBar()->findChild<QAction*>(QStringLiteral("startAction"));
            if (!QTest::qWaitFor([&] { return coordinator->canStartNextSession() && start->isEnabled(); }, 10000))
                return QString();
            // The dialogs had the keyboard; the key goes to the window again.
            window().activateWindow();
            if (!QTest::qWaitForWindowActive(&window()))
                return QString();
            QTest::keyClick(&window(), Qt::Key_F2);
            if (!QTest::qWaitFor([&] { return jobRecords(records.path()).size() > before; }, 20000))
                return QString();
            if (!QTest::qWaitFor([&] { return coordinator->state() == MarkCoordinator::State::Idle; }, 10000))
                return QString();
            return jobRecords(records.path()).at(before);
        }

        // What the record says each object got: text, QR code, Code 128.
        QStringList marked(const QString& record)
        {
            QStringList candidates;
            for (int n = 1; n <= 12; ++n)
                candidates << serial(n);
            const auto* shown = dynamic_cast<const MarkText*>(doc().findById(text));
            const QString onText = MarkedText::markedText(MarkedText::markedLines(record), *shown, candidates);
            QString onQr = QStringLiteral("?");
            QString onCode128 = QStringLiteral("?");
            for (const QString& scan : BarcodeScan::scannedBarcodes(record)) {
                if (scan.startsWith(QLatin1String("QR-Code:")))
                    onQr = scan.mid(int(qstrlen("QR-Code:")));
                else if (scan.startsWith(QLatin1String("CODE-128:")))
                    onCode128 = scan.mid(int(qstrlen("CODE-128:")));
                else
                    onQr += QStringLiteral(" [") + scan + QLatin1Char(']');
            }
            return {onText, onQr, onCode128};
        }
    };

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_userConfig.path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        BuiltinNumberingSources::registerAll();
        NumberingSourcePool::instance()->initialize(nullptr);
    }

    // Three F2 presses: the counter gives one value per object, in list
    // order, and each value it hands out is the one marked; between jobs
    // the dialog's preview, the canvas and "nextText" name what each
    // object gets in the next job.
    void sharedCounterMarksEachValueOnce_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("set up in the dialog") << QString();
        QTest::newRow("after a load") << "load";
        QTest::newRow("after a reset") << "reset";
    }
    void sharedCounterMarksEachValueOnce()
    {
        QFETCH(QString, before);
        prepareSettings();
        dropCounters();
        Bench b;
        b.card = std::make_unique<CardRig>(0, b.records.path());
        QVERIFY(b.card->connect());
        MainWindow& window = b.window();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("A"));
        text->setPosition(QPointF(0, 25));
        b.text = b.doc().executor()->addObject(std::move(text), QStringLiteral("add"));
        window.onBarcodeDrawn(QStringLiteral("SN0000"), 58, 2.0, BarcodeHrtOptions(), 0, false, 0, 100, 0.25, 10,
                              false, 30, true, 20, QPointF(-22, -15));
        b.qr = b.doc().objects().back()->id();
        window.onBarcodeDrawn(QStringLiteral("SN0000"), 20, 2.0, BarcodeHrtOptions(), 0, false, 0, 100, 0.25, 10,
                              false, 30, true, 20, QPointF(22, -15));
        b.code128 = b.doc().objects().back()->id();
        QCOMPARE(b.doc().objects().size(), size_t(3));

        // The text gets a counter of its own; the barcodes name it.
        QVERIFY(b.switchOn(b.text, QString()));
        const QString own = NumberedObjects::configOf(b.doc().findById(b.text))->sourceLogicalId;
        QVERIFY(VtsStore::instance()->byId(own));
        QCOMPARE(VtsStore::instance()->byId(own)->name, QStringLiteral("SN"));
        // The source list names the counter's object.
        const QString ownLabel = QStringLiteral("SN（对象私有 · 文字 #%1）").arg(b.text);
        QVERIFY(b.switchOn(b.qr, ownLabel));
        QVERIFY(b.switchOn(b.code128, ownLabel));
        for (const quint64 id : b.all())
            QCOMPARE(NumberedObjects::configOf(b.doc().findById(id))->sourceLogicalId, own);

        if (before == QLatin1String("load")) {
            const QString path = QDir(b.files.path()).filePath(QStringLiteral("plate.nuv"));
            b.prompts.fileNames = {path};
            QVERIFY(QMetaObject::invokeMethod(&window, "onActionSaveAs"));
            QVERIFY(QFileInfo::exists(path));
            for (const quint64 id : b.all())
                b.doc().executor()->setTextForNumbering(id, QStringLiteral("stale"));
            b.doc().setModified(false);
            b.prompts.fileNames = {path};
            QVERIFY(QMetaObject::invokeMethod(&window, "onActionOpen"));
            QCOMPARE(b.canvasText(b.text), serial(1));
        } else if (before == QLatin1String("reset")) {
            QVERIFY(!b.markFromTheKeyboard().isEmpty());
            b.prompts.buttons = {QMessageBox::Yes};
            QVERIFY(b.inDialog(b.all(), [&](QDialog* dialog) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("resetButton")), Qt::LeftButton);
                Bench::clickButton(dialog, QDialogButtonBox::Ok);
            }));
            QCOMPARE(b.prompts.calls.filter(QStringLiteral("|复位当前值|确定复位 3 个对象的当前值吗？")).size(), 1);
        }

        QList<QStringList> previews;
        QList<QStringList> canvas;
        QList<QStringList> next;
        QList<QStringList> marks;
        for (int job = 0; job < 3; ++job) {
            QStringList p;
            QStringList c;
            QStringList n;
            for (const quint64 id : b.all()) {
                p << b.preview(id);
                c << b.canvasText(id);
                n << b.nextText(id);
            }
            previews << p;
            canvas << c;
            next << n;
            const QString record = b.markFromTheKeyboard();
            QVERIFY(!record.isEmpty());
            marks << b.marked(record);
        }
        const QList<QStringList> expected{{serial(1), serial(2), serial(3)},
                                          {serial(4), serial(5), serial(6)},
                                          {serial(7), serial(8), serial(9)}};
        QCOMPARE(marks, expected);
        QCOMPARE(previews, expected);
        QCOMPARE(canvas, expected);
        QCOMPARE(next, expected);
        QCOMPARE(VtsStore::instance()->byId(own)->next, qint64(10));
        QStringList after;
        for (const quint64 id : b.all())
            after << b.nextText(id);
        QCOMPARE(after, (QStringList{serial(10), serial(11), serial(12)}));
    }

    // One serial on a text and its codes, the road the dialog's hint and its
    // manual give: the three switched on together on the built-in counter,
    // each gets a counter of its own, named in the source list after its
    // object, and every job marks one value on all three. With all three
    // selected the dialog warns that their first object's counter would be
    // shared; reset together on the built-in counter, they start again in
    // step.
    void oneSerialOnATextAndItsCodes()
    {
        prepareSettings();
        dropCounters();
        Bench b;
        b.card = std::make_unique<CardRig>(0, b.records.path());
        QVERIFY(b.card->connect());
        MainWindow& window = b.window();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("A"));
        text->setPosition(QPointF(0, 25));
        b.text = b.doc().executor()->addObject(std::move(text), QStringLiteral("add"));
        window.onBarcodeDrawn(QStringLiteral("SN0000"), 58, 2.0, BarcodeHrtOptions(), 0, false, 0, 100, 0.25, 10,
                              false, 30, true, 20, QPointF(-22, -15));
        b.qr = b.doc().objects().back()->id();
        window.onBarcodeDrawn(QStringLiteral("SN0000"), 20, 2.0, BarcodeHrtOptions(), 0, false, 0, 100, 0.25, 10,
                              false, 30, true, 20, QPointF(22, -15));
        b.code128 = b.doc().objects().back()->id();

        const QString local = QStringLiteral("local（内置）");
        QVERIFY(b.switchOn(b.text, local, {b.qr, b.code128}));
        QSet<QString> counters;
        for (const quint64 id : b.all())
            counters.insert(NumberedObjects::configOf(b.doc().findById(id))->sourceLogicalId);
        QCOMPARE(counters.size(), 3);
        QVERIFY(!counters.contains(QStringLiteral("local")));

        QStringList listed;
        bool warned = false;
        bool warningGone = false;
        QString current;
        QVERIFY(b.inDialog(b.all(), [&](QDialog* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("sourceCombo"));
            for (int i = 0; i < combo->count(); ++i)
                listed << combo->itemText(i);
            auto* warning = dialog->findChild<QLabel*>(QStringLiteral("sharedSourceWarning"));
            warned = warning->isVisible() && warning->text().contains(QStringLiteral("选中的 3 个对象将共用数据源"));
            // The hints name the counter with its object too.
            current = dialog->findChild<QLabel*>(QStringLiteral("currentValueLabel"))->text();
            Bench::chooseSource(dialog, local);
            warningGone = !warning->isVisible();
            Bench::clickButton(dialog, QDialogButtonBox::Cancel);
        }));
        QVERIFY2(listed.filter(QStringLiteral("（对象私有 · 文字 #%1）").arg(b.text)).size() == 1, qPrintable(listed.join('|')));
        QVERIFY2(listed.filter(QStringLiteral("（对象私有 · 条码 #%1）").arg(b.qr)).size() == 1, qPrintable(listed.join('|')));
        QVERIFY2(listed.filter(QStringLiteral("（对象私有 · 条码 #%1）").arg(b.code128)).size() == 1,
                 qPrintable(listed.join('|')));
        QVERIFY(warned);
        QVERIFY(warningGone);
        QVERIFY2(QRegularExpression(QStringLiteral("^数据源「SN[^」]*（(文字|条码) #\\d+）」下一个值")).match(current).hasMatch(),
                 qPrintable(current));

        const auto same = [](const QString& value) { return QStringList{value, value, value}; };
        for (int job = 1; job <= 2; ++job) {
            const QString record = b.markFromTheKeyboard();
            QVERIFY(!record.isEmpty());
            QCOMPARE(b.marked(record), same(serial(job)));
        }

        // Reset together, on the built-in counter.
        b.prompts.buttons = {QMessageBox::Yes};
        QVERIFY(b.inDialog(b.all(), [&](QDialog* dialog) {
            Bench::chooseSource(dialog, local);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("resetButton")), Qt::LeftButton);
            Bench::clickButton(dialog, QDialogButtonBox::Ok);
        }));
        for (int job = 1; job <= 2; ++job) {
            const QString record = b.markFromTheKeyboard();
            QVERIFY(!record.isEmpty());
            QCOMPARE(b.marked(record), same(serial(job)));
        }
    }
};

QTEST_MAIN(TestMainWindowSharedCounter)
#include "tst_mainwindowsharedcounter.moc"
