#include "numbering/numbersourceeditdialog.h"

#include "dialogs/settings/dialogfit.h"

#include "canvas/prompts.h"
#include "numbering/namedcountersource.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numberingtexts.h"
#include "numbering/numbersourcepool.h"
#include "serial/serialportconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

const QLatin1String kLocal("local");
const int kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 921600};
const int kDefaultBaud = 115200;
const int kDefaultTimeoutMs = 3000;
const int kDefaultNetPort = 8888;

QString stringOf(const QJsonObject& params, const char* key, const QString& fallback)
{
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

qint64 numberOf(const QJsonObject& params, const char* key, qint64 fallback)
{
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
}

bool boolOf(const QJsonObject& params, const char* key, bool fallback)
{
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

// Shown clamped to the box's range, and saved so.
void setClamped(QSpinBox* box, qint64 value)
{
    box->setValue(int(std::clamp<qint64>(value, box->minimum(), box->maximum())));
}

QSpinBox* timeoutBox(QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(100, 30000);
    box->setValue(kDefaultTimeoutMs);
    box->setSuffix(QStringLiteral(" ms"));
    return box;
}

} // namespace

const QRegularExpression& NumberingSourceEditDialog::logicalIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern;
}

NumberingSourceEditDialog::NumberingSourceEditDialog(const QString& logicalId, QWidget* parent)
    : QDialog(parent)
    , m_editedId(logicalId)
    , m_editMode(!logicalId.isEmpty())
{
    setWindowTitle(m_editMode ? tr("编辑数据源") : tr("添加数据源"));
    setMinimumWidth(400);
    setupUi();
    loadExisting();
}

void NumberingSourceEditDialog::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    m_idEdit = new QLineEdit(this);
    m_idEdit->setObjectName(QStringLiteral("idEdit"));
    m_idEdit->setPlaceholderText(tr("如 serial-main，仅字母、数字、_、-"));
    m_idEdit->setValidator(new QRegularExpressionValidator(logicalIdPattern(), m_idEdit));
    if (m_editMode) {
        m_idEdit->setText(m_editedId);
        m_idEdit->setReadOnly(true);
    }
    head->addRow(tr("logicalId:"), m_idEdit);

    m_typeBox = new QComboBox(this);
    m_typeBox->setObjectName(QStringLiteral("typeBox"));
    m_typeBox->addItem(tr("local（本地计数器）"), QStringLiteral("local"));
    m_typeBox->addItem(tr("csv（CSV 文件）"), QStringLiteral("csv"));
    m_typeBox->addItem(tr("serial（串口）"), QStringLiteral("serial"));
    m_typeBox->addItem(tr("network（网口 TCP）"), QStringLiteral("network"));
    if (m_editMode) {
        m_typeBox->setEnabled(false);
        m_typeBox->setToolTip(tr("类型不可修改，请删除后重新添加"));
    }
    head->addRow(tr("类型:"), m_typeBox);
    layout->addLayout(head);

    m_paramForm = new QFormLayout;
    m_paramForm->setObjectName(QStringLiteral("paramForm"));
    layout->addLayout(m_paramForm);
    onTypeChanged();

    layout->addStretch();
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(m_buttons);

    connect(m_typeBox, &QComboBox::currentIndexChanged, this, &NumberingSourceEditDialog::onTypeChanged);
    connect(m_idEdit, &QLineEdit::textChanged, this, &NumberingSourceEditDialog::updateLocalFileHint);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &NumberingSourceEditDialog::onOk);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void NumberingSourceEditDialog::onTypeChanged()
{
    while (m_paramForm->rowCount() > 0)
        m_paramForm->removeRow(0);
    m_hintLabel = nullptr;
    m_csvPath = m_csvDelimiter = nullptr;
    m_csvColumn = nullptr;
    m_csvHeader = m_csvLoop = nullptr;
    m_serialPort = m_serialBaud = nullptr;
    m_serialTimeout = nullptr;
    m_netHost = nullptr;
    m_netPort = m_netTimeout = nullptr;

    const QString type = m_typeBox->currentData().toString();
    if (type == QLatin1String("csv")) {
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        m_csvPath = new QLineEdit(row);
        m_csvPath->setObjectName(QStringLiteral("csvPath"));
        m_csvPath->setPlaceholderText(QStringLiteral("C:/data/sn.csv"));
        auto* browse = new QPushButton(tr("浏览..."), row);
        rowLayout->addWidget(m_csvPath, 1);
        rowLayout->addWidget(browse);
        connect(browse, &QPushButton::clicked, this, [this] {
            const QString path = Prompts::instance().openFileName(this, tr("选择 CSV 文件"), m_csvPath->text(),
                                                                  tr("CSV/文本 (*.csv *.txt);;所有文件 (*)"));
            if (!path.isEmpty() && m_csvPath)
                m_csvPath->setText(path);
        });
        m_paramForm->addRow(tr("文件路径:"), row);

        m_csvDelimiter = new QLineEdit(QStringLiteral(","), this);
        m_csvDelimiter->setObjectName(QStringLiteral("csvDelimiter"));
        m_csvDelimiter->setToolTip(tr("默认逗号；制表符可填 \\t"));
        m_paramForm->addRow(tr("分隔符:"), m_csvDelimiter);

        m_csvColumn = new QSpinBox(this);
        m_csvColumn->setObjectName(QStringLiteral("csvColumn"));
        m_csvColumn->setRange(-1, 100);
        m_csvColumn->setValue(-1);
        m_csvColumn->setSpecialValueText(tr("整行"));
        m_paramForm->addRow(tr("取值列:"), m_csvColumn);

        m_csvHeader = new QCheckBox(tr("首行为表头（跳过）"), this);
        m_csvHeader->setObjectName(QStringLiteral("csvHeader"));
        m_paramForm->addRow(m_csvHeader);
        m_csvLoop = new QCheckBox(tr("读完循环"), this);
        m_csvLoop->setObjectName(QStringLiteral("csvLoop"));
        m_paramForm->addRow(m_csvLoop);
    } else if (type == QLatin1String("serial")) {
        m_serialPort = new QComboBox(this);
        m_serialPort->setObjectName(QStringLiteral("serialPort"));
        m_serialPort->setEditable(true);
        for (const SerialPortEntry& port : SerialPortEnumerator::ports())
            m_serialPort->addItem(QStringLiteral("%1 (%2)").arg(port.portName, port.description), port.portName);
        m_paramForm->addRow(tr("串口:"), m_serialPort);

        m_serialBaud = new QComboBox(this);
        m_serialBaud->setObjectName(QStringLiteral("serialBaud"));
        for (int rate : kBaudRates)
            m_serialBaud->addItem(QString::number(rate), rate);
        m_serialBaud->setCurrentIndex(m_serialBaud->findData(kDefaultBaud));
        m_paramForm->addRow(tr("波特率:"), m_serialBaud);

        m_serialTimeout = timeoutBox(this);
        m_serialTimeout->setObjectName(QStringLiteral("serialTimeout"));
        m_paramForm->addRow(tr("超时:"), m_serialTimeout);
    } else if (type == QLatin1String("network")) {
        m_netHost = new QLineEdit(QStringLiteral("127.0.0.1"), this);
        m_netHost->setObjectName(QStringLiteral("netHost"));
        m_paramForm->addRow(tr("主机/IP:"), m_netHost);
        m_netPort = new QSpinBox(this);
        m_netPort->setObjectName(QStringLiteral("netPort"));
        m_netPort->setRange(1, 65535);
        m_netPort->setValue(kDefaultNetPort);
        m_paramForm->addRow(tr("端口:"), m_netPort);
        m_netTimeout = timeoutBox(this);
        m_netTimeout->setObjectName(QStringLiteral("netTimeout"));
        m_paramForm->addRow(tr("超时:"), m_netTimeout);
    }

    m_hintLabel = new QLabel(this);
    m_hintLabel->setObjectName(QStringLiteral("hintLabel"));
    m_hintLabel->setWordWrap(true);
    m_hintLabel->setTextFormat(Qt::PlainText);
    m_hintLabel->setStyleSheet(QStringLiteral("color:#666;"));
    m_paramForm->addRow(tr("源文件:"), m_hintLabel);
    updateLocalFileHint();
}

void NumberingSourceEditDialog::updateLocalFileHint()
{
    if (!m_hintLabel)
        return;
    const QString name = m_idEdit->text().trimmed();
    NamedSourceStore* store = NamedSourceStore::instance();
    if (name.isEmpty())
        m_hintLabel->setText(tr("文件名 = 源名：创建后位于 <exe>\\numbering_sources\\<名字>.vts"));
    else if (name == kLocal)
        m_hintLabel->setText(tr("'local' 为内置保留名，请换一个名字"));
    else if (store->fileExists(name))
        m_hintLabel->setText(tr("已存在：%1\n确定时会提示：使用现有 / 覆盖 / 另存为").arg(store->filePathFor(name)));
    else
        m_hintLabel->setText(tr("将创建：%1").arg(store->filePathFor(name)));
    // The rows and the hint change with the type and the name.
    growToContentsLater(this);
}

void NumberingSourceEditDialog::selectBaudRate(qint64 rate)
{
    int index = m_serialBaud->findData(int(rate));
    if (index < 0 && rate > 0 && rate <= std::numeric_limits<qint32>::max()) {
        // A rate outside the list is the device's and stays: listed in order.
        index = 0;
        while (index < m_serialBaud->count() && m_serialBaud->itemData(index).toLongLong() < rate)
            ++index;
        m_serialBaud->insertItem(index, QString::number(rate), int(rate));
    }
    if (index >= 0)
        m_serialBaud->setCurrentIndex(index);
}

void NumberingSourceEditDialog::loadExisting()
{
    if (!m_editMode)
        return;
    const QList<SourceConfig> all = NumberingSourcePool::instance()->allSources();
    const auto it = std::find_if(all.cbegin(), all.cend(),
                                 [this](const SourceConfig& c) { return c.logicalId == m_editedId; });
    if (it == all.cend())
        return;
    const int typeIndex = m_typeBox->findData(it->type);
    if (typeIndex >= 0)
        m_typeBox->setCurrentIndex(typeIndex);
    if (m_typeBox->currentData().toString() != it->type)
        return;
    m_storedParams = it->params;
    const QJsonObject& p = it->params;
    if (it->type == QLatin1String("csv")) {
        m_csvPath->setText(stringOf(p, "filePath", QString()));
        m_csvDelimiter->setText(stringOf(p, "delimiter", QStringLiteral(",")));
        setClamped(m_csvColumn, numberOf(p, "valueColumn", -1));
        m_csvHeader->setChecked(boolOf(p, "hasHeader", false));
        m_csvLoop->setChecked(boolOf(p, "loop", false));
    } else if (it->type == QLatin1String("serial")) {
        const QString port = stringOf(p, "portName", QString());
        int index = m_serialPort->findData(port);
        if (index < 0) {
            m_serialPort->addItem(port, port);
            index = m_serialPort->count() - 1;
        }
        m_serialPort->setCurrentIndex(index);
        selectBaudRate(numberOf(p, "baudRate", kDefaultBaud));
        setClamped(m_serialTimeout, numberOf(p, "timeoutMs", kDefaultTimeoutMs));
    } else if (it->type == QLatin1String("network")) {
        m_netHost->setText(stringOf(p, "host", QString()));
        setClamped(m_netPort, numberOf(p, "port", kDefaultNetPort));
        setClamped(m_netTimeout, numberOf(p, "timeoutMs", kDefaultTimeoutMs));
    }
}

void NumberingSourceEditDialog::showError(const QString& text)
{
    Prompts::instance().warning(this, tr("错误"), text);
}

bool NumberingSourceEditDialog::buildParams(const QString& type, QJsonObject* params)
{
    *params = m_storedParams;
    if (type == QLatin1String("csv")) {
        const QString path = m_csvPath->text().trimmed();
        if (path.isEmpty()) {
            showError(tr("请先选择或填写 CSV 文件路径"));
            return false;
        }
        params->insert(QStringLiteral("filePath"), path);
        params->insert(QStringLiteral("delimiter"), m_csvDelimiter->text());
        params->insert(QStringLiteral("valueColumn"), m_csvColumn->value());
        params->insert(QStringLiteral("hasHeader"), m_csvHeader->isChecked());
        params->insert(QStringLiteral("loop"), m_csvLoop->isChecked());
    } else if (type == QLatin1String("serial")) {
        QString port = m_serialPort->currentData().toString().trimmed();
        if (port.isEmpty())
            port = m_serialPort->currentText().trimmed();
        if (port.isEmpty()) {
            showError(tr("请选择或填写串口"));
            return false;
        }
        params->insert(QStringLiteral("portName"), port);
        params->insert(QStringLiteral("baudRate"), m_serialBaud->currentData().toInt());
        params->insert(QStringLiteral("timeoutMs"), m_serialTimeout->value());
    } else if (type == QLatin1String("network")) {
        const QString host = m_netHost->text().trimmed();
        if (host.isEmpty()) {
            showError(tr("请填写主机/IP"));
            return false;
        }
        params->insert(QStringLiteral("host"), host);
        params->insert(QStringLiteral("port"), m_netPort->value());
        params->insert(QStringLiteral("timeoutMs"), m_netTimeout->value());
    } else {
        *params = QJsonObject();
    }
    return true;
}

void NumberingSourceEditDialog::onOk()
{
    const QString id = m_idEdit->text().trimmed();
    if (id.isEmpty()) {
        showError(tr("logicalId 不能为空"));
        return;
    }
    const QString type = m_typeBox->currentData().toString();
    if (type.isEmpty()) {
        showError(tr("请选择类型"));
        return;
    }
    QJsonObject params;
    if (!buildParams(type, &params))
        return;

    NumberingSourcePool* pool = NumberingSourcePool::instance();
    QString error;
    if (type == kLocal) {
        if (id == kLocal) {
            showError(tr("'local' 为内置保留名，请换一个名字"));
            return;
        }
        if (dynamic_cast<NamedCounterSource*>(pool->getSource(id).get())) {
            accept();
            return;
        }
        QString name;
        if (!ensureNamedLocalSource(&name, &error)) {
            if (!error.isEmpty())
                Prompts::instance().warning(this, tr("操作失败"), NumberingTexts::shown(error));
            return;
        }
        if (m_editMode) {
            SourceConfig config;
            config.logicalId = name;
            config.type = kLocal;
            if (!pool->updateSource(config, &error)) {
                Prompts::instance().warning(this, tr("操作失败"), NumberingTexts::shown(error));
                return;
            }
        }
        accept();
        return;
    }

    SourceConfig config;
    config.logicalId = id;
    config.type = type;
    config.params = params;
    const bool ok = m_editMode ? pool->updateSource(config, &error) : pool->addSource(config, &error);
    if (!ok) {
        Prompts::instance().warning(this, tr("操作失败"), NumberingTexts::shown(error));
        return;
    }
    accept();
}

bool NumberingSourceEditDialog::ensureNamedLocalSource(QString* name, QString* error)
{
    const QString entered = m_idEdit->text().trimmed();
    if (name)
        *name = entered;
    NamedSourceStore* store = NamedSourceStore::instance();
    if (!store->fileExists(entered))
        return store->create(entered, false, error) != nullptr;

    QMessageBox box(QMessageBox::Question, tr("源文件已存在"),
                    tr("源文件已存在：\n%1\n\n请选择处理方式：").arg(store->filePathFor(entered)),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QAbstractButton* useExisting = box.addButton(tr("使用现有（继续其号）"), QMessageBox::AcceptRole);
    QAbstractButton* overwrite = box.addButton(tr("覆盖（重置）"), QMessageBox::DestructiveRole);
    QAbstractButton* saveAs = box.addButton(tr("另存为..."), QMessageBox::ActionRole);
    box.addButton(tr("取消"), QMessageBox::RejectRole);
    Prompts::instance().runDialog(&box);
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == useExisting)
        return store->ensureLoaded(entered, error) != nullptr;
    if (clicked == overwrite)
        return store->create(entered, true, error) != nullptr;
    if (clicked == saveAs)
        return askOtherName(entered, name, error);
    return false;
}

bool NumberingSourceEditDialog::askOtherName(const QString& entered, QString* name, QString* error)
{
    NamedSourceStore* store = NamedSourceStore::instance();
    Prompts& prompts = Prompts::instance();
    const QString title = tr("另存为");
    QString last = entered;
    for (;;) {
        bool ok = false;
        last = prompts.textInput(this, title, tr("新的源名（同时作为文件名）："), last, &ok);
        if (!ok)
            return false;
        const QString other = last.trimmed();
        if (other.isEmpty() || other == entered) {
            prompts.warning(this, title, tr("请换一个不同的名字。"));
            continue;
        }
        if (other == kLocal) {
            prompts.warning(this, title, tr("'local' 为内置保留名。"));
            continue;
        }
        if (store->fileExists(other)) {
            prompts.warning(this, title, tr("该名字已存在，请换一个。"));
            continue;
        }
        QString reason;
        if (!store->create(other, false, &reason)) {
            prompts.warning(this, title, NumberingTexts::shown(reason));
            // Already shown: the caller has nothing more to say.
            if (error)
                error->clear();
            return false;
        }
        m_idEdit->setText(other);
        if (name)
            *name = other;
        return true;
    }
}
