#pragma once

#include <QFont>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariant>

// Which font a text uses: a system font, an SHX shape font or a stroke font.
// SHX and stroke fonts live in the font library folder and are named by file
// name only; for them the QFont carries nothing but the em height (pixel size).
struct FontSpec
{
    static constexpr qint32 kSystem = 0;
    static constexpr qint32 kShx = 1;
    static constexpr qint32 kNuv = 2;
    static constexpr int kDefaultPixelSize = 32;

    qint32 kind = kSystem;
    QFont font;
    QString fileName;

    FontSpec();

    static FontSpec makeSystem(const QFont& font);
    static FontSpec makeShx(const QString& shxPath, int emHeight, QString* error = nullptr);
    static FontSpec makeNuv(const QString& stfPath, int emHeight, QString* error = nullptr);

    // Brings a font file into the library folder (copying it when it is not
    // there yet) and returns its file name there; empty on failure. A file
    // that does not load as the font its suffix names is refused before
    // anything is copied. A library file is never overwritten.
    static QString ensureLibraryFile(const QString& sourcePath, const QString& expectedSuffix,
                                     QString* error = nullptr);

    // True when the file loads as a font of that kind (kShx or kNuv) with at
    // least one glyph; otherwise false and a message for the user.
    static bool checkFontFile(const QString& path, qint32 kind, QString* error = nullptr);

    QString displayName() const;
    void setPixelSize(int pixelSize);
    bool operator==(const FontSpec& other) const;
    bool operator!=(const FontSpec& other) const { return !(*this == other); }

    // The library file's path when present; empty for a system font, a
    // missing file or a name that is not a plain file name in the folder.
    QString resolveFilePath() const;
    bool isResolvable() const;

    QJsonObject toJson() const;
    static FontSpec fromJson(const QJsonObject& json);
    QVariant toVariant() const;
    static FontSpec fromVariant(const QVariant& value);
};

Q_DECLARE_METATYPE(FontSpec)
