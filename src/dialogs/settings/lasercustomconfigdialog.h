#pragma once

#include "controller/cardrecords.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Edits the configuration block a custom laser type (bit 15 set) sends to
// the card: interface lines, DA channels, switching, Q polarity and the
// preparation time. Validates live and shows the masks the card will
// derive; stores and sends nothing itself.
class LaserCustomConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LaserCustomConfigDialog(const mc_laser_cfg_t& cfg, QWidget* parent = nullptr);

    static mc_laser_cfg_t defaults();
    void loadFrom(const mc_laser_cfg_t& cfg);
    mc_laser_cfg_t buildFromUi() const;
    bool validate() const;
    // All zero until accepted.
    const mc_laser_cfg_t& config() const { return m_result; }

public slots:
    void onFieldChanged();
    void onResetClicked();
    void onAcceptClicked();

private:
    mc_laser_cfg_t m_result{};
    QCheckBox* m_autoLatch = nullptr;
    QCheckBox* m_daA = nullptr;
    QCheckBox* m_daB = nullptr;
    QCheckBox* m_typeD = nullptr;
    QCheckBox* m_typeE = nullptr;
    QCheckBox* m_loopBack = nullptr;
    QComboBox* m_qPole = nullptr;
    QCheckBox* m_byQPrr = nullptr;
    QCheckBox* m_byEmPa = nullptr;
    QSpinBox* m_onlineDelay = nullptr;
    QLabel* m_masks = nullptr;
    QLabel* m_validation = nullptr;
    QPushButton* m_ok = nullptr;
};
