#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QSpinBox;

// Edits the path-precision settings: short-segment merging, corner-delay
// filtering, the simple marking mode and the weld and crop tolerances.
// Lengths are edited in whole micrometres and stored in millimetres; only OK
// writes, every setting in one fixed order.
class PathPrecisionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PathPrecisionDialog(QWidget* parent = nullptr);

public slots:
    void onOkClicked();
    void onRestoreDefaultsClicked();
    void onHelpClicked();
    void onPrecisionEnabledToggled(bool on);
    void onMinSegFromSpeedToggled(bool on);
    void onCornerEnabledToggled(bool on);
    void onMergeCriterionChanged(int index);
    void onSimpleModeToggled(bool on);

private:
    void loadFromSettings();
    void applyToSettings();
    void refreshEnabledState();

    QCheckBox* m_precisionEnabled = nullptr;
    QGroupBox* m_mergeGroup = nullptr;
    QGroupBox* m_cornerGroup = nullptr;
    QCheckBox* m_minSegFromSpeed = nullptr;
    QSpinBox* m_minSegment = nullptr;
    QLabel* m_autoLabel = nullptr;
    QComboBox* m_criterion = nullptr;
    QLabel* m_criterionHint = nullptr;
    QLabel* m_cutFactorLabel = nullptr;
    QDoubleSpinBox* m_cutFactor = nullptr;
    QLabel* m_sagittaLabel = nullptr;
    QSpinBox* m_sagitta = nullptr;
    QLabel* m_sagittaHint = nullptr;
    QSpinBox* m_mergeAngle = nullptr;
    QCheckBox* m_cornerEnabled = nullptr;
    QSpinBox* m_cornerAngle = nullptr;
    QCheckBox* m_simpleMode = nullptr;
    QLabel* m_preFireLabel = nullptr;
    QSpinBox* m_preFire = nullptr;
    QLabel* m_preFireHint = nullptr;
    QLabel* m_preheatLabel = nullptr;
    QSpinBox* m_preheat = nullptr;
    QLabel* m_preheatHint = nullptr;
    QSpinBox* m_weld = nullptr;
    QSpinBox* m_crop = nullptr;
};
