#pragma once

#include <QDockWidget>
#include <QList>

class FlatTreeWidget;
class MarkScene;
class QGraphicsItem;
class QScrollArea;
class QSplitter;
class QTimer;
class QWidget;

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
    static QString itemDisplayText(QGraphicsItem* item, int row);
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

private:
    void setupUi();
    void onItemGeometryChanged(QGraphicsItem* item);
    void onDocumentAboutToReset();
    void queueSelectionSync();
    // The property area of the selected object.
    void updatePropertyArea(QGraphicsItem* item);
    void clearPropertyArea();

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
};
