#pragma once

#include "canvas/objectedits.h"
#include "objects/barcodegenerator.h"

#include <QDialog>

class MarkBarcode;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QWidget;

// The modal dialog through which a barcode is created or edited: content,
// symbology, HRT options, vector or bitmap output, dot style and sizing, with
// a live preview and a module readout. It changes no object; the caller reads
// the getters after Accept.
class BarcodeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BarcodeDialog(QWidget* parent = nullptr);
    BarcodeDialog(const MarkBarcode* barcode, QWidget* parent);
    BarcodeDialog(const BarcodeEditValues& values, QWidget* parent);
    ~BarcodeDialog() override;

    QString text() const;
    int symbology() const;
    int barcodeScale() const;
    bool zintHrt() const;
    bool customHrt() const;
    int hrtMode() const;
    bool showHrt() const { return zintHrt(); }
    bool isBitmap() const;
    int dotStyle() const;
    double dotSizePercent() const;
    double moduleWidthMM() const;
    double barHeightMM() const;
    bool oneDFixedWidth() const;
    double oneDTotalWidthMM() const;
    bool twoDFixedLongSide() const;
    double twoDLongSideMM() const;
    bool hrtSmallText() const;
    bool hrtBoldText() const;
    bool hrtEanGuard() const;
    double hrtTextGap() const;
    BarcodeHrtOptions hrtOptions() const;
    // Everything the getters report, in the form the canvas edits with.
    BarcodeEditValues values() const;

private slots:
    void updatePreview();
    void onSymbologyChanged();
    void onDotStyleChanged();
    void updateModuleInfo();
    void onOneDModeChanged();
    void onTwoDModeChanged();
    void syncHrtOptionsEnabled();
    void openManual();

private:
    void setupUi();
    void populateSymbologies();
    void fillFrom(const BarcodeEditValues& values);
    // Selects the row of this id; a stored id the list lacks gets a row of its
    // own, so OK never changes the barcode's type.
    void selectSymbology(int id);
    void syncDotOptionsEnabled();
    void setRowVisible(QWidget* field, bool visible);
    void sizeWindow();
    void refreshAll();
    BarcodeMetrics metrics() const;
    bool isTwoD() const;

    QComboBox* m_symbologyCombo = nullptr;
    QLineEdit* m_contentEdit = nullptr;
    QSpinBox* m_scaleSpin = nullptr;
    QCheckBox* m_zintHrtCheck = nullptr;
    QCheckBox* m_customHrtCheck = nullptr;
    QCheckBox* m_bitmapCheck = nullptr;
    QComboBox* m_dotStyleCombo = nullptr;
    QDoubleSpinBox* m_dotSizeSpin = nullptr;
    QLabel* m_previewLabel = nullptr;
    QCheckBox* m_oneDFixedWidthCheck = nullptr;
    QDoubleSpinBox* m_oneDTotalWidthSpin = nullptr;
    QDoubleSpinBox* m_moduleWidthSpin = nullptr;
    QDoubleSpinBox* m_barHeightSpin = nullptr;
    QLabel* m_barInfoLabel = nullptr;
    QLabel* m_moduleInfoLabel = nullptr;
    QCheckBox* m_twoDFixedLongSideCheck = nullptr;
    QDoubleSpinBox* m_twoDLongSideSpin = nullptr;
    QLabel* m_twoDInfoLabel = nullptr;
    QPushButton* m_helpButton = nullptr;
    QCheckBox* m_hrtSmallTextCheck = nullptr;
    QCheckBox* m_hrtBoldCheck = nullptr;
    QCheckBox* m_hrtEanGuardCheck = nullptr;
    QDoubleSpinBox* m_hrtTextGapSpin = nullptr;
    QWidget* m_hrtOptionsRow = nullptr;
    QFormLayout* m_form = nullptr;
    QStandardItemModel* m_symbologyModel = nullptr;
};
