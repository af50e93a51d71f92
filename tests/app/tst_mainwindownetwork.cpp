// The network settings dialog as the operator meets it: from its menu entry
// and after a failed automatic connection, run modally and accepted, and the
// link's error reports in the status bar.
#include "mainwindowfixture.h"

#include "dialogs/settings/networksettingsdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using AppTest::Window;

namespace {

// Runs every dialog for real (exec), while the other prompts are recorded.
class ExecPrompts : public RecordingPrompts
{
public:
    int runDialog(QDialog* dialog) override { return Prompts::runDialog(dialog); }
};

// The main window with its dialogs run for real: the double installed after
// the window's own recording one takes every prompt.
struct ExecWindow : Window
{
    ExecPrompts execPrompts;
};

QByteArray configBytes()
{
    QFile file(AppSettings::configFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the dialog showed when it opened.
struct Seen
{
    bool opened = false;
    QString address;
    QString local;
};

// Once the dialog runs modally: note what it shows, then press OK.
void acceptWhenShown(Seen* seen)
{
    QTimer::singleShot(0, [seen] {
        auto* dialog = qobject_cast<NetworkSettingsDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen->opened = true;
        seen->address = dialog->findChild<QLineEdit*>(QStringLiteral("controllerIpEdit"))->text();
        seen->local = dialog->localBindIp();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

void storeNetwork(const QString& controller, const QString& local)
{
    AppSettings* s = AppSettings::instance();
    // Through another value, so the file holds it even when it is the default.
    s->setControllerIp(QStringLiteral("0.0.0.0"));
    s->setControllerIp(controller);
    s->setControllerPort(8888);
    s->setLocalBindIp(local);
}

} // namespace

class TestMainWindowNetwork : public QObject
{
    Q_OBJECT

private slots:
    void init() { AppTest::freshSettings(); }

    void menuDialogKeepsTheStoredAddress_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("local");
        QTest::newRow("card simulator") << "127.0.0.1" << "";
        QTest::newRow("simulator, loopback bound") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("card on the usual subnet") << "192.168.0.108" << "";
    }
    void menuDialogKeepsTheStoredAddress()
    {
        QFETCH(QString, controller);
        QFETCH(QString, local);
        storeNetwork(controller, local);
        const QByteArray before = configBytes();
        QVERIFY(before.contains(controller.toLatin1()));
        ExecWindow w;
        Seen seen;
        acceptWhenShown(&seen);
        QAction* entry = w.action(QStringLiteral("网络连接...(&T)"));
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(seen.opened);
        QCOMPARE(seen.address, controller);
        QCOMPARE(seen.local, local);
        QCOMPARE(configBytes(), before);
        QCOMPARE(AppSettings::instance()->controllerIp(), controller);
        QCOMPARE(w.status(),
                 QStringLiteral("网络设置已保存：本地 %1 → 控制卡 %2:8888")
                     .arg(local.isEmpty() ? QStringLiteral("（不绑定）") : local, controller));
    }

    void failedAutoConnectDialogKeepsTheStoredAddress()
    {
        storeNetwork(QStringLiteral("127.0.0.1"), QString());
        const QByteArray before = configBytes();
        ExecWindow w;
        Seen seen;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            w.window->autoConnectController();
            if (attempt == 3)
                acceptWhenShown(&seen);
            w.controller.setConnection(MarkController::ConnectionState::Error);
        }
        QVERIFY(seen.opened);
        QCOMPARE(seen.address, QStringLiteral("127.0.0.1"));
        QCOMPARE(seen.local, QString());
        QCOMPARE(configBytes(), before);
        QCOMPARE(w.status(), QStringLiteral("网络设置已更新，正在重新连接 127.0.0.1:8888 ..."));
    }

    void linkErrorsKeepTheAttemptCount()
    {
        storeNetwork(QStringLiteral("127.0.0.1"), QString());
        Window w;
        const QString reason = QStringLiteral("[TCP] 连接被拒绝（控制卡未在该地址和端口监听）");
        // No series running: the reason alone.
        emit w.controller.errorOccurred(reason);
        QCOMPARE(w.status(), reason);
        w.window->autoConnectController();
        w.controller.setConnection(MarkController::ConnectionState::Error);
        emit w.controller.errorOccurred(reason);
        QCOMPARE(w.status(), QStringLiteral("连接失败（第 1/3 次）：%1，3 秒后重试...").arg(reason));
        w.window->autoConnectController();
        w.controller.setConnection(MarkController::ConnectionState::Error);
        emit w.controller.errorOccurred(reason);
        QCOMPARE(w.status(), QStringLiteral("连接失败（第 2/3 次）：%1，3 秒后重试...").arg(reason));
        // The third failure opens the dialog; the reason arrives while it is
        // open (the link reports from its own thread), and it is cancelled.
        QString whileOpen;
        w.prompts.dialogAnswer = [&](QDialog*) {
            emit w.controller.errorOccurred(reason);
            whileOpen = w.status();
            return int(QDialog::Rejected);
        };
        w.window->autoConnectController();
        w.controller.setConnection(MarkController::ConnectionState::Error);
        QCOMPARE(whileOpen, QStringLiteral("⚠ 自动连接控制器失败（已尝试 3 次）：%1，请检查网络设置").arg(reason));
        // After the cancelled dialog the series is over.
        emit w.controller.errorOccurred(reason);
        QCOMPARE(w.status(), reason);
    }
};

QTEST_MAIN(TestMainWindowNetwork)
#include "tst_mainwindownetwork.moc"
