/*
 * Clicks the Help buttons of several dialogs in Chinese and in English and checks which manual
 * comes up. A RecordingPrompts object catches the request: for a page on disk it records an
 * "openUrl" call, which openedManual turns into a path relative to the data folder, and for a
 * built-in manual it hands the window to a callback that reads its text. initTestCase must have
 * linked the manual folder first, since the pages are really opened and read.
 */
#include "commands/commandexecutor.h"
#include "dialogs/objects/barcodedialog.h"
#include "dialogs/settings/pathprecisiondialog.h"
#include "document/markdocument.h"
#include "ftheta/fieldsizedialog.h"
#include "import/cadimportdialog.h"
#include "import/importgeometry.h"
#include "numbering/numberingsettingsdialog.h"
#include "objects/marktext.h"
#include "platform/apppaths.h"
#include "settings/appsettings.h"
#include "settings/translationmanager.h"

#include "common/recordingprompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest>

// Every Help button of the window finds a manual that ships with the
// program: the build puts them in "manual" beside the executable, and this
// test's data folder (which stands in for that folder) links to them.
namespace {

// Returns the first button, at any depth below parent, whose text matches exactly, or nullptr, so
// a caller that may miss has to check.
QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The manual a recorded "openUrl" names, checked to be a shipped, readable page.
QString openedManual(const RecordingPrompts& prompts)
{
    // Problems come back as text that can't equal an expected path, so the caller's QCOMPARE
    // prints the reason. Exactly one recorded call is required, which is why callers clear
    // prompts.calls between dialogs.
    if (prompts.calls.size() != 1 || !prompts.calls.first().startsWith(QStringLiteral("openUrl||")))
        return QStringLiteral("not opened: ") + prompts.calls.join(QLatin1Char(';'));
    // The prefix "openUrl||" is 9 characters long, so mid(9) leaves the bare URL.
    const QString path = QUrl(prompts.calls.first().mid(9)).toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("<h1>"))
        return QStringLiteral("unreadable: ") + path;
    return path.mid(AppPaths::dataDir().size() + 1);
}

} // namespace

class TestHelpManuals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString shipped = QStringLiteral(TARVEX_SHIPPED_MANUALS);
        // Looks for one known page before linking, so that a wrong folder is reported here with
        // its path. When initTestCase fails, Qt Test runs none of the test functions.
        QVERIFY2(QFile::exists(shipped + QStringLiteral("/ftheta_manual.html")), qPrintable(shipped));
        const QString link = AppPaths::dataPath(QStringLiteral("manual"));
        // QFile::link does not replace an existing entry, so a link left by an earlier run has to
        // go first. The result is ignored because there may be none.
        QFile::remove(link);
        QVERIFY(QFile::link(shipped, link));
    }

    void helpButtonsFindTheirManual_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("folder");
        QTest::newRow("Chinese") << QStringLiteral("zh_CN") << QStringLiteral("manual/");
        QTest::newRow("English") << QStringLiteral("en_US") << QStringLiteral("manual/en/");
    }
    void helpButtonsFindTheirManual()
    {
        QFETCH(QString, language);
        QFETCH(QString, folder);
        AppSettings::instance()->setUiLanguage(language);
        // The translator is installed after the setting is stored and before any dialog is built;
        // the tr() lookups of button texts below depend on it too.
        TranslationManager::installForCurrentSettings();
        QCOMPARE(TranslationManager::effectiveLanguage(), language);
        RecordingPrompts prompts;

        {
            FieldSizeDialog dialog(nullptr);
            dialog.findChild<QPushButton*>(QStringLiteral("helpButton"))->click();
            QCOMPARE(openedManual(prompts), folder + QStringLiteral("ftheta_manual.html"));
        }
        prompts.calls.clear();
        {
            PathPrecisionDialog dialog;
            dialog.findChild<QPushButton*>(QStringLiteral("help"))->click();
            QCOMPARE(openedManual(prompts), folder + QStringLiteral("path_precision_manual.html"));
        }
        // The format name goes to the dialog and the page name is what its button must open. The
        // EZD row expects the general cad_import_manual.html rather than a page of its own.
        const QList<QPair<QString, QString>> formats = {
            {QStringLiteral("PLT"), QStringLiteral("plt_import_manual.html")},
            {QStringLiteral("DXF"), QStringLiteral("dxf_import_manual.html")},
            {QStringLiteral("SVG"), QStringLiteral("svg_import_manual.html")},
            {QStringLiteral("GBR"), QStringLiteral("gbr_import_manual.html")},
            {QStringLiteral("DST"), QStringLiteral("dst_import_manual.html")},
            {QStringLiteral("EZD"), QStringLiteral("cad_import_manual.html")}};
        for (const auto& [format, manual] : formats) {
            prompts.calls.clear();
            ImportGeometry geometry;
            geometry.layerNames << QStringLiteral("0");
            CadImportDialog dialog(format, QStringLiteral("/tmp/x.") + format.toLower(), geometry, nullptr);
            // Found by its translated label, using the dialog class's own tr() context so that the
            // text matches in both languages.
            QPushButton* help = buttonWithText(&dialog, CadImportDialog::tr("? 帮助"));
            QVERIFY2(help, qPrintable(format));
            help->click();
            QCOMPARE(openedManual(prompts), folder + manual);
        }

        // The numbering manual is shown in a window of the dialog's own.
        prompts.calls.clear();
        QString shown;
        // Receives the window the dialog wants to run and copies its text out while the window
        // still exists. If there is no text browser, shown stays empty and the checks below fail.
        prompts.dialogAnswer = [&shown](QDialog* window) {
            if (auto* browser = window->findChild<QTextBrowser*>())
                shown = browser->toPlainText();
            return int(QDialog::Rejected);
        };
        {
            MarkDocument doc;
            auto text = std::make_unique<MarkText>();
            text->setText(QStringLiteral("SN-001"));
            // The document takes over the text object here; from then on it is reached through the
            // returned id, which the numbering dialog gets.
            const quint64 id = doc.executor()->addObject(std::move(text), QStringLiteral("add"));
            NumberingSettingsDialog dialog(&doc, {id});
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
            QCOMPARE(prompts.calls.size(), 1);
            QVERIFY2(prompts.calls.first().startsWith(QStringLiteral("runDialog|")), qPrintable(prompts.calls.first()));
            QVERIFY(shown.contains(language == QLatin1String("en_US") ? QStringLiteral("Serial Numbering Guide")
                                                                       : QStringLiteral("跳号功能使用说明")));
        }

        // The barcode manual is compiled in and shown the same way.
        prompts.calls.clear();
        // Without this the numbering text from above would satisfy the isEmpty check.
        shown.clear();
        {
            BarcodeDialog dialog;
            buttonWithText(&dialog, BarcodeDialog::tr("帮助"))->click();
            QCOMPARE(prompts.calls.size(), 1);
            QVERIFY(!shown.isEmpty());
        }
        // The callback holds a reference to shown, which is destroyed before prompts, so it is
        // dropped here.
        prompts.dialogAnswer = nullptr;
    }
};

QTEST_MAIN(TestHelpManuals)
#include "tst_helpmanuals.moc"
