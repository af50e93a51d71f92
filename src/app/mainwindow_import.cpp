// Importing CAD drawings (with the pens of EZD files) and bitmaps.

#include "app/cadimportservices.h"
#include "app/mainwindow.h"

#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "import/ezd/ezdfilelog.h"
#include "import/importprogressdialog.h"
#include "import/importtask.h"
#include "objects/markimage.h"

#include <QAction>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QSet>
#include <QStatusBar>

#include <memory>

namespace {

// Writes the laser parameters of the pens the file's shapes and texts use
// into the layers of the same number; returns the slots written.
int syncEzdPens(CadImportServices* services, MarkDocument* document, const QString& path, int startLayer,
                ImportTask::Waiter& waiter)
{
    // The second reading runs off the GUI thread as the first did; given up
    // on, no pen is written.
    auto read = std::make_shared<EzdParser::Result>();
    // The lambda holds its own share of the result, so a reading that goes on after this function
    // has given up still writes into live memory.
    ImportTask::Job job([services, path, read](ImportTask::Progress&) { *read = services->parseEzd(path); });
    if (!waiter.wait(job, QStringLiteral("reading")))
        return 0;
    // The result may be read only once the wait has returned true; until then the worker may still
    // be filling it.
    const EzdParser::Result ezd = *read;
    if (!ezd.ok || ezd.pens.isEmpty())
        return 0;
    // A set, so a pen used by many shapes is written once, and a pen that sits in the file's table
    // but is used by no shape or text leaves its layer untouched.
    QSet<int> used;
    for (const ImportGeometry::Element& e : ezd.geometry.elements)
        used.insert(e.layerIndex);
    for (const ImportGeometry::TextElement& t : ezd.geometry.texts)
        used.insert(t.layerIndex);
    int synced = 0;
    for (const int pen : std::as_const(used)) {
        // The number comes from the geometry, not from the pen table, so it is checked against the
        // table before at() indexes it. An unusable pen is skipped and the others still go
        // through.
        if (pen < 0 || pen >= ezd.pens.size() || !ezd.pens.at(pen).valid)
            continue;
        // With startLayer 0, pen 3 goes to slot 3. With startLayer 250, pen 5 would still fit as
        // slot 255, while pen 6 would give 256 and be skipped.
        const int slot = pen + startLayer;
        if (slot > 255)
            continue;
        // The block is 64 KiB: on the heap, not the stack.
        auto block = std::make_unique<MarkParams>(document->params(slot));
        // The block began as a copy of the slot's present parameters and only its laser part is
        // replaced, so the layer's other settings survive. The present laser values are passed
        // along with the pen for the conversion.
        block->laser = services->toLaserParams(ezd.pens.at(pen), readLaserParams(*block));
        block->marker = MarkParams::kMarkerSet;
        document->executor()->setLayerParams(slot, *block);
        ++synced;
    }
    return synced;
}

} // namespace

// Counts one import for as long as the object lives, so each early return of an import handler
// takes the count back. The counter must outlive the object, as its address is kept.
MainWindow::ImportRunning::ImportRunning(int* counter)
    : m_counter(counter)
{
    ++*m_counter;
}

MainWindow::ImportRunning::~ImportRunning()
{
    --*m_counter;
}

// Joins the two ways an import can run: the counter covers the interactive one, the list those
// begun by startLaterImport. refuseWhileImporting and the coordinator's import probe both ask
// here, so a new kind of import has to show up in one of the two.
bool MainWindow::isImportRunning() const
{
    return m_importsRunning > 0 || !m_laterImports.isEmpty();
}

// Returns at once and lets the LaterImport call back: first to read the file, then to add the
// geometry to the document, and last with the outcome. The scene is refreshed before done is
// called, so the caller's callback finds the new objects shown.
void MainWindow::startLaterImport(CadImportServices* services, const QString& path, const ImportOptions& options,
                                  std::function<void(const ImportTask::Outcome&)> done)
{
    MarkDocument* document = m_document;
    // A cancelled reading may still be inside the reader when the window
    // goes: the window's own services stay alive until it returns.
    const std::shared_ptr<CadImportServices> keep =
        services == m_ownCadImport.get() ? m_ownCadImport : std::shared_ptr<CadImportServices>();
    // The window is the parent, so an import still pending when the window is destroyed goes with
    // it; otherwise the ended handler below deletes it.
    auto* run = new ImportTask::LaterImport(
        [services, keep, path] { return services->parseFile(path); },
        [services, document, options](const ImportGeometry& geometry) {
            return services->startImport(document, geometry, options);
        },
        [this, done = std::move(done)](const ImportTask::Outcome& outcome) {
            // What was added before a failure is in the document: shown either way.
            if (outcome.read && !outcome.cancelled)
                refreshSceneAfterImport();
            done(outcome);
        },
        this);
    // Listed, and its ended signal connected, before start() is called, so even an import that
    // ends at once is counted and then taken off the list again.
    m_laterImports.append(run);
    // Busy (edits and starts refused) until the answer is out.
    connect(run, &ImportTask::LaterImport::ended, this, [this, run] {
        m_laterImports.removeAll(run);
        // This runs inside the object's own signal, so deletion waits for the event loop; a plain
        // delete would destroy the sender while it is still emitting.
        run->deleteLater();
    });
    run->start();
}

void MainWindow::cancelLaterImports()
{
    // Works on a copy: a cancel that leads straight to ended would remove the entry from
    // m_laterImports in the middle of the loop.
    const QList<ImportTask::LaterImport*> running = m_laterImports;
    for (ImportTask::LaterImport* run : running)
        run->cancel();
}

// Returns true when the action was refused and the user told, in which case the caller has to
// return without doing anything. The title is that of the action being refused.
bool MainWindow::refuseWhileImporting(const QString& title)
{
    if (!isImportRunning())
        return false;
    // A second import would wait inside the first one's answer.
    Prompts::instance().warning(this, title, tr("正在导入文件，请等待导入完成后再操作。"));
    return true;
}

// A null pointer disables the CAD entries. It reaches the actions already in m_cadImportActions,
// which setupMenus and setupToolBar fill, so it has to be called after both to switch the menu
// entry and the tool button together.
void MainWindow::setCadImportServices(CadImportServices* services)
{
    m_cadImport = services;
    for (QAction* action : std::as_const(m_cadImportActions))
        action->setEnabled(services != nullptr);
}

void MainWindow::refreshSceneAfterImport()
{
    if (!m_scene)
        return;
    QElapsedTimer timer;
    timer.start();
    m_scene->refreshAfterImport();
    ezdFileLog(QStringLiteral("[TIME] scene refresh ms=%1").arg(timer.elapsed()));
}

// Goes through file choice, background parse, options dialog, background import and, for EZD files
// with mapped layers, the pen parameters. Giving up at any step before the import has added
// objects leaves the document as it was.
void MainWindow::onActionImportCad()
{
    if (!m_document || !m_document->executor() || !m_cadImport)
        return;
    if (refuseWhileImporting(tr("导入 CAD")))
        return;
    Prompts& prompts = Prompts::instance();
    if (!m_document->isEditable()) {
        prompts.warning(this, tr("导入 CAD"), tr("文档已锁定，无法导入。"));
        return;
    }
    QStringList gerber;
    for (const QString& suffix : GeometryImporter::gerberSuffixPatterns())
        gerber << QStringLiteral("*.") + suffix;
    // The Gerber patterns stand at two places in the filter, in the combined entry and in their
    // own; one arg() call fills both, because it replaces each occurrence of %1.
    const QString path = prompts.openFileName(
        this, tr("导入 CAD 文件"), QString(),
        tr("所有支持的文件 (*.plt *.hpgl *.hgl *.dxf *.dwg *.svg %1 *.dst *.ezd);;HPGL 绘图文件 (*.plt *.hpgl *.hgl);;"
           "DXF 文件 (*.dxf);;DWG 文件 (*.dwg);;SVG 文件 (*.svg);;Gerber 文件 (%1);;田岛绣花文件 (*.dst);;"
           "绘图文件 (*.ezd);;所有文件 (*)")
            .arg(gerber.join(QLatin1Char(' '))));
    if (path.isEmpty())
        return;
    // Read and converted off the GUI thread; meanwhile (the options dialog
    // too) RPC clients get the busy reply to their edits and starts.
    const ImportRunning running(&m_importsRunning);
    // One waiter serves the parse, the import and the second reading for the pens, so they share
    // the same progress display.
    ImportProgressWaiter waiter(this, tr("导入 CAD"));
    GeometryImporter::ParseResult parsed;
    // A large model takes long to free: not on the GUI thread.
    const auto releaseParsed = qScopeGuard([&parsed] { ImportTask::releaseAside(std::move(parsed)); });
    // Copied to a local so that the worker's lambda captures the pointer itself and does not read
    // a window member from another thread.
    CadImportServices* services = m_cadImport;
    if (!ImportTask::parseInBackground([services, path] { return services->parseFile(path); }, waiter, &parsed))
        return; // given up on: nothing changed
    if (!parsed.ok) {
        prompts.warning(this, tr("导入 CAD"), tr("解析失败：\n%1").arg(parsed.error));
        return;
    }
    const CadImportServices::DialogChoice choice =
        m_cadImport->runImportDialog(parsed.format, path, parsed.geometry, this);
    if (!choice.accepted)
        return;

    // Starts from one object for the whole file; the dialog's mode is taken over only if it is one
    // of the two splitting modes, so any other value falls back to one object.
    ImportOptions options;
    options.mode = ImportOptions::OneObject;
    if (choice.mode == ImportOptions::PerLayer || choice.mode == ImportOptions::PerElement)
        options.mode = ImportOptions::Mode(choice.mode);
    options.circleAsEllipse = choice.circleAsEllipse;
    options.substituteMissingFont = choice.substituteMissingFont;
    options.mapLayerToLayer = choice.mapLayerToLayer;
    options.startLayer = 0;
    options.defaultLayerId = quint64(m_document->currentLayer());
    const QRectF area = MarkScene::markAreaRect();
    // An empty mark area has no useful centre, so the target centre then keeps the defaults of
    // ImportOptions.
    if (area.width() > 0 && area.height() > 0) {
        options.targetCenterX = area.center().x();
        options.targetCenterY = area.center().y();
    }
    options.preservePosition = true;
    options.undoText = tr("导入 %1").arg(parsed.format);

    bool cancelled = false;
    const GeometryImporter::Result result =
        m_cadImport->importInBackground(m_document, parsed.geometry, options, waiter, &cancelled);
    if (cancelled)
        return; // nothing was added
    // What was added before a failure is in the document: show it either way.
    refreshSceneAfterImport();
    // A failure after part of the geometry went in stops here, after the refresh: the end time and
    // the pen parameters are then left alone.
    if (!result.ok) {
        prompts.warning(this, tr("导入 CAD"), tr("导入失败：\n%1").arg(result.error));
        return;
    }
    QString message = tr("已导入 %1：%2 个对象").arg(parsed.format).arg(result.objectCount);
    if (!result.warning.isEmpty())
        message += tr("（%1）").arg(result.warning);
    // Only a positive value from the file replaces the document's own. The parameters are read,
    // changed in one field and written back whole, so the rest stays.
    if (parsed.endTcUs > 0) {
        DocumentMarkParams params = m_document->documentParams();
        params.endTcUs = parsed.endTcUs;
        m_document->setDocumentParams(params);
    }
    // Pen n is written into layer n, which fits the shapes only when they were put on the layers
    // of the same number. Without the mapping it would change layers the import did not use.
    if (parsed.format == QLatin1String("EZD") && options.mapLayerToLayer) {
        const int synced = syncEzdPens(m_cadImport, m_document, path, options.startLayer, waiter);
        if (synced > 0)
            message += tr("，已同步 %1 个层的笔参数").arg(synced);
    }
    if (result.circleCount > 0)
        message += tr("，其中 %1 个真圆").arg(result.circleCount);
    if (result.layerMappedCount > 0)
        message += tr("，已按图层分层");
    statusBar()->showMessage(message, 5000);
}

// Loads the picture directly in the handler, without a progress waiter or a running count, unlike
// the CAD import.
void MainWindow::onActionImportImage()
{
    if (!m_document)
        return;
    if (refuseWhileImporting(tr("导入位图")))
        return;
    Prompts& prompts = Prompts::instance();
    if (!m_document->isEditable()) {
        prompts.warning(this, tr("导入位图"), tr("文档已锁定，无法导入。"));
        return;
    }
    const QString filter =
        QStringList{tr("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)"), tr("所有文件 (*)")}.join(
            QStringLiteral(";;"));
    const QString path = prompts.openFileName(this, tr("导入位图"), QString(), filter);
    if (path.isEmpty())
        return;
    auto image = std::make_unique<MarkImage>();
    if (!image->loadFromFile(path)) {
        prompts.warning(this, tr("导入失败"), tr("无法加载图片：%1").arg(path));
        return;
    }
    // The size is taken now because the image is moved into the importer below, after which the
    // pointer is null, and the closing message still needs it.
    const QSize pixels = image->image().size();
    ImageImportOptions options;
    // Puts the picture where the user is looking: the middle of the visible viewport, in scene
    // coordinates. Without a view the default position of the options stays.
    if (m_view)
        options.position = m_view->mapToScene(m_view->viewport()->rect().center());
    options.targetWidth = 25.0;
    options.layerId = quint64(m_document->currentLayer());
    options.undoText = tr("导入位图");
    const GeometryImporter::Result result =
        GeometryImporter::importImageToDocument(m_document, std::move(image), options);
    if (!result.ok) {
        prompts.warning(this, tr("导入失败"), tr("导入位图失败：%1").arg(result.error));
        return;
    }
    statusBar()->showMessage(tr("已导入位图 %1 × %2 (id=%3)")
                                 .arg(pixels.width())
                                 .arg(pixels.height())
                                 .arg(result.objectIds.isEmpty() ? 0 : result.objectIds.first()),
                             3000);
}
