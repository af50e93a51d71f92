/*
 * Copies Qt's interface enumeration into plain structs, then filters and flattens those into IPv4
 * records without asking the system again, so the second step works on any hand-built list.
 */
#include "dialogs/settings/networkinterfaces.h"

#include <QHostAddress>

QList<NetworkCard> systemNetworkCards()
{
    QList<NetworkCard> cards;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : all)
        cards.append({i.humanReadableName(), i.name(), i.flags(), i.hardwareAddress(), i.addressEntries()});
    return cards;
}

QList<NetworkInterfaceInfo> usableInterfaces(const QList<NetworkCard>& cards)
{
    QList<NetworkInterfaceInfo> records;
    for (const NetworkCard& card : cards) {
        const bool usable = card.flags.testFlag(QNetworkInterface::IsUp)
                            && card.flags.testFlag(QNetworkInterface::IsRunning)
                            && !card.flags.testFlag(QNetworkInterface::IsLoopBack);
        if (!usable)
            continue;
        // The readable name may be empty; the interface name then keeps the entry recognisable.
        const QString display = card.humanReadableName.isEmpty() ? card.name : card.humanReadableName;
        for (const QNetworkAddressEntry& entry : card.addresses) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // A card with two IPv4 addresses gives two records with the same name and MAC; one
            // with IPv6 alone gives none.
            records.append({display, entry.ip().toString(), entry.netmask().toString(), card.hardwareAddress});
        }
    }
    return records;
}
