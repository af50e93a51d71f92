#pragma once

#include "cardsimulator.h"

#include <QThread>

// A card simulator running on a thread of its own, as tests use it: the
// test's thread stays free to drive a socket against it.
class CardSimThread
{
public:
    explicit CardSimThread(const CardSimConfig& config = CardSimConfig());
    ~CardSimThread();
    CardSimThread(const CardSimThread&) = delete;
    CardSimThread& operator=(const CardSimThread&) = delete;

    // Starts the thread and listens; returns once the port is open (or not).
    bool start(QString* error = nullptr);
    quint16 port() const;
    // Only the members documented as callable from any thread may be used.
    CardSimulator* simulator() const { return m_sim; }

private:
    CardSimConfig m_config;
    QThread m_thread;
    CardSimulator* m_sim = nullptr;
};
