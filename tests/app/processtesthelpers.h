#pragma once

// Helpers of the tests that run the program as a process.
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace ProcessTest {

inline QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    // A zombie has ended.
    const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(QLatin1Char(')'));
    return close < 0 || stat.mid(close + 2, 1) != QLatin1String("Z");
}

// Children of pid whose command line holds name.
inline QList<qint64> childrenNamed(qint64 pid, const QString& name)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 child = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(child));
        const int close = stat.lastIndexOf(QLatin1Char(')'));
        if (close < 0)
            continue;
        const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid
            && readText(QStringLiteral("/proc/%1/cmdline").arg(child)).contains(name))
            found << child;
    }
    return found;
}

// Ends the processes a failed check would leave behind (all started here).
struct KillOnExit
{
    QList<qint64> pids;
    ~KillOnExit()
    {
        for (const qint64 pid : pids) {
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }
};

inline bool portFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

// Each program run gets its own data, runtime and log places.
struct Places
{
    QTemporaryDir data;
    QTemporaryDir runtime;
    QString log() const { return runtime.filePath(QStringLiteral("tarvex.log")); }
    QString lock() const { return runtime.filePath(QStringLiteral("Tarvex-Tarvex.lock")); }
};

inline QProcessEnvironment environment(const Places& places)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVEX_DATA_DIR"), places.data.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), places.runtime.path());
    env.insert(QStringLiteral("EZD_LOG_FILE"), places.log());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace ProcessTest
