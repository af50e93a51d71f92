#pragma once

#include <QCoreApplication>
#include <QTranslator>

// The program's English texts for the lifetime of the object, as the English
// window shows them. Only the program's own translation is installed, so
// the rest of the test process (Qt's own texts) stays as it was.
class EnglishTexts
{
public:
    EnglishTexts()
    {
        m_loaded = m_translator.load(QStringLiteral(":/i18n/tarvex_en_US.qm"));
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    ~EnglishTexts()
    {
        if (m_loaded)
            QCoreApplication::removeTranslator(&m_translator);
    }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;

    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};
