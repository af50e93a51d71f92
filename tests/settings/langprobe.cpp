// Runs the start-up language installation with the command line it is given
// and prints what came of it, one value per line, for tst_translationmanager.
#include "settings/translationmanager.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TranslationManager::installForCurrentSettings();
    const QString out = TranslationManager::effectiveLanguage() + QLatin1Char('\n')
        + TranslationManager::displayName(QStringLiteral("auto")) + QLatin1Char('\n');
    std::fputs(out.toUtf8().constData(), stdout);
    return 0;
}
