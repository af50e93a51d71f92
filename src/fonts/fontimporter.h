#pragma once

#include <QCoreApplication>
#include <QString>

// Brings one font file chosen by the user into the system: TrueType/OpenType
// into the application fonts folder, SHX and stroke fonts into the font
// library, anything else through the JSF conversion. The caller shows the
// message; nothing here talks to the user.
class FontImporter
{
    Q_DECLARE_TR_FUNCTIONS(FontImporter)

public:
    struct Outcome
    {
        bool ok = false;
        // User text for the success or failure box.
        QString message;
        // The installed file on success.
        QString path;
    };

    static Outcome importFile(const QString& sourcePath);

private:
    static Outcome importLibraryFont(const QString& sourcePath, const QString& suffix);
};
