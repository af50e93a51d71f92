// "转单线条字库...": the dialog's system font becomes a stroke font of the
// font library, selected at once.
#include "dialogs/objects/textinputdialog.h"

#include "canvas/prompts.h"
#include "dialogs/objects/textinputdialog_p.h"
#include "fonts/nuvfont.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The progress callback pumps events itself on calls 1, 21, 41 and so on.
constexpr int kEventsEveryCalls = 20;

// One replacement shared by all dialogs of the program, empty until setStrokeConversion fills it.
// An empty function means the real converter. It is returned by reference so that the setter can
// assign to it.
TextInputDialog::StrokeConversion& conversionOverride()
{
    static TextInputDialog::StrokeConversion conversion;
    return conversion;
}

// Gives the converter the signature of StrokeConversion, so that onConvertToStrokeFont calls the
// real one and a replacement in the same way. The converter lives for just this one call.
bool realConversion(const QFont& font, const QString& outputPath, const StrokeFontConverter::Params& params,
                    const StrokeFontConverter::ProgressCallback& progress,
                    const StrokeFontConverter::CancelCallback& cancel)
{
    StrokeFontConverter converter(nullptr);
    return converter.convertFontToJson(font, outputPath, params, progress, cancel);
}

// Turns a family name into a usable file name: "A/B: C" becomes "A_B_ C", and an empty name
// becomes "font". Different families can end up with the same stem, as "A/B" and "A:B" do; the
// overwrite question then appears for the second.
QString fileStem(const QString& family)
{
    QString stem = family;
    for (const QChar bad : QStringLiteral("\\/:*?\"<>|"))
        stem.replace(bad, QLatin1Char('_'));
    return stem.isEmpty() ? QStringLiteral("font") : stem;
}

QSpinBox* intRow(QFormLayout* form, QWidget* parent, const QString& label, const char* name, int min, int max,
                 int value, const QString& tip)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // The range has to come before the value: a new QSpinBox stops at 99 and would cut a starting
    // value of 256 down to that.
    spin->setRange(min, max);
    spin->setSingleStep(1);
    spin->setValue(value);
    spin->setToolTip(tip);
    form->addRow(label, spin);
    return spin;
}

} // namespace

void TextInputDialog::setStrokeConversion(StrokeConversion conversion)
{
    // Takes effect with the next conversion; one that is running works on its own copy.
    conversionOverride() = std::move(conversion);
}

// Asks for the parameters, settles the output file, runs the conversion in this thread and then
// selects the new font in the list. Each way out before the conversion leaves spec and the font
// list as they were.
void TextInputDialog::onConvertToStrokeFont()
{
    // Only a system font can be converted. The button is hidden for library fonts, but the slot
    // holds to the rule by itself.
    if (spec.kind != FontSpec::kSystem)
        return;
    Prompts& prompts = Prompts::instance();

    QDialog paramsDialog(this);
    paramsDialog.setWindowTitle(tr("单线条转换参数"));
    paramsDialog.setMinimumWidth(350);
    auto* layout = new QVBoxLayout(&paramsDialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QSpinBox* rasterWidth = intRow(form, &paramsDialog, tr("栅格宽 (px)："), "rasterWidthSpin", 64, 1024, 256,
                                   tr("分辨率越高，曲线越准，但计算越慢。建议256~512"));
    QSpinBox* rasterHeight = intRow(form, &paramsDialog, tr("栅格高 (px)："), "rasterHeightSpin", 64, 1024, 256,
                                    tr("通常与宽相同，保持正方形比例"));
    QDoubleSpinBox* strokeWidth =
        TextInputDialogDetail::realSpin(&paramsDialog, "strokeWidthSpin", 1, 50, 1, 1, 4);
    strokeWidth->setToolTip(tr("字体笔画的大致宽度。粗体/黑体调大，细体调小。建议2~8"));
    form->addRow(tr("预估笔画宽度 (strw)："), strokeWidth);
    QSpinBox* groups = intRow(form, &paramsDialog, tr("扫描方向 (ngradient)："), "gradientSpin", 1, 8, 4,
                              tr("扫描方向组数。2=8方向，4=16方向。越大曲线越平滑，但也容易产生碎线。"));
    QDoubleSpinBox* tolerance =
        TextInputDialogDetail::realSpin(&paramsDialog, "toleranceSpin", 0.001, 0.1, 0.005, 3, 0.015);
    tolerance->setToolTip(tr("折线抽稀容差。越大线条越简练（像手绘），越小越贴合原图（但也更碎）。"));
    form->addRow(tr("抽稀容差 (RDP)："), tolerance);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &paramsDialog);
    box->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    box->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, &paramsDialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &paramsDialog, &QDialog::reject);
    // Cancelling here comes before the folder is created or a file is touched.
    if (prompts.runDialog(&paramsDialog) != QDialog::Accepted)
        return;

    const QString dir = StrokeFontConverter::defaultFontDir();
    QDir().mkpath(dir);
    // The remembered system font is converted, not spec. The two differ when the constructor was
    // given a family that is not installed: spec keeps that name while systemFont is Arial.
    const QString family = systemFont.family();
    // The ending matters: refreshNuvFontList lists *.stf files, and makeLibrarySpec treats a path
    // without .shx as NUV. "Arial" gives "Arial_nuv单线条.stf".
    const QString outputPath = dir + QLatin1Char('/') + fileStem(family) + QStringLiteral("_nuv单线条.stf");
    // No is the default button, so a hasty Enter keeps the existing file.
    if (QFileInfo::exists(outputPath)) {
        const auto answer = prompts.question(this, tr("确认覆盖"),
                                             tr("单线条字库已存在：\n%1\n\n是否覆盖？").arg(outputPath),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }

    StrokeFontConverter::Params params;
    // The boxes are still there after the dialog has closed, because paramsDialog lives until the
    // end of this method.
    params.rasterWidth = rasterWidth->value();
    params.rasterHeight = rasterHeight->value();
    params.strokeWidth = strokeWidth->value();
    params.gradientGroups = groups->value();
    params.rdpTolerance = tolerance->value();
    // Codes 32 to 126 are the printable ASCII characters, from space to tilde; the extra range
    // lies in Unicode's CJK Unified Ideographs block.
    params.firstCode = 32;
    params.lastCode = 126;
    params.extraRanges.append({0x4E00, 0x9FA5});
    params.onlyInFont = true;

    QProgressDialog progress(tr("正在转换「%1」...").arg(family), tr("取消"), 0, 100, this);
    progress.setObjectName(QStringLiteral("conversionProgress"));
    progress.setWindowTitle(tr("转换为单线条字库"));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the window at once; by default QProgressDialog waits for some seconds first.
    progress.setMinimumDuration(0);
    // Reaching the maximum would otherwise reset and hide the window by itself; here it stays
    // until the close below.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    progress.show();

    int calls = 0;
    // Both callbacks refer to local variables, so a conversion must not keep them after it
    // returns.
    const StrokeFontConverter::ProgressCallback onProgress = [&](int done, int total, QChar) {
        ++calls;
        // The 100 given above is a placeholder. The first call brings the real total: with 200
        // characters the bar then runs from 0 to 200.
        if (calls == 1)
            progress.setMaximum(total);
        progress.setValue(done);
        // The conversion holds the GUI thread; this keeps the progress
        // window painted and lets the cancel click through.
        if ((calls - 1) % kEventsEveryCalls == 0)
            QCoreApplication::processEvents();
    };
    const StrokeFontConverter::CancelCallback onCancel = [&] { return progress.wasCanceled(); };
    // A copy, so that replacing the conversion while events are processed cannot destroy the
    // function that is running.
    StrokeConversion conversion = conversionOverride();
    if (!conversion)
        conversion = realConversion;
    const bool ok = conversion(systemFont, outputPath, params, onProgress, onCancel);
    // The result is already in ok by now; closing a QProgressDialog counts as cancelling it, which
    // must not influence the outcome.
    progress.close();

    if (!ok) {
        prompts.warning(this, tr("转换失败"), tr("转换被取消或发生错误，未生成文件。"));
        return;
    }
    // A size of 29 is raised to 40, while 30 stays. The field's signal carries the new size into
    // spec, so it has to happen before the new font is selected, which takes over spec's size.
    if (spec.font.pixelSize() <= 29)
        m_sizeSpin->setValue(40);
    NuvFontCache::reload(outputPath);
    NuvFontCache::scanAndRegister();
    // The list must be rebuilt before the search below, or the new file has no entry to find. If
    // the filter or the keywords leave it out, the index is -1 and the system font stays selected.
    refreshNuvFontList();
    const int index = fontTypeCombo->findData(outputPath, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        fontTypeCombo->setCurrentIndex(index);
    prompts.information(this, tr("转换完成"),
                        tr("单线条字库已保存：\n%1\n\n如需调整效果，可再次点击转换修改参数。").arg(outputPath));
}
