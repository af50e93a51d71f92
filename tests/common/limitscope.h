#pragma once

// Resource caps for tests that must show a behaviour stays bounded: under a
// cap a regression fails fast instead of taking the machine's memory or disk.

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <QByteArray>
#include <QFile>
#include <QList>
#include <sys/resource.h>
#include <unistd.h>

namespace TestLimits {

// Lowers one soft resource limit for the lifetime of the scope.
class LimitScope
{
public:
    LimitScope(int resource, rlim_t soft)
        : m_resource(resource)
    {
        getrlimit(m_resource, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_ok = setrlimit(m_resource, &lowered) == 0;
    }
    ~LimitScope() { setrlimit(m_resource, &m_saved); }
    LimitScope(const LimitScope&) = delete;
    LimitScope& operator=(const LimitScope&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_resource;
    rlimit m_saved{};
    bool m_ok = false;
};

// The process's address space now, in bytes (0 when it cannot be read).
inline rlim_t currentAddressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return rlim_t(fields.value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

} // namespace TestLimits
#endif
