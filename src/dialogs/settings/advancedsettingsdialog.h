#pragma once

#include <QDialog>

class MarkDocument;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The application switches outside the network, laser and I/O dialogs,
// written on OK only, and the factory layer reset, which acts at once.
class AdvancedSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AdvancedSettingsDialog(MarkDocument* doc = nullptr, QWidget* parent = nullptr);

private slots:
    void onAccepted();
    void onResetLayerDefaults();

private:
    void fitToScreen(QWidget* content, QWidget* buttons);

    MarkDocument* m_document = nullptr;
    QCheckBox* m_lockBox = nullptr;
    QCheckBox* m_freezeBox = nullptr;
    QCheckBox* m_rpcTestBox = nullptr;
    QLabel* m_freezeHint = nullptr;
    QDoubleSpinBox* m_previewSpeedBox = nullptr;
    QCheckBox* m_guideAdjustBox = nullptr;
    QDoubleSpinBox* m_guideStepBox = nullptr;
    QDoubleSpinBox* m_keyStepBox = nullptr;
    QPushButton* m_resetButton = nullptr;
    QCheckBox* m_objectOrderBox = nullptr;
};
