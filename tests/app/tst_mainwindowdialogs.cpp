/*
 * Runs the main window's menu entries and slots for fonts, settings, measuring and serial ports,
 * and checks what they report and leave behind. A test first sets its answers in `w.prompts`,
 * either file names or a function that receives the dialog, because `trigger()` runs the whole
 * command before it returns. The recorded `calls`, the status bar, the settings and the two font
 * folders are compared afterwards. Settings and folders are reset before each test, while the
 * temporary folder holding the import sources is shared by the whole class.
 */
#include "mainwindowfixture.h"

#include "../fonts/shxbuilder.h"

#include "dialogs/settings/pathprecisiondialog.h"
#include "ftheta/fieldsizedialog.h"
#include "numbering/numbersourcedialog.h"
#include "serial/nuvmonitordialog.h"
#include "fonts/appfontloader.h"
#include "fonts/fontmanagerdialog.h"
#include "fonts/nuvfont.h"
#include "fonts/shxfont.h"
#include "fonts/strokefontconverter.h"
#include "serial/serialportconfig.h"
#include "serial/serialportsettingsdialog.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using AppTest::Window;

namespace {

// Absolute path of a font many Linux systems have; the test that copies it skips itself where the
// file is absent.
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Builds the entry that a message box leaves in `prompts.calls`. With QMessageBox::Information,
// whose value is 1, it reads "message1|title|text".
QString message(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // Title and text go in through one arg() call, so a percent sign followed by a digit inside
    // the title is not taken for a place marker.
    return QStringLiteral("message%1|%2|%3").arg(int(icon)).arg(title, text);
}

// Returns the path, so a call can be passed straight on as a prompt answer, or an empty string
// when the file cannot be opened. Opening with WriteOnly truncates, so data rows may reuse a file
// name.
QString writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once per row.
class TestMainWindowDialogs : public QObject
{
    Q_OBJECT

private:
    // Holds the files to import, apart from the library folders. It lives as long as the test
    // object, so files of one test are still there in the next.
    QTemporaryDir m_dir;

    // Lists plain files without sub-folders. A folder that does not exist gives an empty list, so
    // this also works right after `init()` has removed both.
    static QStringList folder(const QString& path)
    {
        return QDir(path).entryList(QDir::Files);
    }

private slots:
    // Called by Qt Test before each test and each data row. A font left by an earlier row would
    // count as one of the same name and change the import's message.
    void init()
    {
        AppTest::freshSettings();
        QDir(StrokeFontConverter::defaultFontDir()).removeRecursively();
        QDir(AppFontLoader::fontsDir()).removeRecursively();
    }

    // Goes through the menu action instead of the slot, so the connection between them is covered
    // too. The message names the font by its file name without the suffix: Menu.stf gives "Menu".
    void fontImportEntryRunsTheImport()
    {
        Window w;
        // A very small stroke font: one glyph, code point 0x41, made of a single stroke with two
        // points.
        const QString path = writeFile(m_dir.filePath(QStringLiteral("Menu.stf")), R"({"U+0041": [[[0,0],[1,1]]]})");
        w.prompts.fileNames << path;
        w.action(QStringLiteral("导入字库(&F)..."))->trigger();
        QCOMPARE(w.prompts.calls.last(), message(QMessageBox::Information, QStringLiteral("导入字库"),
                                                 QStringLiteral("字库已导入：Menu")));
        QVERIFY(folder(StrokeFontConverter::defaultFontDir()).contains(QStringLiteral("Menu.stf")));
    }

    // No file name is queued, so the request goes unanswered. Comparing the whole list of calls
    // also shows that no message follows it.
    void fontImportAsksWithEveryFilter()
    {
        Window w;
        w.action(QStringLiteral("导入字库(&F)..."))->trigger();
        const QString filter = QStringLiteral(
            "字库文件 (*.jsf *.shx *.stf *.ttf *.otf);;TrueType / OpenType 字体 (*.ttf *.otf);;JSF 单线字库 (*.jsf);;"
            "SHX 字库 (*.shx);;TARVEX 单线字库 (*.stf);;所有文件 (*)");
        QCOMPARE(w.prompts.calls,
                 QStringList{QStringLiteral("openFileName|导入字库（请确保您已获得合法使用许可）|") + filter});
        // One entry for all font files together, four for the single kinds and one for any file
        // make six.
        QCOMPARE(filter.split(QStringLiteral(";;")).size(), 6);
    }

    // The import replaces a library font of the same name, whole, says so,
    // and the next use reads the new file.
    void sameNamedLibraryFontIsReplaced_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("fresh");
        // The old file holds 0x42 alone and the fresh one 0x41 alone, so looking up one glyph
        // tells which of the two was read.
        QTest::newRow("stroke font") << "Mine.stf" << QByteArray(R"({"U+0042": [[[0,0],[1,1]]]})")
                                     << QByteArray(R"({"U+0041": [[[0,0],[1,1]]]})");
        QTest::newRow("shx") << "Mine.shx"
                             << ShxBuilder::oneGlyphFont(0x42)
                             << ShxBuilder::oneGlyphFont(0x41);
    }
    void sameNamedLibraryFontIsReplaced()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, fresh);
        // `init()` has removed the folder, and opening a file for writing does not create its
        // parent folders.
        QDir().mkpath(StrokeFontConverter::defaultFontDir());
        const QString target = StrokeFontConverter::defaultFontDir() + QLatin1Char('/') + name;
        QVERIFY(!writeFile(target, old).isEmpty());
        // The two kinds are loaded through separate caches, so the suffix decides which one is
        // asked before and after the import.
        const bool shx = name.endsWith(QLatin1String(".shx"));
        // Loaded before the import, as a text in use would have it.
        if (shx)
            QVERIFY(ShxFontCache::findOrLoad(target)->hasGlyph(0x42));
        else
            QVERIFY(NuvFontCache::findOrLoad(target)->glyphs.contains(0x42));
        Window w;
        // The source has the same file name as the library font but lies in another folder, which
        // is what makes the import a replacement.
        w.prompts.fileNames << writeFile(m_dir.filePath(name), fresh);
        w.action(QStringLiteral("导入字库(&F)..."))->trigger();
        QCOMPARE(w.prompts.calls.last(), message(QMessageBox::Information, QStringLiteral("导入字库"),
                                                 QStringLiteral("字库已导入：Mine\n已替换字库目录中的同名文件。")));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fresh);
        // The listing must hold this one name, so neither a backup nor a renamed copy may stay
        // beside the replaced file.
        QCOMPARE(folder(StrokeFontConverter::defaultFontDir()), QStringList{name});
        // Asks for the same path as before the import. A cache entry kept from then would still
        // hold 0x42 alone and fail here.
        if (shx)
            QVERIFY(ShxFontCache::findOrLoad(target)->hasGlyph(0x41));
        else
            QVERIFY(NuvFontCache::findOrLoad(target)->glyphs.contains(0x41));
    }

    // A file that does not load as the font its suffix names is refused and
    // nothing in the library changes.
    void unusableFontIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("libraryHasOne");
        QTest::addColumn<QString>("reason");
        // `libraryHasOne` places a good font of the same name in the library first, to show that a
        // refused import leaves it as it was.
        QTest::newRow("5-byte shx") << "my.shx" << QByteArray("12345") << false << "不是可用的 SHX 字库文件";
        QTest::newRow("5-byte shx over a good one") << "my.shx" << QByteArray("12345") << true
                                                    << "不是可用的 SHX 字库文件";
        // An empty JSON object parses but brings no glyph, while "junk" does not parse at all.
        // Both must end in the same reason.
        QTest::newRow("stroke font without glyphs") << "my.stf" << QByteArray("{}") << false << "不是可用的单线字库文件";
        QTest::newRow("stroke font not JSON") << "my.stf" << QByteArray("junk") << true << "不是可用的单线字库文件";
    }
    void unusableFontIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, libraryHasOne);
        QFETCH(QString, reason);
        const QString target = StrokeFontConverter::defaultFontDir() + QLatin1Char('/') + name;
        // The library's font has to be of the kind the row's suffix names, hence the two ways to
        // make it.
        const QByteArray good = name.endsWith(QLatin1String(".shx"))
                                    ? ShxBuilder::oneGlyphFont(0x41)
                                    : QByteArray(R"({"U+0041": [[[0,0],[1,1]]]})");
        if (libraryHasOne) {
            QDir().mkpath(StrokeFontConverter::defaultFontDir());
            QVERIFY(!writeFile(target, good).isEmpty());
        }
        Window w;
        const QString source = writeFile(m_dir.filePath(name), bytes);
        w.prompts.fileNames << source;
        w.action(QStringLiteral("导入字库(&F)..."))->trigger();
        // The file name request and the warning: the bad file is refused without a further
        // question, even where the library already has that name.
        QCOMPARE(w.prompts.calls.size(), 2);
        // The warning is checked at both ends: it begins with the reason for this kind of font and
        // closes with the full source path. What stands between them is left open.
        const QString prefix = message(QMessageBox::Warning, QStringLiteral("导入字库"), QStringLiteral("导入失败："));
        QVERIFY2(w.prompts.calls.last().startsWith(prefix + reason), qPrintable(w.prompts.calls.last()));
        QVERIFY(w.prompts.calls.last().endsWith(source));
        // Either the old font is unchanged byte for byte, or no file of that name has been left
        // behind by the failed import.
        if (libraryHasOne) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), good);
        } else {
            QVERIFY(!QFile::exists(target));
        }
    }

    // A recorded string would not show how a box renders its text, so this test lets the real
    // QMessageBox open and overrides the file name prompt alone.
    void fontNamesShowAsPlainText()
    {
        // The real box, with only the file name answered.
        struct FileOnly : Prompts
        {
            QString file;
            QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }
        } prompts;
        // Installed before the window is built, and the window is declared after `prompts`, so it
        // is also destroyed before it.
        Prompts::install(&prompts);
        MainWindow window;
        // The font name is itself markup. Shown as rich text, the tag would vanish from the
        // message and the rest would turn bold.
        prompts.file = writeFile(m_dir.filePath(QStringLiteral("<b>Bold.stf")), R"({"U+0041": [[[0,0],[1,1]]]})");
        QString text;
        // Starts as the opposite of the expected value, so a box that was not reached cannot pass
        // the last check.
        Qt::TextFormat format = Qt::RichText;
        QTimer answer;
        // The import blocks in the box's own event loop, so the answer has to come from a timer
        // running inside that loop. Ticks that find no message box do nothing, and the next one
        // tries again.
        connect(&answer, &QTimer::timeout, &answer, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            format = box->textFormat();
            box->accept();
        });
        answer.start(5);
        window.onActionImportFont();
        // Taken out before the first check: a failing QCOMPARE returns at once, and `prompts`
        // lives on this stack frame.
        Prompts::install(nullptr);
        QCOMPARE(text, QStringLiteral("字库已导入：<b>Bold"));
        QCOMPARE(format, Qt::PlainText);
    }

    // The suffix is matched whatever its case. The message gives the family name from inside the
    // font, "DejaVu Sans", and not the file name "Face".
    void upperCaseTtfTakesTheTrueTypeBranch()
    {
        if (!QFile::exists(kDejaVu))
            QSKIP("DejaVu Sans is not installed");
        Window w;
        const QString path = m_dir.filePath(QStringLiteral("Face.TTF"));
        // QFile::copy refuses to write over an existing file, so a leftover has to go first.
        QFile::remove(path);
        QVERIFY(QFile::copy(kDejaVu, path));
        w.prompts.fileNames << path;
        w.window->onActionImportFont();
        QCOMPARE(w.prompts.calls.last(), message(QMessageBox::Information, QStringLiteral("导入字库"),
                                                 QStringLiteral("字体已导入：DejaVu Sans")));
        // The count alone is checked; the name under which the copy is stored is left open.
        QCOMPARE(folder(AppFontLoader::fontsDir()).size(), 1);
        QVERIFY(folder(StrokeFontConverter::defaultFontDir()).isEmpty());
    }

    // A suffix outside the known ones still leads to an attempt and a warning. The reason given is
    // not compared, but both font folders must stay empty.
    void otherSuffixGoesToTheJsfConverterAndAddsNothing()
    {
        Window w;
        w.prompts.fileNames << writeFile(m_dir.filePath(QStringLiteral("notes.txt")), "hello");
        w.window->onActionImportFont();
        QCOMPARE(w.prompts.calls.size(), 2);
        QVERIFY(w.prompts.calls.last().startsWith(QStringLiteral("message%1|导入字库|").arg(int(QMessageBox::Warning))));
        QVERIFY(folder(StrokeFontConverter::defaultFontDir()).isEmpty());
        QVERIFY(folder(AppFontLoader::fontsDir()).isEmpty());
    }

    // Source and target are the same file here. Clearing the target before copying would destroy
    // the font, so the content is compared with what was there before. The message is the plain
    // one, without the line about a replacement.
    void importingALibraryFileKeepsIt()
    {
        Window w;
        QDir().mkpath(StrokeFontConverter::defaultFontDir());
        const QString own = writeFile(StrokeFontConverter::defaultFontDir() + QStringLiteral("/Own.stf"),
                                      R"({"U+0042": [[[0,0],[1,0]]]})");
        // Read inside a lambda so that the file is closed again before the import works on it.
        const QByteArray before = [&own] {
            QFile file(own);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        w.prompts.fileNames << own;
        w.window->onActionImportFont();
        QFile file(own);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(w.prompts.calls.last(),
                 message(QMessageBox::Information, QStringLiteral("导入字库"), QStringLiteral("字库已导入：Own")));
    }

    // The answer function gets the living dialog, so the test can press its import button while
    // the dialog command is still running. File request and message then nest inside that call.
    void fontManagerImportRefreshesItsList()
    {
        Window w;
        w.prompts.fileNames << writeFile(m_dir.filePath(QStringLiteral("Listed.stf")), R"({"U+0041": [[[0,0],[1,1]]]})");
        // No table has -1 rows, so the value shows that the answer function did not get as far as
        // counting.
        int rowsBefore = -1;
        int rowsAfter = -1;
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            auto* manager = qobject_cast<FontManagerDialog*>(dialog);
            if (!manager)
                return int(QDialog::Rejected);
            auto* table = manager->findChild<QTableWidget*>(QStringLiteral("table"));
            rowsBefore = table->rowCount();
            // click() returns after the connected import has run, so the new row must be in the
            // table by the next line.
            manager->findChild<QPushButton*>(QStringLiteral("importButton"))->click();
            rowsAfter = table->rowCount();
            return int(QDialog::Accepted);
        };
        w.action(QStringLiteral("字库管理(&F)..."))->trigger();
        QCOMPARE(rowsBefore, 0);
        QCOMPARE(rowsAfter, 1);
        // The dialog is recorded before its answer runs, so it stands first although it ends after
        // the import's message.
        QVERIFY(w.prompts.calls.first().startsWith(QStringLiteral("runDialog|")));
        QCOMPARE(w.prompts.calls.last(), message(QMessageBox::Information, QStringLiteral("导入字库"),
                                                 QStringLiteral("字库已导入：Listed")));
    }

    void pathPrecisionSummary_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("fromSpeed");
        QTest::addColumn<double>("segment");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QString>("text");
        // Shows both conversions: 0.02 mm is written as 20 μm, and 29.5° is rounded to 30°.
        QTest::newRow("segment") << true << false << 0.02 << 29.5 << "加工精度已保存：段长 20 μm，拐角延时阈值 30°";
        // With the length taken from the speed, the stored 0.02 must not appear. When the
        // optimisation is off, as in the next row, neither value does.
        QTest::newRow("from speed") << true << true << 0.02 << 45.0 << "加工精度已保存：段长=速度自动，拐角延时阈值 45°";
        QTest::newRow("off") << false << false << 0.02 << 30.0 << "加工精度已保存：优化已禁用";
    }
    // The values are stored first and the dialog is accepted untouched, so the summary has to come
    // from these settings.
    void pathPrecisionSummary()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, fromSpeed);
        QFETCH(double, segment);
        QFETCH(double, threshold);
        QFETCH(QString, text);
        AppSettings* settings = AppSettings::instance();
        settings->setPathPrecisionEnabled(enabled);
        settings->setPathMinSegmentFromSpeed(fromSpeed);
        settings->setPathMinSegmentMM(segment);
        settings->setCornerDelayThresholdDeg(threshold);
        Window w;
        w.prompts.dialogAnswer = [](QDialog* dialog) {
            return int(qobject_cast<PathPrecisionDialog*>(dialog) ? QDialog::Accepted : QDialog::Rejected);
        };
        w.action(QStringLiteral("加工精度...(&P)"))->trigger();
        QCOMPARE(w.status(), text);
        // Cancelled: nothing.
        w.window->statusBar()->clearMessage();
        // With no answer function the dialog counts as cancelled, and the status bar, cleared just
        // before, has to stay empty.
        w.prompts.dialogAnswer = nullptr;
        w.window->onActionPathPrecision();
        QCOMPARE(w.status(), QString());
    }

    // Sends the view's signal directly instead of drawing. The points (0, 0) and (3, 4) lie 5
    // apart, so distance, ΔX and ΔY are three different numbers and cannot be mixed up unnoticed.
    void measurementBoxShowsTheTable()
    {
        Window w;
        w.view()->setToolMode(MarkView::Measure);
        // The measuring tool is checked first, so that finding the selection tool checked at the
        // end proves a real change.
        w.action(QStringLiteral("测量"))->setChecked(true);
        QString text;
        Qt::TextFormat format = Qt::PlainText;
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box) {
                text = box->text();
                format = box->textFormat();
            }
            return int(QMessageBox::Ok);
        };
        emit w.view()->measureFinished(QPointF(0, 0), QPointF(3, 4), 5.0);
        QCOMPARE(w.prompts.calls, QStringList({QStringLiteral("runDialog|测量结果|")}));
        QCOMPARE(format, Qt::RichText);
        // Looks for single fragments, so the markup around them may change while values, units and
        // the three decimals may not.
        for (const char* part : {"<b>距离：5.000 mm</b>", "<td>(0.000, 0.000)</td>", "<td>(3.000, 4.000)</td>",
                                 "<td>ΔX：</td><td>3.000 mm</td>", "<td>ΔY：</td><td>4.000 mm</td>"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        QVERIFY(w.action(QStringLiteral("选择"))->isChecked());
    }

    void serialEntriesStoreTheirConfiguration_data()
    {
        QTest::addColumn<bool>("laserMonitor");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // %1 the display string
        QTest::newRow("monitor") << true << "ttyS7" << "激光器监控串口设置" << "激光器监控串口已保存：%1";
        QTest::newRow("general") << false << "ttyS8" << "通用串口设置" << "通用串口已保存：%1";
    }
    void serialEntriesStoreTheirConfiguration()
    {
        QFETCH(bool, laserMonitor);
        QFETCH(QString, port);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Window w;
        // Port and baud rate differ from row to row or from the defaults on purpose; the other
        // fields keep what the constructor gives them.
        SerialPortConfig chosen;
        chosen.portName = port;
        chosen.baudRate = 19200;
        AppSettings* settings = AppSettings::instance();
        // The dialog opens on the stored configuration and hands it back;
        // the setting changed meanwhile shows that the result is stored.
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            SerialPortConfig other;
            other.portName = QStringLiteral("elsewhere");
            if (laserMonitor)
                settings->setLaserMonitorSerial(other);
            else
                settings->setGeneralSerial(other);
            // Any other dialog is cancelled. The setting would then stay at "elsewhere" and the
            // port comparison would fail.
            return int(qobject_cast<SerialPortSettingsDialog*>(dialog) ? QDialog::Accepted : QDialog::Rejected);
        };
        if (laserMonitor)
            settings->setLaserMonitorSerial(chosen);
        else
            settings->setGeneralSerial(chosen);
        w.action(laserMonitor ? QStringLiteral("激光器监控串口...(&M)") : QStringLiteral("通用串口...(&G)"))->trigger();
        QCOMPARE(w.prompts.calls, QStringList({QStringLiteral("runDialog|%1|").arg(title)}));
        const SerialPortConfig stored = laserMonitor ? settings->laserMonitorSerial() : settings->generalSerial();
        QCOMPARE(stored.portName, port);
        // The expected text asks the stored configuration for its display string, so the format of
        // that string is not fixed here.
        QCOMPARE(w.status(), text.arg(stored.displayString()));
    }

    void networkSettingsWarnWhileLinked_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("box");
        QTest::newRow("disconnected") << int(MarkController::ConnectionState::Disconnected) << false;
        QTest::newRow("connected") << int(MarkController::ConnectionState::Connected) << true;
        // An error state gets the notice too: of the three states tested, Disconnected alone saves
        // without a box.
        QTest::newRow("error") << int(MarkController::ConnectionState::Error) << true;
    }
    void networkSettingsWarnWhileLinked()
    {
        QFETCH(int, state);
        QFETCH(bool, box);
        Window w;
        w.controller.conn = MarkController::ConnectionState(state);
        w.prompts.dialogAnswer = [](QDialog*) { return int(QDialog::Accepted); };
        w.action(QStringLiteral("网络连接...(&T)"))->trigger();
        // The rest of the line depends on the stored addresses, so the beginning is all that is
        // compared.
        QVERIFY(w.status().startsWith(QStringLiteral("网络设置已保存：本地 ")));
        // One call is the dialog alone, two are the dialog followed by the notice.
        QCOMPARE(w.prompts.calls.size(), box ? 2 : 1);
        if (box) {
            QCOMPARE(w.prompts.calls.last(),
                     message(QMessageBox::Information, QStringLiteral("网络设置"),
                             QStringLiteral("网络设置已保存。\n\n当前控制器处于已连接状态，新的网络设置需断开后重新连接才能生效。")));
        }
    }

    // Both entries must report even when they find nothing to do, so the expected count is 0.
    void counterEntriesReportTheirCount_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("migrate") << "迁移跳号到 vts 源(&V)" << "已迁移 0 个跳号对象到 vts 源";
        QTest::newRow("rebuild") << "重建缺失跳号源(&B)" << "已重建 0 个跳号源";
    }
    void counterEntriesReportTheirCount()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        Window w;
        // A plain rectangle: the document is not empty, yet holds nothing that either command
        // would count.
        w.addRect(QPointF(0, 0));
        w.action(entry)->trigger();
        QCOMPARE(w.status(), text);
    }

    // No answer function is set, so each dialog counts as cancelled. The single call shows that
    // nothing else is asked or reported.
    void settingsLaunchersRunTheirDialogs_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("laser") << "激光器设置...(&L)";
        QTest::newRow("io") << "IO 口设置...(&I)";
        QTest::newRow("advanced") << "高级设置...";
    }
    void settingsLaunchersRunTheirDialogs()
    {
        QFETCH(QString, entry);
        Window w;
        w.action(entry)->trigger();
        QCOMPARE(w.prompts.calls.size(), 1);
        QVERIFY(w.prompts.calls.first().startsWith(QStringLiteral("runDialog|")));
        // Cancelled: no message.
        QCOMPARE(w.status(), QString());
    }

    void launchersOpenTheirDialogs_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("className");
        QTest::newRow("field size") << "打标幅面...(&A)" << "FieldSizeDialog";
        // This row and the next are separate menu entries that have to open the same dialog class.
        QTest::newRow("numbering") << "跳号数据(&N)..." << "NumberingSourceDialog";
        QTest::newRow("number sources") << "跳号数据源管理..." << "NumberingSourceDialog";
    }
    void launchersOpenTheirDialogs()
    {
        QFETCH(QString, entry);
        QFETCH(QString, className);
        Window w;
        QAction* action = w.action(entry);
        QVERIFY(action->isEnabled());
        QString seen;
        QWidget* parent = nullptr;
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            // Read while the dialog exists, as it may be gone once `trigger()` returns. The class
            // name demands the exact class, where qobject_cast would also accept a derived one.
            seen = QString::fromLatin1(dialog->metaObject()->className());
            parent = dialog->parentWidget();
            return int(QDialog::Rejected);
        };
        action->trigger();
        QCOMPARE(seen, className);
        QVERIFY(parent != nullptr);
        QCOMPARE(w.prompts.calls.size(), 1);
    }

    // The window is modeless: it bypasses the prompts, so `calls` stays empty, and a second
    // trigger must not add another window.
    void monitorEntryOpensOneWindowWithoutBlocking()
    {
        Window w;
        QAction* action = w.action(QStringLiteral("nuv_mopa_laser"));
        QVERIFY(action->isEnabled());
        action->trigger();
        action->trigger();
        int visible = 0;
        NuvMonitorDialog* dialog = nullptr;
        // The test holds no pointer to the window, so it searches the application's top-level
        // widgets and counts those of this class that are visible.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<NuvMonitorDialog*>(top); d && d->isVisible()) {
                ++visible;
                dialog = d;
            }
        }
        QCOMPARE(visible, 1);
        QVERIFY(w.prompts.calls.isEmpty());
        dialog->close();
    }
};

// Supplies main() with the application object. The moc file is included below because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(TestMainWindowDialogs)
#include "tst_mainwindowdialogs.moc"
