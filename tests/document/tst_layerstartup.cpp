/*
 * Follows the start-up path from disk to window: a default layer file with one distinctive block
 * is saved, a main window is built, and that block is read back from its document.
 */
#include "app/mainwindow.h"
#include "commands/commandexecutor.h"
#include "document/layerfilemanager.h"
#include "document/markdocument.h"

#include <QDir>
#include <QUndoStack>
#include <QtTest>

// The main window's new document starts from the operator's "default.sly",
// unmodified and without undo history.
class TestLayerStartup : public QObject
{
    Q_OBJECT
private slots:
    void newDocumentGetsTheDefaultLayerFile()
    {
        QDir(LayerFileManager::layerDir()).removeRecursively();
        // Brings back the folder removed above, since saving doesn't create it.
        LayerFileManager::ensureInitialized();
        MarkDocument custom;
        MarkParams block = custom.params(42);
        block.marker = MarkParams::kMarkerSet;
        block.color = 0xFF0A0B0C;
        block.laser.power = 33.0;
        custom.setParams(42, block);
        QVERIFY(LayerFileManager::saveFromDocument(LayerFileManager::defaultFilePath(), &custom));

        // The file must be in place by now, as the checks follow construction directly.
        MainWindow window;
        MarkDocument* doc = window.document();
        QCOMPARE(doc->params(42).color, 0xFF0A0B0Cu);
        QCOMPARE(readLaserParams(doc->params(42)).power, 33.0);
        QVERIFY(!doc->isModified());
        QCOMPARE(doc->executor()->undoStack()->count(), 0);
    }
};

// A window needs a GUI application object, which the guiless variant doesn't create.
QTEST_MAIN(TestLayerStartup)
#include "tst_layerstartup.moc"
