#pragma once

// Small DXF drawings written in a test: group-code pairs, sections and blocks.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace DxfTestFiles {

inline QString lines(const QStringList& items)
{
    return items.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

inline QString entity(const QString& type, const QList<QPair<int, QString>>& pairs)
{
    QStringList l{QStringLiteral("0"), type};
    for (const auto& [code, value] : pairs)
        l << QString::number(code) << value;
    return lines(l);
}

// The entities, with a BLOCKS section before them when `blocks` is given.
inline QString drawing(const QString& entities, const QString& blocks = QString())
{
    const auto section = [](const QString& name, const QString& body) {
        return lines({QStringLiteral("0"), QStringLiteral("SECTION"), QStringLiteral("2"), name}) + body
               + lines({QStringLiteral("0"), QStringLiteral("ENDSEC")});
    };
    QString out;
    if (!blocks.isEmpty())
        out += section(QStringLiteral("BLOCKS"), blocks);
    return out + section(QStringLiteral("ENTITIES"), entities) + lines({QStringLiteral("0"), QStringLiteral("EOF")});
}

inline QString block(const QString& name, const QString& entities)
{
    return entity(QStringLiteral("BLOCK"), {{2, name}, {10, "0"}, {20, "0"}}) + entities
           + lines({QStringLiteral("0"), QStringLiteral("ENDBLK")});
}

} // namespace DxfTestFiles
