#include "settings/helpresolver.h"

#include "settings/translationmanager.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The effective language, its language part, then Chinese.
QStringList languageCandidates()
{
    QStringList candidates;
    const QString language = TranslationManager::effectiveLanguage();
    candidates.append(language);
    const int sep = language.indexOf(QLatin1Char('_'));
    if (sep >= 0)
        candidates.append(language.left(sep));
    candidates.append(QStringLiteral("zh_CN"));
    candidates.append(QStringLiteral("zh"));
    candidates.removeDuplicates();
    return candidates;
}

// fileName inside folder, when that file exists.
QString existingIn(const QString& folder, const QString& fileName)
{
    const QString candidate = QDir(folder).absoluteFilePath(fileName);
    if (!QFileInfo::exists(candidate))
        return {};
    return QFileInfo(candidate).absoluteFilePath();
}

} // namespace

namespace HelpResolver {

QString findManual(const QString& fileName, const QStringList& roots)
{
    if (fileName.isEmpty())
        return {};

    for (const QString& language : languageCandidates()) {
        for (const QString& root : roots) {
            if (root.trimmed().isEmpty())
                continue;
            const QDir dir(root);
            const QStringList folders = {
                dir.absoluteFilePath(language),
                dir.absoluteFilePath(QStringLiteral("doc/") + language),
                dir.absoluteFilePath(QStringLiteral("manual/") + language),
            };
            for (const QString& folder : folders) {
                const QString found = existingIn(folder, fileName);
                if (!found.isEmpty())
                    return found;
            }
        }
    }

    for (const QString& root : roots) {
        if (root.trimmed().isEmpty())
            continue;
        const QDir dir(root);
        const QStringList folders = {
            dir.absolutePath(),
            dir.absoluteFilePath(QStringLiteral("doc")),
            dir.absoluteFilePath(QStringLiteral("manual")),
        };
        for (const QString& folder : folders) {
            const QString found = existingIn(folder, fileName);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QString findAiGuideResource(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString file = name + QStringLiteral(".md");
    for (const QString& language : languageCandidates()) {
        const QString path = QStringLiteral(":/ai_guide/%1/%2").arg(language, file);
        if (QFileInfo::exists(path))
            return path;
    }
    const QString neutral = QStringLiteral(":/ai_guide/%1").arg(file);
    return QFileInfo::exists(neutral) ? neutral : QString();
}

} // namespace HelpResolver
