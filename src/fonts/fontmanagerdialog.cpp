/*
 * Lists the font files of the stroke font library and of the application fonts folder in one
 * table, with search, import and removal. The table is rebuilt from disk by refresh, which ends in
 * applyFilter; filtering only hides rows, so typing in the search field reads no folder. Each
 * row's name cell carries the file path and suffix as item data, and removal and the type filter
 * work from these instead of the visible text. Importing itself is left to importCallback, which
 * the owner of the dialog sets.
 */
#include "fonts/fontmanagerdialog.h"

#include "fonts/appfontloader.h"
#include "fonts/nuvfont.h"
#include "fonts/strokefontconverter.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The values are the positions of the entries in the type box, so both must keep the same order:
// index 2 is ShxOnly and the third entry is SHX.
enum KindFilter { AllKinds = 0, SingleLine, ShxOnly, StfOnly, TtfOnly, OtfOnly };

// Expects a lower-case suffix without the dot. An index outside the listed kinds, such as -1 for
// no selection, accepts everything, as AllKinds does.
bool kindAccepts(int filter, const QString& suffix)
{
    switch (filter) {
    case SingleLine:
        return suffix == QLatin1String("stf") || suffix == QLatin1String("shx");
    case ShxOnly:
        return suffix == QLatin1String("shx");
    case StfOnly:
        return suffix == QLatin1String("stf");
    case TtfOnly:
        return suffix == QLatin1String("ttf");
    case OtfOnly:
        return suffix == QLatin1String("otf");
    default:
        return true;
    }
}

} // namespace

FontManagerDialog::FontManagerDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("字库管理"));
    resize(880, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto* info = new QLabel(tr("已导入的字库。单线字库用于 JSF 单线字（.jsf/.shx/.stf），TrueType/OpenType 用于普通文字（.ttf/.otf）。\n"
                               "提示：请确保您已获得这些字库的合法使用许可。"),
                            this);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color:#6b7280;font-size:11px;"));
    layout->addWidget(info);

    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(tr("搜索字体名、类型或路径..."));
    m_searchEdit->setClearButtonEnabled(true);
    m_searchEdit->setToolTip(tr("可输入多个关键字（空格分隔）；所有关键字都匹配时才显示"));
    filterRow->addWidget(m_searchEdit, 1);
    filterRow->addWidget(new QLabel(tr("类型"), this));
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("typeCombo"));
    // The order must match KindFilter, since applyFilter passes the current index straight to
    // kindAccepts.
    m_typeCombo->addItems({tr("全部类型"), tr("单线字库（STF/SHX）"), tr("SHX"), tr("STF"), tr("TrueType (TTF)"),
                           tr("OpenType (OTF)")});
    filterRow->addWidget(m_typeCombo);
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_countLabel->setMinimumWidth(150);
    m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_countLabel->setStyleSheet(QStringLiteral("color:#6b7280;"));
    filterRow->addWidget(m_countLabel);
    layout->addLayout(filterRow);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("table"));
    // The labels follow the column constants NameColumn, KindColumn, SizeColumn and PathColumn; a
    // new or moved column has to be changed in both places.
    m_table->setHorizontalHeaderLabels({tr("字体名"), tr("类型"), tr("大小"), tr("路径")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected at once, and onRemoveClicked deletes them all after a single
    // question.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setColumnWidth(NameColumn, 220);
    m_table->setColumnWidth(KindColumn, 140);
    m_table->setColumnWidth(SizeColumn, 90);
    layout->addWidget(m_table, 1);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    auto* importButton = new QPushButton(tr("导入字库..."), this);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setToolTip(tr("支持 .jsf/.shx/.stf/.ttf/.otf"));
    auto* removeButton = new QPushButton(tr("移除选中"), this);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    removeButton->setToolTip(tr("删除字库文件；单线字库立即生效，TTF/OTF 需重启后完全生效"));
    auto* refreshButton = new QPushButton(tr("刷新"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    auto* closeButton = new QPushButton(tr("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);
    buttonRow->addWidget(importButton);
    buttonRow->addWidget(removeButton);
    buttonRow->addWidget(refreshButton);
    buttonRow->addStretch();
    buttonRow->addWidget(closeButton);
    layout->addLayout(buttonRow);

    // Connected only after all widgets exist. Filling the type box already changes its index, and
    // applyFilter reads the search field, the table and the count label, which are created at
    // different points above.
    connect(importButton, &QPushButton::clicked, this, &FontManagerDialog::onImportClicked);
    connect(removeButton, &QPushButton::clicked, this, &FontManagerDialog::onRemoveClicked);
    connect(refreshButton, &QPushButton::clicked, this, &FontManagerDialog::refresh);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &FontManagerDialog::applyFilter);
    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, &FontManagerDialog::applyFilter);

    refresh();
}

FontManagerDialog::~FontManagerDialog() = default;

// Adds one row per matching file, sorted by name within the folder. libraryFolder only selects the
// wording of the type: in the library whatever is not SHX is shown as STF, in the other folder
// whatever is not OTF is shown as TTF. The name filters given by refresh make that true.
void FontManagerDialog::appendRows(const QString& folder, const QStringList& nameFilters, bool libraryFolder)
{
    // A missing folder lists nothing; the dialog creates no folder.
    const QFileInfoList files = QDir(folder).entryInfoList(nameFilters, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        const QString suffix = file.suffix().toLower();
        QString kind;
        if (libraryFolder)
            kind = suffix == QLatin1String("shx") ? tr("单线字库 (SHX)") : tr("单线字库 (STF)");
        else
            kind = suffix == QLatin1String("otf") ? tr("OpenType (OTF)") : tr("TrueType (TTF)");
        // Rounds up to whole KB: 1 byte shows as 1 KB, 1025 bytes as 2 KB, and only an empty file
        // as 0 KB.
        const QString size = QStringLiteral("%1 KB").arg((file.size() + 1023) / 1024);

        const int row = m_table->rowCount();
        m_table->insertRow(row);
        auto* name = new QTableWidgetItem(file.completeBaseName());
        // The path and suffix travel with the name cell, so later steps need not parse the texts
        // shown. The table owns the items once they are set.
        name->setData(kPathRole, path);
        name->setData(kSuffixRole, suffix);
        m_table->setItem(row, NameColumn, name);
        m_table->setItem(row, KindColumn, new QTableWidgetItem(kind));
        m_table->setItem(row, SizeColumn, new QTableWidgetItem(size));
        auto* pathItem = new QTableWidgetItem(path);
        // The table shortens long texts in the middle, so the tooltip gives the full path.
        pathItem->setToolTip(path);
        m_table->setItem(row, PathColumn, pathItem);
    }
}

// Starts from an empty table, which also drops the selection. Library fonts come first, then the
// application fonts, each group in its own name order.
void FontManagerDialog::refresh()
{
    m_table->setRowCount(0);
    appendRows(StrokeFontConverter::defaultFontDir(), {QStringLiteral("*.stf"), QStringLiteral("*.shx")}, true);
    appendRows(AppFontLoader::fontsDir(), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, false);
    m_table->resizeColumnsToContents();
    // Fitting to the contents can make a column very narrow when there are few or no rows, so the
    // name and path columns get a minimum width.
    m_table->setColumnWidth(NameColumn, std::max(m_table->columnWidth(NameColumn), 160));
    m_table->setColumnWidth(PathColumn, std::max(m_table->columnWidth(PathColumn), 240));
    applyFilter();
}

// A row is shown when its type fits and each keyword occurs in its name, type or path. "ttf sans"
// therefore finds TrueType files with "sans" in the name or path, in either word order. Without
// keywords the type alone decides.
void FontManagerDialog::applyFilter()
{
    const int total = m_table->rowCount();
    const int kind = m_typeCombo->currentIndex();
    // Runs of blanks are collapsed and empty parts skipped, so a field holding only spaces filters
    // nothing.
    const QStringList keywords =
        m_searchEdit->text().simplified().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);

    int shown = 0;
    for (int row = 0; row < total; ++row) {
        const QTableWidgetItem* name = m_table->item(row, NameColumn);
        const QString suffix = name ? name->data(kSuffixRole).toString().toLower() : QString();
        bool visible = kindAccepts(kind, suffix);
        if (visible && !keywords.isEmpty()) {
            auto textOf = [this, row](int column) {
                const QTableWidgetItem* item = m_table->item(row, column);
                return item ? item->text() : QString();
            };
            // The size is not searched. The columns are joined with spaces, and since a keyword
            // contains none, it cannot match across the border of two columns.
            const QString haystack =
                (textOf(NameColumn) + QLatin1Char(' ') + textOf(KindColumn) + QLatin1Char(' ') + textOf(PathColumn))
                    .toLower();
            for (const QString& keyword : keywords) {
                if (!haystack.contains(keyword)) {
                    visible = false;
                    break;
                }
            }
        }
        m_table->setRowHidden(row, !visible);
        if (visible)
            ++shown;
    }

    // An empty table shows the plain count, 0 of 0; the "no match" text is kept for the case where
    // the filter hides every row.
    if (total > 0 && shown == 0)
        m_countLabel->setText(tr("没有匹配的字库"));
    else
        m_countLabel->setText(tr("共 %1 个，显示 %2 个").arg(total).arg(shown));
}

void FontManagerDialog::onImportClicked()
{
    // The callback may be unset, and it returns nothing to check. The list is read again either
    // way, so a cancelled import simply shows the same files.
    if (importCallback)
        importCallback();
    refresh();
}

// Collects the paths first, asks once, then deletes. The answer defaults to No, and nothing is
// deleted unless it is Yes.
void FontManagerDialog::onRemoveClicked()
{
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    QStringList paths;
    QStringList names;
    for (const QTableWidgetItem* item : selected) {
        // A selected row yields one item per column, so only the name cell is counted. Rows hidden
        // by the filter are passed over: the user must not lose files that are not on screen.
        if (item->column() != NameColumn || m_table->isRowHidden(item->row()))
            continue;
        const QString path = item->data(kPathRole).toString();
        if (path.isEmpty() || paths.contains(path))
            continue;
        paths.append(path);
        names.append(item->text());
    }
    if (paths.isEmpty()) {
        QMessageBox::information(this, tr("字库管理"), tr("请先选中要移除的字库。"));
        return;
    }

    // Both values go into one arg call, which replaces them in a single pass; a font name that
    // contains "%1" or "%2" is then not taken for a placeholder.
    const QString question =
        tr("确定移除以下 %1 个字库？\n\n%2\n\n单线字库移除后立即生效；TTF/OTF 需重启程序后完全生效。")
            .arg(QString::number(paths.size()), names.join(QStringLiteral("、")));
    if (QMessageBox::question(this, tr("移除字库"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    bool libraryChanged = false;
    QStringList failed;
    // One file that cannot be deleted does not stop the others. Its name is collected, and the
    // failures are reported together at the end.
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo info(path);
        if (QFile::remove(path)) {
            // The suffix comes from the path text, so it can still be read after the file is gone.
            const QString suffix = info.suffix().toLower();
            if (suffix == QLatin1String("stf") || suffix == QLatin1String("shx"))
                libraryChanged = true;
            qInfo() << "[FontManager] removed" << path;
        } else {
            failed.append(info.fileName());
        }
    }
    // One scan after the loop covers all removed stroke fonts. Removing TTF or OTF files does not
    // call for it; their families stay registered in this process, which is why the question
    // mentions a restart.
    if (libraryChanged)
        NuvFontCache::scanAndRegister();
    if (!failed.isEmpty()) {
        QMessageBox::warning(this, tr("移除字库"), tr("以下文件无法删除：\n%1").arg(failed.join(QLatin1Char('\n'))),
                             QMessageBox::Ok);
    }
    // Runs after partial failures too, so files that could not be deleted appear in the list
    // again.
    refresh();
}
