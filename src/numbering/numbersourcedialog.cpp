/*
 * Lists the sources of the shared pool in a table and lets the operator add, edit, rename and
 * delete them, rescan the directory of the named counters and open it. refreshTable() rebuilds the
 * rows from the pool; a row's buttons carry just the row number, which idAt() turns back into the
 * source id kept in the first cell. Changes go through the pool, the store or the edit dialog, and
 * the table is read anew afterwards. A successful rename is also carried into the dialog's
 * document, so that its objects keep referring to the source.
 */
#include "numbering/numbersourcedialog.h"

#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/namedcountersource.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingsettingsdialog.h"
#include "numbering/numberingtexts.h"
#include "numbering/numbersourceeditdialog.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtssource.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QLatin1String kLocal("local");

// The header labels in the constructor are listed in this order, so a new column needs its label
// at the same position. ColumnCount has to stay last, as it gives the table its width.
enum Column { IdColumn, TypeColumn, FileColumn, StateColumn, ActionColumn, ColumnCount };

// Makes a read-only item; setItem() then hands its ownership to the table.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// The document serves to label the sources and to follow a rename; rebindDocument() does nothing
// when it is null.
NumberingSourceDialog::NumberingSourceDialog(MarkDocument* doc, QWidget* parent)
    : QDialog(parent)
    , m_document(doc)
{
    setWindowTitle(tr("数据源管理"));
    setMinimumSize(760, 440);
    auto* layout = new QVBoxLayout(this);

    auto* note = new QLabel(tr("数据源全局共享，所有文档共用。\n「local」为内置源（计数在对象上，不落盘）；命名本地源 = "
                               "一个源一个文件（<exe>\\numbering_sources\\<名字>.vts），拷到别的机器即可继续；"
                               "打标进行中禁止增删改。"),
                            this);
    note->setWordWrap(true);
    // The note contains "<exe>" and "<名字>", which automatic format detection could take for tags
    // and leave out.
    note->setTextFormat(Qt::PlainText);
    note->setStyleSheet(QStringLiteral("color:#666;padding:4px;"));
    layout->addWidget(note);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setHorizontalHeaderLabels({tr("数据源"), tr("类型"), tr("源文件"), tr("状态"), tr("操作")});
    QHeaderView* header = m_table->horizontalHeader();
    for (int c : {IdColumn, TypeColumn, StateColumn})
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
    // Sized to its buttons once the rows exist (a header sizes a column to
    // its texts, not to the widgets in its cells).
    header->setSectionResizeMode(ActionColumn, QHeaderView::Fixed);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    m_addButton = new QPushButton(tr("添加..."), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_rescanButton = new QPushButton(tr("重新扫描源目录"), this);
    m_rescanButton->setObjectName(QStringLiteral("rescanButton"));
    m_openDirButton = new QPushButton(tr("打开源目录"), this);
    m_openDirButton->setObjectName(QStringLiteral("openDirButton"));
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_rescanButton);
    buttons->addWidget(m_openDirButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_addButton, &QPushButton::clicked, this, &NumberingSourceDialog::onAdd);
    connect(m_rescanButton, &QPushButton::clicked, this, &NumberingSourceDialog::onRescan);
    connect(m_openDirButton, &QPushButton::clicked, this, &NumberingSourceDialog::onOpenDir);
    refreshTable();
}

// Rebuilds the rows and their buttons from the pool's present state. Row numbers follow the order
// of allSources(), so they hold until the next call.
void NumberingSourceDialog::refreshTable()
{
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    const QList<SourceConfig> all = pool->allSources();
    // Removes the items but leaves the header labels in place.
    m_table->clearContents();
    m_table->setRowCount(int(all.size()));
    // Starts at the header's own width, so the column title still fits when there are no rows or
    // the buttons are narrower.
    int actionsWidth = m_table->horizontalHeader()->sectionSizeHint(ActionColumn);
    for (int row = 0; row < all.size(); ++row) {
        const SourceConfig& config = all.at(row);
        // May be null for a configuration without an instance. Both casts below then give null
        // too, and the row keeps the state "未创建" in red.
        const std::shared_ptr<INumberSource> source = pool->getSource(config.logicalId);
        const auto* named = dynamic_cast<const NamedCounterSource*>(source.get());
        const auto* vts = dynamic_cast<const VtsSource*>(source.get());
        const bool builtin = config.logicalId == kLocal;

        // The fallback for other kinds of source: the type as configured and a dash in place of a
        // file.
        QString type = config.type;
        QString file = QStringLiteral("—");
        if (builtin) {
            type = tr("local（内置）");
            file = tr("内置（无文件）");
        } else if (named) {
            type = tr("local（命名）");
            file = named->filePath();
            // Looked up on disk at every refresh, so a file that was deleted or moved is marked
            // while its counter is still in the pool.
            if (!QFileInfo::exists(file))
                file += tr("（缺失）");
        } else if (vts) {
            type = tr("vts（对象私有）");
            file = vts->filePath;
        }

        QString state = tr("未创建");
        QColor colour(QStringLiteral("#c00"));
        if (source) {
            switch (source->state()) {
            case INumberSource::State::Running:
                state = tr("运行中");
                colour = QColor(QStringLiteral("#080"));
                break;
            case INumberSource::State::Error:
                state = tr("错误");
                colour = QColor(QStringLiteral("#c00"));
                break;
            case INumberSource::State::Stopped:
                state = tr("已停止");
                colour = QColor(QStringLiteral("#666"));
                break;
            }
        }
        // Counters also show the value they give next: a running named counter at 12 reads "运行中 ·
        // 下一个 12". A named counter is asked for next() only once it is initialised.
        if (named)
            state += named->isInitialized() ? tr(" · 下一个 %1").arg(named->next()) : tr(" · 未初始化");
        else if (vts)
            state += tr(" · 下一个 %1").arg(vts->next);

        // The name the numbering dialog gives the source; the id goes along
        // for the row's buttons and as the tool tip.
        QTableWidgetItem* idCell = cell(NumberingSettingsDialog::sourceLabel(config, source.get(), m_document));
        // idAt() reads the id from here. The visible label cannot serve for that, as it is wording
        // for the operator.
        idCell->setData(Qt::UserRole, config.logicalId);
        idCell->setToolTip(config.logicalId);
        m_table->setItem(row, IdColumn, idCell);
        m_table->setItem(row, TypeColumn, cell(type));
        QTableWidgetItem* fileCell = cell(file);
        fileCell->setToolTip(file);
        m_table->setItem(row, FileColumn, fileCell);
        QTableWidgetItem* stateCell = cell(state);
        stateCell->setForeground(colour);
        m_table->setItem(row, StateColumn, stateCell);

        auto* actions = new QWidget(m_table);
        auto* actionLayout = new QHBoxLayout(actions);
        actionLayout->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QPushButton(tr("编辑"), actions);
        auto* rename = new QPushButton(tr("重命名"), actions);
        auto* remove = new QPushButton(tr("删除"), actions);
        actionLayout->addWidget(edit);
        actionLayout->addWidget(rename);
        actionLayout->addWidget(remove);
        // During a job all three buttons are off. Otherwise the built-in source and the counters
        // owned by objects can be neither edited nor deleted here, and renaming is open to named
        // counters alone, whose file is renamed along with them.
        const bool marking = pool->markingInProgress;
        edit->setEnabled(!marking && !builtin && !vts);
        remove->setEnabled(!marking && !builtin && !vts);
        rename->setEnabled(!marking && named);
        // Captures the row by value, as the loop variable is gone by the time of the click; the id
        // is looked up then.
        connect(edit, &QPushButton::clicked, this, [this, row] { onEdit(row); });
        connect(rename, &QPushButton::clicked, this, [this, row] { onRename(row); });
        connect(remove, &QPushButton::clicked, this, [this, row] { onRemove(row); });
        m_table->setCellWidget(row, ActionColumn, actions);
        // Keeps the widest set of buttons, because one column width has to serve all rows.
        actionsWidth = std::max(actionsWidth, actions->sizeHint().width());
    }
    // The cell leaves room for its grid line.
    m_table->horizontalHeader()->resizeSection(ActionColumn, actionsWidth + (m_table->showGrid() ? 1 : 0));
}

// Gives an empty string for a row without an item; the row actions take that as nothing to do.
QString NumberingSourceDialog::idAt(int row) const
{
    const QTableWidgetItem* item = m_table->item(row, IdColumn);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// The empty id opens the edit dialog without an existing source, where onEdit() passes the id of
// the row. The new entry reaches the table through the pool, so a cancelled dialog needs no
// refresh.
void NumberingSourceDialog::onAdd()
{
    NumberingSourceEditDialog dialog(QString(), this);
    if (Prompts::instance().runDialog(&dialog) == QDialog::Accepted)
        refreshTable();
}

void NumberingSourceDialog::onEdit(int row)
{
    const QString id = idAt(row);
    if (id.isEmpty())
        return;
    NumberingSourceEditDialog dialog(id, this);
    if (Prompts::instance().runDialog(&dialog) == QDialog::Accepted)
        refreshTable();
}

void NumberingSourceDialog::onRemove(int row)
{
    const QString id = idAt(row);
    if (id.isEmpty())
        return;
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    QString note;
    // Worked out before the question, so that the operator sees which file goes as well. For other
    // kinds of source the note stays empty.
    if (const auto* named = dynamic_cast<const NamedCounterSource*>(pool->getSource(id).get()))
        note = tr("\n同时删除源文件：\n%1").arg(named->filePath());
    Prompts& prompts = Prompts::instance();
    // arg(id, note) fills both places in one pass, so a "%2" inside the id would not be replaced
    // by the note.
    const auto answer = prompts.question(
        this, tr("删除确认"),
        tr("确定删除数据源 %1 吗？%2\n\n（引用此源的跳号对象将无法打标，需先修改）").arg(id, note));
    // Anything but a clear Yes, closing the box included, keeps the source.
    if (answer != QMessageBox::Yes)
        return;
    // On failure the table stays as it is, and the pool's Chinese error is shown in the UI
    // language.
    QString error;
    if (pool->removeSource(id, &error))
        refreshTable();
    else
        prompts.warning(this, tr("删除失败"), NumberingTexts::shown(error));
}

void NumberingSourceDialog::onRename(int row)
{
    const QString oldId = idAt(row);
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    // Checks the kind again at the click, independently of the button's state; a source that is
    // gone from the pool gives null and ends here too.
    if (oldId.isEmpty() || !dynamic_cast<const NamedCounterSource*>(pool->getSource(oldId).get()))
        return;
    Prompts& prompts = Prompts::instance();
    bool ok = false;
    const QString newId = prompts
                              .textInput(this, tr("重命名数据源"),
                                         tr("源文件将改名为 <新名>.vts；当前文档中引用该源的对象会同步更新，\n"
                                            "其他文档需要手动修改。\n\n新名字："),
                                         oldId, &ok)
                              .trimmed();
    // The input is trimmed first, so " A2 " counts as "A2", and a name that differs from the old
    // one just by outer spaces changes nothing.
    if (!ok || newId.isEmpty() || newId == oldId)
        return;
    QString error;
    if (!pool->renameSource(oldId, newId, &error)) {
        prompts.warning(this, tr("重命名失败"), NumberingTexts::shown(error));
        return;
    }
    // Comes after the pool's rename has succeeded: a refused name must leave the objects with the
    // old id, which is still the valid one.
    rebindDocument(oldId, newId);
    refreshTable();
}

void NumberingSourceDialog::rebindDocument(const QString& oldId, const QString& newId)
{
    if (!m_document || !m_document->executor())
        return;
    CommandExecutor* executor = m_document->executor();
    // Ids first: the executor's steps may touch the list being walked.
    QList<QPair<quint64, NumberingConfig>> changes;
    for (const auto& owned : m_document->objects()) {
        // configOf() may give null, so the pointer is tested before the id is compared.
        const NumberingConfig* config = NumberedObjects::configOf(owned.get());
        if (config && config->sourceLogicalId == oldId) {
            // Works on a copy and replaces just the source id, so the object's other numbering
            // settings stay as they were.
            NumberingConfig changed = *config;
            changed.sourceLogicalId = newId;
            changes.append({owned->id(), changed});
        }
    }
    // Groups the changes of all objects into one macro. beginMacro() and endMacro() have to stay
    // paired, so no return may come between them.
    executor->beginMacro(tr("重命名跳号源引用"));
    for (const auto& change : std::as_const(changes))
        executor->setNumberingConfig(change.first, change.second);
    executor->endMacro();
}

void NumberingSourceDialog::onRescan()
{
    Prompts& prompts = Prompts::instance();
    const QString title = tr("重新扫描源目录");
    // Asked before the store is touched, so the set of sources is not reread under a running job.
    if (NumberingSourcePool::instance()->markingInProgress) {
        prompts.warning(this, title, tr("打标进行中，不能重新扫描数据源。"));
        return;
    }
    NamedSourceStore* store = NamedSourceStore::instance();
    const int count = store->rescan();
    // Done before the message, so the table behind it already shows the result.
    refreshTable();
    prompts.information(this, title, tr("已扫描到 %1 个命名本地源。\n\n目录：\n%2").arg(count).arg(store->sourceDir()));
}

void NumberingSourceDialog::onOpenDir()
{
    const QString dir = NamedSourceStore::instance()->sourceDir();
    // The test for an empty path is needed because QDir takes an empty path as the current
    // directory, which would then be opened.
    if (!dir.isEmpty() && QDir(dir).exists()) {
        Prompts::instance().openUrl(QUrl::fromLocalFile(dir));
        return;
    }
    Prompts::instance().warning(this, tr("打开源目录"), tr("源目录不存在：%1").arg(dir));
}
