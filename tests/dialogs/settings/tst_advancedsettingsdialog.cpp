#include "commands/commandexecutor.h"
#include "common/recordingprompts.h"
#include "common/testobjects.h"
#include "dialogs/settings/advancedsettingsdialog.h"
#include "dialogs/settings/settingstesthelpers.h"
#include "document/layerfilemanager.h"
#include "document/markdocument.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUndoStack>
#include <QtTest>

using SettingsTest::child;

class TestAdvancedSettingsDialog : public QObject
{
    Q_OBJECT


    // Every switch the dialog writes, in its writing order.
    static QStringList snapshot()
    {
        const AppSettings* s = AppSettings::instance();
        return {QString::number(s->lockUiDuringMark()),     QString::number(s->freezeUiDuringMark()),
                QString::number(s->allowRpcFullTest()),     QString::number(s->markByObjectOrder()),
                QString::number(s->redPreviewSpeed()),      QString::number(s->redGuideAdjustPosition()),
                QString::number(s->redGuideNudgeStepMM()), QString::number(s->keyNudgeStepMM())};
    }

    static void changeEverything(QDialog& d)
    {
        child<QCheckBox>(&d, "lockBox")->setChecked(true);
        child<QCheckBox>(&d, "freezeBox")->setChecked(!AppSettings::instance()->freezeUiDuringMark());
        child<QCheckBox>(&d, "rpcTestBox")->setChecked(true);
        child<QCheckBox>(&d, "objectOrderBox")->setChecked(true);
        child<QDoubleSpinBox>(&d, "previewSpeedBox")->setValue(4321.5);
        child<QCheckBox>(&d, "guideAdjustBox")->setChecked(true);
        child<QDoubleSpinBox>(&d, "guideStepBox")->setValue(0.25);
        child<QDoubleSpinBox>(&d, "keyStepBox")->setValue(0.5);
    }

    // A document with an unsaved layer edit and an undoable object edit.
    static void editLayer(MarkDocument& doc)
    {
        MarkParams block = doc.params(3);
        block.color = 0xFF123456u;
        QVERIFY(doc.executor()->setLayerParams(3, block));
        QVERIFY(doc.executor()->addObject(std::make_unique<TestObject>(), QStringLiteral("add")) != 0);
        QVERIFY(doc.isModified());
        QVERIFY(doc.executor()->undoStack()->count() > 0);
    }

private slots:
    void init()
    {
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
        QDir(LayerFileManager::layerDir()).removeRecursively();
        LayerFileManager::ensureInitialized();
    }

    void okWritesInOrderCancelWritesNothing();
    void lockDrivesFreeze();
    void resetWithoutDocumentIsOff();
    void resetDeclinedDoesNothing();
    void resetThatCannotWriteLeavesDocument();
    void goodResetKeepsTheDocumentModified();
};

void TestAdvancedSettingsDialog::okWritesInOrderCancelWritesNothing()
{
    const QStringList before = snapshot();
    {
        AdvancedSettingsDialog d;
        changeEverything(d);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(snapshot(), before);
    }
    AdvancedSettingsDialog d;
    changeEverything(d);
    QStringList seen;
    QObject listeners; // the recorders die with the test function
    AppSettings* s = AppSettings::instance();
    connect(s, &AppSettings::lockUiDuringMarkChanged, &listeners, [&] { seen << "lock"; });
    connect(s, &AppSettings::freezeUiDuringMarkChanged, &listeners, [&] { seen << "freeze"; });
    connect(s, &AppSettings::allowRpcFullTestChanged, &listeners, [&] { seen << "rpc"; });
    connect(s, &AppSettings::markByObjectOrderChanged, &listeners, [&] { seen << "order"; });
    connect(s, &AppSettings::redPreviewSpeedChanged, &listeners, [&] { seen << "speed"; });
    connect(s, &AppSettings::redGuideAdjustPositionChanged, &listeners, [&] { seen << "adjust"; });
    connect(s, &AppSettings::redGuideNudgeStepChanged, &listeners, [&] { seen << "guideStep"; });
    connect(s, &AppSettings::keyNudgeStepChanged, &listeners, [&] { seen << "keyStep"; });
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(seen, (QStringList{"lock", "freeze", "rpc", "order", "speed", "adjust", "guideStep", "keyStep"}));
    QCOMPARE(snapshot(), (QStringList{"1", before.at(1) == "1" ? "0" : "1", "1", "1", "4321.5", "1", "0.25", "0.5"}));
}

void TestAdvancedSettingsDialog::lockDrivesFreeze()
{
    AppSettings::instance()->setLockUiDuringMark(false);
    AppSettings::instance()->setRedGuideAdjustPosition(false);
    AdvancedSettingsDialog d;
    QVERIFY(!child<QCheckBox>(&d, "freezeBox")->isEnabled());
    QVERIFY(!child<QDoubleSpinBox>(&d, "guideStepBox")->isEnabled());
    child<QCheckBox>(&d, "lockBox")->setChecked(true);
    QVERIFY(child<QCheckBox>(&d, "freezeBox")->isEnabled());
    QVERIFY(child<QLabel>(&d, "freezeHint")->isEnabled());
    child<QCheckBox>(&d, "guideAdjustBox")->setChecked(true);
    QVERIFY(child<QDoubleSpinBox>(&d, "guideStepBox")->isEnabled());
    auto* explanation = child<QLabel>(&d, "orderExplanation");
    QVERIFY(explanation->text().startsWith(QStringLiteral("当前：按层号升序打标（默认）")));
    child<QCheckBox>(&d, "objectOrderBox")->toggle();
    QVERIFY(explanation->text().startsWith(QStringLiteral("当前：按对象列表顺序打标")));
}

void TestAdvancedSettingsDialog::resetWithoutDocumentIsOff()
{
    AdvancedSettingsDialog d;
    QVERIFY(!child<QPushButton>(&d, "resetButton")->isEnabled());
    RecordingPrompts prompts;
    QMetaObject::invokeMethod(&d, "onResetLayerDefaults");
    QVERIFY(prompts.calls.isEmpty());
}

void TestAdvancedSettingsDialog::resetDeclinedDoesNothing()
{
    MarkDocument doc;
    editLayer(doc);
    RecordingPrompts prompts;
    prompts.defaultButton = QMessageBox::No;
    AdvancedSettingsDialog d(&doc);
    child<QPushButton>(&d, "resetButton")->click();
    QCOMPARE(prompts.calls.size(), 1);
    QVERIFY(prompts.calls.at(0).startsWith(QStringLiteral("message4|恢复出厂层参数|确定要将 default.sly")));
    QCOMPARE(doc.params(3).color, 0xFF123456u);
    QVERIFY(doc.executor()->undoStack()->count() > 0);
}

void TestAdvancedSettingsDialog::resetThatCannotWriteLeavesDocument()
{
    // A folder where the file should be: no permission setting stops root.
    const QString path = LayerFileManager::defaultFilePath();
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));
    MarkDocument doc;
    editLayer(doc);
    const int steps = doc.executor()->undoStack()->count();
    RecordingPrompts prompts;
    prompts.buttons = {QMessageBox::Yes};
    AdvancedSettingsDialog d(&doc);
    child<QPushButton>(&d, "resetButton")->click();
    QDir(path).removeRecursively();
    QCOMPARE(prompts.calls.size(), 2);
    QVERIFY2(prompts.calls.at(1).startsWith(QStringLiteral("message2|失败|保存 default.sly 失败：\n")),
             qPrintable(prompts.calls.at(1)));
    QVERIFY(prompts.calls.at(1).endsWith(QStringLiteral("\n\n路径：") + path));
    QCOMPARE(doc.params(3).color, 0xFF123456u);
    QVERIFY(doc.isModified());
    QCOMPARE(doc.executor()->undoStack()->count(), steps);
}

void TestAdvancedSettingsDialog::goodResetKeepsTheDocumentModified()
{
    // The default file holds something else first: the reset rewrites it.
    {
        MarkDocument other;
        MarkParams block = other.params(3);
        block.color = 0xFF00FF00u;
        other.setParams(3, block);
        QVERIFY(LayerFileManager::saveFromDocument(LayerFileManager::defaultFilePath(), &other));
    }
    MarkDocument factory;
    MarkDocument doc;
    editLayer(doc);
    RecordingPrompts prompts;
    prompts.buttons = {QMessageBox::Yes};
    AdvancedSettingsDialog d(&doc);
    child<QPushButton>(&d, "resetButton")->click();
    QCOMPARE(prompts.calls.size(), 2);
    QCOMPARE(prompts.calls.at(1), QStringLiteral("message1|完成|default.sly 已恢复为出厂默认值，\n当前文档的层参数也已"
                                                 "重置。\n\n本次操作已清空撤销历史。"));
    QCOMPARE(doc.params(3).color, factory.params(3).color);
    QVERIFY(memcmp(&doc.params(0), &factory.params(0), size_t(MarkParams::kRunSize)) == 0);
    QCOMPARE(doc.executor()->undoStack()->count(), 0);
    // The edits made before are still unsaved; closing must still ask.
    QVERIFY(doc.isModified());
    QVERIFY(d.result() != int(QDialog::Accepted));
}

QTEST_MAIN(TestAdvancedSettingsDialog)
#include "tst_advancedsettingsdialog.moc"
