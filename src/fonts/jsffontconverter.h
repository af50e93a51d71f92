#pragma once

#include <QList>
#include <QPointF>
#include <QString>

// One stroke of a JSF glyph as read: its type byte (the stroke flag of the
// stroke font) and its points in JSF units, y pointing up.
struct JsfStroke
{
    unsigned char type = 0;
    QList<QPointF> points;
};

// Converts a JSF single-line font once, completely, into a ".stf" stroke font
// of the font library folder and registers it. Shows nothing to the user.
class JsfFontConverter
{
public:
    enum Result {
        Ok = 0,
        FileNotFound = 1,
        InvalidFormat = 2,
        NoGlyphs = 3,
        WriteFailed = 4,
        // The library already holds a different ".stf" of the same name; it
        // is never overwritten. The error text then names that file.
        NameClash = 5,
    };

    static constexpr const char* kMagic = "JCZ SINGLE FONT";
    static constexpr const char* kGenerator = "jsf2stf/6 (gbk, y-down, span, curves)";

    // On Ok sets stfPath and glyphCount (when given) and leaves error alone;
    // on failure sets only error (when given).
    static Result convert(const QString& jsfPath, QString* stfPath = nullptr, int* glyphCount = nullptr,
                          QString* error = nullptr);
    static QString lastErrorString(Result result);
};
