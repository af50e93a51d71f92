// Every character the window's texts use (both languages of the translation
// file, the manuals and the sources' string literals) is drawn from a font
// this machine has, in the window's own font with the fallback the text
// layout finds: a character no installed font covers would show as an empty
// box, so the package that brings its font is missing.
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("TARVEX_SOURCE_DIR");
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void addCharacters(const QString& text, QSet<char32_t>* into)
{
    for (const char32_t c : text.toUcs4()) {
        // Plain ASCII and the layout's own controls need no look.
        if (c > 0x7F && !QChar::isSpace(c) && QChar::category(c) != QChar::Other_Control
            && QChar::category(c) != QChar::Other_Format && QChar::category(c) != QChar::Mark_NonSpacing)
            into->insert(c);
    }
}

// The texts of the translation file, both languages.
void translationTexts(QSet<char32_t>* into)
{
    QXmlStreamReader xml(readAll(sourceDir() + QStringLiteral("/src/resources/translations/tarvex_en_US.ts")));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && (xml.name() == QLatin1String("source") || xml.name() == QLatin1String("translation")))
            addCharacters(xml.readElementText(QXmlStreamReader::IncludeChildElements), into);
    }
}

// The manuals as shown (tags and comments aside), and what the sources'
// string literals say.
void sourceTexts(QSet<char32_t>* into)
{
    static const QRegularExpression tag(QStringLiteral("<!--.*?-->|<[^>]*>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression literal(QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\""));
    static const QRegularExpression comment(QStringLiteral("^\\s*//.*$|/\\*.*?\\*/"),
                                            QRegularExpression::MultilineOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    QDirIterator it(sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.html"), QStringLiteral("*.cpp"),
                                                           QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString text = readAll(path);
        if (path.endsWith(QLatin1String(".html"))) {
            addCharacters(text.remove(tag), into);
            continue;
        }
        text.remove(comment);
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            // A comment after code on the same line.
            QString code = line;
            const int slashes = code.indexOf(QLatin1String("//"));
            if (slashes >= 0 && code.left(slashes).count(QLatin1Char('"')) % 2 == 0)
                code.truncate(slashes);
            auto matches = literal.globalMatch(code);
            while (matches.hasNext())
                addCharacters(matches.next().captured(), into);
        }
    }
}

QString name(char32_t c)
{
    return QStringLiteral("U+%1 %2").arg(uint(c), 4, 16, QLatin1Char('0')).arg(QString::fromUcs4(&c, 1)).toUpper();
}

} // namespace

class TestSymbolFonts : public QObject
{
    Q_OBJECT

private:
    QSet<char32_t> m_characters;

    // The window's font (see qmain.cpp) in both scripts it is used with.
    static QFont windowFont()
    {
        QFont font(QStringLiteral("Microsoft YaHei UI"));
        font.setPointSize(9);
        return font;
    }

    // Whether every glyph of `text` comes from some font of the layout's
    // fallback (glyph 0 is the empty box of a font that lacks the character).
    static bool drawn(const QString& text, const QFont& font)
    {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.isEmpty())
            return false;
        for (const QGlyphRun& run : runs) {
            for (const quint32 glyph : run.glyphIndexes()) {
                if (glyph == 0)
                    return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!sourceDir().isEmpty(), "TARVEX_SOURCE_DIR is not set");
        translationTexts(&m_characters);
        sourceTexts(&m_characters);
        // The translation file alone brings the Chinese texts and the symbols.
        QVERIFY(m_characters.size() > 500);
        QVERIFY(m_characters.contains(U'🔴'));
        QVERIFY(m_characters.contains(U'⚠'));
    }

    void everyCharacterHasAFont()
    {
        QList<char32_t> sorted(m_characters.cbegin(), m_characters.cend());
        std::sort(sorted.begin(), sorted.end());
        QStringList missing;
        for (const char32_t c : std::as_const(sorted)) {
            const QString text = QString::fromUcs4(&c, 1);
            if (!drawn(text, windowFont()))
                missing << name(c);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 characters without a font: %2")
                                                   .arg(missing.size())
                                                   .arg(missing.join(QLatin1String(", ")))));
    }

    // A symbol inside a text of the window (the red-light preview's message)
    // comes out as ink, not an empty box or nothing.
    void symbolsAreDrawn_data()
    {
        QTest::addColumn<QString>("symbol");
        for (const char32_t c : {U'🔴', U'⚠', U'✅', U'❌', U'▶', U'■', U'✓', U'💡', U'📌', U'🖱'})
            QTest::newRow(qPrintable(name(c))) << QString::fromUcs4(&c, 1);
    }
    void symbolsAreDrawn()
    {
        QFETCH(QString, symbol);
        QFont font = windowFont();
        font.setPixelSize(24);
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(image.rect(), Qt::AlignCenter, symbol);
        }
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
        QVERIFY2(ink > 40, qPrintable(QStringLiteral("%1 pixels of ink").arg(ink)));
        // The red-light preview's circle is red, not the pen's black.
        if (symbol == QStringLiteral("🔴")) {
            int red = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    red += c.red() > 180 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
                }
            }
            QVERIFY2(red > 40, qPrintable(QStringLiteral("%1 red pixels").arg(red)));
        }
        QVERIFY(drawn(symbol, font));
    }
};

QTEST_MAIN(TestSymbolFonts)
#include "tst_symbolfonts.moc"
