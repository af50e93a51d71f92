// The font controls of the text dialog: the font list with its search and
// filter, the highlight preview of the open list, the choose button, the
// pixel-size field and the font information line.
#include "dialogs/objects/textinputdialog.h"

#include "canvas/prompts.h"
#include "dialogs/objects/systemfontdialog.h"
#include "fonts/fontpaths.h"
#include "fonts/strokefontconverter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace {

// Decides between the two library formats by the ending alone, in any case: "A.SHX" is SHX, and
// whatever does not end so is handled as NUV.
bool isShxPath(const QString& path)
{
    return path.endsWith(QLatin1String(".shx"), Qt::CaseInsensitive);
}

bool isLibraryKind(const FontSpec& s)
{
    return s.kind == FontSpec::kShx || s.kind == FontSpec::kNuv;
}

// Folder + "/" + file name; empty for a system font or an empty name.
QString libraryPathOf(const FontSpec& s)
{
    if (!isLibraryKind(s) || s.fileName.isEmpty())
        return QString();
    // Must be spelled exactly like the item data set in refreshNuvFontList, since entries are
    // found by comparing these strings.
    return StrokeFontConverter::defaultFontDir() + QLatin1Char('/') + s.fileName;
}

// Callers judge success by error staying empty, so they have to pass a fresh string and check it
// before using the result.
FontSpec makeLibrarySpec(const QString& path, int size, QString* error)
{
    return isShxPath(path) ? FontSpec::makeShx(path, size, error) : FontSpec::makeNuv(path, size, error);
}

// The keyword search runs over this whole text and not just the file name, so "shx" finds each SHX
// entry and "nuv" each stroke font.
QString entryText(const QString& fileName)
{
    return isShxPath(fileName) ? TextInputDialog::tr("SHX 字体：%1").arg(fileName)
                               : TextInputDialog::tr("NUV 单线：%1").arg(fileName);
}

} // namespace

// Only drops the state. The preview keeps its drawing until applyFontToPreview runs, as
// clearHighlightPreview and onFontTypeChanged see to.
void TextInputDialog::endHighlight()
{
    highlightActive = false;
    highlightIndex = -1;
    highlightSpec = FontSpec();
}

void TextInputDialog::showSizeOf(const FontSpec& s)
{
    if (!m_sizeSpin)
        return;
    // Without the blocker the field would report the change to onFontSizeChanged, which writes the
    // size back into spec and redraws.
    const QSignalBlocker blocker(m_sizeSpin);
    m_sizeSpin->setValue(s.font.pixelSize());
}

// Works on a copy, so the defaults filled in here do not alter the remembered font. The fallback
// counts only when systemFont has no pixel size; otherwise its own size wins.
FontSpec TextInputDialog::systemSpecFromRemembered(int fallbackSize) const
{
    QFont copy = systemFont;
    if (copy.family().isEmpty())
        copy.setFamily(QStringLiteral("Arial"));
    if (copy.pixelSize() < 1)
        copy.setPixelSize(std::max(1, fallbackSize));
    return FontSpec::makeSystem(copy);
}

// Refills the library rows from the font folder, subject to filter and keywords, and selects the
// row that belongs to spec. It changes the list only: spec stays as it is, and no selection signal
// goes out.
void TextInputDialog::refreshNuvFontList()
{
    if (!fontTypeCombo)
        return;
    endHighlight();
    const QString currentPath = libraryPathOf(spec);
    // " Song  SHX " becomes "song" and "shx", and an entry must contain both. An empty search
    // gives no keywords, and then each entry matches.
    const QStringList keywords =
        (fontSearch ? fontSearch->text() : QString()).simplified().toLower().split(QLatin1Char(' '),
                                                                                   Qt::SkipEmptyParts);
    const int filter = fontFilterCombo ? fontFilterCombo->currentIndex() : 0;

    // Removing the selected row moves the selection. Unblocked, that would run onFontTypeChanged,
    // which would replace the library font in spec with the system font.
    const bool wasBlocked = fontTypeCombo->blockSignals(true);
    while (fontTypeCombo->count() > 1)
        fontTypeCombo->removeItem(fontTypeCombo->count() - 1);

    const QString dirPath = StrokeFontConverter::defaultFontDir();
    const QDir dir(dirPath);
    if (dir.exists()) {
        const QDir::Filters files = QDir::Files | QDir::NoDotAndDotDot;
        const QFileInfoList shx = dir.entryInfoList({QStringLiteral("*.shx"), QStringLiteral("*.SHX")}, files,
                                                    QDir::Name | QDir::IgnoreCase);
        const QFileInfoList stf = dir.entryInfoList({QStringLiteral("*.stf")}, files, QDir::Name | QDir::IgnoreCase);
        // SHX files come before stroke fonts, each group sorted by name without regard to case.
        for (const QFileInfoList& group : {shx, stf}) {
            for (const QFileInfo& info : group) {
                const QString name = info.fileName();
                const bool isShx = isShxPath(name);
                if ((filter == 1 && !isShx) || (filter == 2 && isShx))
                    continue;
                const QString text = entryText(name);
                const QString lowered = text.toLower();
                const bool matches = std::all_of(keywords.cbegin(), keywords.cend(),
                                                 [&](const QString& k) { return lowered.contains(k); });
                if (!matches)
                    continue;
                // The path is the entry's identity: onFontTypeChanged loads from it, and findData
                // looks for it.
                fontTypeCombo->addItem(text, dirPath + QLatin1Char('/') + name);
            }
        }
    }

    int selected = 0;
    if (isLibraryKind(spec) && !currentPath.isEmpty()) {
        selected = fontTypeCombo->findData(currentPath, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // Not found is -1, and row 0 is the system font, so a library font needs a row of at least
        // 1.
        if (selected < 1) {
            // The name comes from a document: only a plain file inside the
            // folder counts as there, never one that the name leads out to.
            if (!FontPaths::libraryFilePath(spec.fileName).isEmpty()) {
                // Listed whatever the filter and keywords say: it is the
                // dialog's font.
                fontTypeCombo->insertItem(1, entryText(spec.fileName), currentPath);
                selected = 1;
            } else {
                // The empty path marks the entry as missing: onFontTypeChanged then leaves spec
                // alone, and onFontHighlighted does not try to load it.
                fontTypeCombo->addItem(tr("⚠ 缺失：%1").arg(spec.fileName), QString());
                selected = fontTypeCombo->count() - 1;
            }
        }
    }
    fontTypeCombo->setCurrentIndex(selected);
    // Puts back the state found at the start, so a caller that had already blocked the signals
    // keeps them blocked.
    fontTypeCombo->blockSignals(wasBlocked);
}

// Brings spec in line with the selected row. The argument is ignored and the row read from the
// list, so the method can also be called directly, as setupUi and setFontType do.
void TextInputDialog::onFontTypeChanged(int)
{
    if (!fontTypeCombo)
        return;
    endHighlight();
    const int index = fontTypeCombo->currentIndex();
    m_chooseButton->setVisible(true);
    m_convertButton->setVisible(index == 0);
    const int size = std::max(1, spec.font.pixelSize());

    if (index == 0) {
        // A spec that is already a system font is left alone. That keeps a family that is not
        // installed, as given to the constructor, when setupUi calls this for row 0.
        if (spec.kind != FontSpec::kSystem)
            spec = systemSpecFromRemembered(size);
        m_chooseButton->setText(tr("选择字体..."));
    } else {
        const QString path = fontTypeCombo->itemData(index).toString();
        // A missing file keeps its spec, so accepting the dialog hands back the same font name it
        // was given.
        if (path.isEmpty()) {
            m_chooseButton->setText(tr("重新选择..."));
        } else if (isLibraryKind(spec) && path == libraryPathOf(spec)) {
            // The row is the font already in spec, so it is not loaded again.
            m_chooseButton->setText(spec.fileName);
        } else {
            QString error;
            // Built beside spec, which is replaced only after the error has been checked.
            const FontSpec chosen = makeLibrarySpec(path, size, &error);
            if (!error.isEmpty()) {
                Prompts::instance().warning(this, tr("字库入库失败"), error);
                {
                    // Blocked so that going back to row 0 does not enter this method a second
                    // time. What row 0 needs is therefore done by hand here, including the convert
                    // button that was hidden above.
                    const QSignalBlocker blocker(fontTypeCombo);
                    fontTypeCombo->setCurrentIndex(0);
                }
                m_convertButton->setVisible(true);
                spec = systemSpecFromRemembered(size);
                m_chooseButton->setText(tr("选择字体..."));
            } else {
                spec = chosen;
                m_chooseButton->setText(spec.fileName);
            }
        }
    }
    // The field always shows the size the caller will receive.
    showSizeOf(spec);
    applyFontToPreview();
}

void TextInputDialog::setFontType(FontType type)
{
    if (!fontTypeCombo)
        return;
    // Blocked so that a changed row does not run onFontTypeChanged in addition to the direct call
    // below. That call is needed because selecting the same row again emits nothing.
    const bool wasBlocked = fontTypeCombo->blockSignals(true);
    if (type == FontType::System) {
        fontTypeCombo->setCurrentIndex(0);
    } else {
        int found = -1;
        const QString current = libraryPathOf(spec);
        if (isLibraryKind(spec)) {
            for (int i = 1; i < fontTypeCombo->count() && found < 0; ++i) {
                if (fontTypeCombo->itemData(i).toString() == current)
                    found = i;
            }
        }
        // Falls back to the first listed file with the wanted ending. A missing entry has an empty
        // path and matches neither. If nothing fits, the selection stays where it is.
        if (found < 0) {
            const QLatin1String suffix(type == FontType::Shx ? ".shx" : ".stf");
            for (int i = 1; i < fontTypeCombo->count() && found < 0; ++i) {
                if (fontTypeCombo->itemData(i).toString().endsWith(suffix, Qt::CaseInsensitive))
                    found = i;
            }
        }
        if (found >= 0)
            fontTypeCombo->setCurrentIndex(found);
    }
    onFontTypeChanged(fontTypeCombo->currentIndex());
    fontTypeCombo->blockSignals(wasBlocked);
}

void TextInputDialog::setFontSpec(const FontSpec& s)
{
    // Must come first, since refreshNuvFontList selects the row by spec. The remembered font
    // changes only with a system font, so a library font leaves it ready for going back.
    spec = s;
    if (s.kind == FontSpec::kSystem)
        systemFont = s.font;
    refreshNuvFontList();
    showSizeOf(s);
    // The list was refreshed with blocked signals, so onFontTypeChanged has not set the buttons,
    // and it is done here.
    if (m_chooseButton && m_convertButton) {
        m_chooseButton->setVisible(true);
        m_convertButton->setVisible(s.kind == FontSpec::kSystem);
        m_chooseButton->setText(isLibraryKind(s) ? s.fileName : tr("选择字体..."));
    }
    applyFontToPreview();
}

// The button follows the kind of spec: a library font opens a file dialog for the same format, a
// system font the font dialog. Cancelling either changes nothing.
void TextInputDialog::onChooseFont()
{
    Prompts& prompts = Prompts::instance();
    if (isLibraryKind(spec)) {
        const bool shx = spec.kind == FontSpec::kShx;
        const QString file = prompts.openFileName(
            this, shx ? tr("选择 SHX 字库") : tr("选择 NUV 单线条字库"), spec.fileName,
            shx ? tr("SHX 字体 (*.shx);;所有文件 (*.*)") : tr("NUV 单线条字库 (*.stf);;所有文件 (*.*)"));
        if (file.isEmpty())
            return;
        QString error;
        const int size = spec.font.pixelSize();
        const FontSpec chosen = shx ? FontSpec::makeShx(file, size, &error) : FontSpec::makeNuv(file, size, &error);
        // chosen is separate from spec, so a file that cannot be taken leaves the present font in
        // use.
        if (!error.isEmpty()) {
            prompts.warning(this, tr("字库入库失败"), error);
            return;
        }
        spec = chosen;
        m_chooseButton->setText(spec.fileName);
        refreshNuvFontList();
        applyFontToPreview();
        return;
    }
    bool ok = false;
    QFont font = prompts.font(this, SystemFontDialog::startFont(spec.font), tr("选择字体"), &ok);
    if (!ok)
        return;
    // The dialog can return a font sized in points, whose pixel size is -1. spec counts in pixels,
    // so the size really used is filled in.
    if (font.pixelSize() <= 0) {
        const int reported = QFontInfo(font).pixelSize();
        if (reported > 0)
            font.setPixelSize(reported);
    }
    systemFont = font;
    spec = FontSpec::makeSystem(font);
    showSizeOf(spec);
    refreshNuvFontList();
    applyFontToPreview();
}

void TextInputDialog::onFontSizeChanged(int px)
{
    if (px <= 0)
        return;
    spec.setPixelSize(px);
    // Only a system font passes its size on to the remembered one. From 20 px, a change to a
    // library font set to 50 and back to the system font gives 20 again.
    if (spec.kind == FontSpec::kSystem)
        systemFont.setPixelSize(px);
    applyFontToPreview();
}

bool TextInputDialog::popupVisible() const
{
    return fontTypeCombo && fontTypeCombo->view() && fontTypeCombo->view()->isVisible();
}

// Shows the row pointed at without choosing it: spec, the size field and the buttons stay
// untouched. It answers only while the list is open, as the connected signals can also come from a
// closed one.
void TextInputDialog::onFontHighlighted(int index)
{
    if (!fontTypeCombo || index < 0 || !popupVisible())
        return;
    // Several signals report the same row; this saves loading the font and building its outline
    // again.
    if (highlightActive && index == highlightIndex)
        return;
    const int size = std::max(1, spec.font.pixelSize());
    FontSpec candidate;
    if (index == 0) {
        QFont copy = systemFont;
        if (copy.family().isEmpty())
            copy.setFamily(QStringLiteral("Arial"));
        copy.setPixelSize(size);
        candidate = FontSpec::makeSystem(copy);
    } else {
        const QString path = fontTypeCombo->itemData(index).toString();
        // A missing file, like one that fails to load below, leaves the preview as it was. No
        // warning appears, since the operator is only passing over the row.
        if (path.isEmpty())
            return;
        QString error;
        candidate = makeLibrarySpec(path, size, &error);
        if (!error.isEmpty())
            return;
    }
    // All three are set before the redraw, because activeSpec switches to highlightSpec by
    // highlightActive.
    highlightSpec = candidate;
    highlightActive = true;
    highlightIndex = index;
    applyFontToPreview();
}

void TextInputDialog::clearHighlightPreview()
{
    // Closing the list can report several events in a row; after the first there is no highlight
    // left and no need to redraw.
    if (!highlightActive)
        return;
    endHighlight();
    applyFontToPreview();
}

void TextInputDialog::previewFontUnderCursor()
{
    if (!popupVisible())
        return;
    QAbstractItemView* view = fontTypeCombo->view();
    QWidget* viewport = view->viewport();
    // indexAt expects viewport coordinates, while the cursor position is given for the screen.
    QModelIndex index = view->indexAt(viewport->mapFromGlobal(QCursor::pos()));
    // While the slider is dragged the cursor is on the scroll bar and not over a row, so the row
    // in the middle of the visible part is previewed instead.
    if (!index.isValid())
        index = view->indexAt(viewport->rect().center());
    if (!index.isValid())
        return;
    onFontHighlighted(index.row());
}

void TextInputDialog::refreshFontInfo()
{
    if (!fontInfo)
        return;
    // The same choice as in applyFontToPreview. Arial at 40 pixels reads "Arial 40px"; a library
    // font shows its file name in place of the family.
    const FontSpec& s = activeSpec();
    QString name;
    if (isLibraryKind(s))
        name = s.fileName.isEmpty() ? tr("未选择文件") : s.fileName;
    else
        name = s.font.family();
    fontInfo->setText(name + QLatin1Char(' ') + tr("%1px").arg(s.font.pixelSize()));
}
