#pragma once

// Gives a copy of a TrueType file another family name by rewriting the
// matching strings of its 'name' table in place, so the tests can make fonts
// of any family from the one sans-serif font the system ships.

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace TtfNames {

inline quint16 be16(const QByteArray& d, qsizetype at)
{
    return qFromBigEndian<quint16>(d.constData() + at);
}

inline quint32 be32(const QByteArray& d, qsizetype at)
{
    return qFromBigEndian<quint32>(d.constData() + at);
}

inline void setBe16(QByteArray& d, qsizetype at, quint16 v)
{
    qToBigEndian<quint16>(v, d.data() + at);
}

// Replaces every name string equal to `from` (UTF-16BE or single-byte) by
// `to`, which must not be longer. Returns the number of strings replaced.
inline int renameFamily(QByteArray& font, const QString& from, const QString& to)
{
    if (to.size() > from.size() || font.size() < 12)
        return 0;
    const quint16 tables = be16(font, 4);
    qsizetype nameTable = -1;
    for (int t = 0; t < tables; ++t) {
        const qsizetype rec = 12 + 16 * t;
        if (rec + 16 > font.size())
            return 0;
        if (font.mid(rec, 4) == "name")
            nameTable = be32(font, rec + 8);
    }
    if (nameTable < 0)
        return 0;
    const quint16 count = be16(font, nameTable + 2);
    const qsizetype strings = nameTable + be16(font, nameTable + 4);
    int replaced = 0;
    for (int r = 0; r < count; ++r) {
        const qsizetype rec = nameTable + 6 + 12 * r;
        const quint16 platform = be16(font, rec);
        const quint16 length = be16(font, rec + 8);
        const qsizetype at = strings + be16(font, rec + 10);
        const QByteArray bytes = font.mid(at, length);
        QByteArray replacement;
        if (platform == 0 || platform == 3) {
            QByteArray expected;
            for (QChar c : from) {
                expected.append(char(c.unicode() >> 8));
                expected.append(char(c.unicode() & 0xFF));
            }
            if (bytes != expected)
                continue;
            for (QChar c : to) {
                replacement.append(char(c.unicode() >> 8));
                replacement.append(char(c.unicode() & 0xFF));
            }
        } else {
            if (bytes != from.toLatin1())
                continue;
            replacement = to.toLatin1();
        }
        font.replace(at, replacement.size(), replacement);
        setBe16(font, rec + 8, quint16(replacement.size()));
        ++replaced;
    }
    return replaced;
}

} // namespace TtfNames
