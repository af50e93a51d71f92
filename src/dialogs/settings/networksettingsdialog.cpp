/*
 * Builds a dialog that picks the local bind address, the controller's address and port, and the
 * RPC listen address and port. The widgets are created first, then one loader fills them, both at
 * the start from the saved settings and later on a refresh that keeps what the operator chose.
 * Edits run through small handlers that end in two refreshers, one for the subnet warning and one
 * for the OK button. The address field is the source of truth for the controller; the last-octet
 * box is a helper that writes into it or follows it with its signals blocked. Settings are written
 * in the OK handler alone, after its checks have passed.
 */
#include "dialogs/settings/networksettingsdialog.h"

#include "dialogs/settings/dialogfit.h"

#include "canvas/prompts.h"
#include "settings/appsettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Shown in the octet helper when an address has no usable last part; the address itself is not
// changed to it.
constexpr int kDefaultOctet = 108;
// Serves both as the data of the first listen entry and as the text compared against when deciding
// whether to warn.
const char* const kLoopbackListen = "127.0.0.1";
const char* const kWarningStyle = "background: #fff8e1;border: 1px solid #f0c000;border-radius: 3px;padding: 2px "
                                  "6px;color: #8a6d00;font-size: 11px;";

// The label starts hidden and without a parent; the layout it is added to gives it to the dialog,
// which then owns it.
QLabel* warningLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromLatin1(kWarningStyle));
    label->hide();
    return label;
}

} // namespace

// An empty provider falls back to the real enumeration, so m_cards can be called without a check.
// The widgets must exist before loadInterfaces, which reads and fills them at once.
NetworkSettingsDialog::NetworkSettingsDialog(QWidget* parent, NetworkCardProvider cards)
    : QDialog(parent)
    , m_cards(cards ? std::move(cards) : NetworkCardProvider(&systemNetworkCards))
{
    setupUi();
    loadInterfaces(true);
}

NetworkSettingsDialog::~NetworkSettingsDialog() = default;

void NetworkSettingsDialog::setupUi()
{
    setWindowTitle(tr("网络连接设置"));
    setMinimumWidth(520);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(4);

    auto* localLabel = new QLabel(tr("本地网卡:"));
    auto* cardLabel = new QLabel(tr("控制卡:"));
    auto* rpcLabel = new QLabel(tr("RPC 监听:"));
    const QFontMetrics metrics(font());
    int labelWidth = 0;
    // The widest translated caption sets the width of the three, so the fields to their right
    // start in one column in any language.
    for (QLabel* l : {localLabel, cardLabel, rpcLabel})
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(l->text()));
    for (QLabel* l : {localLabel, cardLabel, rpcLabel}) {
        l->setFixedWidth(labelWidth + 8);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    auto* row1 = new QHBoxLayout;
    row1->setSpacing(6);
    m_interfaceBox = new QComboBox;
    m_interfaceBox->setObjectName(QStringLiteral("interfaceBox"));
    m_interfaceBox->setMinimumWidth(320);
    m_interfaceBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_refreshButton = new QPushButton(tr("刷新"));
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setMinimumWidth(56);
    m_refreshButton->setToolTip(tr("重新枚举网卡列表\n插拔网线 / USB 网卡 / 切换 WiFi 后使用"));
    row1->addWidget(localLabel);
    row1->addWidget(m_interfaceBox, 1);
    row1->addWidget(m_refreshButton);
    outer->addLayout(row1);

    m_infoLabel = new QLabel(QStringLiteral("—"));
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setStyleSheet(
        QStringLiteral("color: #666; font-family: Consolas, monospace; font-size: 11px;margin-left: 70px;"));
    m_infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With its width ignored, a long address line cannot force the dialog wider; the height still
    // follows the text.
    m_infoLabel->setSizePolicy(QSizePolicy::Ignored, m_infoLabel->sizePolicy().verticalPolicy());
    outer->addWidget(m_infoLabel);

    m_warningLabel = warningLabel("warningLabel");
    outer->addWidget(m_warningLabel);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    auto* row5 = new QHBoxLayout;
    row5->setSpacing(4);
    m_controllerIpEdit = new QLineEdit;
    m_controllerIpEdit->setObjectName(QStringLiteral("controllerIpEdit"));
    m_controllerIpEdit->setMinimumWidth(140);
    m_controllerIpEdit->setToolTip(tr("控制卡的 IP 地址（本机模拟器为 127.0.0.1）"));
    // Cards on the usual subnet: only the last octet changes.
    auto* row5b = new QHBoxLayout;
    row5b->setSpacing(4);
    auto* prefix = new QLabel(QStringLiteral("192.168.0."));
    prefix->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; font-size: 13px;"));
    m_lastOctetBox = new QSpinBox;
    m_lastOctetBox->setObjectName(QStringLiteral("lastOctetBox"));
    m_lastOctetBox->setRange(1, 254);
    m_lastOctetBox->setValue(kDefaultOctet);
    m_lastOctetBox->setFixedWidth(64);
    m_lastOctetBox->setToolTip(tr("最后一段（1~254）\n不能与本地网卡 IP 冲突"));
    auto* portLabel = new QLabel(tr("端口:"));
    portLabel->setStyleSheet(QStringLiteral("margin-left: 12px;"));
    m_controllerPortBox = new QSpinBox;
    m_controllerPortBox->setObjectName(QStringLiteral("controllerPortBox"));
    m_controllerPortBox->setRange(1, 65535);
    m_controllerPortBox->setValue(8888);
    m_controllerPortBox->setFixedWidth(80);
    m_previewLabel = new QLabel;
    m_previewLabel->setObjectName(QStringLiteral("previewLabel"));
    m_previewLabel->setStyleSheet(
        QStringLiteral("font-family: Consolas, monospace; color: #2a6; margin-left: 8px;font-size: 11px;"));
    row5->addWidget(cardLabel);
    row5->addWidget(m_controllerIpEdit);
    row5->addWidget(portLabel);
    row5->addWidget(m_controllerPortBox);
    row5->addWidget(m_previewLabel, 1);
    outer->addLayout(row5);
    // Indents the helper row to the left edge of the address field: caption width, its 8 pixels of
    // slack and the row spacing. A widest caption of 60 gives 60 + 8 + 4 = 72.
    row5b->addSpacing(labelWidth + 8 + row5->spacing());
    row5b->addWidget(prefix);
    row5b->addWidget(m_lastOctetBox);
    auto* octetHint = new QLabel(tr("192.168.0.x 网段的控制卡：选最后一段"));
    octetHint->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    row5b->addWidget(octetHint, 1);
    outer->addLayout(row5b);

    auto* row6 = new QHBoxLayout;
    row6->setSpacing(4);
    const QString restartTip = tr("修改 IP 或端口后，必须重启 TARVEX 主程序才能生效。");
    rpcLabel->setToolTip(restartTip);
    m_listenAddressBox = new QComboBox;
    m_listenAddressBox->setObjectName(QStringLiteral("listenAddressBox"));
    m_listenAddressBox->setMinimumWidth(220);
    m_listenAddressBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_listenAddressBox->setToolTip(restartTip);
    // These two entries are placeholders until loadInterfaces clears the box and builds the full
    // list.
    m_listenAddressBox->addItem(tr("127.0.0.1 (仅本机)"), QString::fromLatin1(kLoopbackListen));
    m_listenAddressBox->addItem(tr("0.0.0.0 (局域网)"), QStringLiteral("0.0.0.0"));
    auto* listenPortLabel = new QLabel(tr("端口:"));
    listenPortLabel->setStyleSheet(QStringLiteral("margin-left: 12px;"));
    m_listenPortBox = new QSpinBox;
    m_listenPortBox->setObjectName(QStringLiteral("listenPortBox"));
    m_listenPortBox->setRange(1024, 65535);
    m_listenPortBox->setValue(19999);
    m_listenPortBox->setFixedWidth(80);
    row6->addWidget(rpcLabel);
    row6->addWidget(m_listenAddressBox, 1);
    row6->addWidget(listenPortLabel);
    row6->addWidget(m_listenPortBox);
    outer->addLayout(row6);

    // Anything but the loopback opens marking to every program on the
    // network; say so while such an address is chosen.
    m_listenWarningLabel = warningLabel("listenWarningLabel");
    outer->addWidget(m_listenWarningLabel);

    outer->addSpacing(4);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The box owns the button; the pointer is kept so that refreshOkState can enable and disable
    // it.
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    outer->addWidget(buttons);

    // Connected last, so the initial values set above trigger no handler while widgets it uses are
    // still null.
    connect(m_interfaceBox, &QComboBox::currentIndexChanged, this, &NetworkSettingsDialog::onInterfaceChanged);
    connect(m_lastOctetBox, &QSpinBox::valueChanged, this, &NetworkSettingsDialog::onLastOctetChanged);
    // textEdited fires for typing but not for setText, so addresses written by the code do not
    // come back through this handler.
    connect(m_controllerIpEdit, &QLineEdit::textEdited, this, &NetworkSettingsDialog::onControllerIpEdited);
    connect(m_controllerPortBox, &QSpinBox::valueChanged, this, &NetworkSettingsDialog::onControllerIpChanged);
    connect(m_refreshButton, &QPushButton::clicked, this, &NetworkSettingsDialog::onRefreshClicked);
    connect(m_listenAddressBox, &QComboBox::currentIndexChanged, this,
            &NetworkSettingsDialog::onListenAddressChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &NetworkSettingsDialog::validateAndAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Rejects the -1 that a combo box reports when nothing is selected.
bool NetworkSettingsDialog::isValidIndex(int index) const
{
    return index >= 0 && index < m_interfaceBox->count();
}

// Box items and records are shifted against each other by the leading entries. With an offset of
// 2, item 2 is record 0, while items 0 and 1 give a negative record and so null. The pointer
// refers into m_interfaces and must not be kept across loadInterfaces, which replaces that list.
const NetworkInterfaceInfo* NetworkSettingsDialog::recordAt(int index) const
{
    const int record = index - m_recordOffset;
    return record >= 0 && record < m_interfaces.size() ? &m_interfaces.at(record) : nullptr;
}

// Reads the item's data, not its label. An empty result means no binding, or no valid selection;
// callers that must tell these apart check isValidIndex first.
QString NetworkSettingsDialog::localBindIp() const
{
    const int index = m_interfaceBox->currentIndex();
    return isValidIndex(index) ? m_interfaceBox->itemData(index).toString() : QString();
}

// Trimmed on each read, so stray spaces around a typed address affect neither the comparisons nor
// what is saved.
QString NetworkSettingsDialog::controllerIp() const
{
    return m_controllerIpEdit->text().trimmed();
}

quint16 NetworkSettingsDialog::controllerPort() const
{
    // The box's range of 1 to 65535 fits quint16, so the cast loses nothing.
    return quint16(m_controllerPortBox->value());
}

QString NetworkSettingsDialog::buildControllerIp() const
{
    return QStringLiteral("192.168.0.%1").arg(m_lastOctetBox->value());
}

void NetworkSettingsDialog::setControllerIpFromString(const QString& text)
{
    m_controllerIpEdit->setText(text.trimmed());
    const QStringList parts = text.split(QLatin1Char('.'));
    bool ok = false;
    const int octet = parts.size() == 4 ? parts.at(3).toInt(&ok, 10) : 0;
    {
        // The address stays as given; only the helper follows it.
        const QSignalBlocker block(m_lastOctetBox);
        m_lastOctetBox->setValue(ok && octet >= 1 && octet <= 254 ? octet : kDefaultOctet);
    }
    // setText raises no textEdited, so the preview, warning and OK state are brought up to date by
    // hand.
    onControllerIpChanged();
}

// Compares the first three parts as text and leaves the last unchecked. "192.168.0." already
// counts, since splitting it gives four parts with an empty last one; "192.168.0" has three and
// does not.
bool NetworkSettingsDialog::isInTargetSubnet(const QString& ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    return parts.size() == 4 && parts.at(0) == QLatin1String("192") && parts.at(1) == QLatin1String("168")
           && parts.at(2) == QLatin1String("0");
}

// Enumerates the cards afresh and rebuilds both address lists. With fromSettings the selections
// and the other fields come from the saved settings; without it the current selections are kept
// where possible and the controller fields and listen port are left alone.
void NetworkSettingsDialog::loadInterfaces(bool fromSettings)
{
    const AppSettings* settings = AppSettings::instance();
    // Has to be read before the box is cleared, since clearing drops the selection.
    const QString remembered = localBindIp();
    const QString saved = settings->localBindIp();
    m_interfaces = usableInterfaces(m_cards());

    // Clearing and adding items move the current index. A handler running then would pair new
    // items with an old record offset, so signals stay off and onInterfaceChanged is called once
    // below when list and offset agree.
    const bool wasBlocked = m_interfaceBox->blockSignals(true);
    m_interfaceBox->clear();
    // Binding is optional: without it the system picks the card, which is
    // what a card simulator on this machine needs.
    m_interfaceBox->addItem(tr("（不绑定网卡，由系统选择）"), QString());
    // An empty saved address counts as listed, because the no-binding entry carries empty data.
    // Another address without a matching card gets an entry of its own, so it can stay selected.
    const bool savedListed = saved.isEmpty() || std::any_of(m_interfaces.cbegin(), m_interfaces.cend(),
                                                            [&](const NetworkInterfaceInfo& i) { return i.ip == saved; });
    if (!savedListed)
        m_interfaceBox->addItem(tr("%1  —  已保存的地址").arg(saved), saved);
    // Taken before the cards are added: 1 with just the no-binding entry, 2 when the saved address
    // was added as well. recordAt depends on it.
    m_recordOffset = m_interfaceBox->count();
    for (const NetworkInterfaceInfo& info : std::as_const(m_interfaces))
        m_interfaceBox->addItem(QStringLiteral("%1  —  %2").arg(info.displayName, info.ip), info.ip);
    m_interfaceBox->setEnabled(true);
    const auto indexOfIp = [this](const QString& ip) {
        return m_interfaceBox->findData(ip, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    };
    // A refresh looks for the previous choice first, then for the saved address, if the chosen
    // card has gone.
    int index = indexOfIp(fromSettings ? saved : remembered);
    if (!fromSettings && index < 0)
        index = indexOfIp(saved);
    if (index < 0)
        index = 0;
    m_interfaceBox->setCurrentIndex(index);
    onInterfaceChanged(m_interfaceBox->currentIndex());

    // The current listen choice must likewise be read before its box is cleared; an empty one
    // falls back to the saved address.
    QString wanted = fromSettings ? settings->rpcListenIp() : m_listenAddressBox->currentData().toString();
    if (wanted.isEmpty())
        wanted = settings->rpcListenIp();
    {
        const QSignalBlocker block(m_listenAddressBox);
        m_listenAddressBox->clear();
        m_listenAddressBox->addItem(tr("127.0.0.1 (仅本机)"), QString::fromLatin1(kLoopbackListen));
        m_listenAddressBox->addItem(tr("0.0.0.0 (局域网)"), QStringLiteral("0.0.0.0"));
        for (const NetworkInterfaceInfo& info : std::as_const(m_interfaces))
            m_listenAddressBox->addItem(tr("绑定网卡: %1").arg(info.ip), info.ip);
        const QString savedListen = settings->rpcListenIp();
        const auto findListen = [this](const QString& ip) {
            return m_listenAddressBox->findData(ip, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        };
        // A saved address of a card that is gone stays what it is until the
        // operator chooses another.
        if (!savedListen.isEmpty() && findListen(savedListen) < 0)
            m_listenAddressBox->addItem(tr("%1（已保存）").arg(savedListen), savedListen);
        const int listen = findListen(wanted);
        // Reached with no match when the operator had picked a card's address that was not saved
        // and the card has since gone. The choice then drops to item 0, the loopback, rather than
        // to a wider address.
        m_listenAddressBox->setCurrentIndex(listen >= 0 ? listen : 0);
    }
    onListenAddressChanged();

    // Skipped on a refresh, so an address or port typed but not yet confirmed survives it. Setting
    // the controller address also re-evaluates the warning and OK state, which onInterfaceChanged
    // worked out above with the field still empty.
    if (fromSettings) {
        setControllerIpFromString(settings->controllerIp());
        m_controllerPortBox->setValue(settings->controllerPort());
        m_listenPortBox->setValue(settings->rpcListenPort());
    }
    m_interfaceBox->blockSignals(wasBlocked);
}

void NetworkSettingsDialog::refreshInterfacesPreserveSelection()
{
    loadInterfaces(false);
}

// Enumerates again on showing, so cards plugged in since construction appear. Qt also sends show
// events when a window is restored, hence the loading mode that keeps the operator's input.
void NetworkSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_interfaceBox && m_interfaceBox->count() > 0)
        loadInterfaces(false);
}

// Describes the chosen record, or tells "no usable card found" apart from an entry that simply has
// no record behind it.
void NetworkSettingsDialog::onInterfaceChanged(int index)
{
    if (const NetworkInterfaceInfo* info = recordAt(index))
        m_infoLabel->setText(tr("IP: %1   掩码: %2   MAC: %3").arg(info->ip, info->netmask, info->mac));
    else if (m_interfaces.isEmpty())
        m_infoLabel->setText(tr("（未找到可用网卡）"));
    else
        m_infoLabel->setText(QStringLiteral("—"));
    refreshWarning();
    refreshOkState();
}

void NetworkSettingsDialog::refreshWarning()
{
    // Only a card on the usual subnet needs a local card on it too.
    const NetworkInterfaceInfo* info = recordAt(m_interfaceBox->currentIndex());
    if (!info || isInTargetSubnet(info->ip) || !isInTargetSubnet(controllerIp())) {
        m_warningLabel->hide();
        return;
    }
    m_warningLabel->setText(tr("⚠ 本地网卡 IP %1 不在 192.168.0.x 网段，可能无法连接控制卡。").arg(info->ip));
    // Shown before growToContents, because a hidden label takes no room in the layout.
    m_warningLabel->show();
    growToContents(this);
}

void NetworkSettingsDialog::onLastOctetChanged()
{
    m_controllerIpEdit->setText(buildControllerIp());
    onControllerIpChanged();
}

void NetworkSettingsDialog::onControllerIpEdited()
{
    const QStringList parts = controllerIp().split(QLatin1Char('.'));
    bool ok = false;
    const int octet = parts.size() == 4 ? parts.at(3).toInt(&ok, 10) : 0;
    if (isInTargetSubnet(controllerIp()) && ok && octet >= 1 && octet <= 254) {
        const QSignalBlocker block(m_lastOctetBox);
        m_lastOctetBox->setValue(octet);
    }
    onControllerIpChanged();
}

// The common end of the ways to change the controller address; it expects the field to hold the
// new text already.
void NetworkSettingsDialog::onControllerIpChanged()
{
    m_previewLabel->setText(QStringLiteral("→ %1").arg(controllerIp()));
    refreshWarning();
    refreshOkState();
}

// Judges the item's data, so it works the same for fixed, card and saved entries. Called by hand
// after loadInterfaces, which fills the box with signals blocked.
void NetworkSettingsDialog::onListenAddressChanged()
{
    const QString ip = m_listenAddressBox->currentData().toString();
    if (ip.isEmpty() || ip == QLatin1String(kLoopbackListen)) {
        m_listenWarningLabel->hide();
        return;
    }
    m_listenWarningLabel->setText(
        tr("⚠ RPC 将监听 %1：局域网内任何程序都可连接并控制打标，仅在可信网络中使用。").arg(ip));
    m_listenWarningLabel->show();
    growToContents(this);
}

// No binding means no conflict. The addresses are compared as text.
bool NetworkSettingsDialog::addressConflict() const
{
    // A card cannot share the local card's address; on the loopback both
    // ends legitimately have the same one.
    const QString local = localBindIp();
    return !local.isEmpty() && controllerIp() == local && !QHostAddress(local).isLoopback();
}

// Covers the selection and the address conflict, but not the address format: a half-typed address
// leaves OK enabled and is judged in validateAndAccept.
void NetworkSettingsDialog::refreshOkState()
{
    if (!m_okButton)
        return;
    const int index = m_interfaceBox->currentIndex();
    if (!isValidIndex(index)) {
        m_okButton->setEnabled(false);
        m_okButton->setToolTip(tr("未选择有效网卡"));
        return;
    }
    if (addressConflict()) {
        m_okButton->setEnabled(false);
        m_okButton->setToolTip(tr("控制卡 IP (%1) 与本地网卡 IP 冲突，请修改").arg(controllerIp()));
        return;
    }
    m_okButton->setEnabled(true);
    m_okButton->setToolTip(QString());
}

void NetworkSettingsDialog::onRefreshClicked()
{
    loadInterfaces(false);
}

// Runs the checks before the first setter, so a refused input leaves the settings untouched and
// the dialog open.
void NetworkSettingsDialog::validateAndAccept()
{
    const int index = m_interfaceBox->currentIndex();
    Prompts& prompts = Prompts::instance();
    if (!isValidIndex(index)) {
        prompts.warning(this, tr("网络设置"), tr("请选择一个有效的本地网卡。"));
        return;
    }
    const QString local = localBindIp();
    if (addressConflict()) {
        prompts.warning(this, tr("网络设置"),
                        tr("控制卡 IP (%1) 与本地网卡 IP 冲突，\n请修改控制卡最后一段。").arg(controllerIp()));
        return;
    }
    AppSettings* settings = AppSettings::instance();
    // An unchanged address is written back exactly as it was stored.
    const bool addressChanged = controllerIp() != settings->controllerIp().trimmed();
    // The format is checked only for a changed address, so a stored value that is not IPv4 does
    // not stop the operator from saving other fields. A new host name or IPv6 address is refused.
    if (addressChanged && QHostAddress(controllerIp()).protocol() != QAbstractSocket::IPv4Protocol) {
        prompts.warning(this, tr("网络设置"), tr("控制卡 IP 地址无效：%1\n请输入形如 192.168.0.108 的地址。").arg(controllerIp()));
        return;
    }
    settings->setLocalBindIp(local);
    settings->setControllerIp(addressChanged ? controllerIp() : settings->controllerIp());
    settings->setControllerPort(controllerPort());
    settings->setRpcListenIp(m_listenAddressBox->currentData().toString());
    settings->setRpcListenPort(quint16(m_listenPortBox->value()));
    // Closes after the writes, so code reacting to the accepted dialog already finds the new
    // settings.
    accept();
}
