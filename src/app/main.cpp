#include "app/mainwindow.h"
#include "document/layerfilemanager.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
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
    VtsStore::instance()->loadAll();
    NamedSourceStore::instance()->loadAll();
    NamedSourceStore::instance()->migrateLegacyConfigs();

    MainWindow window;
    window.showMaximized();
    const int status = app.exec();
    // Closing the window: the counters' last positions reach their files.
    VtsStore::instance()->saveAll();
    return status;
}
