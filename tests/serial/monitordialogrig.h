/*
 * Lets dialog tests drive a real monitor dialog against a simulated laser source. The rig prepares
 * peer, settings and port list, then builds the dialog and starts recording its status signals.
 * Tests press buttons and read labels by object name, and check what reached the peer.
 */
#pragma once

#include "serial/nuvlasermonitor.h"
#include "serial/nuvmonitordialog.h"
#include "serial/serialporttransaction.h"
#include "settings/appsettings.h"

#include "common/recordingprompts.h"
#include "fakeports.h"
#include "lasersourcepeer.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

inline void configureLaserPort(const QString& portName)
{
    SerialPortConfig cfg;
    cfg.portName = portName;
    // Written to the shared AppSettings instance, so the port name outlives the rig.
    AppSettings::instance()->setLaserMonitorSerial(cfg);
}

// A dialog on the laser-source peer, its boxes answered by the prompts
// double; the configured laser port is the peer's.
struct MonitorDialogRig
{
    explicit MonitorDialogRig(QList<SerialPortEntry> meterPorts = {})
        : ports(std::move(meterPorts))
    {
        peer.loadStandardTable();
        configureLaserPort(peer.slaveName());
        dialog = std::make_unique<NuvMonitorDialog>();
        statuses = std::make_unique<QSignalSpy>(monitor(), &NuvLaserMonitor::statusUpdated);
    }

    template <typename T = QWidget>
    T* part(const char* name) const
    {
        T* w = dialog->findChild<T*>(QLatin1String(name));
        // Stops the test run on a wrong name, so callers can use the result without a null check.
        if (!w)
            qFatal("no part %s", name);
        return w;
    }
    QString text(const char* name) const { return part<QLabel>(name)->text(); }
    QString style(const char* name) const { return part<QWidget>(name)->styleSheet(); }
    QPushButton* button(const char* name) const { return part<QPushButton>(name); }

    NuvLaserMonitor* monitor() const { return dialog->findChild<NuvLaserMonitor*>(); }
    SerialPortTransaction* transaction() const { return dialog->findChild<SerialPortTransaction*>(); }

    // Requests the peer received, without the poll rounds.
    QByteArrayList commands() const
    {
        QByteArrayList list;
        const QStringList polled = NuvLaserMonitor::deviceInfoCodes() + NuvLaserMonitor::statusCodes();
        for (const QByteArray& request : peer.received()) {
            // The whole text after "$" must match a polled code: "$1" is dropped, while a command
            // with a value such as "$32;100.0" stays.
            if (!polled.contains(QString::fromLatin1(request.mid(1))))
                list << request;
        }
        return list;
    }

    bool connectLaser()
    {
        button("connectButton")->click();
        return text("linkStateLabel") == QStringLiteral("● 已连接");
    }
    // Waits for this many more statuses than have arrived so far.
    bool waitStatuses(int more)
    {
        // With 3 statuses recorded and more = 2, the target is 5.
        const int target = int(statuses->count()) + more;
        return QTest::qWaitFor([&] { return statuses->count() >= target; }, 15000);
    }

    LaserSourcePeer peer;
    RecordingPrompts prompts;
    FakePorts ports;
    // Declared after the peer, prompts and ports, so it is destroyed before them and never
    // outlives what it talks to.
    std::unique_ptr<NuvMonitorDialog> dialog;
    std::unique_ptr<QSignalSpy> statuses;
};
