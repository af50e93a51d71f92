// The layer panel's layer-parameter file selector: load a ".sly" file of the
// layer folder into all 256 layers, save them to one.

#include "panels/layerpanel.h"

#include "canvas/prompts.h"
#include "document/layerfilemanager.h"
#include "document/markdocument.h"

#include <QComboBox>
#include <QFileInfo>

namespace {

// Held as the item data of the list's last entry. The other entries hold absolute paths, so no
// listed file can be taken for it, whatever its name.
const char* const kNewFileMarker = "__NEW_FILE__";
const char* const kDefaultFileName = "default.sly";
const char* const kExtension = ".sly";

} // namespace

// Rebuilds the list from the folder and finds the old selection again by its path, since indexes
// shift as files come and go. If that path is gone, default.sly is tried, then the first entry,
// which in an empty folder is the new-file entry.
void LayerPanel::refreshSlyCombo()
{
    const QString remembered = slyCombo->currentIndex() >= 0 ? slyCombo->currentData().toString() : QString();
    // Clearing and refilling move the current index, and a move that reached onSlyComboChanged()
    // would load a file over the document's layers. The earlier state is put back at the end, so
    // signals a caller had blocked stay blocked.
    const bool wasBlocked = slyCombo->blockSignals(true);
    slyCombo->clear();
    for (const QFileInfo& file : LayerFileManager::listFiles())
        slyCombo->addItem(file.fileName(), file.absoluteFilePath());
    slyCombo->addItem(tr("＋ 新文件..."), QString::fromLatin1(kNewFileMarker));
    int index = remembered.isEmpty() ? -1 : slyCombo->findData(remembered, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = slyCombo->findText(QLatin1String(kDefaultFileName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    slyCombo->setCurrentIndex(qMax(index, 0));
    slyCombo->blockSignals(wasBlocked);
}

void LayerPanel::onSlyComboChanged(int index)
{
    if (m_updating || !m_document || index < 0)
        return;
    const QString path = slyCombo->itemData(index).toString();
    if (path.isEmpty() || path == QLatin1String(kNewFileMarker))
        return; // a new file is made by the save button
    QString error;
    if (LayerFileManager::loadIntoDocument(path, m_document, &error))
        return; // the document's paramsReloaded brings the panel up to date
    Prompts::instance().warning(this, tr("加载层参数失败"),
                                tr("加载 %1 失败：\n%2").arg(QFileInfo(path).fileName(), error));
    // A file that has vanished drops out of the list here. The selection then falls back with
    // signals blocked, so no other file is loaded in its place.
    refreshSlyCombo();
}

void LayerPanel::onSaveSlyClicked()
{
    if (!m_document)
        return;
    const QString selected = slyCombo->currentData().toString();
    QString path;
    const bool newFile = selected == QLatin1String(kNewFileMarker);
    if (newFile) {
        bool ok = false;
        const QString entered = Prompts::instance().textInput(this, tr("保存层参数"), tr("文件名（无需扩展名）："),
                                                             QStringLiteral("mylayers"), &ok);
        if (!ok)
            return;
        const QString name = entered.trimmed();
        if (name.isEmpty())
            return;
        // The file always lands directly in the layer folder.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
            Prompts::instance().warning(this, tr("保存层参数"),
                                        tr("文件名不能包含 \"/\" 或 \"\\\"：%1").arg(name));
            return;
        }
        path = LayerFileManager::layerDir() + QLatin1Char('/') + name;
        // "lines" becomes "lines.sly", while "lines.SLY" keeps its ending as typed.
        if (!path.endsWith(QLatin1String(kExtension), Qt::CaseInsensitive))
            path += QLatin1String(kExtension);
        if (QFileInfo::exists(path)
            && Prompts::instance().question(this, tr("覆盖确认"),
                                            tr("文件 %1 已存在，是否覆盖？").arg(QFileInfo(path).fileName()),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
            return;
    } else if (!selected.isEmpty()) {
        path = selected;
    } else {
        return;
    }
    QString error;
    const QString fileName = QFileInfo(path).fileName();
    if (!LayerFileManager::saveFromDocument(path, m_document, &error)) {
        Prompts::instance().warning(this, tr("保存失败"), tr("保存 %1 失败：\n%2").arg(fileName, error));
        return;
    }
    showStatus(tr("已保存层参数：%1").arg(fileName));
    if (!newFile)
        return;
    // The refresh selects the new-file entry again, because that was current. The saved file is
    // therefore looked up by its absolute path, the form the list stores, and selected with
    // signals blocked so that it is not read straight back into the document.
    refreshSlyCombo();
    const QSignalBlocker blocker(slyCombo);
    const int index = slyCombo->findData(QFileInfo(path).absoluteFilePath(), Qt::UserRole,
                                         Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        slyCombo->setCurrentIndex(index);
}
