#pragma once

#include <QString>
#include <QStringList>

// The application's own TrueType/OpenType folder "fonts": its files are
// registered with the font database of the running process (not installed in
// the system), so their families can be chosen like any system font.
// GUI thread only; needs a QGuiApplication.
class AppFontLoader
{
public:
    static QString fontsDir();
    static bool isFontFile(const QString& path);

    // Registers every font file of the folder not registered yet; returns how
    // many were newly registered. Creates nothing.
    static int loadAll();

    // Copies a font file into the folder, registers it and names it after its
    // family. An existing file is never replaced or deleted: a different file
    // of the same name gets a numbered name beside it.
    static bool importFont(const QString& sourcePath, QString* destinationPath = nullptr,
                           QStringList* families = nullptr, QString* error = nullptr);

    static QStringList loadedFamilies();

private:
    static void remember(int id, const QString& path);
};
