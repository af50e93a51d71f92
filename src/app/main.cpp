#include "app/mainwindow.h"
#include "document/layerfilemanager.h"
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

    MainWindow window;
    window.showMaximized();
    return app.exec();
}
