#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// The program's texts in a language ("zh_CN", the source texts, or "en_US")
// for the lifetime of the object, as the window of that language shows
// them. Only the program's own translation is installed, so the rest of the
// test process (Qt's own texts) stays as it was.
class LanguageTexts
{
public:
    explicit LanguageTexts(const QString& language)
    {
        if (language == QLatin1String("zh_CN")) {
            m_ready = true;
        } else if (language == QLatin1String("en_US")
                   && m_translator.load(QStringLiteral(":/i18n/tarvex_en_US.qm"))) {
            m_ready = m_installed = QCoreApplication::installTranslator(&m_translator);
        }
    }
    ~LanguageTexts()
    {
        if (m_installed)
            QCoreApplication::removeTranslator(&m_translator);
    }
    LanguageTexts(const LanguageTexts&) = delete;
    LanguageTexts& operator=(const LanguageTexts&) = delete;

    bool ready() const { return m_ready; }

private:
    QTranslator m_translator;
    bool m_ready = false;
    bool m_installed = false;
};
