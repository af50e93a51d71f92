/*
 * Drives a real main window through CAD and bitmap imports, started from its menu entries or by
 * clients of its RPC server, and checks what reaches the document, the undo stack, the status bar,
 * the prompts and the replies. Scripted importers take the place of the real one where a test
 * needs a fixed result or an exact moment, and they record their calls so that skipped steps show.
 * The held importers meet the test at semaphores: the test waits until reading has begun, acts
 * while it is held, lets it go, and waits for its end before the double leaves scope. Other
 * helpers starve the thread pool, answer real modal boxes from inside their loops, and speak
 * line-based JSON to the server.
 */
#include "mainwindowfixture.h"

#include "app/cadimportservices.h"
#include "common/fifotesthelpers.h"
#include "common/rpctestclient.h"
#include "rpc/tarvexrpcserver.h"
#include "coordinator/markcoordinator.h"
#include "import/readerfile.h"
#include "objects/markimage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using AppTest::Window;

namespace {

// What a reader makes of a DXF file of one small square.
GeometryImporter::ParseResult oneSquareRead()
{
    // Filled in as a successful read that is not empty: one element, 1 by 1 at the origin, under a
    // format name the window can put in its messages.
    GeometryImporter::ParseResult r;
    r.ok = true;
    r.format = QStringLiteral("DXF");
    ImportGeometry::Element e;
    e.localPath.addRect(0, 0, 1, 1);
    r.geometry.elements << e;
    return r;
}

// The importer and its dialog as the tests script them; every call is
// recorded.
class CadImportDouble : public CadImportServices
{
public:
    // Gives back the scripted result whatever the path holds, so most paths in these tests need
    // not exist. A name ending in lower-case .dwg is the exception: it fails with its own error
    // whatever was scripted, and ok keeps its default. Only the file name is recorded, which keeps
    // the expected strings free of directories.
    GeometryImporter::ParseResult parseFile(const QString& path) override
    {
        calls << QStringLiteral("parse|") + QFileInfo(path).fileName();
        if (path.endsWith(QLatin1String(".dwg"))) {
            GeometryImporter::ParseResult failed;
            failed.error = QStringLiteral("暂不支持该格式：DWG");
            failed.format = QStringLiteral("DWG");
            return failed;
        }
        return parsed;
    }
    // No dialog is shown: the scripted choice comes straight back. Because of that a test on this
    // double sees no CadImportDialog among its prompts, only a "dialog|" entry in the calls.
    DialogChoice runImportDialog(const QString& format, const QString&, const ImportGeometry&, QWidget*) override
    {
        calls << QStringLiteral("dialog|") + format;
        return choice;
    }
    // Leaves the document alone and only reports the scripted result, so object counts and ids in
    // a status text or a reply come from the script. The options are kept so that a test can check
    // what the window made of the dialog's choice.
    GeometryImporter::Result importToDocument(MarkDocument*, const ImportGeometry&, const ImportOptions& o) override
    {
        calls << QStringLiteral("import");
        options = o;
        return result;
    }
    EzdParser::Result parseEzd(const QString&) override
    {
        calls << QStringLiteral("ezd");
        return ezd;
    }

    // Appended to without a lock, and parseFile may run on a worker thread. A test reads the list
    // only after the import has returned or the reader has signalled that it finished.
    QStringList calls;
    GeometryImporter::ParseResult parsed;
    DialogChoice choice;
    GeometryImporter::Result result;
    EzdParser::Result ezd;
    ImportOptions options;
};

// A reader that holds its worker until the test lets it go: the window is
// then importing for as long as the test needs.
class HeldReader : public CadImportDouble
{
public:
    // Three steps in a fixed order: announce that reading has begun, block until the test allows
    // it to go on, then produce the scripted result. The parse entry is recorded only after the
    // block, so while the reader is held the calls are still empty. Signalling the end comes last,
    // because the test may destroy this object once it has that signal.
    GeometryImporter::ParseResult parseFile(const QString& path) override
    {
        entered.release();
        release.acquire();
        GeometryImporter::ParseResult r = CadImportDouble::parseFile(path);
        finished.release();
        return r;
    }
    // Lets the worker go and waits until it is done with this double.
    void letGo()
    {
        release.release();
        finished.acquire();
    }

    // All three start at zero, so each acquire waits for its matching release. A release made
    // before the worker arrives is kept, which lets a test open the gate in advance and have the
    // reader pass straight through.
    QSemaphore entered;
    QSemaphore release;
    QSemaphore finished;
};

// The held reader whose objects go into the document for real.
class HeldRealImport : public HeldReader
{
public:
    // Overrides only the last step: the reading is still the held one and still returns the
    // scripted geometry, so a test must fill that with something the real importer can turn into
    // objects.
    GeometryImporter::Result importToDocument(MarkDocument* document, const ImportGeometry& geometry,
                                              const ImportOptions& options) override
    {
        calls << QStringLiteral("import");
        return GeometryImporter::importToDocument(document, geometry, options);
    }
};

// A reader of a file that never ends: it reads on until its reading is
// given up on, as a long file's reader looks at the cancel flag.
class EndlessReader : public CadImportDouble
{
public:
    GeometryImporter::ParseResult parseFile(const QString& path) override
    {
        calls << QStringLiteral("parse|") + QFileInfo(path).fileName();
        entered.release();
        QDeadlineTimer bound(30000); // a reader that never looks ends the test, not the machine
        while (!ReaderFile::cancelled() && !bound.hasExpired())
            QThread::yieldCurrentThread();
        // Asked again because the loop can also end by its time limit. Only an end through the
        // cancel flag is signalled, which lets a test tell a reader that was stopped from one that
        // ran out of time.
        if (ReaderFile::cancelled())
            stoppedByCancel.release();
        // A good result even after a cancel, so a window that failed to drop a cancelled reading
        // would go on to import it and the test would notice.
        return oneSquareRead();
    }

    QSemaphore entered;
    QSemaphore stoppedByCancel;
};

// Occupies every pool thread until released: work handed to the pool then
// waits, as a long conversion would.
class PoolHold
{
public:
    // Cuts the pool to one thread and parks a task on it. Waiting for that task to start matters:
    // on return the only thread is known to be taken, so anything queued later stays queued. The
    // old limit is read in the initializer list, before the body changes it.
    PoolHold()
        : m_max(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] {
            m_started.release();
            m_gate.acquire();
        });
        m_started.acquire();
    }
    // The gate has to open before the wait, or the parked task would never end and the wait with
    // it. waitForDone also lets work that queued up behind the task run to its end, so nothing
    // from the hold is pending afterwards, and then the old thread limit returns.
    ~PoolHold()
    {
        m_gate.release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_max);
    }

private:
    int m_max;
    QSemaphore m_started;
    QSemaphore m_gate;
};

// The recording prompts, but every message box is the real one, shown
// modal in its own event loop; `whileOpen` runs inside that loop with the
// box on screen and answers it by clicking one of its buttons.
class ModalPrompts : public RecordingPrompts
{
public:
    // Runs on the GUI thread in the box's nested loop, so it may wait for RPC replies while the
    // box stays open. Left empty, the box is closed with Escape.
    std::function<void(QMessageBox*)> whileOpen;

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        // The icon is recorded as its number, so a warning gives "message2|title|text",
        // QMessageBox::Warning being 2. Title and text go in with one arg call, so a percent sign
        // followed by a digit in the title is not taken for the place of the text.
        calls << QStringLiteral("message%1|%2|%3").arg(int(icon)).arg(title, text);
        // Queued before the box exists, because the call that shows it does not return until it is
        // answered. The timer fires inside the box's own loop and then polls for up to 10 seconds
        // until the active modal widget is a visible message box.
        QTimer::singleShot(0, [this] {
            QMessageBox* box = nullptr;
            QTest::qWaitFor(
                [&] {
                    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    return box && box->isVisible();
                },
                10000);
            if (box && whileOpen)
                whileOpen(box);
            if (box && box->isVisible()) // never left open by a failed check
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // Calls the base class past RecordingPrompts, which is what puts a real box on the screen.
        // Its return value is the button that the queued callback clicked.
        return Prompts::message(parent, icon, title, text, buttons, defaultButton);
    }
};

// A client on the window's RPC port; its replies, events left out.
struct RpcLine
{
    // Takes the port the server really listens on, since the settings ask for port 0 and the
    // system picks the number.
    explicit RpcLine(MainWindow* window)
        : client(window->rpcServer()->serverPort())
    {
    }
    void send(const QByteArray& line) { client.send(line + "\n"); }
    // Parses the lines received so far anew on each call, so the list grows over a connection: a
    // test waits for size 1 and later for size 2. A line that is not a JSON object becomes an
    // empty object and still counts as a reply, so stray output breaks the size checks.
    QList<QJsonObject> replies()
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : client.lines()) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (!record.contains(QStringLiteral("event")))
                out << record;
        }
        return out;
    }
    RpcTestClient client;
};

// Compact output matters because a request ends at its newline: the indented form would spread one
// request over several lines. With id 1 and path /a it gives
// {"id":1,"method":"importCad","params":{"path":"/a"}}.
QByteArray importCadLine(int id, const QString& path)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("method"), QStringLiteral("importCad")},
                                     {QStringLiteral("params"), QJsonObject{{QStringLiteral("path"), path}}}})
        .toJson(QJsonDocument::Compact);
}

// The window's RPC server on a free loopback port.
void rpcOnLoopback()
{
    AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
    AppSettings::instance()->setRpcListenPort(0);
}

// Writes the smallest drawing the tests need: an ENTITIES section with one LINE on layer 0, from
// (0, 0) to (30, 10). An import of it adds exactly one object. Opening for writing truncates, so
// tests may reuse a file name in the shared directory.
void writeLineDxf(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n30\n21\n10\n0\nENDSEC\n0\nEOF\n");
}

// Only what the pen tests vary is a parameter. The loop count of 2 is fixed here and turns up
// again as the layer's repeat count in the checks.
EzdPen pen(int index, bool valid, double speed)
{
    EzdPen p;
    p.index = index;
    p.valid = valid;
    p.speed = speed;
    p.power = 42;
    p.frequencyHz = 30000;
    p.loopCount = 2;
    return p;
}

} // namespace

// Each slot builds its own window, so document, undo stack and prompts start fresh; only the
// temporary directory is shared. In the slots that use a double, it is declared after the window
// and is therefore destroyed first, so no worker may still be inside it when a slot ends.
class TestMainWindowImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Runs before every test function and every data row, so a port or address set by one test
    // does not leak into the next.
    void init() { AppTest::freshSettings(); }

    void cadEntriesFollowTheImporter()
    {
        Window w;
        QAction* menu = w.action(QStringLiteral("导入 CAD 文件(&C)..."));
        QAction* bar = w.action(QStringLiteral("导入CAD"));
        QVERIFY(menu && bar);
        // The window's own importer is plugged in from the start.
        QVERIFY(menu->isEnabled() && bar->isEnabled());
        // Without an importer both CAD entries must go grey, and they must come back as soon as
        // one is set. The bitmap entry does not depend on it, which the last check shows.
        w.window->setCadImportServices(nullptr);
        QVERIFY(!menu->isEnabled() && !bar->isEnabled());
        CadImportDouble cad;
        w.window->setCadImportServices(&cad);
        QVERIFY(menu->isEnabled() && bar->isEnabled());
        QVERIFY(w.action(QStringLiteral("导入位图(&I)..."))->isEnabled());
    }

    void realDxfImportIsOneUndoStep()
    {
        Window w;
        const QString path = m_dir.filePath(QStringLiteral("line.dxf"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n30\n21\n10\n0\nENDSEC\n0\nEOF\n");
        }
        w.prompts.fileNames = {path};
        QString dialogClass;
        // Each dialog that is run overwrites the name, so the later comparison is with the last
        // one answered.
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            dialogClass = QString::fromLatin1(dialog->metaObject()->className());
            return int(QDialog::Accepted);
        };
        const int before = w.doc.objects().size();
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(dialogClass, QStringLiteral("CadImportDialog"));
        // The document's size is unsigned and is cast because QCOMPARE wants the same type on both
        // sides.
        QCOMPARE(int(w.doc.objects().size()), before + 1);
        QCOMPARE(w.status(), QStringLiteral("已导入 DXF：1 个对象"));
        QCOMPARE(w.stack()->undoText(), QStringLiteral("导入 DXF"));
        w.stack()->undo();
        QCOMPARE(int(w.doc.objects().size()), before);
    }

    // Mill and outline layers are Gerber: the file dialog offers them (its
    // patterns match any case, as Qt's dialog matches them) and the real
    // importer reads the board's outline layer under that name.
    void millLayersAreOfferedAndRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("gml") << QStringLiteral("mixtape.gml");
        QTest::newRow("GML") << QStringLiteral("BOARD.GML");
        QTest::newRow("mil") << QStringLiteral("board.mil");
    }
    void millLayersAreOfferedAndRead()
    {
        QFETCH(QString, name);
        const QString source = QStringLiteral("/usr/share/doc/gerbv/examples/protel-pnp/SE_SG_IF_V2.GM1");
        if (!QFile::exists(source))
            QSKIP("gerbv's examples are not installed: run scripts/packages.sh");
        const QString path = m_dir.filePath(name);
        // QFile::copy does not overwrite, so a copy left under this name would make it fail.
        QFile::remove(path);
        QVERIFY(QFile::copy(source, path));
        Window w;
        w.prompts.fileNames = {path};
        w.prompts.dialogAnswer = [](QDialog*) { return int(QDialog::Accepted); };
        const int before = w.doc.objects().size();
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();

        const QString asked = w.prompts.calls.first();
        QVERIFY2(asked.startsWith(QStringLiteral("openFileName|导入 CAD 文件|")), qPrintable(asked));
        // The call is recorded as "openFileName|title|filter". Everything from the third field on
        // is the filter, and its groups are separated by two semicolons.
        const QStringList groups = asked.section(QLatin1Char('|'), 2).split(QStringLiteral(";;"));
        for (const QString& group : {QStringLiteral("所有支持的文件"), QStringLiteral("Gerber 文件")}) {
            const auto it = std::find_if(groups.cbegin(), groups.cend(),
                                         [&](const QString& g) { return g.startsWith(group + QLatin1String(" (")); });
            QVERIFY2(it != groups.cend(), qPrintable(asked));
            // Takes what follows the first bracket, drops the closing one and splits at the
            // spaces: a group written "Name (*.a *.b)" gives "*.a" and "*.b".
            const QStringList patterns = it->section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '));
            const bool offered = std::any_of(patterns.cbegin(), patterns.cend(), [&](const QString& pattern) {
                // Each pattern is turned into an anchored expression and tried without regard to
                // case, so "*.gml" covers the row named BOARD.GML as well.
                return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                          QRegularExpression::CaseInsensitiveOption)
                    .match(name)
                    .hasMatch();
            });
            QVERIFY2(offered, qPrintable(group + QStringLiteral(": ") + patterns.join(QLatin1Char(' '))));
        }
        QCOMPARE(int(w.doc.objects().size()), before + 1);
        QCOMPARE(w.status(), QStringLiteral("已导入 GBR：1 个对象"));
        // gerbv draws the layer 105.128 x 129.117 mm, its lines' width
        // included; the import is their centre lines, inside that by at most
        // the widest aperture drawn (0.254 mm).
        const QRectF box = w.doc.objects().back()->worldPath().boundingRect();
        // A centre line lies half an aperture inside the drawn edge on each side, so at most one
        // full width is missing per direction. The width may therefore lie between 104.874 and
        // 105.128 mm, the height between 128.863 and 129.117 mm. A negative difference would mean
        // the outline was larger than the drawn layer.
        const QSizeF inside = QSizeF(105.128, 129.117) - box.size();
        QVERIFY2(inside.width() >= 0 && inside.width() <= 0.254 && inside.height() >= 0 && inside.height() <= 0.254,
                 qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
    }

    // The file is read off the GUI thread; giving up on the progress dialog
    // ends the import with nothing read into the document.
    void cancelWhileReadingChangesNothing()
    {
        Window w;
        HeldReader cad;
        cad.parsed.ok = true;
        cad.parsed.format = QStringLiteral("DXF");
        // The choice is an accepted one and the result a success on purpose: were the reading not
        // dropped, the import would run to its end and leave "dialog" and "import" in the calls.
        cad.choice = {true, 0, false, false, false};
        cad.result.ok = true;
        w.window->setCadImportServices(&cad);
        w.prompts.fileNames = {QStringLiteral("/tmp/big.dxf")};
        QStringList shown;
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            shown << QString::fromLatin1(dialog->metaObject()->className());
            // Rejecting the progress dialog is the operator's cancel. The reader is still held at
            // this moment, so the cancel surely comes before the reading ends.
            return int(QDialog::Rejected);
        };
        const int before = int(w.doc.objects().size());
        const int steps = w.stack()->count();
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(shown, QStringList{QStringLiteral("QProgressDialog")});
        QVERIFY(w.prompts.calls.contains(QStringLiteral("runDialog|导入 CAD|")));
        QCOMPARE(int(w.doc.objects().size()), before);
        QCOMPARE(w.stack()->count(), steps);
        QVERIFY(!w.status().startsWith(QStringLiteral("已导入")));
        // The window has already returned from the import while its worker is still held. Only now
        // does the worker record its parse entry, so the calls may be compared after this line but
        // not before it.
        cad.letGo();
        QCOMPARE(cad.calls, QStringList{QStringLiteral("parse|big.dxf")}); // no dialog, no import
    }

    // The shapes are made off the GUI thread; giving up while they are made
    // adds nothing and records no undo step.
    void cancelWhileConvertingChangesNothing()
    {
        Window w;
        const QString path = m_dir.filePath(QStringLiteral("held.dxf"));
        writeLineDxf(path);
        w.prompts.fileNames = {path};
        std::unique_ptr<PoolHold> hold;
        QStringList shown;
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            shown << name;
            // The pool is blocked only once the options dialog is reached, so the reading is over
            // by then and what waits for a thread is the work that follows. The progress dialog
            // for that work then appears and is rejected.
            if (name == QLatin1String("CadImportDialog")) {
                hold = std::make_unique<PoolHold>(); // the conversion waits for a thread
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
        const int before = int(w.doc.objects().size());
        const int steps = w.stack()->count();
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(shown, (QStringList{QStringLiteral("CadImportDialog"), QStringLiteral("QProgressDialog")}));
        // Frees the pool and waits until it is empty. A conversion that was given up on has then
        // run or been dropped, so the counts below would show anything it had still added.
        hold.reset();
        QCOMPARE(int(w.doc.objects().size()), before);
        QCOMPARE(w.stack()->count(), steps);
        QVERIFY(!w.status().startsWith(QStringLiteral("已导入")));
        // The same file imported to its end, for contrast.
        w.prompts.fileNames = {path};
        w.prompts.dialogAnswer = [](QDialog*) { return int(QDialog::Accepted); };
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(int(w.doc.objects().size()), before + 1);
    }

    // While the window imports, RPC edits get the busy reply and queries are
    // answered; afterwards edits go through again.
    void rpcEditsAreRefusedWhileImporting()
    {
        Window w;
        HeldReader cad;
        cad.parsed.ok = true;
        cad.parsed.format = QStringLiteral("DXF");
        cad.choice = {false, 0, false, false, false}; // the options dialog is cancelled
        w.window->setCadImportServices(&cad);
        w.prompts.fileNames = {QStringLiteral("/tmp/big.dxf")};
        const QJsonObject addRect{{QStringLiteral("method"), QStringLiteral("addRect")},
                                  {QStringLiteral("params"), QJsonObject{{QStringLiteral("w"), 5}, {QStringLiteral("h"), 5}}}};
        const QJsonObject count{{QStringLiteral("method"), QStringLiteral("objectCount")}};
        QJsonObject refused;
        QJsonObject answered;
        // Runs while the progress dialog would be on screen, with the reader held. Both requests
        // are made from inside the import's own wait: the edit must be turned away and the query
        // must answer with the unchanged count. Only then is the gate opened.
        w.prompts.dialogAnswer = [&](QDialog*) {
            refused = w.window->handleRpcRequest(addRect);
            answered = w.window->handleRpcRequest(count);
            cad.release.release(); // the reading may end now
            return int(QDialog::Accepted);
        };
        const int before = int(w.doc.objects().size());
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        // Waits for the worker to be done with the double. The options dialog was scripted as
        // cancelled, so the count is still the old one and the edit after this accounts for the
        // whole difference of 1.
        cad.finished.acquire();
        QCOMPARE(refused.value(QStringLiteral("errorCode")).toInt(), 7);
        QCOMPARE(refused.value(QStringLiteral("error")).toString(), QStringLiteral("Document is busy (import in progress)"));
        QVERIFY(!answered.contains(QStringLiteral("error")));
        QCOMPARE(answered.value(QStringLiteral("result")).toInt(), before);
        QCOMPARE(int(w.doc.objects().size()), before);
        const QJsonObject after = w.window->handleRpcRequest(addRect);
        QVERIFY2(!after.contains(QStringLiteral("error")), qPrintable(after.value(QStringLiteral("error")).toString()));
        QCOMPARE(int(w.doc.objects().size()), before + 1);
    }

    // An RPC client's import runs the same way: other clients' edits get the
    // busy reply meanwhile, the importing client's next request waits behind
    // its import, and the import answers with its objects when done.
    void rpcImportAnswersWhenDoneAndRefusesEditsMeanwhile()
    {
        rpcOnLoopback();
        Window w;
        HeldReader cad;
        cad.parsed = oneSquareRead();
        cad.result.ok = true;
        cad.result.objectIds = {41, 42};
        w.window->setCadImportServices(&cad);
        const QString path = m_dir.filePath(QStringLiteral("held.plt"));
        writeLineDxf(path); // any regular file: the double reads it
        RpcLine importer(w.window.get());
        RpcLine other(w.window.get());
        QVERIFY(importer.client.waitConnected() && other.client.waitConnected());
        importer.send(importCadLine(1, path));
        // Sent right behind the import on the same connection. It could be answered at once on its
        // own, so its silence further down shows that requests of one client are kept in order.
        importer.send(R"({"id":2,"method":"objectCount"})");
        // Polls with tryAcquire instead of blocking: the window and the test's sockets live on
        // this thread, so its event loop must keep turning for the request to reach the reader at
        // all.
        QVERIFY(QTest::qWaitFor([&] { return cad.entered.tryAcquire(); }, 10000)); // the import is reading now
        other.send(R"({"id":3,"method":"addRect","params":{"w":5,"h":5}})");
        QTRY_COMPARE(other.replies().size(), 1);
        QCOMPARE(other.replies().first().value(QStringLiteral("errorCode")).toInt(), 7);
        // The other client already has its refusal at this point, so the server has been serving
        // requests, and the importing client's two are really being held back.
        QVERIFY(importer.replies().isEmpty());
        cad.release.release();
        QTRY_COMPARE(importer.replies().size(), 2);
        cad.finished.acquire();
        const QList<QJsonObject> replies = importer.replies();
        // The ids 41 and 42 are the scripted ones, passed on in the reply. The calls checked below
        // hold no "dialog" entry: an import by RPC does not ask for options.
        QCOMPARE(replies.at(0), (QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("result"), QJsonArray{41, 42}}}));
        QCOMPARE(replies.at(1).value(QStringLiteral("id")).toInt(), 2);
        QCOMPARE(cad.calls, (QStringList{QStringLiteral("parse|held.plt"), QStringLiteral("import")}));
        QVERIFY(!w.window->isImportRunning());
    }

    // A client that drops while its import reads does not take the import
    // with it: the drawing lands in the document, and the next client sees it.
    void droppedClientsImportStillLands()
    {
        rpcOnLoopback();
        Window w;
        HeldRealImport cad;
        const QString path = m_dir.filePath(QStringLiteral("dropped.dxf"));
        writeLineDxf(path);
        // Read here with the real importer and handed to the held one, so the geometry that later
        // goes into the document is what the file truly holds, one line.
        cad.parsed = GeometryImporter::parseFile(path);
        QVERIFY(cad.parsed.ok);
        w.window->setCadImportServices(&cad);
        const int before = int(w.doc.objects().size());
        {
            RpcLine importer(w.window.get());
            QVERIFY(importer.client.waitConnected());
            importer.send(importCadLine(1, path));
            QVERIFY(QTest::qWaitFor([&] { return cad.entered.tryAcquire(); }, 10000));
            importer.client.socket.abort();
        }
        // The reader stays held until the server has noticed the lost client. Otherwise the import
        // might end first and the test would not cover a drop in mid-read.
        QTRY_COMPARE(w.window->rpcServer()->clientCount(), 0);
        QVERIFY(w.window->isImportRunning());
        cad.release.release();
        QTRY_VERIFY(!w.window->isImportRunning());
        cad.finished.acquire();
        QCOMPARE(cad.calls, (QStringList{QStringLiteral("parse|dropped.dxf"), QStringLiteral("import")}));
        QCOMPARE(int(w.doc.objects().size()), before + 1);
        RpcLine next(w.window.get());
        QVERIFY(next.client.waitConnected());
        next.send(R"({"id":2,"method":"objectCount"})");
        QTRY_COMPARE(next.replies().size(), 1);
        QCOMPARE(next.replies().first().value(QStringLiteral("result")).toInt(), before + 1);
    }

    // While an RPC import reads, no start goes through, whichever road it
    // takes: a job would mark the document the import is about to fill.
    void startsAreRefusedWhileAnRpcImportRuns_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("RPC startMarking") << "rpc";
        QTest::newRow("F2") << "F2";
        QTest::newRow("F1 red-light preview") << "F1";
    }
    void startsAreRefusedWhileAnRpcImportRuns()
    {
        QFETCH(QString, road);
        rpcOnLoopback();
        Window w;
        // A connected device and an object to mark take away the other grounds for a refusal, so
        // the running import is the one left. The start that succeeds at the end confirms it.
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        w.showActive();
        w.addRect(QPointF(0, 0));
        HeldReader cad;
        cad.parsed.ok = true;
        cad.parsed.format = QStringLiteral("DXF");
        w.window->setCadImportServices(&cad);
        const QString path = m_dir.filePath(QStringLiteral("held.dxf"));
        writeLineDxf(path);
        RpcLine importer(w.window.get());
        RpcLine starter(w.window.get());
        QVERIFY(importer.client.waitConnected() && starter.client.waitConnected());
        importer.send(importCadLine(1, path));
        QVERIFY(QTest::qWaitFor([&] { return cad.entered.tryAcquire(); }, 10000));
        // Stored now and checked after the reader is let go, because a failing QVERIFY returns at
        // once and here that would leave the worker held in a double about to be destroyed.
        const bool importingMeanwhile = w.window->isImportRunning();
        if (road == QLatin1String("rpc")) {
            starter.send(R"({"method":"startMarking"})");
            QTRY_COMPARE(starter.replies().size(), 1);
        } else {
            QTest::keyClick(w.window.get(), road == QLatin1String("F2") ? Qt::Key_F2 : Qt::Key_F1);
        }
        cad.release.release();
        QTRY_COMPARE(importer.replies().size(), 1);
        cad.finished.acquire();
        QVERIFY(importingMeanwhile);
        // No start reached the controller, the coordinator never left idle and no preview loop
        // runs. These hold for all three roads; what the user or client is told differs and is
        // checked separately.
        QCOMPARE(w.controller.startCalls, 0);
        QCOMPARE(w.window->coordinator()->state(), MarkCoordinator::State::Idle);
        QVERIFY(!w.window->loopActive());
        if (road == QLatin1String("rpc")) {
            // The request carried no id, so the expected reply has none either.
            QCOMPARE(starter.replies().first(),
                     (QJsonObject{{QStringLiteral("result"), false},
                                  {QStringLiteral("error"), QStringLiteral("Document is busy (import in progress)")},
                                  {QStringLiteral("errorCode"), 7}}));
        } else if (road == QLatin1String("F2")) {
            QVERIFY2(w.prompts.calls.contains(QStringLiteral("message2|开始打标|正在导入，请等待导入完成后再打标")),
                     qPrintable(w.prompts.calls.join(QLatin1Char('\n'))));
        }
        // Once the import is in, the same start goes through.
        QVERIFY(w.window->doStartMarking(MarkOptions()));
        QCOMPARE(w.controller.startCalls, 1);
    }

    // The window's imports are refused while an RPC client's import reads,
    // with a warning on the operator's screen; the client's answer does not
    // wait for the warning: it arrives while the box is still open.
    void windowImportsAreRefusedWhileAnRpcImportRuns_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::newRow("CAD") << QStringLiteral("导入 CAD 文件(&C)...") << QStringLiteral("导入 CAD");
        QTest::newRow("bitmap") << QStringLiteral("导入位图(&I)...") << QStringLiteral("导入位图");
    }
    void windowImportsAreRefusedWhileAnRpcImportRuns()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        rpcOnLoopback();
        Window w;
        w.showActive();
        ModalPrompts prompts;
        HeldReader cad;
        cad.parsed = oneSquareRead();
        cad.result.ok = true;
        cad.result.objectIds = {41};
        w.window->setCadImportServices(&cad);
        const QString path = m_dir.filePath(QStringLiteral("held.dxf"));
        writeLineDxf(path);
        prompts.fileNames = {path};
        RpcLine importer(w.window.get());
        QVERIFY(importer.client.waitConnected());
        importer.send(importCadLine(5, path));
        QVERIFY(QTest::qWaitFor([&] { return cad.entered.tryAcquire(); }, 10000));
        QList<QJsonObject> whileWarned;
        QString warningText;
        // The order proves the point: the reading is released, the reply is awaited and copied,
        // and only then is the button clicked. A server stuck behind the warning would leave the
        // copied list empty after 10 seconds.
        prompts.whileOpen = [&](QMessageBox* box) {
            warningText = box->text();
            cad.release.release(); // the reading ends while the warning is open
            QTest::qWaitFor([&] { return !importer.replies().isEmpty(); }, 10000);
            whileWarned = importer.replies();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        };
        w.action(entry)->trigger(); // returns once the warning is answered
        cad.finished.acquire();
        QCOMPARE(warningText, QStringLiteral("正在导入文件，请等待导入完成后再操作。"));
        QCOMPARE(whileWarned, (QList<QJsonObject>{{{QStringLiteral("id"), 5}, {QStringLiteral("result"), QJsonArray{41}}}}));
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("message2|%1|正在导入文件，请等待导入完成后再操作。").arg(title)});
        QCOMPARE(cad.calls, (QStringList{QStringLiteral("parse|held.dxf"), QStringLiteral("import")}));
        QCOMPARE(prompts.fileNames, QStringList{path}); // no file was asked for
    }

    // A quit (Ctrl+Q) while an RPC client's import reads and the document has
    // unsaved changes: the client is told the import was cancelled while the
    // question is still open (not that the file was empty), the reader is
    // stopped rather than waited for, and nothing of the import lands. 丢弃
    // closes the window; 取消 keeps it, the program serving its clients.
    void quitDuringAnRpcImportAnswersCancelled_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("丢弃") << QMessageBox::Discard;
        QTest::newRow("取消") << QMessageBox::Cancel;
    }
    void quitDuringAnRpcImportAnswersCancelled()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        rpcOnLoopback();
        Window w;
        w.showActive();
        ModalPrompts prompts;
        EndlessReader cad;
        cad.result.ok = true;
        cad.result.objectIds = {77};
        w.window->setCadImportServices(&cad);
        const QString path = m_dir.filePath(QStringLiteral("endless.dxf"));
        writeLineDxf(path);
        w.addRect(QPointF(0, 0)); // unsaved
        QVERIFY(w.doc.isModified());
        const int before = int(w.doc.objects().size());
        RpcLine importer(w.window.get());
        QVERIFY(importer.client.waitConnected());
        importer.send(importCadLine(9, path));
        QVERIFY(QTest::qWaitFor([&] { return cad.entered.tryAcquire(); }, 10000));
        QList<QJsonObject> whileAsked;
        QString question;
        // Waits for the client's reply before it answers the question, so the copied list shows
        // what the client had been told while the operator was still deciding.
        prompts.whileOpen = [&](QMessageBox* box) {
            question = box->windowTitle();
            QTest::qWaitFor([&] { return !importer.replies().isEmpty(); }, 10000);
            whileAsked = importer.replies();
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        };
        // File > Exit from the keyboard (the offscreen platform binds no
        // Ctrl+Q; the entry is the one the shortcut triggers).
        const auto quit = [&] {
            QTest::keyClick(w.window.get(), Qt::Key_F, Qt::AltModifier);
            QWidget* menu = nullptr;
            QTest::qWaitFor([&] { return (menu = QApplication::activePopupWidget()) != nullptr; }, 5000);
            if (menu)
                QTest::keyClick(menu, Qt::Key_X);
        };
        // Discarding ends the application, so the quit needs a running main loop to end.
        // Cancelling leaves the program alive and needs none: the key press returns once the
        // question has been answered.
        if (answer == QMessageBox::Discard) {
            // The application's own loop, as the program runs it: the quit ends it.
            QTimer::singleShot(0, quit);
            QTimer bound; // a quit that never came fails below
            bound.setSingleShot(true);
            connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
            bound.start(30000);
            qApp->exec();
        } else {
            quit();
        }
        QCOMPARE(question, QStringLiteral("未保存的修改"));
        QCOMPARE(whileAsked, (QList<QJsonObject>{{{QStringLiteral("id"), 9},
                                                  {QStringLiteral("result"), QJsonArray()},
                                                  {QStringLiteral("error"), QStringLiteral("import cancelled")},
                                                  {QStringLiteral("errorCode"), 15}}}));
        // The signal exists only if the reader saw the cancel flag. The wait of 5 seconds is well
        // below the reader's own limit of 30, so a window that merely outwaited the reader would
        // not pass.
        QVERIFY(cad.stoppedByCancel.tryAcquire(1, 5000));
        // First the workers finish, then the events they queued for the GUI thread are delivered.
        // A late result would land here, before the checks that nothing came of the import and
        // that the client was answered once.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(int(w.doc.objects().size()), before);
        QVERIFY(!w.window->isImportRunning());
        QCOMPARE(importer.replies().size(), 1); // answered once
        QCOMPARE(w.window->isVisible(), answer == QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            // Kept as it was: unsaved, serving requests, and importing again.
            QVERIFY(w.doc.isModified());
            RpcLine next(w.window.get());
            QVERIFY(next.client.waitConnected());
            HeldReader again;
            again.parsed = oneSquareRead();
            again.result.ok = true;
            again.result.objectIds = {78};
            // Opened in advance, so this reader passes through without being held and the import
            // simply runs to its end.
            again.release.release();
            w.window->setCadImportServices(&again);
            next.send(importCadLine(10, path));
            QTRY_COMPARE(next.replies().size(), 1);
            again.finished.acquire();
            QCOMPARE(next.replies().first(),
                     (QJsonObject{{QStringLiteral("id"), 10}, {QStringLiteral("result"), QJsonArray{78}}}));
            // The second double goes out of scope with this block, so the window is pointed back
            // at one that lives longer.
            w.window->setCadImportServices(&cad);
        }
    }

    // A failed parse stops the import at once: neither the options dialog nor the import step is
    // called, and the parser's own error text ends up in the warning. The file dialog offers the
    // suffix all the same.
    void dwgEndsInTheParseWarning()
    {
        Window w;
        CadImportDouble cad;
        w.window->setCadImportServices(&cad);
        w.prompts.fileNames = {QStringLiteral("/tmp/plan.dwg")};
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(cad.calls, QStringList{QStringLiteral("parse|plan.dwg")});
        QCOMPARE(w.prompts.calls.last(), QStringLiteral("message2|导入 CAD|解析失败：\n暂不支持该格式：DWG"));
        QVERIFY(w.prompts.calls.first().contains(QStringLiteral("*.dwg")));
    }

    void statusMessageParts_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("circles");
        QTest::addColumn<int>("mapped");
        QTest::addColumn<QString>("message");
        // The circle count is printed, while the mapped count only decides whether the last part
        // appears: 2 and 3 give "其中 2 个真圆" and "已按图层分层" with no 3 in it. A count of zero or an
        // empty note leaves its part out.
        QTest::newRow("count only") << "" << 0 << 0 << "已导入 DXF：3 个对象";
        QTest::newRow("all parts in order") << "字库加载失败，已使用默认字体：A" << 2 << 3
                                            << "已导入 DXF：3 个对象（字库加载失败，已使用默认字体：A），其中 2 个真圆，已按图层分层";
    }
    void statusMessageParts()
    {
        QFETCH(QString, note);
        QFETCH(int, circles);
        QFETCH(int, mapped);
        QFETCH(QString, message);
        Window w;
        // A layer other than the default, so that its reappearance as the default layer of the
        // import options shows it was taken from the document.
        w.doc.setCurrentLayer(7);
        CadImportDouble cad;
        cad.parsed.ok = true;
        cad.parsed.format = QStringLiteral("DXF");
        cad.choice = {true, 2, true, true, true};
        cad.result.ok = true;
        cad.result.objectCount = 3;
        cad.result.warning = note;
        cad.result.circleCount = circles;
        cad.result.layerMappedCount = mapped;
        w.window->setCadImportServices(&cad);
        w.prompts.fileNames = {QStringLiteral("/tmp/a.dxf")};
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        // No "ezd" entry although layer mapping is switched on: pens are read for the EZD format,
        // not for DXF.
        QCOMPARE(cad.calls, (QStringList{"parse|a.dxf", "dialog|DXF", "import"}));
        QCOMPARE(w.status(), message);
        QCOMPARE(int(cad.options.mode), 2);
        QVERIFY(cad.options.circleAsEllipse && cad.options.mapLayerToLayer && cad.options.substituteMissingFont);
        QCOMPARE(cad.options.defaultLayerId, quint64(7));
        QVERIFY(cad.options.preservePosition);
        QCOMPARE(cad.options.startLayer, 0);
        QCOMPARE(cad.options.undoText, QStringLiteral("导入 DXF"));
        QCOMPARE(QPointF(cad.options.targetCenterX, cad.options.targetCenterY), MarkScene::markAreaRect().center());
    }

    void ezdPensBecomeLayerParameters()
    {
        Window w;
        CadImportDouble cad;
        cad.parsed.ok = true;
        cad.parsed.format = QStringLiteral("EZD");
        cad.parsed.endTcUs = 250;
        // The second of the three flags is the layer mapping, which the pens depend on; the next
        // test leaves it off.
        cad.choice = {true, 1, false, true, false};
        cad.result.ok = true;
        cad.result.objectCount = 2;
        cad.ezd.ok = true;
        // Pens 0 to 2 are valid and 3 is not, while the geometry uses 0, 2, 3, 256 and -1. Only
        // pens that are both used and valid are written: 0 and 2. Pen 1 is unused, 3 is invalid,
        // and 256 and -1 match no pen. Layer 2 is used by an element and by a text but counts
        // once, hence "2 个层" in the status.
        cad.ezd.pens = {pen(0, true, 500), pen(1, true, 600), pen(2, true, 700), pen(3, false, 800)};
        for (const int used : {0, 2, 3, 256, -1}) {
            ImportGeometry::Element e;
            e.layerIndex = used;
            cad.ezd.geometry.elements << e;
        }
        ImportGeometry::TextElement t;
        t.layerIndex = 2;
        cad.ezd.geometry.texts << t;
        // Slot 2 already carries parameters: what the pen does not set stays.
        MarkParams slot2 = w.doc.params(2);
        slot2.marker = MarkParams::kMarkerSet;
        slot2.laser.jumpDelay = 333;
        slot2.color = 0xFF00FF00u;
        // The jump delay of 333 and the colour are not part of the pen, so they must survive while
        // the speed is replaced by the pen's 700.
        w.ex()->setLayerParams(2, slot2);
        const LaserParams slot1Before = w.doc.params(1).laser;
        w.window->setCadImportServices(&cad);
        w.prompts.fileNames = {QStringLiteral("/tmp/a.ezd")};
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(w.status(), QStringLiteral("已导入 EZD：2 个对象，已同步 2 个层的笔参数"));
        QCOMPARE(w.doc.params(0).marker, MarkParams::kMarkerSet);
        QCOMPARE(w.doc.params(0).laser.speed, 500.0);
        QCOMPARE(w.doc.params(0).laser.repeatCount, 2);
        QCOMPARE(w.doc.params(2).laser.speed, 700.0);
        QCOMPARE(w.doc.params(2).laser.jumpDelay, 333.0);
        QCOMPARE(w.doc.params(2).color, 0xFF00FF00u);
        QCOMPARE(w.doc.params(1).laser.speed, slot1Before.speed); // pen 1 unused
        QVERIFY(w.doc.params(3).marker != MarkParams::kMarkerSet); // invalid pen
        // This value comes with the parsed file and not with a pen, and goes into the parameters
        // of the whole document.
        QCOMPARE(w.doc.documentParams().endTcUs, 250.0);
    }

    void ezdWithoutLayerMappingWritesNoPens()
    {
        Window w;
        CadImportDouble cad;
        cad.parsed.ok = true;
        cad.parsed.format = QStringLiteral("EZD");
        cad.choice = {true, 0, false, false, false};
        cad.result.ok = true;
        cad.result.objectCount = 1;
        cad.ezd.ok = true;
        cad.ezd.pens = {pen(0, true, 500)};
        cad.ezd.geometry.elements << ImportGeometry::Element();
        w.window->setCadImportServices(&cad);
        w.prompts.fileNames = {QStringLiteral("/tmp/a.ezd")};
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(w.status(), QStringLiteral("已导入 EZD：1 个对象"));
        // With mapping off the pens are not merely ignored: the file is not read for them at all.
        QVERIFY(!cad.calls.contains(QStringLiteral("ezd")));
        QVERIFY(w.doc.params(0).marker != MarkParams::kMarkerSet);
        QCOMPARE(w.doc.documentParams().endTcUs, 0.0);
    }

    void refusedImportStillRefreshesTheScene()
    {
        Window w;
        CadImportDouble cad;
        cad.parsed.ok = true;
        cad.parsed.format = QStringLiteral("PLT");
        cad.choice.accepted = true;
        cad.result.error = QStringLiteral("无可导入的图元");
        w.window->setCadImportServices(&cad);
        // Added behind the scene's back, as a failing importer may leave it.
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 5, 5));
        const quint64 id = w.doc.addObject(std::move(shape));
        w.prompts.fileNames = {QStringLiteral("/tmp/a.plt")};
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(w.prompts.calls.last(), QStringLiteral("message2|导入 CAD|导入失败：\n无可导入的图元"));
        QVERIFY(w.scene()->itemForObject(id));
        QVERIFY(w.status().isEmpty());
    }

    void cancelledDialogImportsNothing()
    {
        Window w;
        CadImportDouble cad;
        cad.parsed.ok = true;
        cad.parsed.format = QStringLiteral("SVG");
        // The choice is left at its default, which the window takes as a cancelled dialog: the
        // calls end at "dialog" and no import follows.
        w.window->setCadImportServices(&cad);
        w.prompts.fileNames = {QStringLiteral("/tmp/a.svg")};
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        QCOMPARE(cad.calls, (QStringList{"parse|a.svg", "dialog|SVG"}));
    }

    void lockedDocumentRefusesBothImports()
    {
        Window w;
        CadImportDouble cad;
        w.window->setCadImportServices(&cad);
        w.doc.setEditable(false);
        w.action(QStringLiteral("导入 CAD 文件(&C)..."))->trigger();
        w.action(QStringLiteral("导入位图(&I)..."))->trigger();
        // The exact list matters: it holds no "openFileName" entry, so the lock is checked before
        // the operator is asked for a file.
        QCOMPARE(w.prompts.calls, (QStringList{"message2|导入 CAD|文档已锁定，无法导入。",
                                               "message2|导入位图|文档已锁定，无法导入。"}));
        QVERIFY(cad.calls.isEmpty());
    }

    void bitmapLandsAtTheViewportCentre()
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("logo.png"));
        QImage png(400, 200, QImage::Format_RGB32);
        png.fill(Qt::white);
        QVERIFY(png.save(path));
        Window w;
        w.doc.setCurrentLayer(3);
        // The window is shown before the centre is worked out, because the viewport gets its real
        // size only then and the expected point depends on it.
        w.showActive();
        const QPointF centre = w.view()->mapToScene(w.view()->viewport()->rect().center());
        w.prompts.fileNames = {path};
        w.action(QStringLiteral("导入位图(&I)..."))->trigger();
        QCOMPARE(w.prompts.calls.first(),
                 QStringLiteral("openFileName|导入位图|图片文件 (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff);;所有文件 (*)"));
        QCOMPARE(w.doc.objects().size(), size_t(1));
        const auto* image = dynamic_cast<const MarkImage*>(w.doc.objects().front().get());
        QVERIFY(image);
        QCOMPARE(w.status(), QStringLiteral("已导入位图 400 × 200 (id=%1)").arg(image->id()));
        QCOMPARE(image->position(), centre);
        QCOMPARE(image->layerId(), quint64(3));
        const QRectF bounds = w.ex()->objectBounds(image->id());
        // 400 by 200 pixels become 25 by 12.5, which is 0.0625 for each pixel in both directions,
        // so the proportions are kept. The small tolerance allows for rounding.
        QVERIFY2(qAbs(bounds.width() - 25.0) < 1e-6, qPrintable(QString::number(bounds.width())));
        QVERIFY(qAbs(bounds.height() - 12.5) < 1e-6);
        QCOMPARE(w.stack()->undoText(), QStringLiteral("导入位图"));
    }

    void unreadableBitmapIsReported()
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("broken.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        // Closed by hand because the file object lives until the end of the test, and its buffered
        // bytes must be on disk before the window reads them.
        f.close();
        Window w;
        w.prompts.fileNames = {path};
        w.action(QStringLiteral("导入位图(&I)..."))->trigger();
        QCOMPARE(w.prompts.calls.last(), QStringLiteral("message2|导入失败|无法加载图片：%1").arg(path));
        QVERIFY(w.doc.objects().empty());
    }

    void bitmapFifoIsRefusedWithoutBlocking()
    {
        TestFifo fifo(QDir(m_dir.path()).filePath(QStringLiteral("pipe.png")));
        QVERIFY(fifo.isValid());
        Window w;
        w.prompts.fileNames = {fifo.path()};
        w.action(QStringLiteral("导入位图(&I)..."))->trigger();
        // Opening a pipe for reading blocks until someone writes to it, which would freeze the
        // window. The file must therefore be turned away without being opened, with the same
        // message as a picture that cannot be read.
        QVERIFY(!fifo.wasOpened());
        QCOMPARE(w.prompts.calls.last(), QStringLiteral("message2|导入失败|无法加载图片：%1").arg(fifo.path()));
        QVERIFY(w.doc.objects().empty());
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowImport)
#include "tst_mainwindowimport.moc"
