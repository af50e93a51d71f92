#pragma once

#include "numbering/numberingconfig.h"

#include <QDialog>
#include <QList>
#include <QString>

class INumberSource;
class MarkDocument;
struct SourceConfig;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

// Edits the numbering of the selected texts and barcodes: on or off, the
// number source, the template, the sequence, with a live preview of the next
// text, the current value, a reset to the start value, the source's status
// with a connect button, the source manager and the manual. It reads the
// first object's configuration and writes the edited one to the first or
// all objects, each Apply, OK and Reset as one undo step.
class NumberingSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    struct TemplateEntry
    {
        QString name;
        QString format;
        QString prefix;
        QString suffix;
        int padding = -1; // -1: leaves the padding alone
        QString description;
        bool isCustom = false;
    };

    NumberingSettingsDialog(MarkDocument* document, const QList<quint64>& ids, QWidget* parent = nullptr);
    ~NumberingSettingsDialog() override;

    // How the operator knows a source, here and in the source manager:
    // its name and kind; an object's own counter also names its object
    // ("SN（对象私有 · 文字 #3）"), so that counters of one name can be told apart.
    static QString sourceLabel(const SourceConfig& config, const INumberSource* source,
                               const MarkDocument* document);

private slots:
    void onFormatTextChanged();
    void onPaddingChanged(int newPadding);
    void onTemplateChanged(int idx);
    void onManageSources();
    void onReset();
    void onApply();
    void onOk();
    void onHelp();
    void onConnectSource();

private:
    void initTemplates();
    void setupUi();
    void loadFromObjects();
    void refreshSourceCombo();
    void refreshStatusLabel();
    void updateConnectButtonState();
    NumberingConfig buildConfigFromFields() const;
    // Warns, with several targets, that a source with a counter of its own
    // gives each of them a value of its own.
    void refreshSharedSourceWarning();
    void setFieldsEnabled(bool enabled);

    int detectTemplateIndexFromFormat(const NumberingConfig& cfg) const;
    void updateTemplateAndPreview();
    void refreshPreview();
    void refreshCurrentValueLabel();
    bool nextDisplayText(const NumberingConfig& cfg, QString* text) const;
    // What the first target gets from cfg's source in the next round, with
    // cfg applied to every target; empty when the source gives nothing.
    QString peekForTargets(const NumberingConfig& cfg) const;

    void applyConfigToAll();
    void reloadPendingConfigFromObject(quint64 id);
    QList<quint64> targets() const;
    // False after telling the operator, while a job holds the document or
    // the sources: nothing written then would be followed.
    bool editsAllowed();
    // False after the warning when the fields give no valid configuration.
    bool checkValid(const NumberingConfig& cfg);
    // The part of the reset question after its first line, for the source of f.
    QString resetConsequences(const NumberingConfig& f) const;
    void writeText(quint64 id, const QString& text);

    MarkDocument* m_document = nullptr;
    QList<quint64> m_ids;
    bool m_several = false;

    QCheckBox* m_enableBox = nullptr;
    QLabel* m_enableHint = nullptr;
    QComboBox* m_sourceCombo = nullptr;
    QPushButton* m_manageButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_connectButton = nullptr;
    QComboBox* m_templateCombo = nullptr;
    QLabel* m_templateDescription = nullptr;
    QLineEdit* m_formatEdit = nullptr;
    QLineEdit* m_prefixEdit = nullptr;
    QLineEdit* m_suffixEdit = nullptr;
    QSpinBox* m_paddingSpin = nullptr;
    QLabel* m_formatHelp = nullptr;
    QLabel* m_previewLabel = nullptr;
    QLabel* m_previewHint = nullptr;
    QLineEdit* m_startEdit = nullptr;
    QLineEdit* m_stepEdit = nullptr;
    QLabel* m_currentValueLabel = nullptr;
    QPushButton* m_resetButton = nullptr;
    QCheckBox* m_applyToAllBox = nullptr;
    QLabel* m_selectionLabel = nullptr;
    QLabel* m_shareHint = nullptr;
    QLabel* m_sharedSourceWarning = nullptr; // only with several ids
    QDialogButtonBox* m_buttonBox = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_scrollContent = nullptr;

    NumberingConfig m_pending;
    bool m_updating = false;
    QList<TemplateEntry> m_templates;
    int m_customTemplateIndex = -1;
};
