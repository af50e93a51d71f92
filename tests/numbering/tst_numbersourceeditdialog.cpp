/*
 * Drives the dialog for adding and editing numbering sources through its named child widgets, then
 * checks the outcome in the source pool and the counter store. A test builds the dialog without an
 * id to add a source, or with an existing id to edit one, fills in fields, clicks OK and reads the
 * dialog result. Message boxes, text inputs and file choosers are answered by a RecordingPrompts
 * object, which also logs them as strings of the form kind|title|text. The pool and the store are
 * singletons, so init() and cleanup() reset them around a test.
 */
#include "numbering/numbersourceeditdialog.h"

#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "numbering/serialnumbersource.h"
#include "serial/serialportconfig.h"

#include "externalsourcetesthelpers.h"
#include "numberingdialogtesthelpers.h"
#include "numberpeer.h"
#include "ptypair.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using NumberingDialogTest::child;
using NumberingDialogTest::clickInBox;

namespace {

NumberingSourcePool* pool()
{
    return NumberingSourcePool::instance();
}

NamedSourceStore* store()
{
    return NamedSourceStore::instance();
}

// Selects by the item's data, so the tests do not depend on the visible caption. An unknown type
// makes findData() return -1, which would leave the box without a selection.
void setType(NumberingSourceEditDialog& dlg, const char* type)
{
    auto* box = child<QComboBox>(&dlg, "typeBox");
    box->setCurrentIndex(box->findData(QLatin1String(type)));
}

// Clicks the real button without running exec(). click() delivers its signal synchronously, so
// once this returns the prompts have been answered and dlg.result() holds the outcome.
void pressOk(NumberingSourceEditDialog& dlg)
{
    child<QDialogButtonBox>(&dlg, "buttons")->button(QDialogButtonBox::Ok)->click();
}

QString hint(NumberingSourceEditDialog& dlg)
{
    return child<QLabel>(&dlg, "hintLabel")->text();
}

// Takes the parameters from the configurations the pool lists, not from the live source. An
// unknown id gives an empty object, the same as a source stored without parameters.
QJsonObject storedParams(const QString& id)
{
    for (const SourceConfig& c : pool()->allSources()) {
        if (c.logicalId == id)
            return c.params;
    }
    return QJsonObject();
}

// A named counter file standing at next, not held by the pool.
void counterFileAt(const QString& name, qint64 next)
{
    NamedCounterSource* c = store()->create(name, false, nullptr);
    QVERIFY(c);
    c->setInitialized(next);
    QVERIFY(c->save(nullptr));
    // Dropping the registration leaves the saved file on disk, as the two checks below confirm.
    // This is the state in which the dialog has to ask what to do with an existing file.
    store()->unregisterSource(name);
    QVERIFY(!pool()->exists(name));
    QVERIFY(store()->fileExists(name));
}

// Installs a port list for the test's lifetime.
struct FakePorts
{
    explicit FakePorts(const QList<SerialPortEntry>& list)
    {
        // The list is captured by value, so the callback stays valid after the caller's temporary
        // list is gone.
        SerialPortEnumerator::install([list] { return list; });
    }
    // Puts an empty function in place of the callback, so the fake list does not reach later
    // tests. Declare the object before the dialog, so that the list is there while the dialog is
    // built and used.
    ~FakePorts() { SerialPortEnumerator::install({}); }
};

} // namespace

// Qt Test calls a slot once per row of its _data companion, with init() and cleanup() around each
// run. Rows can therefore reuse ids such as c1 without meeting the sources of the row before.
class TestNumberSourceEditDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingDialogTest::prepareTestCase(); }
    void init() { NumberingTest::resetNumbering(); }
    void cleanup() { NumberingTest::resetNumbering(); }

    void hintFollowsTheTypedName()
    {
        counterFileAt("taken", 5);
        NumberingSourceEditDialog dlg{QString()};
        QCOMPARE(dlg.windowTitle(), QStringLiteral("添加数据源"));
        QCOMPARE(hint(dlg), QStringLiteral("文件名 = 源名：创建后位于 <exe>\\numbering_sources\\<名字>.vts"));
        auto* id = child<QLineEdit>(&dlg, "idEdit");
        id->setText("fresh");
        QCOMPARE(hint(dlg), QStringLiteral("将创建：%1").arg(store()->filePathFor("fresh")));
        id->setText("taken");
        QCOMPARE(hint(dlg), QStringLiteral("已存在：%1\n确定时会提示：使用现有 / 覆盖 / 另存为")
                                .arg(store()->filePathFor("taken")));
        id->setText("local");
        QCOMPARE(hint(dlg), QStringLiteral("'local' 为内置保留名，请换一个名字"));
        // The hint stays through a type change.
        setType(dlg, "network");
        QCOMPARE(hint(dlg), QStringLiteral("'local' 为内置保留名，请换一个名字"));
        // setText() bypasses the line edit's validator, so the validator is asked directly.
        // Invalid, unlike Intermediate, means that a blank inside the name cannot even be typed.
        QString blank = QStringLiteral("a b");
        int pos = 0;
        QCOMPARE(id->validator()->validate(blank, pos), QValidator::Invalid);
    }

    void newLocalSourceIsCreatedWithoutAQuestion()
    {
        RecordingPrompts prompts;
        NumberingSourceEditDialog dlg{QString()};
        // The surrounding blanks are part of the test: the source ends up as c1, so the dialog has
        // to trim the name before using it.
        child<QLineEdit>(&dlg, "idEdit")->setText(" c1 ");
        pressOk(dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(prompts.calls.isEmpty());
        QVERIFY(store()->fileExists("c1"));
        QVERIFY(dynamic_cast<NamedCounterSource*>(pool()->getSource("c1").get()));
    }

    void existingCounterFileAsksWhatToDo_data()
    {
        // The columns initialised and next describe the counter after OK. They are compared for
        // accepted rows, since a refused row must leave no counter in the store.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("initialised");
        QTest::addColumn<qint64>("next");
        // The file stands at 7 beforehand. Using it gives an initialised counter with 7 as the
        // next number, while overwriting gives an uninitialised one whose next() is 0.
        QTest::newRow("use existing") << QStringLiteral("使用现有（继续其号）") << true << true << qint64(7);
        QTest::newRow("overwrite") << QStringLiteral("覆盖（重置）") << true << false << qint64(0);
        QTest::newRow("cancel") << QStringLiteral("取消") << false << false << qint64(0);
        QTest::newRow("closed") << QString() << false << false << qint64(0);
    }
    void existingCounterFileAsksWhatToDo()
    {
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        QFETCH(bool, initialised);
        QFETCH(qint64, next);
        counterFileAt("c1", 7);
        RecordingPrompts prompts;
        QStringList boxTexts;
        bool plain = false;
        // The handler runs while the box is open, so it can look at the text format before
        // clickInBox() presses the answer and records the box's text.
        prompts.dialogAnswer = [&, answer](QDialog* box) {
            // The path is shown as it is, never read as markup.
            plain = qobject_cast<QMessageBox*>(box)->textFormat() == Qt::PlainText;
            return clickInBox(answer, &boxTexts)(box);
        };
        NumberingSourceEditDialog dlg{QString()};
        child<QLineEdit>(&dlg, "idEdit")->setText("c1");
        pressOk(dlg);
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|源文件已存在|")});
        QCOMPARE(boxTexts,
                 QStringList{QStringLiteral("源文件已存在：\n%1\n\n请选择处理方式：").arg(store()->filePathFor("c1"))});
        QVERIFY(plain);
        QCOMPARE(dlg.result() == QDialog::Accepted, accepted);
        auto* counter = store()->byName("c1");
        QCOMPARE(counter != nullptr, accepted);
        if (counter) {
            QCOMPARE(counter->isInitialized(), initialised);
            QCOMPARE(counter->next(), next);
        }
    }

    void saveAsAsksAgainUntilTheNameIsFree()
    {
        counterFileAt("c1", 7);
        counterFileAt("c2", 3);
        RecordingPrompts prompts;
        prompts.dialogAnswer = clickInBox(QStringLiteral("另存为..."));
        // Traced in order: " c1 " trims to the name already in the dialog, local is reserved, c2
        // has a file, and c3 is free. That makes four text inputs with three messages between
        // them.
        prompts.texts = QStringList{" c1 ", "local", "c2", "c3"};
        NumberingSourceEditDialog dlg{QString()};
        auto* id = child<QLineEdit>(&dlg, "idEdit");
        id->setText("c1");
        pressOk(dlg);
        const QString ask = QStringLiteral("textInput|另存为|新的源名（同时作为文件名）：");
        QCOMPARE(prompts.calls, (QStringList{QStringLiteral("runDialog|源文件已存在|"), ask,
                                             QStringLiteral("message2|另存为|请换一个不同的名字。"), ask,
                                             QStringLiteral("message2|另存为|'local' 为内置保留名。"), ask,
                                             QStringLiteral("message2|另存为|该名字已存在，请换一个。"), ask}));
        // The first input starts from the id field, the later ones from the previous answer
        // exactly as typed, so " c1 " comes back with its blanks.
        QCOMPARE(prompts.textInitials, (QStringList{"c1", " c1 ", "local", "c2"}));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(id->text(), QStringLiteral("c3"));
        QVERIFY(store()->byName("c3"));
        QCOMPARE(store()->byName("c1"), nullptr);
    }

    void saveAsCancelledKeepsTheDialogOpenSilently()
    {
        counterFileAt("c1", 7);
        RecordingPrompts prompts;
        // No text answers are queued, so the name prompt that follows the box counts as cancelled.
        prompts.dialogAnswer = clickInBox(QStringLiteral("另存为..."));
        NumberingSourceEditDialog dlg{QString()};
        child<QLineEdit>(&dlg, "idEdit")->setText("c1");
        pressOk(dlg);
        QCOMPARE(prompts.calls.size(), 2);
        QVERIFY(prompts.calls.at(1).startsWith("textInput|另存为|"));
        // Rejected is also the value a QDialog holds before it is finished, so this shows that OK
        // did not accept the dialog, not that it was closed.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(store()->names(), QStringList());
    }

    void okRefusesIncompleteInput_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no id") << "local" << "  " << "logicalId 不能为空";
        QTest::newRow("local named local") << "local" << "local" << "'local' 为内置保留名，请换一个名字";
        QTest::newRow("csv without path") << "csv" << "csv1" << "请先选择或填写 CSV 文件路径";
        QTest::newRow("serial without port") << "serial" << "com1" << "请选择或填写串口";
        QTest::newRow("network without host") << "network" << "net1" << "请填写主机/IP";
        // For a network source the reserved name is refused with the pool's own wording, and the
        // message carries a different title from the one used for input the dialog checks itself.
        QTest::newRow("network named local") << "network" << "local" << "logicalId 'local' 为内置保留";
    }
    void okRefusesIncompleteInput()
    {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QString, warning);
        // An empty port list leaves the serial row without a port to fall back on.
        FakePorts ports({});
        RecordingPrompts prompts;
        NumberingSourceEditDialog dlg{QString()};
        setType(dlg, type.toLatin1().constData());
        child<QLineEdit>(&dlg, "idEdit")->setText(id);
        if (auto* host = dlg.findChild<QLineEdit*>("netHost"); host && id != "local")
            host->setText("  ");
        pressOk(dlg);
        QCOMPARE(prompts.calls.size(), 1);
        const QString title = id == "local" && type != "local" ? QStringLiteral("操作失败") : QStringLiteral("错误");
        QCOMPARE(prompts.calls.first(), QStringLiteral("message2|%1|%2").arg(title, warning));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // The typed id survives the refusal unchanged, blanks included, so it can be corrected in
        // place.
        QCOMPARE(child<QLineEdit>(&dlg, "idEdit")->text(), id);
    }

    void csvSourceIsAddedAndEdited()
    {
        QTemporaryDir dir;
        const QString csv = dir.filePath("sn.csv");
        NumberingTest::writeFile(csv, "sn,v\nA,11\nB,12\n");
        RecordingPrompts prompts;
        prompts.fileNames = QStringList{csv};
        {
            NumberingSourceEditDialog dlg{QString()};
            setType(dlg, "csv");
            child<QLineEdit>(&dlg, "idEdit")->setText("csv1");
            NumberingDialogTest::buttonNamed(&dlg, QStringLiteral("浏览..."))->click();
            QCOMPARE(prompts.calls.last(),
                     QStringLiteral("openFileName|选择 CSV 文件|CSV/文本 (*.csv *.txt);;所有文件 (*)"));
            QCOMPARE(child<QLineEdit>(&dlg, "csvPath")->text(), csv);
            child<QSpinBox>(&dlg, "csvColumn")->setValue(1);
            child<QCheckBox>(&dlg, "csvHeader")->setChecked(true);
            // A single blank is a valid delimiter. The stored value is checked below to make sure
            // it is not trimmed away as the id is.
            child<QLineEdit>(&dlg, "csvDelimiter")->setText(" ");
            pressOk(dlg);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        QCOMPARE(pool()->getSource("csv1")->state(), INumberSource::State::Running);
        QCOMPARE(storedParams("csv1").value("delimiter").toString(), QStringLiteral(" "));
        {
            NumberingSourceEditDialog dlg(QStringLiteral("csv1"));
            QCOMPARE(dlg.windowTitle(), QStringLiteral("编辑数据源"));
            QVERIFY(!child<QComboBox>(&dlg, "typeBox")->isEnabled());
            QVERIFY(child<QLineEdit>(&dlg, "idEdit")->isReadOnly());
            QCOMPARE(child<QLineEdit>(&dlg, "csvPath")->text(), csv);
            QCOMPARE(child<QSpinBox>(&dlg, "csvColumn")->value(), 1);
            QVERIFY(child<QCheckBox>(&dlg, "csvHeader")->isChecked());
            // With the comma, the line "A,11" splits into A and 11. Columns count from 0 and the
            // header line is skipped, so column 1 gives 11 as the first number.
            child<QLineEdit>(&dlg, "csvDelimiter")->setText(",");
            pressOk(dlg);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        const auto source = pool()->getSource("csv1");
        QCOMPARE(source->state(), INumberSource::State::Running);
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(11));
    }

    void serialSourceKeepsWhatTheDialogDoesNotShow()
    {
        PtyPair pty;
        QVERIFY(pty.isOpen());
        FakePorts ports({});
        // dataBits, stopBits and parity are the values the dialog does not show. They differ from
        // the common 8, 1 and none, so a silent fall-back to those would be noticed.
        const QJsonObject stored{{"portName", pty.slaveName()}, {"baudRate", 4800}, {"dataBits", 7},
                                 {"stopBits", 2},          {"parity", "even"}, {"timeoutMs", 5000}};
        QString error;
        QVERIFY2(pool()->addSource(NumberingTest::sourceConfig("com1", "serial", stored), &error), qPrintable(error));
        RecordingPrompts prompts;
        {
            NumberingSourceEditDialog dlg(QStringLiteral("com1"));
            // The port is not among the system's and still listed.
            QCOMPARE(child<QComboBox>(&dlg, "serialPort")->currentData().toString(), pty.slaveName());
            QCOMPARE(child<QComboBox>(&dlg, "serialBaud")->currentText(), QStringLiteral("4800"));
            QCOMPARE(child<QSpinBox>(&dlg, "serialTimeout")->value(), 5000);
            child<QSpinBox>(&dlg, "serialTimeout")->setValue(4000);
            pressOk(dlg);
            QVERIFY2(dlg.result() == QDialog::Accepted, qPrintable(prompts.calls.join('\n')));
        }
        QVERIFY(prompts.calls.isEmpty());
        // Just the timeout may differ, 5000 becoming 4000. Comparing whole objects catches lost
        // keys as well as added ones.
        QJsonObject expected = stored;
        expected.insert("timeoutMs", 4000);
        QCOMPARE(storedParams("com1"), expected);
        const auto source = std::dynamic_pointer_cast<SerialNumberSource>(pool()->getSource("com1"));
        QCOMPARE(source->state(), INumberSource::State::Running);
        QCOMPARE(source->serialPort()->baudRate(), 4800);
        QCOMPARE(source->serialPort()->parity(), QSerialPort::EvenParity);
        QCOMPARE(source->serialPort()->dataBits(), QSerialPort::Data7);
        QVERIFY(pty.write("21\n"));
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(21));
    }

    void serialSourceIsAddedFromThePortList()
    {
        PtyPair pty;
        QVERIFY(pty.isOpen());
        FakePorts ports({SerialPortEntry{pty.slaveName(), "pty", QString(), pty.slaveName()}});
        RecordingPrompts prompts;
        NumberingSourceEditDialog dlg{QString()};
        setType(dlg, "serial");
        child<QLineEdit>(&dlg, "idEdit")->setText("com1");
        auto* port = child<QComboBox>(&dlg, "serialPort");
        QCOMPARE(port->count(), 1);
        QCOMPARE(port->itemText(0), QStringLiteral("%1 (pty)").arg(pty.slaveName()));
        QCOMPARE(child<QComboBox>(&dlg, "serialBaud")->currentText(), QStringLiteral("115200"));
        pressOk(dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // A new source stores the three values set in the dialog. The other line settings are left
        // out instead of being written as defaults.
        QCOMPARE(storedParams("com1"),
                 (QJsonObject{{"portName", pty.slaveName()}, {"baudRate", 115200}, {"timeoutMs", 3000}}));
        QVERIFY(pty.write("5\n"));
        QCOMPARE(ExternalSourceTest::nextText(*pool()->getSource("com1")), ExternalSourceTest::shown(5));
    }

    void networkSourceIsAddedAndEdited()
    {
        NumberPeerOptions options;
        // The peer's numbers start at 41, so the value read at the end shows that the edited
        // source still reaches this peer.
        options.start = 41;
        NumberPeerThread peer(options);
        QVERIFY(peer.isListening());
        RecordingPrompts prompts;
        {
            NumberingSourceEditDialog dlg{QString()};
            setType(dlg, "network");
            child<QLineEdit>(&dlg, "idEdit")->setText("net1");
            QCOMPARE(child<QLineEdit>(&dlg, "netHost")->text(), QStringLiteral("127.0.0.1"));
            child<QSpinBox>(&dlg, "netPort")->setValue(peer.port());
            pressOk(dlg);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        QCOMPARE(pool()->getSource("net1")->state(), INumberSource::State::Running);
        {
            NumberingSourceEditDialog dlg(QStringLiteral("net1"));
            QCOMPARE(child<QSpinBox>(&dlg, "netPort")->value(), int(peer.port()));
            child<QSpinBox>(&dlg, "netTimeout")->setValue(5000);
            pressOk(dlg);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        QCOMPARE(storedParams("net1").value("timeoutMs").toInt(), 5000);
        QCOMPARE(ExternalSourceTest::nextText(*pool()->getSource("net1")), ExternalSourceTest::shown(41));
    }

    void editingANamedCounterLeavesItsFileAlone()
    {
        // Unlike counterFileAt(), this keeps the counter registered, so the dialog opens it for
        // editing instead of meeting a leftover file.
        NamedCounterSource* c = store()->create("c1", false, nullptr);
        c->setInitialized(9);
        QVERIFY(c->save(nullptr));
        RecordingPrompts prompts;
        NumberingSourceEditDialog dlg(QStringLiteral("c1"));
        pressOk(dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The counter's file exists, but OK must not ask about it as it does when a new source
        // takes that name. Nor may it reset the counter: 9 stays the next number.
        QVERIFY(prompts.calls.isEmpty());
        QCOMPARE(store()->byName("c1")->next(), qint64(9));
    }

    void picture()
    {
        NumberingSourceEditDialog dlg{QString()};
        setType(dlg, "csv");
        NumberingDialogTest::savePicture(&dlg, "numbersourceeditdialog.png");
    }
};

// QTEST_MAIN sets up the QApplication that widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestNumberSourceEditDialog)

#include "tst_numbersourceeditdialog.moc"
