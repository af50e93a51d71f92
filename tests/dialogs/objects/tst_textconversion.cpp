/*
 * Follows a font conversion from the button in the text dialog to the finished stroke font in the
 * library. The click first runs a parameters dialog, then asks before overwriting an existing
 * file, then converts under a progress dialog and reports the result. Most tests replace the slow
 * conversion with a quick one that records its arguments, installed before each test and removed
 * after it. The click does not return until all this is done, so answers and timers must be
 * prepared beforehand. The last test runs the real converter and cancels it early.
 */
#include "textdialogtesthelpers.h"

#include "common/recordingprompts.h"
#include "fonts/stfformat.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

using namespace TextDialogTest;

namespace {

// Built from the font family and a fixed suffix, so it fits only tests that convert DejaVu Sans.
const QString kOutputName = QStringLiteral("DejaVu Sans_nuv单线条.stf");

QString output()
{
    return library() + QLatin1Char('/') + kOutputName;
}

// Sets the size in pixels because the tests read pixelSize(), which Qt reports as -1 for a font
// sized in points.
QFont dejaVu(int px)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    return f;
}

// Stands in for the real conversion: reports three characters, answers
// the cancel question after the first, writes a small real stroke font.
struct QuickConversion
{
    int runs = 0;
    QString lastPath;
    StrokeFontConverter::Params lastParams;

    // The returned function captures this object by pointer, so the object has to outlive its use
    // by the dialog.
    TextInputDialog::StrokeConversion function()
    {
        return [this](const QFont&, const QString& path, const StrokeFontConverter::Params& params,
                      const StrokeFontConverter::ProgressCallback& progress,
                      const StrokeFontConverter::CancelCallback& cancel) {
            ++runs;
            lastPath = path;
            lastParams = params;
            for (int i = 1; i <= 3; ++i) {
                // Asked before each character. A cancel that arrives during the first progress
                // report is seen at the start of round 2 and ends the run there.
                if (cancel && cancel())
                    return false;
                if (progress)
                    progress(i, 3, QLatin1Char('A'));
            }
            // Reached only after all three characters, so a cancelled run leaves no file behind.
            return StfFormat::writeFile(path, oneStrokeStf());
        };
    }
};

} // namespace

class TestTextConversion : public QObject
{
    Q_OBJECT
private:
    QuickConversion m_quick;

private slots:
    // Emptying the library keeps a file from one test from triggering the overwrite question in
    // the next. The recorder is reset in place, so its address stays the same for the function
    // installed afterwards.
    void init()
    {
        clearLibrary();
        m_quick = QuickConversion();
        TextInputDialog::setStrokeConversion(m_quick.function());
    }
    // An empty function removes the replacement, and the dialog goes back to the real converter.
    void cleanup() { TextInputDialog::setStrokeConversion({}); }

    // A size of 20 is raised to 40 while 30 is kept, so this is not a plain minimum of 40.
    void conversionIsListedSelectedAndTheSpec_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("after");
        QTest::newRow("20 becomes 40") << 20 << 40;
        QTest::newRow("30 stays") << 30 << 30;
    }
    void conversionIsListedSelectedAndTheSpec()
    {
        QFETCH(int, size);
        QFETCH(int, after);
        TextInputDialog d(dejaVu(size));
        RecordingPrompts prompts;
        prompts.dialogResult = QDialog::Accepted;
        QTest::mouseClick(child<QPushButton>(d, "convertButton"), Qt::LeftButton);
        QCOMPARE(m_quick.runs, 1);
        QCOMPARE(m_quick.lastPath, output());
        QVERIFY(QFileInfo::exists(output()));
        // Codes 32 to 126 are the printable ASCII characters, and the extra range covers the
        // common Chinese characters.
        QCOMPARE(m_quick.lastParams.firstCode, 32);
        QCOMPARE(m_quick.lastParams.lastCode, 126);
        QCOMPARE(m_quick.lastParams.extraRanges, (QList<QPair<int, int>>{{0x4E00, 0x9FA5}}));
        QVERIFY(m_quick.lastParams.onlyInFont);
        QCOMPARE(prompts.calls.size(), 2);
        QCOMPARE(prompts.calls.at(0), QStringLiteral("runDialog|单线条转换参数|"));
        // The digit after "message" is the QMessageBox icon: 1 information, 2 warning, 4 question.
        QCOMPARE(prompts.calls.at(1),
                 QStringLiteral("message1|转换完成|单线条字库已保存：\n%1\n\n如需调整效果，可再次点击转换修改参数。")
                     .arg(output()));
        QComboBox* list = fontList(d);
        QCOMPARE(list->currentText(), QStringLiteral("NUV 单线：") + kOutputName);
        QCOMPARE(d.fontSpec().kind, FontSpec::kNuv);
        QCOMPARE(d.fontSpec().fileName, kOutputName);
        QCOMPARE(d.fontSpec().font.pixelSize(), after);
        QCOMPARE(child<QSpinBox>(d, "fontSizeSpin")->value(), after);
        // A font that is already a stroke font offers no conversion. isVisibleTo() is used because
        // the dialog is never shown here, and isVisible() would be false in any case.
        QVERIFY(!child<QPushButton>(d, "convertButton")->isVisibleTo(&d));
    }

    void secondRunAsksAndNoChangesNothing()
    {
        TextInputDialog d(dejaVu(30));
        RecordingPrompts prompts;
        prompts.dialogResult = QDialog::Accepted;
        QTest::mouseClick(child<QPushButton>(d, "convertButton"), Qt::LeftButton);
        QCOMPARE(m_quick.runs, 1);
        // Goes back to the first entry, as the button is hidden while the converted font is
        // selected.
        fontList(d)->setCurrentIndex(0);
        const QByteArray before = [] {
            QFile f(output());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const FontSpec specBefore = d.fontSpec();
        // Drops the log of the first run, so that the indices below count from the second click.
        prompts.calls.clear();
        // Answers the overwrite question with No. The run count, the font spec and the bytes of
        // the file must all stay as they were.
        prompts.buttons << QMessageBox::No;
        QTest::mouseClick(child<QPushButton>(d, "convertButton"), Qt::LeftButton);
        QCOMPARE(prompts.calls.size(), 2);
        QCOMPARE(prompts.calls.at(1),
                 QStringLiteral("message4|确认覆盖|单线条字库已存在：\n%1\n\n是否覆盖？").arg(output()));
        QCOMPARE(m_quick.runs, 1);
        QCOMPARE(d.fontSpec(), specBefore);
        QFile f(output());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void cancelledParametersDoNothing()
    {
        TextInputDialog d(dejaVu(30));
        RecordingPrompts prompts; // the parameters dialog is rejected
        QTest::mouseClick(child<QPushButton>(d, "convertButton"), Qt::LeftButton);
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|单线条转换参数|")});
        QCOMPARE(m_quick.runs, 0);
    }

    void parametersDialogShowsItsDefaults()
    {
        TextInputDialog d(dejaVu(30));
        RecordingPrompts prompts;
        QList<double> seen;
        // Reads the defaults before changing anything, then edits two boxes to show that the
        // values typed in reach the converter.
        prompts.dialogAnswer = [&](QDialog* dialog) {
            seen << child<QDoubleSpinBox>(*dialog, "toleranceSpin")->value()
                 << child<QDoubleSpinBox>(*dialog, "strokeWidthSpin")->value()
                 << child<QSpinBox>(*dialog, "rasterWidthSpin")->value()
                 << child<QSpinBox>(*dialog, "rasterHeightSpin")->value()
                 << child<QSpinBox>(*dialog, "gradientSpin")->value();
            child<QSpinBox>(*dialog, "rasterWidthSpin")->setValue(300);
            child<QDoubleSpinBox>(*dialog, "toleranceSpin")->setValue(0.05);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(child<QPushButton>(d, "convertButton"), Qt::LeftButton);
        QCOMPARE(seen, (QList<double>{0.015, 4.0, 256, 256, 4}));
        QCOMPARE(m_quick.lastParams.rasterWidth, 300);
        QCOMPARE(m_quick.lastParams.rdpTolerance, 0.05);
    }

    void cancelledConversionFailsAndWritesNothing()
    {
        TextInputDialog d(dejaVu(30));
        d.show();
        RecordingPrompts prompts;
        prompts.dialogResult = QDialog::Accepted;
        // The progress callback lets events through on its first call.
        QTimer::singleShot(0, &d, [&d] {
            if (auto* progress = d.findChild<QProgressDialog*>(QStringLiteral("conversionProgress")))
                progress->cancel();
        });
        QTest::mouseClick(child<QPushButton>(d, "convertButton"), Qt::LeftButton);
        QCOMPARE(m_quick.runs, 1);
        QCOMPARE(prompts.calls.last(), QStringLiteral("message2|转换失败|转换被取消或发生错误，未生成文件。"));
        QVERIFY(!QFileInfo::exists(output()));
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
        // One entry means the failed conversion was not added to the list.
        QCOMPARE(fontList(d)->count(), 1);
    }

    void familyWithPathCharactersGivesUnderscores()
    {
        // The family goes into the name; the conversion itself is replaced,
        // so the family need not be installed.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        TextInputDialog d(font);
        RecordingPrompts prompts;
        prompts.dialogResult = QDialog::Accepted;
        // The colon and the slash cannot stay in a file name and become underscores, while spaces
        // are kept: "Odd: A/B" gives "Odd_ A_B". The progress text still shows the family as it
        // is.
        QFont odd(QStringLiteral("Odd: A/B"));
        odd.setPixelSize(30);
        prompts.fonts << odd;
        QTest::mouseClick(child<QPushButton>(d, "chooseFontButton"), Qt::LeftButton);
        QString label;
        QTimer::singleShot(0, &d, [&] {
            if (auto* progress = d.findChild<QProgressDialog*>(QStringLiteral("conversionProgress")))
                label = progress->labelText();
        });
        QTest::mouseClick(child<QPushButton>(d, "convertButton"), Qt::LeftButton);
        QCOMPARE(QFileInfo(m_quick.lastPath).fileName(), QStringLiteral("Odd_ A_B_nuv单线条.stf"));
        QCOMPARE(label, QStringLiteral("正在转换「Odd: A/B」..."));
    }

    void realConverterReportsEveryCodePointAndStopsOnCancel()
    {
        // Undoes what init() installed, so this test runs the real conversion.
        TextInputDialog::setStrokeConversion({});
        TextInputDialog d(dejaVu(30));
        d.show();
        RecordingPrompts prompts;
        prompts.dialogResult = QDialog::Accepted;
        // Stays at -1 if the progress dialog is never found, which makes the comparison below
        // fail.
        int maximum = -1;
        QTimer::singleShot(0, &d, [&] {
            if (auto* progress = d.findChild<QProgressDialog*>(QStringLiteral("conversionProgress"))) {
                maximum = progress->maximum();
                // Cancelling at the first chance keeps the test short, as a full run would go
                // through about 21000 characters.
                progress->cancel();
            }
        });
        QTest::mouseClick(child<QPushButton>(d, "convertButton"), Qt::LeftButton);
        // Codes 32 to 126 are 95 characters and 0x4E00 to 0x9FA5 are 20902, both ends included.
        // The total counts the codes requested, whether or not the font contains them.
        QCOMPARE(maximum, 95 + 20902);
        QCOMPARE(prompts.calls.last(), QStringLiteral("message2|转换失败|转换被取消或发生错误，未生成文件。"));
        QVERIFY(!QFileInfo::exists(output()));
    }
};

QTEST_MAIN(TestTextConversion)
#include "tst_textconversion.moc"
