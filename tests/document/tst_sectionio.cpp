#include "common/documenttesthelpers.h"
#include "document/sectionio.h"
#include "platform/fileaccess.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Bytes that differ at every offset a few apart, so that a part read to the
// wrong place or twice shows.
QByteArray pattern(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

} // namespace

class TestSectionIo : public QObject
{
    Q_OBJECT
private slots:
    // Large sections are read in parts on several threads; what arrives is
    // the file's bytes in order, and the reading goes on right after them.
    void sectionsOfEverySizeReadWhole_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("small") << qsizetype(1000);
        QTest::newRow("just below the parallel size") << qsizetype((8 << 20) - 1);
        QTest::newRow("parallel") << qsizetype(8 << 20);
        QTest::newRow("parallel, uneven parts") << qsizetype((21 << 20) + 12345);
    }
    void sectionsOfEverySizeReadWhole()
    {
        QFETCH(qsizetype, size);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("sections.bin")));
        const QByteArray first = pattern(size, 1);
        const QByteArray second = pattern(size / 3 + 7, 2);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("head"));
        file.write(DocumentTest::be32(quint32(first.size())) + first);
        file.write(DocumentTest::be32(quint32(second.size())) + second);
        file.write(DocumentTest::be32(0xC0FFEEu));
        file.close();

        QVERIFY(file.open(QIODevice::ReadOnly));
        SectionReader in(file);
        QByteArray head;
        QVERIFY(in.readBytes(4, head));
        QCOMPARE(head, QByteArray("head"));
        QByteArray read;
        QVERIFY(in.readBytes(in.readUInt32(), read));
        QVERIFY(read == first);
        QVERIFY(in.readBytes(in.readUInt32(), read));
        QVERIFY(read == second);
        QCOMPARE(in.readUInt32(), 0xC0FFEEu);
        QCOMPARE(in.readUInt32(), 0u);
    }

    // A length beyond the file's end is refused before anything is read; a
    // device without a file behind it takes the plain path.
    void shortFilesAndOtherDevices()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("short.bin")));
        const QByteArray bytes = pattern(9 << 20, 3);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        SectionReader fromFile(file);
        QByteArray read;
        QVERIFY(!fromFile.readBytes(bytes.size() + 1, read));
        QVERIFY(read.isEmpty());
        QVERIFY(fromFile.readBytes(bytes.size(), read));
        QVERIFY(read == bytes);

        QBuffer buffer;
        buffer.setData(bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        SectionReader fromBuffer(buffer);
        QVERIFY(fromBuffer.readBytes(bytes.size(), read));
        QVERIFY(read == bytes);
    }

    void positionalReadsLeaveThePositionAlone()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("at.bin")));
        const QByteArray bytes = pattern(4096, 4);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        char part[100];
        QVERIFY(!readFileAt(file, 0, part, sizeof part)); // not open
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(10));
        QVERIFY(readFileAt(file, 3000, part, sizeof part));
        QCOMPARE(QByteArray(part, sizeof part), bytes.mid(3000, sizeof part));
        QCOMPARE(file.pos(), qint64(10));
        QCOMPARE(file.read(4), bytes.mid(10, 4));
        QVERIFY(readFileAt(file, 4096 - 100, part, 100));
        QVERIFY(!readFileAt(file, 4096 - 99, part, 100)); // ends early
        QVERIFY(!readFileAt(file, -1, part, 10));
    }
};

QTEST_GUILESS_MAIN(TestSectionIo)
#include "tst_sectionio.moc"
