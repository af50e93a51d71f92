#include "cardsimthread.h"

CardSimThread::CardSimThread(const CardSimConfig& config)
    : m_config(config)
{
    m_thread.setObjectName(QStringLiteral("CardSim"));
}

CardSimThread::~CardSimThread()
{
    if (m_sim && m_thread.isRunning()) {
        // The simulator's sockets and timers belong to its thread: delete it there.
        CardSimulator* sim = m_sim;
        QMetaObject::invokeMethod(sim, [sim] { delete sim; }, Qt::BlockingQueuedConnection);
    } else {
        delete m_sim;
    }
    m_thread.quit();
    m_thread.wait();
}

bool CardSimThread::start(QString* error)
{
    if (m_sim)
        return m_sim->port() != 0;
    m_sim = new CardSimulator(m_config);
    m_sim->moveToThread(&m_thread);
    m_thread.start();
    bool ok = false;
    QString message;
    CardSimulator* sim = m_sim;
    QMetaObject::invokeMethod(sim, [sim, &ok, &message] { ok = sim->listen(&message); },
                              Qt::BlockingQueuedConnection);
    if (!ok && error)
        *error = message;
    return ok;
}

quint16 CardSimThread::port() const
{
    return m_sim ? m_sim->port() : 0;
}
