/*
 * Checks the input/output and delay dialogs: what they show for a stored object, how they limit
 * it, and what applyTo() writes back. Data functions supply rows that the test of the same name
 * fetches, so column names and types must agree in both. Most tests call the dialogs directly,
 * while the last one goes through editObjectWithDialog() with scripted answers and watches the
 * document's undo stack. Spin boxes are found by position, so the order in which a dialog creates
 * them matters.
 */
#include "common/recordingprompts.h"
#include "commands/commandexecutor.h"
#include "dialogs/objects/ioeditdialog.h"
#include "dialogs/objects/objecteditflow.h"
#include "document/markdocument.h"
#include "objects/markio.h"
#include "objects/marktimer.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QUndoStack>
#include <QtTest>

#include <memory>

class TestIoEditDialog : public QObject
{
    Q_OBJECT

private slots:
    void portsAreClampedByKind_data();
    void portsAreClampedByKind();
    void levelIsReadAndWritten();
    void withoutObjectNothingIsBuilt();
    void delayHints_data();
    void delayHints();
    void delayIsClampedAndWritten();
    void listEditsRecordTheirSteps_data();
    void listEditsRecordTheirSteps();
};

// Each row gives a stored port and PWM value and what the dialog should show. Port 20 becomes 15
// for an output but stays 20 for a wait input, whose limit is 23, so the limit depends on the
// kind.
void TestIoEditDialog::portsAreClampedByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("pwmIn");
    QTest::addColumn<int>("pwmShown");
    QTest::addColumn<QString>("title");
    QTest::newRow("output 20") << int(MarkIO::Output) << 20 << 15 << 300 << 300 << QStringLiteral("编辑输出口");
    QTest::newRow("wait 20") << int(MarkIO::WaitInput) << 20 << 20 << 300 << 0 << QStringLiteral("编辑等待输入口");
    QTest::newRow("wait 30") << int(MarkIO::WaitInput) << 30 << 23 << 0 << 0 << QStringLiteral("编辑等待输入口");
    // 65535 is the largest value a quint16 holds, so the PWM box has to accept the full range of
    // the field.
    QTest::newRow("output 7") << int(MarkIO::Output) << 7 << 7 << 65535 << 65535 << QStringLiteral("编辑输出口");
}

void TestIoEditDialog::portsAreClampedByKind()
{
    QFETCH(int, kind);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, pwmIn);
    QFETCH(int, pwmShown);
    QFETCH(QString, title);
    MarkIO io{MarkIO::Kind(kind)};
    io.setPort(stored);
    io.setPwm(quint16(pwmIn));
    IoEditDialog d(&io, nullptr);
    QVERIFY(d.isValid());
    QCOMPARE(d.windowTitle(), title);
    // The port box comes first and the PWM box second. Adding a spin box ahead of them in the
    // dialog would shift these positions.
    const QList<QSpinBox*> spins = d.findChildren<QSpinBox*>();
    QSpinBox* port = spins.at(0);
    QSpinBox* pwm = spins.at(1);
    QCOMPARE(port->value(), shown);
    const int limit = kind == MarkIO::WaitInput ? 23 : 15;
    QCOMPARE(port->maximum(), limit);
    QCOMPARE(port->toolTip(), QStringLiteral("可选范围 0–%1").arg(limit));
    QCOMPARE(pwm->value(), pwmShown);
    // A wait input has no usable PWM: the box is disabled and shows 0 even when 300 is stored.
    QCOMPARE(pwm->isEnabled(), kind == MarkIO::Output);
    // Nothing was edited, yet applyTo() writes the limited values. An output stored at port 20
    // ends at 15, and a wait input's PWM of 300 ends at 0.
    d.applyTo(&io);
    QCOMPARE(io.port(), shown);
    QCOMPARE(int(io.pwm()), pwmShown);
}

void TestIoEditDialog::levelIsReadAndWritten()
{
    MarkIO io(MarkIO::Output);
    io.setValue(false);
    IoEditDialog d(&io, nullptr);
    auto* level = d.findChild<QComboBox*>();
    QCOMPARE(level->currentText(), QStringLiteral("低电平"));
    // Selects the entry by its boolean data, so the test does not rely on the order of the list.
    // Starting from low makes this a real change.
    level->setCurrentIndex(level->findData(true));
    d.applyTo(&io);
    QVERIFY(io.value());
}

// A null object must give an invalid dialog with no child widgets, and applyTo() on such a dialog
// must leave its target untouched.
void TestIoEditDialog::withoutObjectNothingIsBuilt()
{
    IoEditDialog io(nullptr, nullptr);
    QVERIFY(!io.isValid());
    QVERIFY(io.findChildren<QWidget*>().isEmpty());
    TimerEditDialog timer(nullptr, nullptr);
    QVERIFY(!timer.isValid());
    // 5 is an arbitrary marker: if the invalid dialog wrote anything else, the comparison would
    // show it.
    MarkTimer t(5);
    timer.applyTo(&t);
    QCOMPARE(t.delayMs(), 5u);
}

void TestIoEditDialog::delayHints_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("hint");
    QTest::newRow("0") << 0 << QStringLiteral("（不延时）");
    QTest::newRow("1") << 1 << QStringLiteral("≈ 1 毫秒");
    QTest::newRow("999") << 999 << QStringLiteral("≈ 999 毫秒");
    QTest::newRow("1000") << 1000 << QStringLiteral("≈ 1.000 秒");
    QTest::newRow("1500") << 1500 << QStringLiteral("≈ 1.500 秒");
}

void TestIoEditDialog::delayHints()
{
    QFETCH(int, ms);
    QFETCH(QString, hint);
    // No row uses 250, so each setValue() below is a real change. Qt emits valueChanged only when
    // the value differs, and a hint driven by that signal would not refresh otherwise.
    MarkTimer t(250);
    TimerEditDialog d(&t, nullptr);
    QCOMPARE(d.windowTitle(), QStringLiteral("编辑延时"));
    auto* spin = d.findChild<QSpinBox*>();
    spin->setValue(ms);
    const QList<QLabel*> labels = d.findChildren<QLabel*>();
    bool found = false;
    // Searches all labels by text, so the hint may sit anywhere in the dialog.
    for (QLabel* l : labels)
        found = found || l->text() == hint;
    QVERIFY(found);
}

void TestIoEditDialog::delayIsClampedAndWritten()
{
    // Above the box's upper limit of 3600000 ms, one hour, so the dialog opens at the limit and
    // the first applyTo() stores it.
    MarkTimer t(5000000);
    TimerEditDialog d(&t, nullptr);
    auto* spin = d.findChild<QSpinBox*>();
    QCOMPARE(spin->value(), 3600000);
    d.applyTo(&t);
    QCOMPARE(t.delayMs(), 3600000u);
    // The same dialog can be applied again: the second call writes the new value over the first.
    spin->setValue(42);
    d.applyTo(&t);
    QCOMPARE(t.delayMs(), 42u);
}

// The column "which" selects the object: 0 an output, 1 a wait input, 2 a timer.
void TestIoEditDialog::listEditsRecordTheirSteps_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("undoText");
    QTest::newRow("output") << 0 << QStringLiteral("编辑输出口");
    QTest::newRow("wait") << 1 << QStringLiteral("编辑等待输入口");
    QTest::newRow("delay") << 2 << QStringLiteral("编辑延时");
}

// Accepts the dialog twice, first untouched and then with a change. Only the second may return
// true and add a step.
void TestIoEditDialog::listEditsRecordTheirSteps()
{
    QFETCH(int, which);
    QFETCH(QString, undoText);
    MarkDocument doc;
    quint64 id = 0;
    if (which == 2)
        id = doc.addObject(std::make_unique<MarkTimer>(100));
    else
        id = doc.addObject(std::make_unique<MarkIO>(which == 0 ? MarkIO::Output : MarkIO::WaitInput));
    RecordingPrompts prompts;
    prompts.dialogAnswer = [](QDialog*) { return int(QDialog::Accepted); };
    QUndoStack* stack = doc.executor()->undoStack();
    const int count = stack->count();
    QVERIFY(!editObjectWithDialog(nullptr, &doc, id)); // untouched: no step
    QCOMPARE(stack->count(), count);
    prompts.dialogAnswer = [](QDialog* dialog) {
        // The first spin box is the port or the delay, depending on the object. 3 lies within both
        // ranges and differs from both starting values, 0 and 100.
        dialog->findChildren<QSpinBox*>().first()->setValue(3);
        return int(QDialog::Accepted);
    };
    QVERIFY(editObjectWithDialog(nullptr, &doc, id));
    QCOMPARE(stack->count(), count + 1);
    QCOMPARE(stack->undoText(), undoText);
    stack->undo();
    // Undo must bring back the state from before the change: a delay of 100 for the timer, port 0
    // for the others.
    if (which == 2)
        QCOMPARE(static_cast<MarkTimer*>(doc.findById(id))->delayMs(), 100u);
    else
        QCOMPARE(static_cast<MarkIO*>(doc.findById(id))->port(), 0);
}

QTEST_MAIN(TestIoEditDialog)
#include "tst_ioeditdialog.moc"
