#include "panels/graphiclistpanel.h"

#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "document/markparams.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "panels/graphiclistpanel_p.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QDebug>
#include <QHeaderView>
#include <QItemSelection>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {

constexpr int kSplitterSaveDelayMs = 300;
constexpr int kPropertyBarWidth = 8; // px, the property area's vertical scroll bar
// Rows made in one go; a longer list is filled over several turns.
constexpr qsizetype kRowsPerSlice = 20000;
const char* const kSplitterKey = "GraphicListPanel/splitterState";

enum Column { ColName = 0, ColX = 1, ColY = 2, ColLayer = 3, ColTag = 4, ColumnCount = 5 };

// White text on dark layer colours, black on light ones.
QColor layerTextColour(const QColor& c)
{
    return 299 * c.red() + 587 * c.green() + 114 * c.blue() < 129000 ? QColor(Qt::white) : QColor(Qt::black);
}

QString orderToolTip(const QString& text, const MarkObject* object);

// A row holds its object's id and number only: what it shows is read from
// the object as the view asks, so that a drawing of hundreds of thousands of
// objects is listed without a copy of every text, colour and tooltip.
class ObjectRow : public QTreeWidgetItem
{
public:
    // Told by the type, not a cast: the walks over a long list ask every row.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    ObjectRow(const MarkScene* scene, quint64 id, int number)
        : QTreeWidgetItem(kType)
        , m_scene(scene)
        , m_id(id)
        , m_number(number)
    {
    }

    quint64 id() const { return m_id; }

    QVariant data(int column, int role) const override
    {
        if (column == ColName && role == Qt::UserRole)
            return QVariant::fromValue<quint64>(m_id);
        // Through the scene: the document it shows now, never one gone.
        const MarkDocument* document = m_scene ? m_scene->document() : nullptr;
        const MarkObject* object = document ? document->findById(m_id) : nullptr;
        if (!object)
            return QTreeWidgetItem::data(column, role);
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return shownText(column, object);
        if (role == Qt::ToolTipRole && column == ColName)
            return orderToolTip(shownText(ColName, object).toString(), object);
        if (column == ColLayer && role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (column == ColLayer && (role == Qt::BackgroundRole || role == Qt::ForegroundRole)) {
            // A slot beyond 255 reads slot 0's block, as the document answers it.
            const int slot = object->layerId() < quint64(MarkParams::kSlotCount) ? int(object->layerId()) : 0;
            QColor colour = QColor::fromRgba(document->params(slot).color);
            if (role == Qt::ForegroundRole)
                return QBrush(layerTextColour(colour));
            colour.setAlpha(180);
            return QBrush(colour);
        }
        return QTreeWidgetItem::data(column, role);
    }

    // What a paint of the row shows now, cell by cell: its texts, the
    // layer's with the layer's colour.
    QStringList shownNow() const
    {
        QStringList shown;
        shown.reserve(ColumnCount);
        for (int c = 0; c < ColumnCount; ++c)
            shown.append(data(c, Qt::DisplayRole).toString());
        const QVariant layer = data(ColLayer, Qt::BackgroundRole);
        if (layer.canConvert<QBrush>())
            shown[ColLayer] += QLatin1Char('\n') + QString::number(layer.value<QBrush>().color().rgba(), 16);
        return shown;
    }
    // What the row shows since its last repaint due, cell by cell; empty
    // when that is not known.
    const QStringList& due() const { return m_due; }
    // A repaint of the row is due: it will show the row as it is now, or
    // as it is when it paints.
    void repaintDue(QStringList now) { m_due = std::move(now); }
    // The row painted: all of it shows it as it is now; a part of it shows
    // what is due, or what it shows is no longer known.
    void painted(bool whole)
    {
        if (whole)
            m_due = shownNow();
        else if (!m_due.isEmpty() && m_due != shownNow())
            m_due.clear();
    }
    void setNumber(int number)
    {
        if (number == m_number)
            return;
        m_number = number;
        emitDataChanged();
    }

private:
    QVariant shownText(int column, const MarkObject* object) const
    {
        switch (column) {
        case ColName:
            return QStringLiteral("#%1 %2").arg(m_number).arg(GraphicListPanel::objectTypeName(object));
        case ColX:
            return QString::number(object->position().x(), 'f', 1);
        case ColY:
            return QString::number(object->position().y(), 'f', 1);
        case ColLayer:
            return QString::number(object->layerId());
        case ColTag:
            return object->name();
        default:
            return QTreeWidgetItem::data(column, Qt::DisplayRole);
        }
    }

    const MarkScene* m_scene;
    quint64 m_id;
    int m_number;
    QStringList m_due;
};

ObjectRow* objectRow(QTreeWidgetItem* row)
{
    return row && row->type() == ObjectRow::kType ? static_cast<ObjectRow*>(row) : nullptr;
}

const ObjectRow* objectRow(const QTreeWidgetItem* row)
{
    return row && row->type() == ObjectRow::kType ? static_cast<const ObjectRow*>(row) : nullptr;
}

quint64 rowId(const QTreeWidgetItem* row)
{
    // Without the variant a long list's walks would build for every row.
    if (const ObjectRow* shown = objectRow(row))
        return shown->id();
    return row ? row->data(ColName, Qt::UserRole).toULongLong() : 0;
}

QString orderToolTip(const QString& text, const MarkObject* object)
{
    return GraphicListPanel::tr("%1（打标顺序 %2）").arg(text).arg(object->markOrder());
}

PathItem* pathItemOf(QGraphicsItem* item)
{
    return item && item->type() == PathItem::Type ? static_cast<PathItem*>(item) : nullptr;
}

} // namespace

GraphicListPanel::GraphicListPanel(MarkScene* scene, QWidget* parent)
    : QDockWidget(tr("图形列表"), parent)
    , m_scene(scene)
{
    setupUi();
    if (m_scene) {
        connect(m_scene, &QGraphicsScene::selectionChanged, this, &GraphicListPanel::onSceneSelectionChanged);
        connect(m_scene, &MarkScene::selectionBatchFinished, this, &GraphicListPanel::doSyncSelection);
        connect(m_scene, &MarkScene::sceneContentChanged, this, &GraphicListPanel::onSceneContentChanged);
        connect(m_scene, &MarkScene::itemGeometryChanged, this, &GraphicListPanel::onItemGeometryChanged);
        connect(m_scene, &MarkScene::documentAboutToReset, this, &GraphicListPanel::onDocumentAboutToReset);
        connect(m_scene, &MarkScene::batchSelectionSyncRequested, this, &GraphicListPanel::onSceneSelectionChanged);
    }
    refresh();
}

GraphicListPanel::~GraphicListPanel()
{
    if (splitter && splitterSaveTimer && splitterSaveTimer->isActive())
        saveSplitterState();
}

void GraphicListPanel::setupUi()
{
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setMinimumWidth(270);

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(2);

    objectTree = new FlatTreeWidget(splitter);
    objectTree->setObjectName(QStringLiteral("objectTree"));
    objectTree->setColumnCount(ColumnCount);
    const QStringList headers = {tr("图形"), QStringLiteral("X"), QStringLiteral("Y"), tr("层"), tr("识别名")};
    objectTree->setHeaderLabels(headers);
    QHeaderView* header = objectTree->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    const QFontMetrics metrics(header->font());
    const int minimumWidths[] = {90, 40, 40, 32};
    for (int c = ColName; c <= ColLayer; ++c) {
        objectTree->setColumnWidth(c, qMax(metrics.horizontalAdvance(headers.at(c)) + 20, minimumWidths[c]));
        header->setSectionResizeMode(c, c == ColName ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
    header->setSectionResizeMode(ColTag, QHeaderView::Stretch);
    objectTree->setRootIsDecorated(false);
    // One line a row: the view need not measure every row of a long list.
    objectTree->setUniformRowHeights(true);
    objectTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    objectTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    objectTree->setAlternatingRowColors(true);
    objectTree->setAllColumnsShowFocus(true);
    QPalette palette = objectTree->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0x2B, 0x4A, 0x66));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x3D, 0x45, 0x4D));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4A, 0x4F, 0x55));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(0xE8, 0xEE, 0xF4));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0xE8, 0xEE, 0xF4));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(0xB0, 0xB6, 0xBD));
    objectTree->setPalette(palette);
    objectTree->setItemDelegate(new IndustrialRowDelegate(objectTree));
    objectTree->rowPaintedCallback = [](QTreeWidgetItem* row, bool whole) {
        if (ObjectRow* shown = objectRow(row))
            shown->painted(whole);
    };
    splitter->addWidget(objectTree);

    // The property area of the selected object.
    propertyPage = new QWidget;
    propertyPage->setObjectName(QStringLiteral("propertyPage"));
    auto* pageLayout = new QVBoxLayout(propertyPage);
    pageLayout->setContentsMargins(3, 4, 3, 4);
    pageLayout->setSpacing(4);
    auto* objectGrid = new QGridLayout;
    buildObjectSection(propertyPage, objectGrid);
    pageLayout->addLayout(objectGrid);
    pageLayout->addWidget(buildNumberingRow(propertyPage));
    pageLayout->addWidget(buildFillGroupBox(propertyPage));
    pageLayout->addStretch(1);

    propertyScrollArea = new QScrollArea(splitter);
    propertyScrollArea->setObjectName(QStringLiteral("propertyScrollArea"));
    propertyScrollArea->setWidgetResizable(true);
    propertyScrollArea->setFrameShape(QFrame::NoFrame);
    propertyScrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The editor never scrolls sideways (its captions would slide away from
    // their fields): the dock is kept as wide as the editor needs, below.
    propertyScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propertyScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    propertyScrollArea->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{width:%1px;margin:0;}QScrollBar::handle{min-height:50px;border-radius:4px;}")
            .arg(kPropertyBarWidth));
    propertyScrollArea->setWidget(propertyPage);
    splitter->addWidget(propertyScrollArea);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    setWidget(splitter);

    splitterSaveTimer = new QTimer(this);
    splitterSaveTimer->setSingleShot(true);
    splitterSaveTimer->setInterval(kSplitterSaveDelayMs);
    connect(splitterSaveTimer, &QTimer::timeout, this, &GraphicListPanel::saveSplitterState);
    connect(splitter, &QSplitter::splitterMoved, this, [this] { splitterSaveTimer->start(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &GraphicListPanel::saveSplitterState);
    for (QSplitterHandle* handle : splitter->findChildren<QSplitterHandle*>())
        handle->installEventFilter(this);

    connect(objectTree, &QTreeWidget::itemSelectionChanged, this, &GraphicListPanel::onTreeSelectionChanged);
    // Rows made, dropped or cleared, or their selection changed: the next
    // refresh and the next selection sync compare them all again.
    connect(objectTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionSynced = false; });
    const auto rowsChanged = [this] {
        rowsMayDiffer = true;
        selectionSynced = false;
    };
    QAbstractItemModel* rows = objectTree->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(rows, &QAbstractItemModel::rowsMoved, this, rowsChanged);
    connect(rows, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(rows, &QAbstractItemModel::modelReset, this, rowsChanged);
    objectTree->rowsMovedCallback = [this] { onTreeRowsMoved(); };
    connectPropertyWidgets();

    const QFontMetrics panelMetrics(font());
    const int h = panelMetrics.height();
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            w->setMaximumHeight(h + 6);
            w->installEventFilter(this);
        } else if (qobject_cast<QCheckBox*>(w)) {
            w->setMaximumHeight(h + 4);
            w->setFocusPolicy(Qt::ClickFocus);
        } else if (qobject_cast<QTabBar*>(w)) {
            w->installEventFilter(this);
        } else if (qobject_cast<QSplitterHandle*>(w)) {
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w)) {
            w->setMaximumHeight(h + 6);
        } else {
            w->setFocusPolicy(Qt::ClickFocus);
        }
    }
    // The fields' widths come from the font and the language's captions, and
    // so does this: every field of the editor fits beside the vertical bar.
    const int frame = style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, this);
    setMinimumWidth(std::max(minimumWidth(), propertyPage->minimumSizeHint().width() + kPropertyBarWidth + 2 * frame));
}

QString GraphicListPanel::itemTypeName(QGraphicsItem* item)
{
    const PathItem* pathItem = pathItemOf(item);
    return objectTypeName(pathItem ? pathItem->object() : nullptr);
}

QString GraphicListPanel::objectTypeName(const MarkObject* object)
{
    if (!object)
        return tr("图形");
    switch (object->type()) {
    case MarkObjectType::Text:
        return tr("文字");
    case MarkObjectType::Shape: {
        const auto* shape = dynamic_cast<const MarkShape*>(object);
        switch (shape ? int(shape->kind()) : 0) {
        case 1:
            return tr("矩形");
        case 2:
            return tr("圆");
        case 3:
            return tr("直线");
        case 4:
            return tr("多段线");
        case 5:
            return tr("多边形");
        case 6:
            return tr("B曲线");
        default:
            return tr("图形");
        }
    }
    case MarkObjectType::Image:
        return tr("图片");
    case MarkObjectType::Barcode:
        return tr("条码");
    case MarkObjectType::QrCode:
        return tr("二维码");
    case MarkObjectType::Group:
        return tr("组合");
    case MarkObjectType::IO: {
        const auto* io = dynamic_cast<const MarkIO*>(object);
        if (!io)
            return tr("未知IO");
        return io->kind() == MarkIO::Output ? tr("输出") : tr("等输入");
    }
    case MarkObjectType::Timer:
        return tr("延时");
    default:
        return tr("未知");
    }
}

QList<quint64> GraphicListPanel::currentSelectedIds() const
{
    QList<quint64> ids;
    if (!m_scene)
        return ids;
    for (QGraphicsItem* item : m_scene->selectedItems()) {
        const PathItem* pathItem = pathItemOf(item);
        if (pathItem && pathItem->scene() == m_scene && pathItem->object())
            ids.append(pathItem->object()->id());
    }
    return ids;
}

QGraphicsItem* GraphicListPanel::currentItem() const
{
    if (currentObjectId == 0 || !m_scene || !m_scene->document())
        return nullptr;
    QGraphicsItem* item = m_scene->itemForObject(currentObjectId);
    const PathItem* pathItem = pathItemOf(item);
    if (!pathItem || pathItem->scene() != m_scene || !pathItem->object()
        || !m_scene->document()->findById(currentObjectId))
        return nullptr;
    return item;
}

bool GraphicListPanel::isListed(const MarkObject* object) const
{
    if (object->type() == MarkObjectType::Text) {
        if (const auto* text = dynamic_cast<const MarkText*>(object); text && text->sourceBarcodeId() != 0)
            return false; // a barcode's own text line
    }
    // Items still to be made in the canvas's slices count as made: asking
    // for them here would make them all at once.
    return m_scene->hasItemFor(object); // not group members, among others
}

void GraphicListPanel::watchDocument(MarkDocument* document)
{
    if (document == watchedDocument)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(documentConnections))
        disconnect(connection);
    documentConnections.clear();
    watchedDocument = document;
    rowsMayDiffer = true;
    changedSinceRefresh.clear();
    if (!document)
        return;
    const auto structureChanged = [this] {
        rowsMayDiffer = true;
        changedSinceRefresh.clear();
    };
    auto& c = documentConnections;
    c << connect(document, &MarkDocument::objectAdded, this, structureChanged);
    c << connect(document, &MarkDocument::objectRemoved, this, structureChanged);
    c << connect(document, &MarkDocument::documentAboutToReset, this, structureChanged);
    c << connect(document, &MarkDocument::documentReset, this, structureChanged);
    c << connect(document, &MarkDocument::objectChanged, this, [this](quint64 id) {
        if (rowsMayDiffer)
            return;
        changedSinceRefresh.insert(id);
        // Past half the list a walk over every row costs less.
        if (changedSinceRefresh.size() > objectTree->topLevelItemCount() / 2) {
            rowsMayDiffer = true;
            changedSinceRefresh.clear();
        }
    });
    c << connect(document, &QObject::destroyed, this, [this] {
        documentConnections.clear();
        watchedDocument = nullptr;
        rowsMayDiffer = true;
        changedSinceRefresh.clear();
    });
}

bool GraphicListPanel::changedObjectsKeepTheirRows(const MarkDocument* document) const
{
    for (const quint64 id : changedSinceRefresh) {
        const MarkObject* object = document->findById(id);
        if ((object && isListed(object)) != rowsById.contains(id))
            return false; // grouped, ungrouped or linked to a barcode
    }
    return true;
}

void GraphicListPanel::refresh()
{
    MarkDocument* document = m_scene ? m_scene->document() : nullptr;
    if (!m_scene || !objectTree || !document)
        return;
    watchDocument(document);
    // Only values changed since the rows were last found right (a drag's
    // commit moves a thousand objects): the rows are the same, and the
    // changed objects are told from what they report, without reading
    // every object and row.
    const bool rowsComplete = pendingRowNext >= pendingRowIds.size();
    if (rowsComplete && !rowsMayDiffer && document->markOrderRevision() == listedOrderRevision
        && changedObjectsKeepTheirRows(document)) {
        changedSinceRefresh.clear();
        keepRows();
        return;
    }
    // Sorted by mark order as read once, not through the objects again.
    QList<QPair<int, quint64>> listed;
    listed.reserve(qsizetype(document->objects().size()));
    for (const auto& owned : document->objects()) {
        const MarkObject* object = owned.get();
        if (isListed(object))
            listed.append({object->markOrder(), object->id()});
    }
    const auto byOrder = [](const QPair<int, quint64>& a, const QPair<int, quint64>& b) { return a.first < b.first; };
    // Mostly in order already, as the document keeps them.
    if (!std::is_sorted(listed.begin(), listed.end(), byOrder))
        std::stable_sort(listed.begin(), listed.end(), byOrder);

    // The same rows in the same order (a move, a new pen): the rows read
    // their objects as they paint, so a repaint of the visible ones shows
    // the new values without rebuilding a long list and its selection.
    if (pendingRowNext >= pendingRowIds.size() && objectTree->topLevelItemCount() == listed.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < listed.size(); ++i) {
            ObjectRow* shown = objectRow(objectTree->topLevelItem(int(i)));
            same = shown && shown->id() == listed.at(i).second;
            // Rows dropped into place may still carry their old numbers;
            // rows that differ are all made anew below.
            if (same)
                shown->setNumber(int(i + 1));
        }
        if (same) {
            rowsMayDiffer = false;
            changedSinceRefresh.clear();
            listedOrderRevision = document->markOrderRevision();
            keepRows();
            return;
        }
    }

    updating = true;
    QSet<quint64> remembered;
    for (const QTreeWidgetItem* row : objectTree->selectedItems())
        if (const quint64 id = rowId(row))
            remembered.insert(id);
    objectTree->resetDragState();
    objectTree->setUpdatesEnabled(false);
    rowsById.clear();
    objectTree->clear();

    pendingRowIds.clear();
    pendingRowIds.reserve(listed.size());
    for (const auto& [order, id] : std::as_const(listed))
        pendingRowIds.append(id);
    pendingRowNext = 0;
    pendingRowSelection = remembered;
    const quint64 count = ++refreshCount;
    const bool more = appendPendingRows(kRowsPerSlice);
    objectTree->setUpdatesEnabled(true);
    objectTree->viewport()->update();
    currentObjectId = 0;
    updating = false;
    // The rows just made are the listed objects once the last slice is in
    // (that one counts as a change of its own).
    rowsMayDiffer = more;
    changedSinceRefresh.clear();
    listedOrderRevision = document->markOrderRevision();
    if (!more) {
        if (!m_scene->isSelectionBatchActive())
            queueSelectionSync();
        return;
    }
    // The rest a slice at a time, the window answering in between.
    QTimer::singleShot(0, this, [this, count] { appendNextSlice(count); });
}

void GraphicListPanel::keepRows()
{
    objectTree->resetDragState(); // a row dragged over a changed list drops nothing
    // Only the rows on screen that show something else now: a repaint of
    // every row shown asks the selection about each cell.
    const auto [first, last] = objectTree->shownRows();
    for (int i = first; i <= last; ++i)
        updateRowIfChanged(objectTree->topLevelItem(i));
    if (!m_scene->isSelectionBatchActive())
        queueSelectionSync();
}

void GraphicListPanel::appendNextSlice(quint64 count)
{
    if (count != refreshCount || !objectTree)
        return; // a newer refresh has the rows
    updating = true;
    const bool rest = appendPendingRows(kRowsPerSlice);
    updating = false;
    if (rest)
        QTimer::singleShot(0, this, [this, count] { appendNextSlice(count); });
    else if (m_scene && !m_scene->isSelectionBatchActive())
        queueSelectionSync();
}

bool GraphicListPanel::appendPendingRows(qsizetype count)
{
    const qsizetype end = std::min(pendingRowIds.size(), pendingRowNext + count);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(end - pendingRowNext);
    for (qsizetype i = pendingRowNext; i < end; ++i) {
        rows.append(new ObjectRow(m_scene, pendingRowIds.at(i), int(i + 1)));
        rowsById.insert(pendingRowIds.at(i), rows.last());
    }
    pendingRowNext = end;
    objectTree->addTopLevelItems(rows);
    if (!pendingRowSelection.isEmpty()) {
        QItemSelection reselect;
        for (QTreeWidgetItem* row : std::as_const(rows)) {
            if (!pendingRowSelection.contains(rowId(row)))
                continue;
            const QModelIndex index = objectTree->indexFromItem(row, 0);
            reselect.select(index, index.siblingAtColumn(ColumnCount - 1));
        }
        if (!reselect.isEmpty())
            objectTree->selectionModel()->select(reselect, QItemSelectionModel::Select);
    }
    if (pendingRowNext < pendingRowIds.size())
        return true;
    pendingRowIds.clear();
    pendingRowNext = 0;
    pendingRowSelection.clear();
    return false;
}

void GraphicListPanel::onSceneContentChanged()
{
    // The canvas announces again once its last slice of items is made.
    if (!m_scene || m_scene->pendingItemCount() > 0)
        return;
    // A long list is rebuilt in a turn of its own, not on top of whatever
    // announced the change.
    const MarkDocument* document = m_scene->document();
    if (document && qsizetype(document->objects().size()) > kRowsPerSlice) {
        if (!refreshQueued) {
            refreshQueued = true;
            QTimer::singleShot(0, this, [this] {
                refreshQueued = false;
                refresh();
            });
        }
        return;
    }
    refresh();
}

void GraphicListPanel::onItemGeometryChanged(QGraphicsItem* item)
{
    if (updating || !item || !m_scene || m_scene->isInBatch() || m_scene->isTransforming())
        return;
    PathItem* pathItem = pathItemOf(item);
    if ((pathItem && pathItem->isMoving()) || item->scene() != m_scene)
        return;
    const MarkObject* object = pathItem ? pathItem->object() : nullptr;
    // Only the shown object or a selected one: an undo or a remote change of
    // another object must not become the target of the next edit.
    if (object && object->id() != 0 && object->id() == currentObjectId) {
        updatePropertyArea(item);
    } else if (item->isSelected() && !multiPropertyUpdateQueued) {
        // One of several selected: the area shows them all, once a turn
        // however many of them changed.
        multiPropertyUpdateQueued = true;
        QTimer::singleShot(0, this, [this] {
            multiPropertyUpdateQueued = false;
            const QList<QGraphicsItem*> selected = m_scene ? m_scene->selectedItems() : QList<QGraphicsItem*>();
            if (!updating && !selected.isEmpty())
                updatePropertyArea(selected.first());
        });
    }
    if (!object || object->id() == 0)
        return;
    if (QTreeWidgetItem* row = rowsById.value(object->id(), nullptr))
        updateRowIfChanged(row);
}

void GraphicListPanel::updateRowIfChanged(QTreeWidgetItem* row)
{
    ObjectRow* shown = objectRow(row);
    if (!shown)
        return;
    // Off screen by its number first: the view finds a row's rectangle by a
    // walk over its rows, and a change of a thousand objects asks for each.
    const auto [first, last] = rowsOnScreen();
    const QModelIndex index = objectTree->indexFromItem(row);
    if (index.isValid() && !index.parent().isValid() && (index.row() < first || index.row() > last))
        return;
    const QRect rect = objectTree->visualItemRect(row);
    if (!rect.isValid() || !rect.intersects(objectTree->viewport()->rect()))
        return;
    QStringList now = shown->shownNow();
    const QStringList& due = shown->due();
    if (due == now)
        return;
    // Only the cells that show something new (a move changes X and Y, not
    // the name): the view paints only the columns the repaint reaches.
    QWidget* viewport = objectTree->viewport();
    QRect cells;
    if (due.size() != now.size()) {
        cells = QRect(0, rect.top(), viewport->width(), rect.height());
    } else {
        const QHeaderView* header = objectTree->header();
        for (int c = 0; c < ColumnCount; ++c) {
            if (due.at(c) == now.at(c))
                continue;
            const int left = header->sectionViewportPosition(c);
            const int right = c == ColumnCount - 1 ? viewport->width() : left + header->sectionSize(c);
            cells |= QRect(left, rect.top(), right - left, rect.height());
        }
    }
    viewport->update(cells);
    shown->repaintDue(std::move(now));
}

QPair<int, int> GraphicListPanel::rowsOnScreen()
{
    const std::array<int, 3> key = {objectTree->verticalScrollBar()->value(), objectTree->viewport()->height(),
                                    objectTree->topLevelItemCount()};
    if (!shownRowsKnown || key != shownRowsKey) {
        shownRowsFound = objectTree->shownRows();
        shownRowsKey = key;
        if (!shownRowsKnown)
            QTimer::singleShot(0, this, [this] { shownRowsKnown = false; });
        shownRowsKnown = true;
    }
    return shownRowsFound;
}

void GraphicListPanel::onDocumentAboutToReset()
{
    if (!objectTree)
        return;
    updating = true;
    objectTree->resetDragState();
    currentObjectId = 0;
    ++refreshCount; // rows still to come belong to the old document
    pendingRowIds.clear();
    pendingRowNext = 0;
    pendingRowSelection.clear();
    rowsById.clear();
    objectTree->clear();
    updating = false;
}

void GraphicListPanel::queueSelectionSync()
{
    if (selectionSyncPending)
        return;
    selectionSyncPending = true;
    QTimer::singleShot(0, this, &GraphicListPanel::doSyncSelection);
}

void GraphicListPanel::onSceneSelectionChanged()
{
    if (updating || !m_scene || m_scene->isSelectionBatchActive())
        return;
    queueSelectionSync();
}

void GraphicListPanel::doSyncSelection()
{
    selectionSyncPending = false;
    if (updating || !m_scene)
        return;
    const QList<QGraphicsItem*> selected = m_scene->selectedItems();
    updating = true;
    if (selected.isEmpty()) {
        if (!objectTree->selectedItems().isEmpty())
            objectTree->clearSelection();
        updating = false;
        clearPropertyArea();
        return;
    }
    QSet<quint64> ids;
    QGraphicsItem* first = nullptr;
    for (QGraphicsItem* item : selected) {
        const PathItem* pathItem = pathItemOf(item);
        if (!pathItem || pathItem->scene() != m_scene || !pathItem->object())
            continue;
        ids.insert(pathItem->object()->id());
        if (!first)
            first = item;
    }
    // The same selection over the same rows: nothing to compare (a commit of
    // a drag changes a thousand objects, none of them in or out of it).
    if (selectionSynced && ids == syncedSelection) {
        updating = false;
        if (first && first->scene() == m_scene)
            updatePropertyArea(first, int(selected.size()));
        else
            clearPropertyArea();
        return;
    }
    // One range for each run of rows: the view asks the selection about
    // every cell it paints, range by range.
    const int count = objectTree->topLevelItemCount();
    std::vector<char> now(std::size_t(count), 0);
    for (const QItemSelectionRange& range : objectTree->selectionModel()->selection()) {
        if (range.parent().isValid() || range.left() > 0)
            continue;
        for (int r = std::max(range.top(), 0); r <= std::min(range.bottom(), count - 1); ++r)
            now[std::size_t(r)] = 1;
    }
    std::vector<char> wanted(std::size_t(count), 0);
    bool differs = false;
    for (int i = 0; i < count; ++i) {
        const quint64 id = rowId(objectTree->topLevelItem(i));
        wanted[std::size_t(i)] = id != 0 && ids.contains(id);
        differs = differs || wanted[std::size_t(i)] != now[std::size_t(i)];
    }
    if (differs) {
        QAbstractItemModel* model = objectTree->model();
        QItemSelection runs;
        for (int i = 0; i < count;) {
            if (!wanted[std::size_t(i)]) {
                ++i;
                continue;
            }
            int end = i;
            while (end + 1 < count && wanted[std::size_t(end + 1)])
                ++end;
            runs.select(model->index(i, 0), model->index(end, ColumnCount - 1));
            i = end + 1;
        }
        objectTree->selectionModel()->select(runs, QItemSelectionModel::ClearAndSelect);
    }
    syncedSelection = std::move(ids);
    selectionSynced = true;
    updating = false;
    if (first && first->scene() == m_scene)
        updatePropertyArea(first, int(selected.size()));
    else
        clearPropertyArea();
}

void GraphicListPanel::onTreeSelectionChanged()
{
    if (updating || !m_scene || !objectTree)
        return;
    updating = true;
    QList<QGraphicsItem*> items;
    for (const QTreeWidgetItem* row : objectTree->selectedItems()) {
        const quint64 id = rowId(row);
        if (id == 0)
            continue;
        QGraphicsItem* item = m_scene->itemForObject(id);
        if (item && item->scene() == m_scene)
            items.append(item);
    }
    {
        MarkScene::SelectionBatchGuard guard(m_scene);
        m_scene->clearSelection();
        for (QGraphicsItem* item : std::as_const(items))
            item->setSelected(true);
    }
    updating = false;
    if (!items.isEmpty() && items.first()->scene() == m_scene)
        updatePropertyArea(items.first());
    else
        clearPropertyArea();
}

void GraphicListPanel::onTreeRowsMoved()
{
    MarkDocument* document = m_scene ? m_scene->document() : nullptr;
    if (!document)
        return;
    QList<quint64> ids;
    const std::function<void(const QTreeWidgetItem*)> collect = [&](const QTreeWidgetItem* row) {
        if (const quint64 id = rowId(row))
            ids.append(id);
        for (int c = 0; c < row->childCount(); ++c)
            collect(row->child(c));
    };
    for (int i = 0; i < objectTree->topLevelItemCount(); ++i)
        collect(objectTree->topLevelItem(i));
    CommandExecutor* executor = document->executor();
    if (ids.isEmpty() || !executor)
        return;
    if (!executor->reorderObjects(ids)) {
        // Refused or nothing to change: the rows must show the order that
        // holds, not the dropped one.
        refresh();
        return;
    }
    // An accepted reorder has rebuilt the rows already, unless the scene is
    // frozen; number them as they stand.
    int n = 1;
    for (int i = 0; i < objectTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = objectTree->topLevelItem(i);
        if (rowId(row) == 0)
            continue;
        if (ObjectRow* shown = objectRow(row))
            shown->setNumber(n);
        ++n;
    }
}

void GraphicListPanel::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    if (splitterRestored)
        return;
    splitterRestored = true;
    QTimer::singleShot(0, this, &GraphicListPanel::restoreSplitterState);
}

void GraphicListPanel::restoreSplitterState()
{
    if (!splitter)
        return;
    QSettings settings;
    const QByteArray bytes = settings.value(QLatin1String(kSplitterKey)).toByteArray();
    if (bytes.isEmpty()) {
        qDebug() << "[GraphicListPanel] no saved splitter state, keep default 3:2"
                 << "| settings file =" << settings.fileName();
        return;
    }
    const bool ok = splitter->restoreState(bytes);
    qDebug() << "[GraphicListPanel] restore splitter state"
             << "| bytes =" << bytes.size() << "| ok =" << ok << "| sizes =" << splitter->sizes()
             << "| settings file =" << settings.fileName();
}

void GraphicListPanel::saveSplitterState()
{
    if (!splitter)
        return;
    const QByteArray bytes = splitter->saveState();
    if (bytes.isEmpty())
        return;
    QSettings settings;
    settings.setValue(QLatin1String(kSplitterKey), bytes);
    settings.sync();
    qDebug() << "[GraphicListPanel] save splitter state"
             << "| bytes =" << bytes.size() << "| sizes =" << splitter->sizes()
             << "| settings file =" << settings.fileName();
}

bool GraphicListPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel
        && (qobject_cast<QComboBox*>(watched) || qobject_cast<QAbstractSpinBox*>(watched)
            || qobject_cast<QTabBar*>(watched))) {
        if (propertyScrollArea && propertyScrollArea->viewport())
            QApplication::sendEvent(propertyScrollArea->viewport(), event);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QSplitterHandle*>(watched)) {
        splitterSaveTimer->stop();
        QTimer::singleShot(0, this, &GraphicListPanel::saveSplitterState);
    }
    return QDockWidget::eventFilter(watched, event);
}
