/*
 * Sends a chosen font file down one of three routes by its suffix and turns the result into an
 * outcome with a translated message. TrueType and OpenType files go to AppFontLoader, SHX and STF
 * files are checked and copied into the stroke font library, and everything else is handed to the
 * JSF converter. A library import also refreshes the font caches, so that the new file can be used
 * without a restart.
 */
#include "fonts/fontimporter.h"

#include "fonts/appfontloader.h"
#include "fonts/fontpaths.h"
#include "fonts/fontspec.h"
#include "fonts/jsffontconverter.h"
#include "fonts/nuvfont.h"
#include "fonts/shxfont.h"
#include "fonts/strokefontconverter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
            // Shows the family names, or the file name when the database reports no family.
            const QString shown = families.isEmpty() ? QFileInfo(destination).fileName()
                                                     : families.join(QStringLiteral("、"));
            outcome.message = tr("字体已导入：%1").arg(shown);
        } else {
            outcome.message = tr("字体导入失败：\n%1").arg(error);
        }
    } else if (suffix == QLatin1String("shx") || suffix == QLatin1String("stf")) {
        outcome = importLibraryFont(sourcePath, suffix);
    } else {
        QString stfPath;
        int glyphs = 0;
        QString error;
        const JsfFontConverter::Result result = JsfFontConverter::convert(sourcePath, &stfPath, &glyphs, &error);
        outcome.ok = result == JsfFontConverter::Ok;
        if (outcome.ok) {
            outcome.path = stfPath;
            outcome.message = tr("字库已导入：%1").arg(source.completeBaseName());
        } else {
            // The converter's own text is preferred; the general text for the result code fills in
            // when it is empty.
            outcome.message = tr("导入失败：%1").arg(error.isEmpty() ? JsfFontConverter::lastErrorString(result) : error);
        }
    }
    qInfo() << "[FontImport]" << sourcePath << (outcome.ok ? "ok:" : "failed:") << outcome.message;
    return outcome;
}

FontImporter::Outcome FontImporter::importLibraryFont(const QString& sourcePath, const QString& suffix)
{
    Outcome outcome;
    const QFileInfo source(sourcePath);
    // A file that does not load as its suffix says would be a font that
    // draws nothing; it is refused and not copied.
    QString error;
    if (!source.isFile()) {
        outcome.message = tr("导入失败：%1").arg(tr("找不到文件"));
        return outcome;
    }
    if (!FontSpec::checkFontFile(sourcePath, suffix == QLatin1String("shx") ? FontSpec::kShx : FontSpec::kNuv,
                                 &error)) {
        outcome.message = tr("导入失败：%1").arg(error);
        return outcome;
    }
    const QString dir = StrokeFontConverter::defaultFontDir();
    QDir().mkpath(dir);
    const QString destination = dir + QLatin1Char('/') + source.fileName();
    const QFileInfo target(destination);
    // Canonical paths resolve links and relative parts, so the same file is recognised under
    // another spelling of its path.
    const bool existed = target.exists();
    // Chosen from the library itself: it already is the installed file.
    const bool same = existed && target.canonicalFilePath() == source.canonicalFilePath();
    // Must be decided before writing, because afterwards both files have the same content. An
    // identical file is not rewritten, but it still counts as a successful import and its caches
    // are reloaded.
    const bool replaced = existed && !same && !FontPaths::sameContent(destination, sourcePath);
    if (!existed || replaced) {
        // The new file replaces the old one whole or not at all.
        QFile in(sourcePath);
        QSaveFile out(destination);
        // Copies in pieces of 1 MiB, so a 2.5 MiB file takes three reads. An empty piece before
        // the end of the file means a failed read and ends the loop, as does a short write.
        bool written = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
        while (written && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            written = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
        // Until commit succeeds the installed file is untouched, so each failure up to here leaves
        // the old font in place.
        if (!written || in.error() != QFileDevice::NoError || !out.commit()) {
            out.cancelWriting();
            outcome.message = existed ? tr("目标文件已存在且无法覆盖：\n%1").arg(destination)
                                      : tr("拷贝失败：\n%1 → %2").arg(sourcePath, destination);
            return outcome;
        }
    }
    outcome.ok = true;
    outcome.path = destination;
    // Both caches are told to reload this path, whichever of the two formats it has, before the
    // library is scanned again.
    NuvFontCache::reload(destination);
    ShxFontCache::reload(destination);
    NuvFontCache::scanAndRegister();
    outcome.message = tr("字库已导入：%1").arg(source.completeBaseName());
    if (replaced)
        outcome.message += QLatin1Char('\n') + tr("已替换字库目录中的同名文件。");
    return outcome;
}
