// The programming-guide export of the built program: its report lines, exit
// status and files, run on temporary folders.
#include "processtesthelpers.h"

#include "common/filetesthelpers.h"
#include "rpc/aiguideprovider.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace ProcessTest;

class TestAiGuideExport : public QObject
{
    Q_OBJECT

    struct Run
    {
        int status = -1;
        QStringList lines;
    };

    static Run runExport(const Places& places, const QStringList& args)
    {
        QProcess process;
        process.setProcessEnvironment(environment(places));
        process.setWorkingDirectory(places.data.path());
        process.start(QStringLiteral(TARVEX_EXE), args);
        Run run;
        if (!process.waitForFinished(30000))
            return run;
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.lines = QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        return run;
    }

    static QStringList written(const QString& folder, const QStringList& names)
    {
        QStringList lines;
        for (const QString& name : names)
            lines << QStringLiteral("written: ") + QDir(folder).filePath(name);
        return lines;
    }

    static const QStringList& mainFiles()
    {
        static const QStringList names = {
            "tarvex_ai_guide.manifest.json", "tarvex_ai_guide.md", "tarvex_ai_guide.cpp.md",
            "tarvex_ai_guide.csharp.md", "tarvex_ai_guide.python.md",
        };
        return names;
    }

private slots:
    void exportsEveryBundle()
    {
        Places places;
        const QString out = places.data.filePath("x/y/guide"); // parents are made
        const Run run = runExport(places, {"--dump-ai-guide", out});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.lines, written(out, mainFiles()));
        QVERIFY(TestFiles::readFile(QDir(out).filePath("tarvex_ai_guide.md"))
                    .startsWith("# TARVEX AI 文档包（app 4.4.9 / rpc 100）\n\n"));
        QVERIFY(!QFile::exists(places.lock())); // no window, no instance lock
    }

    void exportsOneLanguage()
    {
        Places places;
        const Run run = runExport(places, {"--dump-ai-guide=g", "--lang", "py"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.lines, written("g", {"tarvex_ai_guide.manifest.json", "tarvex_ai_guide.python.md"}));

        // The examples block holds the python examples under the whole document's digest.
        const AiGuideProvider& guide = AiGuideProvider::instance();
        const AiGuideProvider::Doc* examples = guide.findDoc("examples");
        const QByteArray bundle = TestFiles::readFile(places.data.filePath("g/tarvex_ai_guide.python.md"));
        const QByteArray marker = "<!-- doc: examples sha256: "
            + examples->entry.value("sha256").toString().toLatin1() + " -->\n\n";
        QVERIFY(bundle.contains(marker + guide.langSections(*examples, "python") + "\n\n---\n\n"));
    }

    void refusesAnUnknownLanguage()
    {
        Places places;
        const Run run = runExport(places, {"--dump-ai-guide", "out", "--lang", "rust", "--split"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.lines, QStringList{"dump failed: unknown lang: rust"});
        QVERIFY(!QDir(places.data.filePath("out")).exists());
    }

    void splitWritesTheDocuments()
    {
        Places places;
        const Run run = runExport(places, {"--dump-ai-guide", "--split"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.lines.size(), 12);
        QCOMPARE(run.lines.mid(0, 5), written("tarvex_ai_guide", mainFiles()));
        const QDir split(places.data.filePath("tarvex_ai_guide/ai_guide"));
        QCOMPARE(split.entryList(QDir::Files).size(), 7);
        for (const QString& line : run.lines.mid(5)) {
            const QString path = line.mid(QStringLiteral("written: ").size());
            const AiGuideProvider::Doc* doc = AiGuideProvider::instance().findDoc(QFileInfo(path).baseName());
            QVERIFY2(doc, qPrintable(path));
            QCOMPARE(TestFiles::readFile(places.data.filePath(path)), doc->content);
        }
    }

    void reportsASplitFolderThatCannotBeMade()
    {
        Places places;
        QVERIFY(QDir().mkpath(places.data.filePath("out")));
        TestFiles::writeFile(places.data.filePath("out/ai_guide"), "a file holds the name");
        const Run run = runExport(places, {"--dump-ai-guide", "out", "--split"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.lines, QStringList{"dump failed: cannot create dir: out/ai_guide"});
        // The main files written before stay.
        for (const QString& name : mainFiles())
            QVERIFY2(QFileInfo(places.data.filePath("out/" + name)).isFile(), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestAiGuideExport)
#include "tst_aiguideexport.moc"
