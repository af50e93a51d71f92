#include "app/mainwindow.h"
#include "document/layerfilemanager.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "settings/translationmanager.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvex"));
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qInfo() << "[TIME] no display: running on the offscreen platform";
    TranslationManager::installForCurrentSettings();
    LayerFileManager::ensureInitialized();
    QList<QString> failedSources;
    NumberingSourcePool::instance()->initialize(&failedSources);
    if (!failedSources.isEmpty())
        qWarning().noquote() << "[NumberingSourcePool] 未能启动的数据源:" << failedSources.join(", ");
    NamedSourceStore::instance()->loadAll();
    NamedSourceStore::instance()->migrateLegacyConfigs();

    MainWindow window;
    window.showMaximized();
    return app.exec();
}
