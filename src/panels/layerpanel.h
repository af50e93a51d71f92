#pragma once

#include <QDockWidget>
#include <QList>
#include <QPoint>
#include <array>
#include <memory>

class MarkDocument;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
struct MarkParams;

// The laser parameters of the document's current layer, its colour, the
// quick layer buttons, copy and paste of a layer's parameters, the job's end
// delay and the layer-parameter files. Every change goes through the
// document's command executor.
class LayerPanel : public QDockWidget
{
    Q_OBJECT
public:
    // The 15 laser fields of a layer, in the order of the block.
    enum class Field {
        Power,
        Speed,
        Frequency,
        RepeatCount,
        KeepPower,
        ReleaseTime,
        JumpSpeed,
        CornerDelay,
        JumpDelay,
        LaserOnDelay,
        LaserOffDelay,
        PulseWidth,
        SimpleMode,
        ZHeight,
        UseLayer0,
    };
    static constexpr int kFieldCount = 15;
    static constexpr int kQuickButtonCount = 8;

    LayerPanel(MarkDocument* document, QWidget* parent = nullptr);
    ~LayerPanel() override;

signals:
    void moveSelectedObjectsToLayer(int slot);

private slots:
    void onLayerComboChanged(int index);
    void onColorButtonClicked();
    void onPowerChanged(double v);
    void onSpeedChanged(double v);
    void onFrequencyChanged(double v);
    void onDocCurrentLayerChanged(int slot);
    void onQuickLayerButtonClicked(int slot);
    void onEditableChanged(bool editable);
    void onSimpleModeToggled(bool on);
    void onSlyComboChanged(int index);
    void onSaveSlyClicked();
    void showLayerContextMenu(QPoint globalPos);
    void onUseLayer0Toggled(bool on);
    void onEndTcChanged(double v);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setupUi();
    void reload();
    void loadParamsToUi(int slot);
    // Writes the committed field into the current layer's block.
    void applyUiToParams(int slot, Field committed);
    void apply(Field committed);
    void refreshQuickButtons();
    void refreshSimpleModeState();
    void refreshUseLayer0State();
    void refreshReleaseTimeWarning();
    void setEditWidgetsEnabled(bool enabled);
    void refreshSlyCombo();
    void showEndDelay();
    void showStatus(const QString& text);
    bool editable() const;
    QDoubleSpinBox* doubleField(Field field) const;
    // The widget's value as a double (check boxes 0 or 1).
    double widgetValue(Field field) const;

    MarkDocument* m_document = nullptr;
    bool m_updating = false;

    QComboBox* slyCombo = nullptr;
    QPushButton* saveSlyButton = nullptr;
    QComboBox* layerCombo = nullptr;
    QPushButton* colorButton = nullptr;
    QList<QPushButton*> quickButtons;
    QSpinBox* repeatSpin = nullptr;
    QCheckBox* useLayer0Check = nullptr;
    QCheckBox* simpleModeCheck = nullptr;
    std::array<QDoubleSpinBox*, kFieldCount> m_doubleFields{};
    QDoubleSpinBox* endTcSpin = nullptr;

    // What each field showed when its layer was last loaded: a commit that
    // left it alone keeps the stored value, even one the field cannot show.
    std::array<double, kFieldCount> m_shown{};

    std::unique_ptr<MarkParams> m_copiedBlock;
    bool m_hasCopiedBlock = false;
};
