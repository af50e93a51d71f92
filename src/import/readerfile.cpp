#include "import/readerfile.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>

namespace ReaderFile {

namespace {
QString tooLarge(const QString& path, qint64 size)
{
    return QStringLiteral("文件过大（%1 字节，上限 %2 字节）：%3")
        .arg(size)
        .arg(kMaxFileBytes)
        .arg(path);
}
} // namespace

bool readAll(const QString& path, QByteArray* bytes, QString* error)
{
    bytes->clear();
    const QString cannotOpen = QStringLiteral("无法打开文件：%1").arg(path);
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
    // The file may have grown since it was looked at: never take past the cap.
    *bytes = file.read(kMaxFileBytes + 1);
    if (bytes->size() > kMaxFileBytes) {
        const qint64 size = qMax(file.size(), qint64(bytes->size()));
        bytes->clear();
        *error = tooLarge(path, size);
        return false;
    }
    return true;
}

} // namespace ReaderFile
