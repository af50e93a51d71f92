#pragma once

#include "fonts/fontspec.h"
#include "fonts/strokefontconverter.h"

#include <QDialog>
#include <QFont>
#include <QPainterPath>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TextPreviewWidget;

// The modal dialog in which a text's content, font, layout, spacing,
// alignment and arc options are entered, with a live outline preview. It
// changes no document: callers read the getters after acceptance.
class TextInputDialog : public QDialog
{
    Q_OBJECT
public:
    enum class FontType { System = 0, Shx = 1, Stroke = 2 };

    // The stroke-font conversion of "转单线条字库...": the real converter
    // unless replaced (tests put a quick one in; an empty function restores
    // the real one).
    using StrokeConversion = std::function<bool(const QFont& font, const QString& outputPath,
                                                const StrokeFontConverter::Params& params,
                                                const StrokeFontConverter::ProgressCallback& progress,
                                                const StrokeFontConverter::CancelCallback& cancel)>;
    static void setStrokeConversion(StrokeConversion conversion);

    TextInputDialog(const QFont& font, QWidget* parent = nullptr);
    ~TextInputDialog() override;

    QString text() const;
    void setText(const QString& text);
    FontSpec fontSpec() const;
    void setFontSpec(const FontSpec& s);
    FontType fontType() const;
    void setFontType(FontType type);
    int layoutMode() const;
    void setLayoutMode(int mode);
    double lineSpacing() const;
    void setLineSpacing(double value);
    double charSpacing() const;
    void setCharSpacing(double value);
    int charSpacingMode() const;
    void setCharSpacingMode(int mode);
    int textAlign() const;
    void setTextAlign(int align);
    bool isPerCharFill() const;
    void setPerCharFill(bool on);
    double arcDiameter() const;
    void setArcDiameter(double value);
    double arcBaseAngle() const;
    void setArcBaseAngle(double value);
    bool arcLimitAngle() const;
    void setArcLimitAngle(bool on);
    double arcTotalAngle() const;
    void setArcTotalAngle(double value);
    bool isStrictBaselineAlign() const;
    void setStrictBaselineAlign(bool on);

    // The outline of the current text in s, laid out with the controls'
    // current values, in the font's pixel units.
    QPainterPath buildPreviewPath(const FontSpec& s) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onChooseFont();
    void onTextChanged();
    void onFontTypeChanged(int index);
    void onFontSizeChanged(int px);
    void onLayoutChanged();
    void updateArcUiEnabled();
    void onConvertToStrokeFont();

private:
    void setupUi();
    void applyFontToPreview();
    void refreshNuvFontList();
    void onFontHighlighted(int index);
    void clearHighlightPreview();
    void previewFontUnderCursor();
    void refreshFontInfo();
    void endHighlight();
    void showSizeOf(const FontSpec& s);
    // The remembered system font, ready to become spec: an empty family is
    // "Arial", a size below 1 is fallbackSize.
    FontSpec systemSpecFromRemembered(int fallbackSize) const;
    const FontSpec& activeSpec() const { return highlightActive ? highlightSpec : spec; }
    bool popupVisible() const;

    FontSpec spec;
    FontSpec highlightSpec;
    bool highlightActive = false;
    int highlightIndex = -1;
    QFont systemFont;

    QPlainTextEdit* m_textEdit = nullptr;
    QLineEdit* fontSearch = nullptr;
    QComboBox* fontFilterCombo = nullptr;
    QComboBox* fontTypeCombo = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_convertButton = nullptr;
    QLabel* fontInfo = nullptr;
    QSpinBox* m_sizeSpin = nullptr;
    QComboBox* m_layoutCombo = nullptr;
    QComboBox* m_alignCombo = nullptr;
    QCheckBox* m_strictCheck = nullptr;
    QDoubleSpinBox* m_lineSpacingSpin = nullptr;
    QDoubleSpinBox* m_charSpacingSpin = nullptr;
    QComboBox* m_spacingModeCombo = nullptr;
    QCheckBox* m_perCharCheck = nullptr;
    QGroupBox* m_arcGroup = nullptr;
    QDoubleSpinBox* m_arcDiameterSpin = nullptr;
    QDoubleSpinBox* m_arcBaseAngleSpin = nullptr;
    QCheckBox* m_arcLimitCheck = nullptr;
    QDoubleSpinBox* m_arcTotalSpin = nullptr;
    TextPreviewWidget* m_preview = nullptr;
};
