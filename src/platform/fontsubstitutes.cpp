#include "platform/fontsubstitutes.h"

namespace FontSubstitutes {

QStringList substituteFamilies()
{
    QStringList families{QStringLiteral("SimHei"), QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"),
                         QStringLiteral("Arial")};
#ifndef Q_OS_WIN
    // The Windows families are absent here; a fontconfig alias does not
    // count as installed, so name the usual installed ones outright.
    families << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("DejaVu Sans");
#endif
    return families;
}

} // namespace FontSubstitutes
