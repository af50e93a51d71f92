#include "fonts/fontimporter.h"

#include "fonts/appfontloader.h"
#include "fonts/fontspec.h"
#include "fonts/jsffontconverter.h"
#include "fonts/nuvfont.h"
#include "fonts/strokefontconverter.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

FontImporter::Outcome FontImporter::importFile(const QString& sourcePath)
{
    Outcome outcome;
    const QFileInfo source(sourcePath);
    const QString suffix = source.suffix().toLower();

    if (suffix == QLatin1String("ttf") || suffix == QLatin1String("otf")) {
        QString destination;
        QStringList families;
        QString error;
        outcome.ok = AppFontLoader::importFont(sourcePath, &destination, &families, &error);
        if (outcome.ok) {
            outcome.path = destination;
            const QString shown = families.isEmpty() ? QFileInfo(destination).fileName()
                                                     : families.join(QStringLiteral("、"));
            outcome.message = QStringLiteral("字体已导入：%1").arg(shown);
        } else {
            outcome.message = error;
        }
    } else if (suffix == QLatin1String("shx") || suffix == QLatin1String("stf")) {
        // The library's one copy rule: an identical file is reused, a
        // different one of the same name is refused, nothing is overwritten.
        QString error;
        const QString name = FontSpec::ensureLibraryFile(sourcePath, suffix, &error);
        outcome.ok = !name.isEmpty();
        if (outcome.ok) {
            outcome.path = StrokeFontConverter::defaultFontDir() + QLatin1Char('/') + name;
            NuvFontCache::reload(outcome.path);
            NuvFontCache::scanAndRegister();
            outcome.message = QStringLiteral("字库已导入：%1").arg(name);
        } else {
            outcome.message = error;
        }
    } else {
        QString stfPath;
        int glyphs = 0;
        QString error;
        const JsfFontConverter::Result result = JsfFontConverter::convert(sourcePath, &stfPath, &glyphs, &error);
        outcome.ok = result == JsfFontConverter::Ok;
        if (outcome.ok) {
            outcome.path = stfPath;
            outcome.message = QStringLiteral("字库已导入：%1（%2 个字形）").arg(QFileInfo(stfPath).fileName()).arg(glyphs);
        } else {
            outcome.message = error.isEmpty() ? JsfFontConverter::lastErrorString(result) : error;
        }
    }
    qInfo() << "[FontImport]" << sourcePath << (outcome.ok ? "ok:" : "failed:") << outcome.message;
    return outcome;
}
