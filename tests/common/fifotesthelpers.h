#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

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

// One row of a test that a reader refuses, unopened, what is no regular file:
// a FIFO in a folder of its own and the row's path beside it, named with the
// reader's suffix. The kinds are "fifo" (the FIFO itself), "link" (a symbolic
// link to it) and "folder" (a new folder).
class NonRegularPath
{
public:
    NonRegularPath(const QString& kind, const QString& suffix)
        : m_fifo(m_dir.filePath(QStringLiteral("pipe") + suffix))
    {
        if (!m_dir.isValid() || !m_fifo.isValid())
            return;
        if (kind == QLatin1String("fifo")) {
            m_path = m_fifo.path();
        } else if (kind == QLatin1String("link")) {
            const QString link = m_dir.filePath(QStringLiteral("link") + suffix);
            if (QFile::link(m_fifo.path(), link))
                m_path = link;
        } else {
            const QString folder = m_dir.filePath(QStringLiteral("folder") + suffix);
            if (QDir().mkdir(folder))
                m_path = folder;
        }
    }

    // The column "kind" and a row of each kind.
    static void addRows()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("link to a fifo") << QStringLiteral("link");
        QTest::newRow("folder") << QStringLiteral("folder");
    }

    bool isValid() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    bool wasOpened() { return m_fifo.wasOpened(); }

private:
    QTemporaryDir m_dir; // first: the FIFO is made inside it
    TestFifo m_fifo;
    QString m_path;
};
