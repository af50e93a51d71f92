#include "app/mainwindow.h"

#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "document/layerfilemanager.h"
#include "document/markdocument.h"
#include "fonts/fontimporter.h"

#include <QApplication>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_document(new MarkDocument(this))
{
    setWindowTitle(QStringLiteral("Tarvex"));
    // A new document starts from the operator's default layer parameters.
    LayerFileManager::applyDefaults(m_document);
    m_document->setModified(false);
    m_document->executor()->clearHistory();
    resize(1280, 800);
}

MainWindow::~MainWindow() = default;

void MainWindow::onActionImportFont()
{
    // While the font manager is open its dialog owns the file dialog and the
    // message boxes.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = this;
    Prompts& prompts = Prompts::instance();
    const QString path = prompts.openFileName(
        parent, tr("导入字库"), QString(),
        tr("字库文件 (*.jsf *.shx *.stf *.ttf *.otf);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    const FontImporter::Outcome outcome = FontImporter::importFile(path);
    if (outcome.ok)
        prompts.information(parent, tr("导入字库"), outcome.message);
    else
        prompts.warning(parent, tr("导入字库"), outcome.message);
}
