#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO for tests of readers that must refuse it. A reader that opens it
// instead would block the test for ever; here a writer thread waits for such
// a reader and lets it go at once (it sees an empty stream), so the test
// fails on wasOpened() instead of hanging.
class TestFifo
{
public:
    explicit TestFifo(const QString& path)
        : m_path(path)
        , m_name(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_name.constData(), 0600) == 0;
        if (m_made)
            m_writer = std::thread([this] { waitForReader(); });
    }

    ~TestFifo() { release(); }

    TestFifo(const TestFifo&) = delete;
    TestFifo& operator=(const TestFifo&) = delete;

    bool isValid() const { return m_made; }
    const QString& path() const { return m_path; }

    // True when something other than this guard opened the FIFO to read.
    bool wasOpened()
    {
        release();
        return m_opened;
    }

private:
    void waitForReader()
    {
        // Each open blocks until a reader opens the other end: the code under
        // test (let go again, however often it tries), or release() below.
        for (;;) {
            const int fd = ::open(m_name.constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
            if (fd < 0 || m_releasing.load())
                return;
            m_opened = true;
        }
    }

    void release()
    {
        if (!m_writer.joinable())
            return;
        m_releasing = true;
        // A non-blocking reader opens at once and wakes the writer; it stays
        // open until the writer is gone, so the writer cannot miss it.
        const int fd = ::open(m_name.constData(), O_RDONLY | O_NONBLOCK);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
    }

    QString m_path;
    QByteArray m_name;
    bool m_made = false;
    bool m_opened = false;
    std::atomic<bool> m_releasing{false};
    std::thread m_writer;
};

// What a reader must refuse unopened, made beside a valid fifo: "fifo" is the
// FIFO itself, "link" a symbolic link to it, "folder" a new folder; the suffix
// is the reader's own. Empty when it could not be made.
inline QString nonRegularPath(const TestFifo& fifo, const QString& kind, const QString& suffix)
{
    const QDir dir = QFileInfo(fifo.path()).dir();
    if (kind == QLatin1String("fifo"))
        return fifo.path();
    if (kind == QLatin1String("link")) {
        const QString link = dir.filePath(QStringLiteral("link") + suffix);
        return QFile::link(fifo.path(), link) ? link : QString();
    }
    const QString folder = dir.filePath(QStringLiteral("folder") + suffix);
    return QDir().mkdir(folder) ? folder : QString();
}
