/*
 * Classifies paths by what QFileInfo reports; it follows links, so a link whose target is gone
 * counts as missing.
 */
#include "platform/regularfile.h"

#include <QFileInfo>

namespace RegularFile {

bool existsButNotRegular(const QString& path)
{
    return existsButNotRegular(QFileInfo(path));
}

bool existsButNotRegular(const QFileInfo& info)
{
    return info.exists() && !info.isFile();
}

bool isRegular(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString notRegularText()
{
    return QStringLiteral("不是普通文件");
}

} // namespace RegularFile
