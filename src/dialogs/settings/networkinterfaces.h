#pragma once

#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QString>
#include <functional>

// One IPv4 address of a usable local network card.
struct NetworkInterfaceInfo
{
    QString displayName;
    QString ip;
    QString netmask;
    QString mac;
};

// What the dialog needs to know of one network card; the system provider
// fills it from QNetworkInterface, tests build it by hand.
struct NetworkCard
{
    QString humanReadableName;
    QString name;
    QNetworkInterface::InterfaceFlags flags;
    QString hardwareAddress;
    QList<QNetworkAddressEntry> addresses;
};

using NetworkCardProvider = std::function<QList<NetworkCard>()>;

// The cards of this machine, in the platform's order.
QList<NetworkCard> systemNetworkCards();
// One record per IPv4 address of every card that is up, running and not a
// loopback, in card order.
QList<NetworkInterfaceInfo> usableInterfaces(const QList<NetworkCard>& cards);
