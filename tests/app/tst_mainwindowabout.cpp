/*
 * Opens the About page and the built-in guides from a real main window and checks their text,
 * titles and language. The window's prompts either pass a dialog to a callback, which copies what
 * it shows into local variables, or record the call as text to compare. The language is set before
 * the window is created, and init() resets the settings ahead of each test and data row.
 */
#include "mainwindowfixture.h"

#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

using AppTest::Window;

class TestMainWindowAbout : public QObject
{
    Q_OBJECT

private slots:
    void init() { AppTest::freshSettings(); }

    void aboutPageFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("qtLabel");
        QTest::addColumn<QString>("versionLabel");
        // The expected build label ends in the first two digits of its value, so the row doesn't
        // depend on the actual build time.
        QTest::addColumn<QString>("buildLabel");
        // A label and its value stand apart: a blank after the English colon.
        QTest::newRow("english") << "en_US" << "TARVEX Laser Marking Software" << "Qt version: " << "Version: 4.4.9"
                                 << "Build time: 20";
        QTest::newRow("chinese") << "zh_CN" << "TARVEX 激光打标软件" << "Qt 版本：" << "版本号：4.4.9"
                                 << "构建时间：20";
    }
    void aboutPageFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, heading);
        QFETCH(QString, qtLabel);
        QFETCH(QString, versionLabel);
        QFETCH(QString, buildLabel);
        AppSettings::instance()->setUiLanguage(language);
        Window w;
        QString title;
        QString copied;
        bool openExternal = false;
        // Runs while trigger() is still executing. QVERIFY can't be used in a lambda that returns
        // int, as it expands to a bare return, so findings are carried out by reference and
        // checked afterwards.
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            title = dialog->windowTitle();
            auto* browser = dialog->findChild<QTextBrowser*>();
            openExternal = browser && browser->openExternalLinks();
            // Emptied first, so that text left on the clipboard can't pass for what the button
            // copied.
            QApplication::clipboard()->clear();
            dialog->findChild<QPushButton*>(QStringLiteral("copyAllButton"))->click();
            copied = QApplication::clipboard()->text();
            return int(QDialog::Accepted);
        };
        // The menu text and the window title are the same Chinese strings in both rows; the
        // language shows in the page's content.
        w.action(QStringLiteral("关于(&A)"))->trigger();
        QCOMPARE(title, QStringLiteral("关于 TARVEX"));
        QVERIFY(openExternal);
        QVERIFY2(copied.contains(heading), qPrintable(copied));
        // Label and number are joined, giving "Qt version: 6.4.2" in the English row, so the blank
        // after the colon is checked as well.
        QVERIFY(copied.contains(qtLabel + QStringLiteral("6.4.2")));
        QVERIFY2(copied.contains(versionLabel), qPrintable(copied));
        QVERIFY2(copied.contains(buildLabel), qPrintable(copied));
        QVERIFY(copied.contains(QStringLiteral("zint 2.11.1")));
        QVERIFY(copied.contains(QStringLiteral("Clipper 6.4.2")));
        QVERIFY(copied.contains(QStringLiteral("4.4.9 (2026-12-18)")));
        QVERIFY(copied.contains(QStringLiteral("GCC ")));
        // Plain text: no markup reaches the clipboard.
        QVERIFY(!copied.contains(QLatin1Char('<')));
        // A remaining %1 would mean a text placeholder was never filled in.
        QVERIFY(!copied.contains(QStringLiteral("%1")));
    }

    void guideFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("content");
        // Both rows ask for the same document name, so the content found tells which language's
        // text was chosen.
        QTest::newRow("english document") << "en_US" << "English content";
        QTest::newRow("neutral for chinese") << "zh_CN" << "中文内容 neutral";
    }
    void guideFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, content);
        AppSettings::instance()->setUiLanguage(language);
        Window w;
        QString shown;
        QString title;
        w.prompts.dialogAnswer = [&](QDialog* dialog) {
            title = dialog->windowTitle();
            auto* browser = dialog->findChild<QTextBrowser*>();
            shown = browser ? browser->toPlainText() : QString();
            return int(QDialog::Accepted);
        };
        // Called by name through the meta-object system, which returns false if no invokable
        // method matches the name and argument types. In the same thread the call is direct, so
        // title and shown are filled when it returns.
        QVERIFY(QMetaObject::invokeMethod(w.window.get(), "showAiGuideDoc", Q_ARG(QString, QStringLiteral("tst_mw_guide")),
                                          Q_ARG(QString, QStringLiteral("绘图指南"))));
        QCOMPARE(title, QStringLiteral("绘图指南"));
        QVERIFY2(shown.contains(content), qPrintable(shown));
    }

    void missingGuideWarns()
    {
        Window w;
        QVERIFY(QMetaObject::invokeMethod(w.window.get(), "showAiGuideDoc", Q_ARG(QString, QStringLiteral("no_such_doc")),
                                          Q_ARG(QString, QStringLiteral("工艺调节指南"))));
        // Comparing the whole list also proves that no other prompt came up besides the warning.
        QCOMPARE(w.prompts.calls,
                 QStringList{QStringLiteral(
                     "message2|工艺调节指南|无法打开内置文档：:/ai_guide/no_such_doc.md\n请确认安装包包含 AiGuide 资源。")});
    }

    void helpEntriesAreWired()
    {
        Window w;
        for (const QString& text : {QStringLiteral("绘图指南(&D)"), QStringLiteral("工艺调节指南(&P)")}) {
            // Cleared for each entry, so the count of 1 below belongs to this trigger alone.
            w.prompts.calls.clear();
            QAction* entry = w.action(text);
            QVERIFY(entry && entry->isEnabled());
            entry->trigger();
            // Either the guide or the warning, titled after the guide.
            QCOMPARE(w.prompts.calls.size(), 1);
            // Cuts the text at the bracket of the shortcut: 绘图指南(&D) gives 绘图指南. The bars around
            // it below make it match a whole field of the record, not part of a longer one.
            const QString title = text.left(text.indexOf(QLatin1Char('(')));
            QVERIFY2(w.prompts.calls.first().contains(QLatin1Char('|') + title + QLatin1Char('|')),
                     qPrintable(w.prompts.calls.first()));
        }
    }
};

QTEST_MAIN(TestMainWindowAbout)
#include "tst_mainwindowabout.moc"
