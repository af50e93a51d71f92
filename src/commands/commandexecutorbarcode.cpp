// The barcode property bundle and the human-readable-text modes of
// CommandExecutor: the custom text object linked to its barcode.

#include "commands/changerecorder.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "fonts/fontspec.h"
#include "numbering/numberingconfig.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

#include <QFont>
#include <QUndoStack>
#include <QVariantMap>

namespace {

// The custom text sits this far below the barcode's local bounds
// (1.5 mm gap plus 1.5 mm half line).
constexpr double kCustomHrtGapMM = 3.0;
constexpr double kCustomHrtCapHeightMM = 3.0;
const char* const kCustomHrtFamily = "Arial";

// The barcode's linked custom text, or null (no link, a missing object or one
// of another class).
MarkText* linkedText(const MarkDocument* document, const MarkBarcode& barcode)
{
    if (!document || barcode.customHrtTextId() == 0)
        return nullptr;
    return dynamic_cast<MarkText*>(document->findById(barcode.customHrtTextId()));
}

// Whether switching a barcode whose mode is currentMode to mode changes
// anything: the built-in bit, or the custom text's presence and visibility.
bool hrtModeChangeNeeded(const MarkDocument* document, const MarkBarcode& barcode, int currentMode,
                         int mode)
{
    const int bits = mode & MarkBarcode::HrtBoth;
    const bool custom = (mode & MarkBarcode::HrtCustomText) != 0;
    const MarkText* text = linkedText(document, barcode);
    const bool visibleText = text && text->isVisible();
    if ((currentMode & MarkBarcode::HrtBoth) != bits)
        return true;
    return custom ? !visibleText : visibleText;
}

} // namespace

quint64 CommandExecutor::ensureCustomHrt(quint64 barcodeId)
{
    if (!m_document)
        return 0;
    auto* barcode = dynamic_cast<MarkBarcode*>(m_document->findById(barcodeId));
    if (!barcode)
        return 0;
    if (MarkText* existing = linkedText(m_document, *barcode)) {
        existing->setSourceBarcodeId(barcodeId);
        existing->refreshDerivedContent();
        return existing->id();
    }

    auto text = std::make_unique<MarkText>();
    text->setSourceBarcodeId(barcodeId);
    QFont font(QString::fromLatin1(kCustomHrtFamily));
    font.setPixelSize(std::max(
        1, MarkText::pixelSizeForCapHeightMM(kCustomHrtCapHeightMM, QString::fromLatin1(kCustomHrtFamily))));
    text->setFontSpec(FontSpec::makeSystem(font));
    const QRectF bounds = barcode->localBounds();
    text->setPosition(barcode->worldTransform().map(QPointF(0.0, bounds.bottom() + kCustomHrtGapMM)));
    text->setLayerId(barcode->layerId());
    const quint64 textId = addObject(std::move(text), tr("创建自定义 HRT"));
    if (textId == 0)
        return 0;
    barcode->setCustomHrtTextId(textId);
    if (MarkObject* added = m_document->findById(textId))
        added->setName(tr("HRT"));
    return textId;
}

void CommandExecutor::applyHrtModeInternal(MarkBarcode* barcode, int mode)
{
    if (!barcode || !m_document)
        return;
    if (!hrtModeChangeNeeded(m_document, *barcode, barcode->hrtMode(), mode))
        return;
    const bool custom = (mode & MarkBarcode::HrtCustomText) != 0;
    MarkText* text = linkedText(m_document, *barcode);

    ChangeRecorder recorder(m_document, m_undoStack, tr("条码 HRT 设置"));
    recorder.record(barcode->id()); // and, as its dependent, the linked text
    barcode->setHrtMode(MarkBarcode::HrtMode(mode & MarkBarcode::HrtBoth));
    if (custom) {
        const quint64 textId = ensureCustomHrt(barcode->id());
        if (MarkObject* shown = textId ? m_document->findById(textId) : nullptr) {
            if (!shown->isVisible())
                shown->setVisible(true);
            m_document->notifyObjectChanged(textId);
        }
    } else if (text && text->isVisible()) {
        // Hidden, never deleted: switching back shows the same text again.
        text->setVisible(false);
        m_document->notifyObjectChanged(text->id());
    }
    recorder.commit();
    m_document->notifyObjectChanged(barcode->id());
}

bool CommandExecutor::setBarcodeHrtMode(quint64 id, int mode)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* barcode = lock ? findBarcode(id) : nullptr;
    // Opening a macro discards the redo history, so a switch that changes
    // nothing opens none.
    if (!barcode || !hrtModeChangeNeeded(m_document, *barcode, barcode->hrtMode(), mode))
        return false;
    const int before = m_undoStack->index();
    m_undoStack->beginMacro(tr("条码 HRT 设置"));
    applyHrtModeInternal(barcode, mode);
    m_undoStack->endMacro();
    return m_undoStack->index() != before;
}

bool CommandExecutor::applyBarcodeProps(quint64 id, const QVariantMap& props)
{
    DocumentEditLock lock(m_document);
    MarkBarcode* barcode = lock ? findBarcode(id) : nullptr;
    if (!barcode)
        return false;

    // A detached probe tells whether the bundle changes anything, so that a
    // bundle of current values opens no (empty) macro.
    const std::unique_ptr<MarkObject> probeObject = barcode->clone();
    auto* probe = dynamic_cast<MarkBarcode*>(probeObject.get());
    bool changes = !probe;
    if (probe) {
        applyBarcodePropsTo(probe, props);
        changes = probe->captureState() != barcode->captureState();
        const auto mode = props.constFind(QStringLiteral("hrtMode"));
        if (mode != props.constEnd())
            changes = changes || hrtModeChangeNeeded(m_document, *barcode, probe->hrtMode(), mode->toInt());
    }
    if (!changes)
        return true;

    m_undoStack->beginMacro(tr("修改条码属性"));
    {
        ChangeRecorder recorder(m_document, m_undoStack, tr("修改条码属性"));
        recorder.record(id);
        applyBarcodePropsTo(barcode, props);
        recorder.commit();
    }
    const auto mode = props.constFind(QStringLiteral("hrtMode"));
    if (mode != props.constEnd())
        applyHrtModeInternal(barcode, mode->toInt());
    m_undoStack->endMacro();
    m_document->notifyObjectChanged(id);
    return true;
}

bool CommandExecutor::applyBarcodePropsTo(MarkBarcode* barcode, const QVariantMap& props)
{
    if (!barcode || props.isEmpty())
        return false;
    const auto has = [&props](const char* key) { return props.contains(QLatin1String(key)); };
    const auto value = [&props](const char* key) { return props.value(QLatin1String(key)); };

    if (has("text"))
        barcode->setText(value("text").toString());
    if (has("symbology"))
        barcode->setSymbology(value("symbology").toInt());
    if (has("scale"))
        barcode->setBarcodeScale(value("scale").toInt());
    if (has("isBitmap"))
        barcode->setIsBitmap(value("isBitmap").toBool());
    if (has("dotStyle"))
        barcode->setDotStyle(value("dotStyle").toInt());
    if (has("dotSizePercent"))
        barcode->setDotSizePercent(value("dotSizePercent").toDouble());
    if (has("moduleWidthMM"))
        barcode->setModuleWidthMM(value("moduleWidthMM").toDouble());
    if (has("barHeightMM"))
        barcode->setBarHeightMM(value("barHeightMM").toDouble());
    if (has("oneDFixedWidth"))
        barcode->setOneDFixedWidth(value("oneDFixedWidth").toBool());
    if (has("oneDTotalWidthMM"))
        barcode->setOneDTotalWidthMM(value("oneDTotalWidthMM").toDouble());
    if (has("twoDFixedLongSide"))
        barcode->setTwoDFixedLongSide(value("twoDFixedLongSide").toBool());
    if (has("longSideMM"))
        barcode->setLongSideMM(value("longSideMM").toDouble());
    if (has("dotSpacingH"))
        barcode->setDotSpacingH(value("dotSpacingH").toDouble());
    if (has("dotSpacingV"))
        barcode->setDotSpacingV(value("dotSpacingV").toDouble());
    if (has("bidirectional"))
        barcode->setBidirectional(value("bidirectional").toBool());
    if (has("verticalScan"))
        barcode->setVerticalScan(value("verticalScan").toBool());
    if (has("scanOptimize"))
        barcode->setScanOptimize(value("scanOptimize").toBool());
    if (has("sourceLongSidePx"))
        barcode->setSourceLongSidePx(value("sourceLongSidePx").toInt());
    if (has("hrtSmallText"))
        barcode->setHrtSmallText(value("hrtSmallText").toBool());
    if (has("hrtBoldText"))
        barcode->setHrtBoldText(value("hrtBoldText").toBool());
    if (has("hrtEanGuard"))
        barcode->setHrtEanGuard(value("hrtEanGuard").toBool());
    if (has("hrtTextGap"))
        barcode->setHrtTextGap(value("hrtTextGap").toDouble());
    if (has("hrtMode")) {
        // Only the built-in bit here; the custom text needs the executor.
        const int builtIn = value("hrtMode").toInt() & MarkBarcode::HrtBuiltIn;
        barcode->setHrtMode(MarkBarcode::HrtMode(builtIn | (barcode->hrtMode() & MarkBarcode::HrtCustomText)));
    }
    if (has("numbering")) {
        const QVariantMap n = value("numbering").toMap();
        NumberingConfig config = barcode->numberingConfig();
        const auto nHas = [&n](const char* key) { return n.contains(QLatin1String(key)); };
        const auto nValue = [&n](const char* key) { return n.value(QLatin1String(key)); };
        if (nHas("enabled"))
            config.enabled = nValue("enabled").toBool();
        if (nHas("source"))
            config.sourceLogicalId = nValue("source").toString();
        if (nHas("format"))
            config.format = nValue("format").toString();
        if (nHas("prefix"))
            config.prefix = nValue("prefix").toString();
        if (nHas("suffix"))
            config.suffix = nValue("suffix").toString();
        if (nHas("padding"))
            config.padding = nValue("padding").toInt();
        if (nHas("start"))
            config.startValue = nValue("start").toLongLong();
        if (nHas("step"))
            config.step = nValue("step").toLongLong();
        barcode->setNumberingConfig(config);
    }
    return true;
}
