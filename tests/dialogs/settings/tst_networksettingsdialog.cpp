/*
 * Checks NetworkSettingsDialog with a made-up list of network cards, so the results do not depend
 * on the machine. Each test fills m_cards and any saved settings, then builds the dialog with
 * provider(). After that it works on the widgets by object name and compares their texts, the
 * dialog's getters and AppSettings. Saved values have to be set before construction, since the
 * dialog reads them there. Between them the tests cover which cards are offered, when a problem
 * only warns or blocks OK, and that saved addresses survive unchanged.
 */
#include "common/recordingprompts.h"
#include "dialogs/settings/networksettingsdialog.h"
#include "dialogs/settings/settingstesthelpers.h"
#include "settings/appsettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using SettingsTest::child;

namespace {

// A card has to be both up and running to be offered; noUsableCardStillAllowsNoBinding covers
// cards with just one of the flags.
constexpr auto kUsable = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;

// The default mask suits IPv4 only; callers passing an IPv6 address give an IPv6 mask as well.
QNetworkAddressEntry entry(const char* ip, const char* mask = "255.255.255.0")
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    e.setNetmask(QHostAddress(QString::fromLatin1(mask)));
    return e;
}

// The display name goes through UTF-8 because some tests use Chinese names. The MAC address is the
// same for all cards, so only name and IP tell them apart.
NetworkCard card(const char* human, const char* name, QNetworkInterface::InterfaceFlags flags,
                 QList<QNetworkAddressEntry> addresses)
{
    return {QString::fromUtf8(human), QString::fromLatin1(name), flags, QStringLiteral("AA:BB:CC:00:11:22"),
            addresses};
}

} // namespace

class TestNetworkSettingsDialog : public QObject
{
    Q_OBJECT

    QList<NetworkCard> m_cards;
    // The lambda captures this and reads m_cards on each call. A test can therefore change the
    // list while a dialog is open and refresh it to simulate a card being unplugged.
    NetworkCardProvider provider()
    {
        return [this] { return m_cards; };
    }

    // The button is created by the QDialogButtonBox, so it is found by its standard role and not
    // by object name. The dialog must have such a box, since the result is not checked for null.
    static QPushButton* okButton(QDialog* d)
    {
        return d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }
    static QStringList items(QComboBox* box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

private slots:
    // One test object serves all test functions, so m_cards would carry over without the clear.
    // The file is removed before the reset so that the reset finds nothing to load.
    void init()
    {
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
        m_cards.clear();
    }

    void noUsableCardStillAllowsNoBinding();
    void recordsPerIpv4Address();
    void subnetTest_data();
    void subnetTest();
    void subnetWarningDoesNotBlock();
    void conflictDisablesOk();
    void savedControllerAddress_data();
    void savedControllerAddress();
    void refreshKeepsOrFallsBack();
    void savedListenAddress();
    void listenWarning_data();
    void listenWarning();
    void okWritesCancelDoesNot();
    void savedAddressesShownAndKept_data();
    void savedAddressesShownAndKept();
    void lastOctetHelper();
    void invalidAddressRefused();
};

void TestNetworkSettingsDialog::noUsableCardStillAllowsNoBinding()
{
    // Without a usable card the link can still go to a card simulator on
    // this machine: no binding, the system picks the route.
    m_cards = {card("lo", "lo", kUsable | QNetworkInterface::IsLoopBack, {entry("127.0.0.1", "255.0.0.0")}),
               card("down", "eth1", QNetworkInterface::IsUp, {entry("192.168.0.9")}),
               card("off", "eth2", QNetworkInterface::IsRunning, {entry("192.168.0.10")})};
    // Each of the three cards fails for a different reason: the first is a loopback, the second is
    // not running and the third is not up.
    NetworkSettingsDialog d(nullptr, provider());
    auto* box = child<QComboBox>(&d, "interfaceBox");
    QCOMPARE(items(box), QStringList{"（不绑定网卡，由系统选择）"});
    QVERIFY(box->isEnabled());
    QCOMPARE(child<QLabel>(&d, "infoLabel")->text(), QStringLiteral("（未找到可用网卡）"));
    QVERIFY(child<QLabel>(&d, "warningLabel")->isHidden());
    QCOMPARE(child<QComboBox>(&d, "listenAddressBox")->count(), 2);
    QVERIFY(okButton(&d)->isEnabled());
    QCOMPARE(d.localBindIp(), QString());

    RecordingPrompts prompts;
    // Calling by name through the meta-object also reaches slots that are not public. It runs at
    // once, because the dialog lives in the same thread.
    QMetaObject::invokeMethod(&d, "validateAndAccept");
    QCOMPARE(prompts.calls, QStringList());
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

void TestNetworkSettingsDialog::recordsPerIpv4Address()
{
    // The first card yields two records, as its IPv6 address is skipped. The second has no display
    // name and falls back to its system name, and the third has only IPv6 and yields none.
    m_cards = {card("以太网", "eth0", kUsable, {entry("192.168.0.20"), entry("fe80::1", "ffff::"), entry("10.0.0.5")}),
               card("", "usb0", kUsable, {entry("192.168.0.30", "255.255.0.0")}),
               card("v6", "wl0", kUsable, {entry("fe80::2", "ffff::")})};
    NetworkSettingsDialog d(nullptr, provider());
    auto* box = child<QComboBox>(&d, "interfaceBox");
    QCOMPARE(items(box), (QStringList{"（不绑定网卡，由系统选择）", "以太网  —  192.168.0.20", "以太网  —  10.0.0.5",
                                      "usb0  —  192.168.0.30"}));
    // Index 0 is the entry without binding, so 3 is the third record, usb0. Its mask differs from
    // the default to show that the label uses the card's own.
    box->setCurrentIndex(3);
    QCOMPARE(child<QLabel>(&d, "infoLabel")->text(),
             QStringLiteral("IP: 192.168.0.30   掩码: 255.255.0.0   MAC: AA:BB:CC:00:11:22"));
    QCOMPARE(items(child<QComboBox>(&d, "listenAddressBox")).mid(2),
             (QStringList{"绑定网卡: 192.168.0.20", "绑定网卡: 10.0.0.5", "绑定网卡: 192.168.0.30"}));
}

void TestNetworkSettingsDialog::subnetTest_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("inside");
    QTest::newRow("192.168.0.5") << "192.168.0.5" << true;
    // This tests only which subnet an address belongs to and not whether it is valid, so 300 as
    // last part passes. The next row shows that 00 does not count as 0.
    QTest::newRow("192.168.0.300") << "192.168.0.300" << true;
    QTest::newRow("192.168.00.5") << "192.168.00.5" << false;
    QTest::newRow("three parts") << "192.168.0" << false;
    QTest::newRow("10.0.0.5") << "10.0.0.5" << false;
}

void TestNetworkSettingsDialog::subnetTest()
{
    QFETCH(QString, ip);
    QFETCH(bool, inside);
    QCOMPARE(NetworkSettingsDialog::isInTargetSubnet(ip), inside);
}

void TestNetworkSettingsDialog::subnetWarningDoesNotBlock()
{
    m_cards = {card("eth", "eth0", kUsable, {entry("10.0.0.5")})};
    NetworkSettingsDialog d(nullptr, provider());
    auto* warning = child<QLabel>(&d, "warningLabel");
    // With no binding chosen there is no local address to compare, so the warning stays away until
    // a card is picked.
    QVERIFY(warning->isHidden()); // no binding
    child<QComboBox>(&d, "interfaceBox")->setCurrentIndex(1);
    QVERIFY(!warning->isHidden());
    QCOMPARE(warning->text(), QStringLiteral("⚠ 本地网卡 IP 10.0.0.5 不在 192.168.0.x 网段，可能无法连接控制卡。"));
    QVERIFY(okButton(&d)->isEnabled());
    // A card elsewhere needs no local card on 192.168.0.x.
    child<QLineEdit>(&d, "controllerIpEdit")->clear();
    // Typed key by key because setText() does not emit textEdited(), so this goes the way a user's
    // input does.
    QTest::keyClicks(child<QLineEdit>(&d, "controllerIpEdit"), QStringLiteral("10.0.0.9"));
    QVERIFY(warning->isHidden());
}

void TestNetworkSettingsDialog::conflictDisablesOk()
{
    m_cards = {card("eth", "eth0", kUsable, {entry("192.168.0.20")})};
    NetworkSettingsDialog d(nullptr, provider());
    child<QComboBox>(&d, "interfaceBox")->setCurrentIndex(1);
    QVERIFY(child<QLabel>(&d, "warningLabel")->isHidden());
    auto* octet = child<QSpinBox>(&d, "lastOctetBox");
    octet->setValue(20);
    QVERIFY(!okButton(&d)->isEnabled());
    QCOMPARE(okButton(&d)->toolTip(), QStringLiteral("控制卡 IP (192.168.0.20) 与本地网卡 IP 冲突，请修改"));
    QCOMPARE(child<QLabel>(&d, "previewLabel")->text(), QStringLiteral("→ 192.168.0.20"));
    RecordingPrompts prompts;
    // Goes past the disabled button to show that the slot refuses the conflict too and tells the
    // user why.
    QMetaObject::invokeMethod(&d, "validateAndAccept");
    QCOMPARE(prompts.calls,
             QStringList{"message2|网络设置|控制卡 IP (192.168.0.20) 与本地网卡 IP 冲突，\n请修改控制卡最后一段。"});
    octet->setValue(21);
    QVERIFY(okButton(&d)->isEnabled());
    // The tool tip has to be cleared along with the conflict, or an enabled button would still
    // give a reason for being blocked.
    QCOMPARE(okButton(&d)->toolTip(), QString());
}

void TestNetworkSettingsDialog::savedControllerAddress_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("octet");
    // The last part is taken even though the address lies outside 192.168.0.x.
    QTest::newRow("10.1.2.3") << "10.1.2.3" << 3;
    QTest::newRow("192.168.0.7") << "192.168.0.7" << 7;
    // 0 and 255 are the network and broadcast addresses of this subnet, so the helper falls back
    // to 108, as it does for text that is not a number.
    QTest::newRow("192.168.0.0") << "192.168.0.0" << 108;
    QTest::newRow("192.168.0.255") << "192.168.0.255" << 108;
    QTest::newRow("192.168.0.x") << "192.168.0.x" << 108;
    QTest::newRow("empty") << "" << 108;
}

void TestNetworkSettingsDialog::savedControllerAddress()
{
    QFETCH(QString, saved);
    QFETCH(int, octet);
    m_cards = {card("eth", "eth0", kUsable, {entry("192.168.0.20")})};
    NetworkSettingsDialog d(nullptr, provider());
    // Moves the helper to 50 first. The rows expecting 108 then prove a real fallback, not a value
    // left from the start.
    d.setControllerIpFromString(QStringLiteral("192.168.0.50"));
    d.setControllerIpFromString(saved);
    QCOMPARE(child<QSpinBox>(&d, "lastOctetBox")->value(), octet);
    // The address itself stays as saved; the octet is only the helper's.
    QCOMPARE(d.controllerIp(), saved);
    QCOMPARE(d.buildControllerIp(), QStringLiteral("192.168.0.%1").arg(octet));
}

void TestNetworkSettingsDialog::refreshKeepsOrFallsBack()
{
    // The saved address belongs to the middle card, so keeping the selection and falling back to
    // the saved one give different results below.
    AppSettings::instance()->setLocalBindIp(QStringLiteral("192.168.0.30"));
    m_cards = {card("a", "eth0", kUsable, {entry("192.168.0.20")}), card("b", "eth1", kUsable, {entry("192.168.0.30")}),
               card("c", "eth2", kUsable, {entry("192.168.0.40")})};
    NetworkSettingsDialog d(nullptr, provider());
    QCOMPARE(d.localBindIp(), QStringLiteral("192.168.0.30"));
    auto* box = child<QComboBox>(&d, "interfaceBox");
    box->setCurrentIndex(3);
    child<QPushButton>(&d, "refreshButton")->click();
    QCOMPARE(d.localBindIp(), QStringLiteral("192.168.0.40")); // kept
    // Takes away the card with 192.168.0.40. The selection cannot be kept, so the refresh goes
    // back to the saved address.
    m_cards.removeLast();
    d.refreshInterfacesPreserveSelection();
    QCOMPARE(d.localBindIp(), QStringLiteral("192.168.0.30")); // the saved one
    m_cards.removeLast();
    d.refreshInterfacesPreserveSelection();
    // The saved address stays offered (and chosen) while its card is away.
    QCOMPARE(d.localBindIp(), QStringLiteral("192.168.0.30"));
    QCOMPARE(box->currentText(), QStringLiteral("192.168.0.30  —  已保存的地址"));
    // Having no binding is a choice of its own. A refresh must not mistake the empty address for a
    // lost selection and return to the saved one.
    box->setCurrentIndex(0);
    d.refreshInterfacesPreserveSelection();
    QCOMPARE(d.localBindIp(), QString()); // no binding, kept
}

void TestNetworkSettingsDialog::savedListenAddress()
{
    m_cards = {card("a", "eth0", kUsable, {entry("192.168.0.20")})};
    AppSettings::instance()->setRpcListenIp(QStringLiteral("0.0.0.0"));
    {
        NetworkSettingsDialog d(nullptr, provider());
        QCOMPARE(child<QComboBox>(&d, "listenAddressBox")->currentText(), QStringLiteral("0.0.0.0 (局域网)"));
    }
    // The address of a card that is gone stays what was saved.
    AppSettings::instance()->setRpcListenIp(QStringLiteral("192.168.0.99"));
    NetworkSettingsDialog d(nullptr, provider());
    // No card has this address, so the dialog adds an entry for it. Without that, pressing OK
    // would silently replace the saved value.
    QCOMPARE(child<QComboBox>(&d, "listenAddressBox")->currentText(), QStringLiteral("192.168.0.99（已保存）"));
}

void TestNetworkSettingsDialog::listenWarning_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("shown");
    QTest::newRow("loopback") << 0 << QString();
    QTest::newRow("any") << 1 << "0.0.0.0";
    QTest::newRow("card") << 2 << "192.168.0.20";
}

void TestNetworkSettingsDialog::listenWarning()
{
    QFETCH(int, item);
    QFETCH(QString, shown);
    m_cards = {card("a", "eth0", kUsable, {entry("192.168.0.20")})};
    NetworkSettingsDialog d(nullptr, provider());
    QCOMPARE(AppSettings::instance()->rpcListenIp(), QStringLiteral("127.0.0.1")); // the default
    auto* listen = child<QComboBox>(&d, "listenAddressBox");
    auto* warning = child<QLabel>(&d, "listenWarningLabel");
    QVERIFY(warning->isHidden());
    listen->setCurrentIndex(item);
    QCOMPARE(warning->isHidden(), shown.isEmpty());
    if (!shown.isEmpty()) {
        QCOMPARE(warning->text(),
                 QStringLiteral("⚠ RPC 将监听 %1：局域网内任何程序都可连接并控制打标，仅在可信网络中使用。").arg(shown));
        QVERIFY(warning->styleSheet().contains(QStringLiteral("#fff8e1")));
    }
    // Going back to loopback has to take the warning away again, whichever row was tested.
    listen->setCurrentIndex(0);
    QVERIFY(warning->isHidden());
}

void TestNetworkSettingsDialog::okWritesCancelDoesNot()
{
    m_cards = {card("a", "eth0", kUsable, {entry("192.168.0.20")}), card("b", "eth1", kUsable, {entry("10.0.0.5")})};
    AppSettings* s = AppSettings::instance();
    // Reads the five stored values at the moment of the call, so the same lambda serves before and
    // after the edits.
    const auto snapshot = [s] {
        return QStringList{s->localBindIp(), s->controllerIp(), QString::number(s->controllerPort()), s->rpcListenIp(),
                           QString::number(s->rpcListenPort())};
    };
    const QStringList before = snapshot();
    const auto edit = [](NetworkSettingsDialog& d) {
        child<QComboBox>(&d, "interfaceBox")->setCurrentIndex(2);
        child<QSpinBox>(&d, "lastOctetBox")->setValue(77);
        child<QSpinBox>(&d, "controllerPortBox")->setValue(9000);
        child<QComboBox>(&d, "listenAddressBox")->setCurrentIndex(1);
        child<QSpinBox>(&d, "listenPortBox")->setValue(20001);
    };
    {
        NetworkSettingsDialog d(nullptr, provider());
        edit(d);
        d.reject();
        QCOMPARE(snapshot(), before);
    }
    NetworkSettingsDialog d(nullptr, provider());
    edit(d);
    okButton(&d)->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The order follows the snapshot: local address, controller address and port, then listen
    // address and port. The card's foreign subnet does not stand in the way of OK.
    QCOMPARE(snapshot(), (QStringList{"10.0.0.5", "192.168.0.77", "9000", "0.0.0.0", "20001"}));
    QCOMPARE(d.localBindIp(), QStringLiteral("10.0.0.5"));
    QCOMPARE(d.controllerPort(), quint16(9000));
}

void TestNetworkSettingsDialog::savedAddressesShownAndKept_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("localText");
    QTest::newRow("simulator, no binding") << "127.0.0.1" << "" << "127.0.0.1" << "（不绑定网卡，由系统选择）";
    QTest::newRow("loopback bound") << "127.0.0.1" << "127.0.0.1" << "0.0.0.0" << "127.0.0.1  —  已保存的地址";
    // The local address belongs to a listed card, so the card's normal entry is used. In the rows
    // with an unlisted loopback or a missing card, the text says that the address was saved.
    QTest::newRow("other subnet, card listed") << "10.1.2.3" << "10.0.0.5" << "10.0.0.5" << "b  —  10.0.0.5";
    QTest::newRow("card gone") << "192.168.0.7" << "192.168.0.66" << "192.168.0.66" << "192.168.0.66  —  已保存的地址";
}

void TestNetworkSettingsDialog::savedAddressesShownAndKept()
{
    QFETCH(QString, controller);
    QFETCH(QString, local);
    QFETCH(QString, listen);
    QFETCH(QString, localText);
    m_cards = {card("a", "eth0", kUsable, {entry("192.0.2.2")}), card("b", "eth1", kUsable, {entry("10.0.0.5")})};
    AppSettings* s = AppSettings::instance();
    s->setControllerIp(controller);
    s->setControllerPort(8888);
    s->setLocalBindIp(local);
    s->setRpcListenIp(listen);
    QFile file(AppSettings::configFilePath());
    // Works only if the setters write the file at once; the check for the controller address in
    // the content makes sure of it.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(before.contains(controller.toLatin1()));

    NetworkSettingsDialog d(nullptr, provider());
    QCOMPARE(child<QLineEdit>(&d, "controllerIpEdit")->text(), controller);
    QCOMPARE(child<QLabel>(&d, "previewLabel")->text(), QStringLiteral("→ ") + controller);
    QCOMPARE(child<QComboBox>(&d, "interfaceBox")->currentText(), localText);
    QCOMPARE(d.localBindIp(), local);
    // The text of an entry carries extra words, so the bare address is compared through the item
    // data.
    QCOMPARE(child<QComboBox>(&d, "listenAddressBox")->currentData().toString(), listen);
    QVERIFY(okButton(&d)->isEnabled());
    okButton(&d)->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Opening the dialog and pressing OK without an edit has to leave the file identical byte for
    // byte. Closing it above made this read start from the beginning again.
    QCOMPARE(file.readAll(), before);
    QCOMPARE(s->controllerIp(), controller);
    QCOMPARE(s->localBindIp(), local);
}

void TestNetworkSettingsDialog::lastOctetHelper()
{
    AppSettings::instance()->setControllerIp(QStringLiteral("127.0.0.1"));
    NetworkSettingsDialog d(nullptr, provider());
    auto* edit = child<QLineEdit>(&d, "controllerIpEdit");
    auto* octet = child<QSpinBox>(&d, "lastOctetBox");
    QCOMPARE(edit->text(), QStringLiteral("127.0.0.1"));
    octet->setValue(50);
    QCOMPARE(d.controllerIp(), QStringLiteral("192.168.0.50"));
    QCOMPARE(edit->text(), QStringLiteral("192.168.0.50"));
    // Selecting everything first makes the typed keys replace the old address instead of adding to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("192.168.0.77"));
    QCOMPARE(octet->value(), 77);
    QCOMPARE(child<QLabel>(&d, "previewLabel")->text(), QStringLiteral("→ 192.168.0.77"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("127.0.0.1"));
    QCOMPARE(octet->value(), 77); // off the subnet the helper keeps its value
    // The address field is what gets stored. The 77 still shown by the helper must not win over
    // it.
    okButton(&d)->click();
    QCOMPARE(AppSettings::instance()->controllerIp(), QStringLiteral("127.0.0.1"));
}

void TestNetworkSettingsDialog::invalidAddressRefused()
{
    NetworkSettingsDialog d(nullptr, provider());
    auto* edit = child<QLineEdit>(&d, "controllerIpEdit");
    edit->selectAll();
    // The field accepts the letter, so the check has to happen when OK is pressed.
    QTest::keyClicks(edit, QStringLiteral("192.168.0.x"));
    RecordingPrompts prompts;
    okButton(&d)->click();
    QCOMPARE(prompts.calls,
             QStringList{"message2|网络设置|控制卡 IP 地址无效：192.168.0.x\n请输入形如 192.168.0.108 的地址。"});
    // The dialog was not accepted, and the settings keep the default address, which shows that
    // validation comes before any writing.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(AppSettings::instance()->controllerIp(), QStringLiteral("192.168.0.108"));
}

QTEST_MAIN(TestNetworkSettingsDialog)
#include "tst_networksettingsdialog.moc"
