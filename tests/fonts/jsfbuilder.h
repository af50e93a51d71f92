#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QtEndian>

#include <cstring>

// Builds small JSF font files in memory: a 512-byte header, a glyph table of
// 32-bit offsets indexed by character code, then the glyph records.
class JsfBuilder
{
public:
    struct Stroke
    {
        quint8 type = 2;
        QList<QPointF> points;
    };

    static constexpr int kTableStart = 256;

    QByteArray name;
    // Replaces the magic when set (wrong case, a changed byte).
    QByteArray magic = "JCZ SINGLE FONT";
    // Header fields; negative means "the real table".
    qint64 headerCount = -1;
    qint64 headerOffset = -1;
    // Scan mode: a run of 0xCC right before the table, and an entry that
    // ends it after the last index.
    int fillerRun = 0;
    quint32 scanTerminator = 100;

    // Returns the record id for setEntry.
    int addRecord(const QByteArray& bytes)
    {
        m_records.append(bytes);
        return int(m_records.size()) - 1;
    }
    int addGlyph(const QList<Stroke>& strokes) { return addRecord(record(strokes)); }
    void setEntry(int index, int recordId) { m_entries[index] = recordId; }
    // A raw table value instead of a record offset (0, 100, beyond the file).
    void setRawEntry(int index, quint32 value) { m_raw[index] = value; }

    static QByteArray record(const QList<Stroke>& strokes)
    {
        QByteArray bytes(2, '\0');
        for (const Stroke& s : strokes)
            bytes += strokeBytes(s.type, s.points, quint16(s.points.size()));
        return bytes;
    }
    static QByteArray strokeBytes(quint8 type, const QList<QPointF>& points, quint16 count)
    {
        QByteArray bytes;
        bytes.append(char(type));
        appendLe<quint16>(bytes, count);
        for (const QPointF& p : points) {
            appendFloat(bytes, float(p.x()));
            appendFloat(bytes, float(p.y()));
        }
        return bytes;
    }

    QByteArray build() const
    {
        int entryCount = 0;
        if (!m_entries.isEmpty())
            entryCount = std::max(entryCount, m_entries.lastKey() + 1);
        if (!m_raw.isEmpty())
            entryCount = std::max(entryCount, m_raw.lastKey() + 1);
        const int tableBytes = 4 * (entryCount + (fillerRun > 0 ? 1 : 0));
        const qint64 recordsStart = std::max<qint64>(kTableStart + tableBytes, 512);
        QList<quint32> offsets;
        qint64 at = recordsStart;
        for (const QByteArray& r : m_records) {
            offsets.append(quint32(at));
            at += r.size();
        }

        QByteArray file(recordsStart, '\0');
        std::memcpy(file.data(), magic.constData(), std::min<qsizetype>(magic.size(), 15));
        std::memcpy(file.data() + 50, name.constData(), std::min<qsizetype>(name.size(), 100));
        putLe<quint32>(file, 174, quint32(headerCount >= 0 ? headerCount : entryCount));
        putLe<quint32>(file, 178, quint32(headerOffset >= 0 ? headerOffset : kTableStart));
        for (int i = 0; i < fillerRun; ++i)
            file[kTableStart - fillerRun + i] = char(0xCC);
        for (int i = 0; i < entryCount; ++i) {
            quint32 value = 0;
            if (m_raw.contains(i))
                value = m_raw.value(i);
            else if (m_entries.contains(i))
                value = offsets.at(m_entries.value(i));
            putLe<quint32>(file, kTableStart + 4 * i, value);
        }
        if (fillerRun > 0)
            putLe<quint32>(file, kTableStart + 4 * entryCount, scanTerminator);
        for (const QByteArray& r : m_records)
            file += r;
        return file;
    }

private:
    template<typename T>
    static void appendLe(QByteArray& bytes, T value)
    {
        char buffer[sizeof(T)];
        qToLittleEndian<T>(value, buffer);
        bytes.append(buffer, sizeof(T));
    }
    static void appendFloat(QByteArray& bytes, float value)
    {
        quint32 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        appendLe<quint32>(bytes, bits);
    }
    template<typename T>
    static void putLe(QByteArray& bytes, qint64 at, T value)
    {
        qToLittleEndian<T>(value, bytes.data() + at);
    }

    QList<QByteArray> m_records;
    QMap<int, int> m_entries;
    QMap<int, quint32> m_raw;
};
