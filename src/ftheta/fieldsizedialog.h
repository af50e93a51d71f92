#pragma once

#include <QDialog>
#include <QHash>
#include <QMetaObject>
#include <QPointF>
#include <QString>

#include <memory>

class FThetaCorrector;
class FThetaGridView;
class FThetaTable;
class MarkController;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// The calibration dialog of the scan field: field size, galvo wiring and
// parameters, park point (left column); the correction tables in the tables
// folder, the correction algorithm and switch, the measure grid with its
// measurement entry and the test grid marked on the card (right column).
// It is the only place that installs a field correction into the controller;
// what it installed stays there after it closes. The correction choice and
// the test-grid parameters are remembered in the "TARVEX" per-user store.
//
// Every modal box, the name prompt, the save-file prompt and opening a
// folder or manual go through Prompts. Child widgets carry their member
// names as object names.
class FieldSizeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FieldSizeDialog(MarkController* controller, QWidget* parent = nullptr);
    ~FieldSizeDialog() override;

    // A typed name made a file name: trimmed, reserved and control
    // characters as "_", no trailing dots or spaces; empty gives "default".
    static QString sanitizeFileName(const QString& name);

    const std::shared_ptr<FThetaTable>& table() const { return m_table; }
    const std::shared_ptr<FThetaCorrector>& corrector() const { return m_corrector; }
    QString activeTablePath() const { return m_activeTablePath; }
    int selectedPoint() const { return m_selectedPoint; }
    bool isTestGridRunning() const { return m_testGridRunning; }
    FThetaGridView* gridView() const { return m_gridView; }

public slots:
    void onApplyClicked();
    void onExitClicked();
    void onEnableFThetaToggled(bool on);
    void onTableComboChanged(int index);
    void onManageTablesClicked();
    void onNewTableClicked();
    void onDeleteTableClicked();
    void onSetFieldSizeClicked();
    void onGridSpecChanged();
    void onResetTableClicked();
    void onAlgorithmChanged(int index);
    void onMarkTestGridClicked();
    void onAbortTestGridClicked();
    void onTestGridFinished();
    void onGridPointSelected(int index);
    void onRealXChanged(double v);
    void onRealYChanged(double v);
    void onMarkPointFilled();
    void onClearSelectedPoint();
    void onMarkAllFilled();
    void onApplyCorrectionClicked();
    void onClearMeasuresClicked();
    void onSaveTableAsClicked();
    void onVisualizeClicked();
    void onHelpClicked();
    void onIterateModeToggled(bool on);

protected:
    // Esc while the test grid marks stops it as the abort button does and
    // keeps the dialog open; otherwise it closes the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Layout (fieldsizedialog.cpp).
    void setupUi();
    void setupFThetaUi(QVBoxLayout* column);
    QWidget* buildLeftColumn();
    void updateCurrentFieldLabel();

    // Tables (fieldsizedialogtables.cpp).
    void ensureDefaultTable();
    void refreshTableCombo();
    bool selectTableByFileName(const QString& fileName);
    void loadActiveTableToUi();
    // Node counts and area of the active table into their boxes, unnoticed
    // by the boxes' change handlers.
    void showTableGridInBoxes();
    void updateFThetaControlsState();
    void updateCorrectionRatioHint();
    void followTableAlgorithm();
    void dropActiveTable();
    void removeCorrectionFromController();

    // Correction state (fieldsizedialogtables.cpp).
    void saveFThetaState();
    void loadFThetaState();
    // Installs the active pair; false when the controller could not build
    // its lookup table (the pair is then taken out again).
    bool applyActiveTable();

    // Measurement entry and test grid (fieldsizedialogmeasure.cpp).
    void refreshMeasurePanel();
    void refreshStatistics();
    void afterNodeChange();
    void onRealChanged(double v, bool isX);
    void onCorrectionRatioChanged(double v);
    void loadTestGridParams();
    void saveTestGridParams() const;

    MarkController* m_controller = nullptr;
    std::shared_ptr<FThetaTable> m_table;
    std::shared_ptr<FThetaCorrector> m_corrector;
    QString m_activeTablePath;
    QDoubleSpinBox* m_fieldWidthSpin = nullptr;
    QDoubleSpinBox* m_fieldHeightSpin = nullptr;
    QLabel* m_currentFieldLabel = nullptr;
    QPushButton* m_setFieldSizeButton = nullptr;
    QLabel* m_settingsSavedLabel = nullptr;
    QCheckBox* m_swapXYCheck = nullptr;
    QComboBox* m_rotationCombo = nullptr;
    QSpinBox* m_cdnSpin = nullptr;
    QSpinBox* m_syncsSpin = nullptr;
    QDoubleSpinBox* m_parkXSpin = nullptr;
    QDoubleSpinBox* m_parkYSpin = nullptr;
    QDoubleSpinBox* m_parkSpeedSpin = nullptr;
    QCheckBox* m_enableFThetaCheck = nullptr;
    QComboBox* m_algorithmCombo = nullptr;
    QLabel* m_algorithmDescLabel = nullptr;
    QComboBox* m_tableCombo = nullptr;
    QPushButton* m_openFolderButton = nullptr;
    QPushButton* m_newTableButton = nullptr;
    QPushButton* m_deleteTableButton = nullptr;
    QLabel* m_tableInfoLabel = nullptr;
    QSpinBox* m_gridColsSpin = nullptr;
    QSpinBox* m_gridRowsSpin = nullptr;
    QPushButton* m_markTestGridButton = nullptr;
    QDoubleSpinBox* m_testSpeedSpin = nullptr;
    QDoubleSpinBox* m_testPowerSpin = nullptr;
    QDoubleSpinBox* m_testFrequencySpin = nullptr;
    QDoubleSpinBox* m_testReleaseSpin = nullptr;
    QDoubleSpinBox* m_correctionRatioSpin = nullptr;
    QLabel* m_ratioHintLabel = nullptr;
    QPushButton* m_abortTestGridButton = nullptr;
    QLabel* m_fthetaStatusLabel = nullptr;
    FThetaGridView* m_gridView = nullptr;
    int m_selectedPoint = -1;
    QLabel* m_pointCaptionLabel = nullptr;
    QDoubleSpinBox* m_realXSpin = nullptr;
    QDoubleSpinBox* m_realYSpin = nullptr;
    QLabel* m_pointDeltaLabel = nullptr;
    QPushButton* m_markPointFilledButton = nullptr;
    QPushButton* m_clearPointButton = nullptr;
    QLabel* m_filledCountLabel = nullptr;
    QLabel* m_rmsLabel = nullptr;
    QLabel* m_maxErrorLabel = nullptr;
    QPushButton* m_applyCorrectionButton = nullptr;
    QPushButton* m_markAllFilledButton = nullptr;
    QPushButton* m_saveTableAsButton = nullptr;
    QPushButton* m_clearMeasuresButton = nullptr;
    QPushButton* m_resetTableButton = nullptr;
    QCheckBox* m_iterateModeCheck = nullptr;
    QLabel* m_iterateHintLabel = nullptr;
    bool m_testGridRunning = false;
    bool m_updatingPointFields = false;
    bool m_loadingUi = false;
    QPushButton* m_visualizeButton = nullptr;
    QHash<int, QPointF> m_iterationBase;
    QMetaObject::Connection m_testGridConnection;
};
