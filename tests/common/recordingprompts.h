#pragma once

#include "canvas/prompts.h"

#include <QAction>
#include <QDialog>
#include <QFont>
#include <QMenu>
#include <QStringList>
#include <QUrl>
#include <functional>

// A Prompts double for GUI tests: installed for its lifetime, it records
// every call as one line ("kind|title|text") and answers from what the test
// set beforehand instead of showing a widget.
class RecordingPrompts : public Prompts
{
public:
    RecordingPrompts() { Prompts::install(this); }
    ~RecordingPrompts() override { Prompts::install(nullptr); }

    QStringList calls;

    // Answers; each call takes the next queued one, or the default.
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    QStringList texts; // text prompts; an empty queue cancels
    QString lastTextInitial; // what the last text prompt was prefilled with
    QStringList textInitials; // the text each text prompt was prefilled with
    QStringList fileNames; // open/save/directory prompts; an empty queue cancels
    QColor colour; // invalid: cancelled
    QList<QFont> fonts; // font choices; an empty queue cancels
    bool urlOpens = true;
    int dialogResult = 0;
    // When set, runs the dialog instead (it may read and change its
    // controls) and gives the result.
    std::function<int(QDialog*)> dialogAnswer;
    QAction* menuChoice = nullptr;
    // When set, the menu answers with its first action of this text instead.
    QString menuChoiceText;
    QStringList lastMenuTexts;
    // Edit answers: null cancels; otherwise it changes the values it is given.
    std::function<void(TextEditValues&)> textEdit;
    std::function<void(BarcodeEditValues&)> barcodeEdit;
    TextEditValues lastText;
    BarcodeEditValues lastBarcode;

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        calls << QStringLiteral("message%1|%2|%3").arg(int(icon)).arg(title, text);
        return buttons.isEmpty() ? defaultButton : buttons.takeFirst();
    }
    QString textInput(QWidget*, const QString& title, const QString& label, const QString& initial,
                      bool* ok) override
    {
        calls << QStringLiteral("textInput|%1|%2").arg(title, label);
        lastTextInitial = initial;
        textInitials << initial;
        const bool accepted = !texts.isEmpty();
        if (ok)
            *ok = accepted;
        return accepted ? texts.takeFirst() : QString();
    }
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        calls << QStringLiteral("openFileName|%1|%2").arg(caption, filter);
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    QStringList openFileNames(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        calls << QStringLiteral("openFileNames|%1|%2").arg(caption, filter);
        return std::exchange(fileNames, {});
    }
    QString saveFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        calls << QStringLiteral("saveFileName|%1|%2").arg(caption, filter);
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    QString existingDirectory(QWidget*, const QString& caption, const QString&) override
    {
        calls << QStringLiteral("existingDirectory|%1|").arg(caption);
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    QColor color(QWidget*, const QColor&, const QString& title) override
    {
        calls << QStringLiteral("color|%1|").arg(title);
        return colour;
    }
    QFont font(QWidget*, const QFont& initial, const QString& title, bool* ok) override
    {
        calls << QStringLiteral("font|%1|").arg(title);
        const bool accepted = !fonts.isEmpty();
        if (ok)
            *ok = accepted;
        return accepted ? fonts.takeFirst() : initial;
    }
    bool openUrl(const QUrl& url) override
    {
        calls << QStringLiteral("openUrl||%1").arg(url.toString());
        return urlOpens;
    }
    int runDialog(QDialog* dialog) override
    {
        calls << QStringLiteral("runDialog|%1|").arg(dialog ? dialog->windowTitle() : QString());
        if (dialogAnswer && dialog)
            return dialogAnswer(dialog);
        return dialogResult;
    }
    QAction* runMenu(QMenu* menu, const QPoint&) override
    {
        calls << QStringLiteral("runMenu||");
        lastMenuTexts.clear();
        QAction* byText = nullptr;
        for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
            lastMenuTexts << action->text();
            if (!byText && !menuChoiceText.isEmpty() && action->text() == menuChoiceText)
                byText = action;
        }
        return menuChoiceText.isEmpty() ? menuChoice : byText;
    }
    bool editText(QWidget*, const QString& title, const TextEditValues& current, TextEditValues* result) override
    {
        calls << QStringLiteral("editText|%1|%2").arg(title, current.text);
        lastText = current;
        if (!textEdit)
            return false;
        *result = current;
        textEdit(*result);
        return true;
    }
    bool editBarcode(QWidget*, const QString& title, const BarcodeEditValues& current,
                     BarcodeEditValues* result) override
    {
        calls << QStringLiteral("editBarcode|%1|%2").arg(title, current.text);
        lastBarcode = current;
        if (!barcodeEdit)
            return false;
        *result = current;
        barcodeEdit(*result);
        return true;
    }
    // A new barcode: with barcodeEdit set it answers from value-initialised
    // values; otherwise the real dialog is built and goes through runDialog
    // (dialogAnswer can fill it in and accept it).
    bool newBarcode(QWidget* parent, BarcodeEditValues* result) override
    {
        calls << QStringLiteral("newBarcode||");
        if (!barcodeEdit)
            return Prompts::newBarcode(parent, result);
        *result = BarcodeEditValues();
        barcodeEdit(*result);
        return true;
    }
};
