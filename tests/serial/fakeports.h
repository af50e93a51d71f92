#pragma once

#include "serial/serialportconfig.h"

#include <QList>

// Installs a port list for its lifetime; the list can change meanwhile.
struct FakePorts
{
    explicit FakePorts(QList<SerialPortEntry> list)
    {
        ports = std::move(list);
        SerialPortEnumerator::install([this] { return ports; });
    }
    ~FakePorts() { SerialPortEnumerator::install({}); }
    FakePorts(const FakePorts&) = delete;
    FakePorts& operator=(const FakePorts&) = delete;
    QList<SerialPortEntry> ports;
};
