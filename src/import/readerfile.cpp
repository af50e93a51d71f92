#include "import/readerfile.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ReaderFile {

namespace {

thread_local const std::atomic<bool>* t_cancel = nullptr;

QString tooLarge(const QString& path, qint64 size)
{
    return QStringLiteral("文件过大（%1 字节，上限 %2 字节）：%3")
        .arg(size)
        .arg(kMaxFileBytes)
        .arg(path);
}
} // namespace

QString cannotOpenText(const QString& path)
{
    return QStringLiteral("无法打开文件：%1").arg(path);
}

bool readAll(const QString& path, QByteArray* bytes, QString* error)
{
    bytes->clear();
    const QString cannotOpen = cannotOpenText(path);
    // A path that does not exist fails at the open below.
    const QFileInfo info(path);
    if (path.isEmpty() || RegularFile::existsButNotRegular(info)) {
        *error = cannotOpen;
        return false;
    }
    if (info.size() > kMaxFileBytes) {
        *error = tooLarge(path, info.size());
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = cannotOpen;
        return false;
    }
    // The file may have grown since it was looked at: never take past the
    // cap. The buffer is sized by the file, not by the cap, and one byte
    // more shows growth; what is left after that is read in steps.
    const qint64 wanted = std::min(std::max(info.size(), file.size()), kMaxFileBytes) + 1;
    bytes->resize(wanted);
    qint64 got = 0;
    while (got < wanted) {
        const qint64 n = file.read(bytes->data() + got, wanted - got);
        if (n <= 0)
            break;
        got += n;
    }
    bytes->resize(got);
    if (got == wanted && got <= kMaxFileBytes) {
        // Grown past its first size but perhaps still below the cap.
        const QByteArray rest = file.read(kMaxFileBytes + 1 - got);
        bytes->append(rest);
    }
    if (bytes->size() > kMaxFileBytes) {
        const qint64 size = qMax(file.size(), qint64(bytes->size()));
        bytes->clear();
        *error = tooLarge(path, size);
        return false;
    }
    return true;
}

CancelScope::CancelScope(const std::atomic<bool>* flag)
    : m_previous(t_cancel)
{
    t_cancel = flag;
}

CancelScope::~CancelScope()
{
    t_cancel = m_previous;
}

bool cancelled()
{
    const std::atomic<bool>* flag = t_cancel;
    return flag && flag->load(std::memory_order_relaxed);
}

QString cancelledText()
{
    return QStringLiteral("已取消读取");
}

} // namespace ReaderFile
