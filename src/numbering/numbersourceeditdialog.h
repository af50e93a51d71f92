#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QRegularExpression;
class QSpinBox;

// Adds one number source or edits an existing one: its logical id, its type
// and the parameters of that type. It accepts itself only once the named
// counter store or the source pool has taken the change.
class NumberingSourceEditDialog : public QDialog
{
    Q_OBJECT

public:
    // An empty id adds a source.
    explicit NumberingSourceEditDialog(const QString& logicalId, QWidget* parent = nullptr);

    // The one pattern of logical ids that every source dialog types against.
    static const QRegularExpression& logicalIdPattern();

private slots:
    void onTypeChanged();
    void onOk();

private:
    void setupUi();
    void loadExisting();
    void updateLocalFileHint();
    bool ensureNamedLocalSource(QString* name, QString* error);
    bool askOtherName(const QString& entered, QString* name, QString* error);
    // The parameters of the current type over the stored ones, or false after
    // a warning.
    bool buildParams(const QString& type, QJsonObject* params);
    void selectBaudRate(qint64 rate);
    void showError(const QString& text);

    QString m_editedId;
    bool m_editMode = false;
    // The parameters the edited source was stored with: keys the dialog does
    // not show (data bits, parity, ...) go back unchanged.
    QJsonObject m_storedParams;

    QLineEdit* m_idEdit = nullptr;
    QComboBox* m_typeBox = nullptr;
    QFormLayout* m_paramForm = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QLabel* m_hintLabel = nullptr;

    QLineEdit* m_csvPath = nullptr;
    QLineEdit* m_csvDelimiter = nullptr;
    QSpinBox* m_csvColumn = nullptr;
    QCheckBox* m_csvHeader = nullptr;
    QCheckBox* m_csvLoop = nullptr;

    QComboBox* m_serialPort = nullptr;
    QComboBox* m_serialBaud = nullptr;
    QSpinBox* m_serialTimeout = nullptr;

    QLineEdit* m_netHost = nullptr;
    QSpinBox* m_netPort = nullptr;
    QSpinBox* m_netTimeout = nullptr;
};
