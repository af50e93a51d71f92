/*
 * Opens the CAD import dialog on small hand-made models and checks which choices it preselects,
 * which groups it enables and what its getters then report. Widgets are found by their visible
 * Chinese text, so a changed label has to be changed here as well. The later tests send files
 * through CadImportBackend, from parsing to the options dialog and, for an accepted drawing, into
 * a document. A RecordingPrompts object, created before the call that would prompt, answers in the
 * user's place and notes each call as a string.
 */
#include "import/cadimportdialog.h"

#include "commands/commandexecutor.h"
#include "common/filetesthelpers.h"
#include "common/recordingprompts.h"
#include "document/markdocument.h"
#include "import/cadimportbackend.h"
#include "platform/apppaths.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

namespace {

// Installed by LibreCAD's data package. The test that reads it is skipped where the file is
// absent.
const QString kTux = QStringLiteral("/usr/share/librecad/library/misc/tux.dxf");

// Sets just the layer names, L1 upwards, and the circle count, with no elements. That is enough
// for the dialog, which takes its choices and labels from these.
ImportGeometry model(int layers, int circles = 0)
{
    ImportGeometry g;
    for (int i = 0; i < layers; ++i)
        g.layerNames << QStringLiteral("L%1").arg(i + 1);
    g.circleCount = circles;
    return g;
}

// Compares the whole label and returns null if no button has it. The tests call straight through
// the result, so the text they pass must match to the character.
QRadioButton* radio(const QDialog& dialog, const QString& text)
{
    for (QRadioButton* r : dialog.findChildren<QRadioButton*>()) {
        if (r->text() == text)
            return r;
    }
    return nullptr;
}

// A null result carries meaning: it tells a group that was not created from one that exists but is
// disabled.
QGroupBox* group(const QDialog& dialog, const QString& title)
{
    for (QGroupBox* g : dialog.findChildren<QGroupBox*>()) {
        if (g->title() == title)
            return g;
    }
    return nullptr;
}

// Matches the beginning only, since the rest of such a label depends on the file. The first label
// that fits is returned.
QLabel* labelStarting(const QDialog& dialog, const QString& start)
{
    for (QLabel* l : dialog.findChildren<QLabel*>()) {
        if (l->text().startsWith(start))
            return l;
    }
    return nullptr;
}

// textCount is set by hand because appending to texts does not change it. There is a single layer,
// so no layer mapping gets in the way.
ImportGeometry withTextIn(const QString& family)
{
    ImportGeometry g = model(1);
    ImportGeometry::TextElement t;
    t.text = QStringLiteral("A");
    t.fontFamily = family;
    g.texts.append(t);
    g.textCount = 1;
    return g;
}

} // namespace

class TestCadImportDialog : public QObject
{
    Q_OBJECT
private slots:
    // The model has two layers and a circle so that both option groups have something to act on.
    // The DXF test below uses the same counts and gets the opposite defaults, so the format alone
    // makes the difference.
    void ezdOpensPerShapeWithPensAsLayers()
    {
        const CadImportDialog dialog(QStringLiteral("EZD"), QStringLiteral("/tmp/a.ezd"), model(2, 1));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("导入 EZD"));
        QVERIFY(radio(dialog, QStringLiteral("每段独立对象"))->isChecked());
        QVERIFY(radio(dialog, QStringLiteral("按笔号分层（笔号 = 层号）"))->isChecked());
        QVERIFY(group(dialog, QStringLiteral("图层映射"))->isEnabled());
        QVERIFY(group(dialog, QStringLiteral("圆处理"))->isEnabled());
        QCOMPARE(dialog.mode(), ImportOptions::PerElement);
        QVERIFY(dialog.mapLayerToLayer());
        QVERIFY(dialog.circleAsEllipse());
    }

    // Merging everything into one object leaves no use for layer mapping or circle handling. Both
    // groups are disabled, and their getters return false whatever their buttons show. The file
    // label drops the directory and keeps a.dxf.
    void dxfWithoutFillsOpensAsOneObject()
    {
        ImportGeometry g = model(2, 1);
        g.polylineCount = 3;
        const CadImportDialog dialog(QStringLiteral("DXF"), QStringLiteral("/some/dir/a.dxf"), g);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("导入 DXF"));
        QVERIFY(radio(dialog, QStringLiteral("整体为一个对象（推荐）"))->isChecked());
        QVERIFY(!group(dialog, QStringLiteral("图层映射"))->isEnabled());
        QVERIFY(!group(dialog, QStringLiteral("圆处理"))->isEnabled());
        QCOMPARE(dialog.mode(), ImportOptions::OneObject);
        QVERIFY(!dialog.circleAsEllipse());
        QVERIFY(!dialog.mapLayerToLayer());
        QVERIFY(labelStarting(dialog, QStringLiteral("文件：a.dxf")));
        // Compares the complete text, so it also proves that a kind with a count of zero, such as
        // texts here, is left out of the list.
        QCOMPARE(labelStarting(dialog, QStringLiteral("包含："))->text(), QStringLiteral("包含：3 段折线、1 个圆"));
    }

    // A DXF would open as one object, but a single element carrying a fill is enough to preselect
    // one object per shape.
    void hatchFillsPreselectPerShape()
    {
        ImportGeometry g = model(1);
        ImportGeometry::Element e;
        FillParams f;
        f.type = 1;
        f.spacing = 0.1;
        e.fills = {f};
        g.elements.append(e);
        const CadImportDialog dialog(QStringLiteral("DXF"), QStringLiteral("a.dxf"), g);
        QCOMPARE(dialog.mode(), ImportOptions::PerElement);
    }

    void oneLayerHasNoLayerGroup()
    {
        const CadImportDialog dialog(QStringLiteral("DXF"), QStringLiteral("a.dxf"), model(1));
        QVERIFY(!group(dialog, QStringLiteral("图层映射")));
        for (const QString& mode : {QStringLiteral("整体为一个对象（推荐）"), QStringLiteral("每个图层一个对象"),
                                    QStringLiteral("每段独立对象")}) {
            // Two of these modes turn mapping on when there are several layers. With one layer the
            // group does not exist, and the getter has to cope with that in each mode.
            radio(dialog, mode)->setChecked(true);
            QVERIFY(!dialog.mapLayerToLayer());
        }
    }

    // The count names all seven layers, while the list stops after the fifth name and ends in an
    // ellipsis.
    void sevenLayersListFive()
    {
        const CadImportDialog dialog(QStringLiteral("DXF"), QStringLiteral("a.dxf"), model(7));
        QVERIFY(labelStarting(dialog, QStringLiteral("本文件含 7 个图层：L1、L2、L3、L4、L5…")));
    }

    // circleGroup and layerGroup say whether the groups are enabled; the last two columns are what
    // the getters return. One object per layer keeps the mapping but not the circle choice,
    // because circles are merged with the rest of their layer.
    void modeSwitchingAndCircles_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("circleGroup");
        QTest::addColumn<bool>("layerGroup");
        QTest::addColumn<bool>("circleAsEllipse");
        QTest::addColumn<bool>("mapLayer");
        QTest::newRow("per layer") << QStringLiteral("每个图层一个对象") << false << true << false << true;
        QTest::newRow("per shape") << QStringLiteral("每段独立对象") << true << true << true << true;
        QTest::newRow("whole") << QStringLiteral("整体为一个对象（推荐）") << false << false << false << false;
    }
    void modeSwitchingAndCircles()
    {
        QFETCH(QString, mode);
        QFETCH(bool, circleGroup);
        QFETCH(bool, layerGroup);
        QFETCH(bool, circleAsEllipse);
        QFETCH(bool, mapLayer);
        const CadImportDialog dialog(QStringLiteral("DXF"), QStringLiteral("a.dxf"), model(3, 2));
        // A DXF without fills starts in whole-object mode, where checking that same button again
        // would change nothing. Going through the per-shape mode first makes the last row a real
        // switch. It also leaves a mapping button checked, so that row shows the getter ignoring
        // it once its group is disabled.
        radio(dialog, QStringLiteral("每段独立对象"))->setChecked(true);
        radio(dialog, QStringLiteral("按图层出现顺序分层（第 1 个图层 → 层 0，第 2 个 → 层 1，…）"))->setChecked(true);
        radio(dialog, mode)->setChecked(true);
        QCOMPARE(group(dialog, QStringLiteral("圆处理"))->isEnabled(), circleGroup);
        QCOMPARE(group(dialog, QStringLiteral("图层映射"))->isEnabled(), layerGroup);
        QCOMPARE(dialog.circleAsEllipse(), circleAsEllipse);
        QCOMPARE(dialog.mapLayerToLayer(), mapLayer);
    }

    // Depends on DejaVu Sans being installed on the machine that runs the test. The notice about
    // editable text appears even though no font is missing.
    void installedFontsNeedNoSubstitute()
    {
        const CadImportDialog dialog(QStringLiteral("EZD"), QStringLiteral("a.ezd"), withTextIn(QStringLiteral("DejaVu Sans")));
        QVERIFY(dialog.findChildren<QCheckBox*>().isEmpty());
        QVERIFY(!labelStarting(dialog, QStringLiteral("⚠ 以下字体未安装")));
        QVERIFY(!dialog.substituteMissingFont());
        QVERIFY(labelStarting(dialog, QStringLiteral("ℹ 文字将作为可编辑文字对象导入")));
    }

    // A font name is the file's text: shown as written, never as markup.
    void missingFontNamedAsPlainText()
    {
        const QString family = QStringLiteral("<b>NoSuch</b>");
        const CadImportDialog dialog(QStringLiteral("EZD"), QStringLiteral("a.ezd"), withTextIn(family));
        QCOMPARE(dialog.findChildren<QCheckBox*>().size(), 1);
        // The box starts checked, so substitution is on without any click.
        QVERIFY(dialog.substituteMissingFont());
        QLabel* warning = labelStarting(dialog, QStringLiteral("⚠ 以下字体未安装：") + family);
        QVERIFY(warning);
        // text() returns the raw string either way, so the prefix match above can't tell how the
        // label is drawn. A QLabel left on its default format would detect the tags and render
        // them as bold.
        QCOMPARE(warning->textFormat(), Qt::PlainText);
        // Other labels show text from the file too, such as its name, so the rule covers the whole
        // dialog.
        for (const QLabel* l : dialog.findChildren<QLabel*>())
            QCOMPARE(l->textFormat(), Qt::PlainText);
    }

    // Input comes in either case. "hgl" shares the manual for plotter files, and EZD, which has no
    // manual of its own, gets the general one.
    void manualNames_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("manual");
        QTest::newRow("hgl") << QStringLiteral("hgl") << QStringLiteral("plt_import_manual.html");
        QTest::newRow("DXF") << QStringLiteral("DXF") << QStringLiteral("dxf_import_manual.html");
        QTest::newRow("gbr") << QStringLiteral("gbr") << QStringLiteral("gbr_import_manual.html");
        QTest::newRow("EZD") << QStringLiteral("EZD") << QStringLiteral("cad_import_manual.html");
    }
    void manualNames()
    {
        QFETCH(QString, format);
        QFETCH(QString, manual);
        QCOMPARE(CadImportDialog::manualNameFor(format), manual);
    }

    // Goes through three states in turn: the manual is missing, it is present and opens, and it is
    // present but can't be opened.
    void helpOpensTheManualOrSaysWhereItIsMissing()
    {
        const QString dir = AppPaths::dataDir();
        const QString manual = dir + QStringLiteral("/svg_import_manual.html");
        // A run that failed halfway may have left the file behind, and the first state needs it
        // gone.
        QFile::remove(manual);
        RecordingPrompts prompts;
        CadImportDialog dialog(QStringLiteral("SVG"), QStringLiteral("a.svg"), model(1));
        dialog.onHelpClicked();
        QCOMPARE(prompts.calls.size(), 1);
        QVERIFY2(prompts.calls.first().startsWith(QStringLiteral("message%1|帮助|未找到帮助文档：\n%2\n\n请确认安装目录下存在 svg_import_manual.html。")
                                                       .arg(int(QMessageBox::Information))
                                                       .arg(dir + QStringLiteral("/svg_import_manual.html"))),
                 qPrintable(prompts.calls.first()));
        QDir().mkpath(dir);
        TestFiles::writeFile(manual, "<html></html>");
        prompts.calls.clear();
        dialog.onHelpClicked();
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("openUrl||") + QUrl::fromLocalFile(manual).toString()});
        prompts.calls.clear();
        // Makes the recorder report that the link did not open. Two calls follow: the attempt
        // itself and then the warning that names the path.
        prompts.urlOpens = false;
        dialog.onHelpClicked();
        QCOMPARE(prompts.calls.size(), 2);
        QCOMPARE(prompts.calls.last(),
                 QStringLiteral("message%1|帮助|无法打开帮助文档：\n%2").arg(int(QMessageBox::Warning)).arg(manual));
        QFile::remove(manual);
    }

    // ---- the main window's CAD import calls -----------------------------------------------

    // A plotter file's strokes are counted as strokes, however many line
    // segments each has (the reader counts segments).
    void pltCountsStrokes_data()
    {
        // With four strokes of two segments each the reader counts 8 segments, but the label has
        // to say 4. The last row has 6 segments in 2 strokes, plus a circle that is listed
        // separately.
        QTest::addColumn<int>("strokes");
        QTest::addColumn<int>("segmentsEach");
        QTest::addColumn<bool>("circle");
        QTest::addColumn<QString>("contents");
        QTest::newRow("single segments") << 3 << 1 << false << QStringLiteral("包含：3 段折线");
        QTest::newRow("two segments each") << 4 << 2 << false << QStringLiteral("包含：4 段折线");
        QTest::newRow("with a circle") << 2 << 3 << true << QStringLiteral("包含：2 段折线、1 个圆");
    }
    void pltCountsStrokes()
    {
        QFETCH(int, strokes);
        QFETCH(int, segmentsEach);
        QFETCH(bool, circle);
        QFETCH(QString, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("strokes.plt"));
        QByteArray plt = "IN;SP1;";
        for (int s = 0; s < strokes; ++s) {
            // The second stroke with two segments comes out as PU400,0;PD600,200,400,400; so the
            // pen zigzags and neighbouring segments are not in line. Strokes start 400 apart and
            // reach 200 to the side, so they don't touch and can't be joined into one.
            const int x = s * 400;
            plt += "PU" + QByteArray::number(x) + ",0;PD";
            for (int k = 1; k <= segmentsEach; ++k)
                plt += (k > 1 ? "," : "") + QByteArray::number(x + (k % 2) * 200) + "," + QByteArray::number(k * 200);
            plt += ";";
        }
        if (circle)
            plt += "PU5000,5000;CI400;";
        // The closing move is made with the pen up and must not add to the count.
        plt += "PU0,0;SP0;";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plt);
        // Closing writes out the buffered data, which the parser needs because it opens the file
        // by path.
        file.close();

        CadImportBackend backend;
        const GeometryImporter::ParseResult parsed = backend.parseFile(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        QCOMPARE(parsed.format, QStringLiteral("PLT"));
        RecordingPrompts prompts;
        QString shown;
        // Runs in place of the modal dialog and copies the label while the dialog is there to be
        // read. If no label fits, `shown` stays empty and the comparison fails. Rejecting makes
        // runOptionsDialog return false, which is checked too.
        prompts.dialogAnswer = [&](QDialog* dialog) {
            if (const QLabel* label = labelStarting(*dialog, QStringLiteral("包含：")))
                shown = label->text();
            return int(QDialog::Rejected);
        };
        CadImportBackend::Choice choice;
        QVERIFY(!backend.runOptionsDialog(parsed.format, path, parsed.geometry, nullptr, &choice));
        QCOMPARE(shown, contents);
    }

    void realDxfThroughTheBackend_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("accepted") << int(QDialog::Accepted);
        QTest::newRow("cancelled") << int(QDialog::Rejected);
    }
    void realDxfThroughTheBackend()
    {
        QFETCH(int, answer);
        if (!QFile::exists(kTux))
            QSKIP("librecad-data is not installed");
        CadImportBackend backend;
        const GeometryImporter::ParseResult parsed = backend.parseFile(kTux);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        QCOMPARE(parsed.format, QStringLiteral("DXF"));
        RecordingPrompts prompts;
        // A fixed answer is enough here, as nothing inside the dialog is changed. An accepted
        // dialog therefore returns its defaults, which for this drawing means one object.
        prompts.dialogResult = answer;
        CadImportBackend::Choice choice;
        const bool accepted = backend.runOptionsDialog(parsed.format, kTux, parsed.geometry, nullptr, &choice);
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|导入 DXF|")});
        QCOMPARE(accepted, answer == QDialog::Accepted);
        if (!accepted)
            return;
        QCOMPARE(choice.mode, ImportOptions::OneObject);
        MarkDocument doc;
        ImportOptions options;
        options.mode = choice.mode;
        options.preservePosition = true;
        options.undoText = QStringLiteral("导入 DXF");
        const GeometryImporter::Result r = backend.importToDocument(&doc, parsed.geometry, options);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The whole drawing becomes a single object and a single undo step, labelled with the text
        // from the options, so one undo takes back the import.
        QCOMPARE(r.objectCount, 1);
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        QCOMPARE(doc.executor()->undoStack()->text(0), QStringLiteral("导入 DXF"));
    }
};

// QTEST_MAIN creates the QApplication that widgets need before the first dialog can be built.
QTEST_MAIN(TestCadImportDialog)
#include "tst_cadimportdialog.moc"
