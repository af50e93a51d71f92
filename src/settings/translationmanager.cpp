#include "settings/translationmanager.h"

#include "platform/apppaths.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

const QString kAuto = QStringLiteral("auto");
const QString kChinese = QStringLiteral("zh_CN");
const QString kEnglish = QStringLiteral("en_US");
const QString kEnglishFile = QStringLiteral("tarvex_en_US.qm");
const QString kResourcePrefix = QStringLiteral(":/i18n/");
const QString kLangOption = QStringLiteral("--lang");
const QString kLangOptionJoined = QStringLiteral("--lang=");

QString g_effectiveLanguage;
std::unique_ptr<QTranslator> g_qtTranslator;
std::unique_ptr<QTranslator> g_appTranslator;

// The file in the translation folder wins over the compiled-in copy.
QString translationPath(const QString& fileName)
{
    const QStringList candidates = {
        TranslationManager::translationDirectory() + QLatin1Char('/') + fileName,
        kResourcePrefix + fileName,
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

// The last "--lang CODE" or "--lang=CODE" after the program name.
QString languageOverride(const QStringList& arguments)
{
    QString code;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == kLangOption) {
            if (i + 1 < arguments.size())
                code = arguments.at(++i);
        } else if (arg.startsWith(kLangOptionJoined)) {
            code = arg.mid(kLangOptionJoined.size());
        }
    }
    return code;
}

void removeTranslator(std::unique_ptr<QTranslator>& translator)
{
    if (!translator)
        return;
    QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

void installQtChinese()
{
    const QStringList names = {QStringLiteral("qtbase_zh_CN.qm"), QStringLiteral("qt_zh_CN.qm")};
    for (const QString& name : names) {
        QString path = translationPath(name);
        if (path.isEmpty()) {
            const QString qtPath =
                QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') + name;
            if (QFileInfo::exists(qtPath))
                path = qtPath;
        }
        if (path.isEmpty())
            continue;
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(path))
            continue;
        g_qtTranslator = std::move(translator);
        QCoreApplication::installTranslator(g_qtTranslator.get());
        return;
    }
}

void installEnglish()
{
    const QString path = translationPath(kEnglishFile);
    if (path.isEmpty()) {
        qWarning() << "[i18n] English translation not found. Expected:"
                   << TranslationManager::translationDirectory() + QLatin1Char('/') + kEnglishFile;
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(path)) {
        qWarning() << "[i18n] Failed to load translation:" << path;
        return;
    }
    g_appTranslator = std::move(translator);
    QCoreApplication::installTranslator(g_appTranslator.get());
}

} // namespace

namespace TranslationManager {

QStringList supportedSettings()
{
    return {kAuto, kChinese, kEnglish};
}

QString normalizeSetting(const QString& value)
{
    const QString t = value.trimmed().toLower();
    if (t.isEmpty() || t == kAuto || t == QLatin1String("system"))
        return kAuto;
    if (t == QLatin1String("zh") || t.startsWith(QLatin1String("zh_"))
        || t.startsWith(QLatin1String("zh-")))
        return kChinese;
    if (t == QLatin1String("en") || t.startsWith(QLatin1String("en_"))
        || t.startsWith(QLatin1String("en-")))
        return kEnglish;
    return kAuto;
}

QString displayName(const QString& setting)
{
    if (setting == kChinese)
        return QStringLiteral("简体中文");
    if (setting == kEnglish)
        return QStringLiteral("English");
    return QCoreApplication::translate("QObject", "跟随系统");
}

QString resolveLanguage(const QString& setting)
{
    const QString n = normalizeSetting(setting);
    if (n != kAuto)
        return n;
    return QLocale::system().name().toLower().startsWith(QLatin1String("zh")) ? kChinese : kEnglish;
}

QString effectiveLanguage()
{
    if (!g_effectiveLanguage.isEmpty())
        return g_effectiveLanguage;
    return resolveLanguage(AppSettings::instance()->uiLanguage());
}

QString installedLanguage()
{
    return g_effectiveLanguage;
}

QString translationDirectory()
{
    return AppPaths::dataPath(QStringLiteral("translations"));
}

void installForCurrentSettings()
{
    if (!QCoreApplication::instance())
        return;

    const QString override = languageOverride(QCoreApplication::arguments());
    const QString setting = override.isEmpty() ? AppSettings::instance()->uiLanguage() : override;
    g_effectiveLanguage = resolveLanguage(setting);

    removeTranslator(g_qtTranslator);
    removeTranslator(g_appTranslator);

    if (g_effectiveLanguage == kChinese)
        installQtChinese();
    else
        installEnglish();

    qInfo() << "[i18n] language setting =" << setting << "effective =" << g_effectiveLanguage;
}

} // namespace TranslationManager
