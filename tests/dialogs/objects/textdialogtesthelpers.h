#pragma once

// Font library fixtures and control lookups shared by the text dialog tests.

#include "dialogs/objects/textinputdialog.h"
#include "dialogs/objects/textpreviewwidget.h"
#include "fonts/nuvfont.h"
#include "fonts/shxfont.h"
#include "fonts/strokefontconverter.h"
#include "fonts/shxbuilder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringList>
#include <QWidget>

namespace TextDialogTest {

inline QString library()
{
    return StrokeFontConverter::defaultFontDir();
}

// Empties the font library folder and both font caches.
inline void clearLibrary()
{
    QDir(library()).removeRecursively();
    QDir().mkpath(library());
    ShxFontCache::clear();
    NuvFontCache::cache().clear();
}

inline QString writeLibraryFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(library());
    const QString path = library() + QLatin1Char('/') + name;
    ShxBuilder::writeFile(path, bytes);
    NuvFontCache::reload(path);
    return path;
}

// One vertical stroke for "A" (em units, y down, y = 1 on the baseline) and
// one horizontal stroke for "一".
inline QByteArray oneStrokeStf()
{
    return R"({"U+0041": [[[0,0],[0,1]]], "U+4E00": [[[0,0.5],[1,0.5]]], "_family": "Fixture"})";
}

// "A": one unit up; "一": eight units right; em height 10.
inline QByteArray oneStrokeShx()
{
    return ShxBuilder::uniFont({{0x41, QByteArray::fromHex("1400")}, {0x4E00, QByteArray::fromHex("8000")}}, 8,
                               2);
}

template <typename T>
T* child(QObject& parent, const char* name)
{
    return parent.findChild<T*>(QLatin1String(name));
}

inline QComboBox* fontList(TextInputDialog& d)
{
    return child<QComboBox>(d, "fontTypeCombo");
}

inline QStringList entries(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

inline void setContent(TextInputDialog& d, const QString& text)
{
    child<QPlainTextEdit>(d, "textEdit")->setPlainText(text);
}

inline TextPreviewWidget* preview(TextInputDialog& d)
{
    return child<TextPreviewWidget>(d, "fontPreview");
}

inline FontSpec libraryFont(qint32 kind, const QString& name, int size)
{
    FontSpec s;
    s.kind = kind;
    s.fileName = name;
    s.font = QFont();
    s.font.setPixelSize(size);
    return s;
}

// The box of pixels darker than mid grey; null when there are none.
inline QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

inline QImage render(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace TextDialogTest
