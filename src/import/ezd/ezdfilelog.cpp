/*
 * Appends stamped lines to a log file that stays open between calls, with one mutex guarding the
 * file and its remembered path.
 */
#include "import/ezd/ezdfilelog.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

void ezdFileLog(const QString& message)
{
    const QString path = qEnvironmentVariable("EZD_LOG_FILE");
    if (path.isEmpty())
        return;

    static QMutex mutex;
    static QFile file;
    static QString openPath;

    QMutexLocker lock(&mutex);
    // The variable is read on each call, so a changed path closes the old file and opens the new
    // one.
    if (path != openPath || !file.isOpen()) {
        if (file.isOpen())
            file.close();
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            // Dropped; the next line tries again (the folder may appear later).
            openPath.clear();
            return;
        }
        openPath = path;
    }
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8()
                            + ' ' + message.toUtf8() + '\n';
    file.write(line);
    // Flushed per line, so that lines already written survive an abrupt end of the process.
    file.flush();
}
