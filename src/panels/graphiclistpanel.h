#pragma once

#include <QDockWidget>
#include <QHash>
#include <QList>
#include <QSet>
#include <QPair>
#include <QSize>
#include <array>

class FlatTreeWidget;
class MarkDocument;
class MarkObject;
class MarkScene;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsItem;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTreeWidgetItem;
class QTimer;
class QWidget;
struct FillParams;

// The widgets of one fill tab; group g of the shown object is edited in
// tab g.
struct FillGroupWidgets
{
    QComboBox* typeCombo = nullptr;
    QDoubleSpinBox* spacingSpin = nullptr;
    QDoubleSpinBox* angleSpin = nullptr;
    QDoubleSpinBox* insetSpin = nullptr;
    QComboBox* directionCombo = nullptr;
    QComboBox* fillLayerCombo = nullptr;
    QSpinBox* repeatSpin = nullptr;
    QCheckBox* alignCheck = nullptr;
    QCheckBox* walkEdgeCheck = nullptr;
};

// The object list: the document's top-level objects in marking order, a view
// of the canvas that mirrors its selection both ways, with the property area
// of the selected object below it. Dragging rows sets the marking order.
class GraphicListPanel : public QDockWidget
{
    Q_OBJECT
public:
    GraphicListPanel(MarkScene* scene, QWidget* parent = nullptr);
    ~GraphicListPanel() override;

    void refresh();
    static QString itemTypeName(QGraphicsItem* item);
    static QString objectTypeName(const MarkObject* object);
    QList<quint64> currentSelectedIds() const;
    QGraphicsItem* currentItem() const;

    FlatTreeWidget* tree() const { return objectTree; }
    QSplitter* splitterWidget() const { return splitter; }

public slots:
    void restoreSplitterState();
    void saveSplitterState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onSceneSelectionChanged();
    void doSyncSelection();
    void onTreeSelectionChanged();
    void onSceneContentChanged();
    void onTreeRowsMoved();

    // Geometry rows.
    void onPosXEditingFinished();
    void onPosYEditingFinished();
    void onRotationEditingFinished();
    void onWidthEditingFinished();
    void onHeightEditingFinished();
    void onScaleXEditingFinished();
    void onScaleYEditingFinished();
    void onLockAspectToggled(bool locked);
    void onLockEditToggled(bool locked);
    void onOutlineRepeatChanged(int count);
    void onNameEditingFinished();
    // Fill groups.
    void onFillParamsChangedForGroup(int group);
    // Content, bitmap and barcode rows, the object buttons.
    void onTextEditingFinished();
    void onFontButtonClicked();
    void onIsBitmapToggled(bool on);
    void onBitmapFillToggled(bool on);
    void onBidirectionalToggled(bool on);
    void onVerticalScanToggled(bool on);
    void onScanOptimizeToggled(bool on);
    void onBitmapInvertToggled(bool on);
    void onBitmapLayerChanged();
    void onDpiHEditingFinished();
    void onDpiVEditingFinished();
    void onLongSideMMEditingFinished();
    void onSourceLongSidePxEditingFinished();
    void onBarHeightMMEditingFinished();
    void onApplySourceSizeClicked();
    void onEditObjectClicked();
    void onNumberingSettingsClicked();

private:
    void setupUi();
    void onItemGeometryChanged(QGraphicsItem* item);
    // Repaints the row when it is on screen and shows its object otherwise
    // than it is now.
    void updateRowIfChanged(QTreeWidgetItem* row);
    void onDocumentAboutToReset();
    // The rows stand: those on screen show their objects' new values.
    void keepRows();
    // The first and last row on screen, found once for a burst of changes
    // (a move of a thousand objects reports each).
    QPair<int, int> rowsOnScreen();
    // Follows what the document reports of its objects between refreshes.
    void watchDocument(MarkDocument* document);
    // No changed object went into a group or out of one, or to a barcode.
    bool changedObjectsKeepTheirRows(const MarkDocument* document) const;
    // A top-level object of the canvas that is not a barcode's own text.
    bool isListed(const MarkObject* object) const;
    // Rows for the next pending ids; true when rows are still to come.
    bool appendPendingRows(qsizetype count);
    // One more slice of the refresh numbered `count`, the next one queued.
    void appendNextSlice(quint64 count);
    void queueSelectionSync();
    // The property area of the selected object.
    QLabel* captionLabel(const QString& text, QWidget* parent) const;
    // Two captioned fields in columns 0 to 3 of a grid row.
    void addFieldPair(QGridLayout* grid, int row, const QString& first, QWidget* firstField, const QString& second,
                      QWidget* secondField) const;
    void buildObjectSection(QWidget* page, QGridLayout* grid);
    QWidget* buildNumberingRow(QWidget* page);
    QGroupBox* buildFillGroupBox(QWidget* page);
    QWidget* buildFillTab(int group);
    QWidget* buildBitmapTab();
    void connectPropertyWidgets();
    // `selected` is the canvas's count of selected items when the caller
    // has it at hand.
    void updatePropertyArea(QGraphicsItem* item, int selected = -1);
    void showMultiSelection(int count);
    void showContentRow(MarkObject* object);
    void showBitmapRows(MarkObject* object);
    void clearPropertyArea();
    void setPropertyWidgetsEnabled(bool enabled);
    void updateNumberingSummary();
    void loadFillGroup(int group, const FillParams& fp);
    void resetFillGroups();
    void updateFillGroupWidgetsEnabled(int group);
    void refreshAlignEnabledForGroup(int group);
    void refreshFillTabColors();
    void applyFillGroupAtOnce(int group);
    void onFillFirstToggled(bool on);
    void flushPendingFillGroups();
    // The shown object, or null (always while several are selected).
    MarkObject* shownObject() const;
    void editSize(bool width, double value);
    void editScale(bool x, double value);
    void editMultiPosition(bool x, double value);
    void editMultiSize(bool width, double value);
    void editDotSpacing(bool horizontal);
    void showSourceLongSide(MarkObject* object);
    QSize computeSourceAlignedDpi(const MarkObject* object) const;
    void applySourceSizeDpi(MarkObject* object);

    MarkScene* m_scene = nullptr;
    FlatTreeWidget* objectTree = nullptr;
    QScrollArea* propertyScrollArea = nullptr;
    QWidget* propertyPage = nullptr;
    QSplitter* splitter = nullptr;
    QTimer* splitterSaveTimer = nullptr;
    bool splitterRestored = false;
    quint64 currentObjectId = 0;
    bool updating = false;
    bool selectionSyncPending = false;
    // A long list is filled in slices: the ids still to get rows, the
    // selection to keep, and a count that outdates the slices of an earlier
    // refresh.
    QList<quint64> pendingRowIds;
    qsizetype pendingRowNext = 0;
    QSet<quint64> pendingRowSelection;
    // The rows by their objects' ids.
    QHash<quint64, QTreeWidgetItem*> rowsById;
    quint64 refreshCount = 0;
    bool refreshQueued = false;
    bool multiPropertyUpdateQueued = false;
    // What may have changed the rows since they were last found to be the
    // listed objects in marking order: the ids the document reported
    // changed, or anything else (an object added or removed, rows moved).
    MarkDocument* watchedDocument = nullptr;
    QList<QMetaObject::Connection> documentConnections;
    QSet<quint64> changedSinceRefresh;
    bool rowsMayDiffer = true;
    QPair<int, int> shownRowsFound{-1, -2};
    std::array<int, 3> shownRowsKey{}; // scroll position, viewport height, row count
    bool shownRowsKnown = false;
    quint64 listedOrderRevision = 0;
    // The canvas selection the rows' selection was last made to show; good
    // until the rows or their selection change otherwise.
    QSet<quint64> syncedSelection;
    bool selectionSynced = false;

    QLabel* typeLabel = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* contentEdit = nullptr;
    QPushButton* fontButton = nullptr;
    QDoubleSpinBox* posXSpin = nullptr;
    QDoubleSpinBox* posYSpin = nullptr;
    QDoubleSpinBox* widthSpin = nullptr;
    QDoubleSpinBox* heightSpin = nullptr;
    QDoubleSpinBox* scaleXSpin = nullptr;
    QDoubleSpinBox* scaleYSpin = nullptr;
    QDoubleSpinBox* rotationSpin = nullptr;
    QCheckBox* lockAspectCheck = nullptr;
    QCheckBox* lockEditCheck = nullptr;
    QLabel* numberingSummaryLabel = nullptr;
    QPushButton* numberingSettingsButton = nullptr;
    QPushButton* editObjectButton = nullptr;

    QCheckBox* fillFirstCheck = nullptr;
    QSpinBox* outlineRepeatSpin = nullptr;
    QTabWidget* fillTabs = nullptr;
    FillGroupWidgets fillGroups[3];
    QCheckBox* isBitmapCheck = nullptr;
    QCheckBox* bitmapFillCheck = nullptr;
    QComboBox* bitmapLayerCombo = nullptr;
    QDoubleSpinBox* barHeightMMSpin = nullptr;
    QSpinBox* dpiHSpin = nullptr;
    QSpinBox* dpiVSpin = nullptr;
    QCheckBox* bidirectionalCheck = nullptr;
    QCheckBox* verticalScanCheck = nullptr;
    QCheckBox* scanOptimizeCheck = nullptr;
    QCheckBox* bitmapInvertCheck = nullptr;
    QDoubleSpinBox* longSideMMSpin = nullptr;
    QSpinBox* sourceLongSidePxSpin = nullptr;
    QLabel* sourceSizeLabel = nullptr;
    QLabel* sourceAlignedDpiLabel = nullptr;
    QPushButton* applySourceSizeButton = nullptr;
    QTimer* fillDebounceTimer = nullptr;

    int lastSelectionCount = 0;
    double multiRotation = 0.0;
    bool rememberedAlign[3] = {false, false, false};
    QSet<int> pendingFillGroups;
};
