#pragma once

#include "controller/cardrecords.h"
#include "controller/markcontroller.h"

#include <QDialog>

class GreyCurveWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Chooses the laser type the card drives (a custom type sends its whole
// configuration block), shows the type the card reports, and edits the
// bitmap grey curve. Type and configuration are applied on "设置" only,
// while the card is connected and idle; the curve applies on every finished
// edit. There is no accept button: every effect has happened on close.
class LaserSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LaserSettingsDialog(MarkController* controller, QWidget* parent = nullptr);
    ~LaserSettingsDialog() override;

    int laserType() const;
    static QString laserTypeToName(ushort type);
    static QString customCfgSummary(const mc_laser_cfg_t& cfg);

public slots:
    void onTypeChanged(int index);
    void onApplyClicked();
    void onCustomConfigClicked();
    void onExitClicked();
    void onControlPointCountChanged(int n);
    void onResetCurveClicked();
    void onLoadCurveClicked();
    void onSaveCurveClicked();
    void onCurveEditingFinished();
    void onConnectionStateChanged(MarkController::ConnectionState state);
    void onControllerLaserTypeChanged(ushort type);

private:
    enum class Banner { Plain, Success, Information, Warning };
    void populateTypes();
    void setEditable(bool on);
    void refreshReadbackLabel();
    void reloadCurveFromController();
    void updateCurveFileLabel();
    void showBanner(const QString& text, Banner style);

    MarkController* m_controller = nullptr;
    bool m_editable = true;
    mc_laser_cfg_t m_customCfg{};
    QLabel* m_banner = nullptr;
    QComboBox* m_typeBox = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_configButton = nullptr;
    QLabel* m_readback = nullptr;
    QLabel* m_typeInfo = nullptr;
    GreyCurveWidget* m_curve = nullptr;
    QSpinBox* m_pointCount = nullptr;
    QLabel* m_curveFile = nullptr;
};
