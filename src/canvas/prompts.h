#pragma once

#include "canvas/objectedits.h"

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QFont;
class QMenu;
class QPoint;
class QUrl;
class QWidget;

// The GUI's one road to everything modal: message boxes, a text prompt, file
// names, a colour, opening a URL, running a dialog or a menu, and the object
// edit dialogs. The default shows the real widgets; tests install a double
// that records the calls and answers from a script.
class Prompts
{
public:
    virtual ~Prompts();

    // The installed prompts, or the default ones.
    static Prompts& instance();
    // Not owned; null puts the default back.
    static void install(Prompts* prompts);

    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton);
    // An empty string and ok false when cancelled.
    virtual QString textInput(QWidget* parent, const QString& title, const QString& label,
                              const QString& initial, bool* ok);
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter);
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter);
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter);
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir);
    // An invalid colour when cancelled.
    virtual QColor color(QWidget* parent, const QColor& initial, const QString& title);
    // The chosen system font; ok false (and the initial font) when cancelled.
    virtual QFont font(QWidget* parent, const QFont& initial, const QString& title, bool* ok);
    virtual bool openUrl(const QUrl& url);
    // The dialog's exec() result.
    virtual int runDialog(QDialog* dialog);
    // The chosen action, null when the menu was dismissed.
    virtual QAction* runMenu(QMenu* menu, const QPoint& globalPos);
    // The object dialogs: the current values in, true with the new values
    // when accepted. Both run their dialog through runDialog().
    virtual bool editText(QWidget* parent, const QString& title, const TextEditValues& current,
                          TextEditValues* result);
    virtual bool editBarcode(QWidget* parent, const QString& title, const BarcodeEditValues& current,
                             BarcodeEditValues* result);
    // The barcode dialog of a new barcode, with its own defaults and title;
    // true with its values when accepted.
    virtual bool newBarcode(QWidget* parent, BarcodeEditValues* result);

    // Shorthands over message().
    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text);
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text);
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text);
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes
                                                                               | QMessageBox::No,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};
