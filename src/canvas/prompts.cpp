/*
 * Puts each modal question to the user behind a virtual method of one replaceable object. Callers
 * take it from instance(), and the base methods open the Qt widget and block until it closes. The
 * message shorthands end in message() and the object editors in runDialog(), so a subclass that
 * overrides those two answers for them as well. The file, colour and font prompts call Qt directly
 * and need overrides of their own.
 */
#include "canvas/prompts.h"

#include "dialogs/objects/textinputdialog.h"
#include "dialogs/objects/barcodedialog.h"
#include "dialogs/objects/systemfontdialog.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPoint>
#include <QUrl>

namespace {

// Null means that instance() falls back on its built-in object. There is no lock, so installing
// and asking belong on the GUI thread, where the widgets have to run anyway.
Prompts* g_installed = nullptr;

} // namespace

// An installed object takes itself out, so instance() never returns a destroyed one. The
// comparison matters when a second object was installed in the meantime: destroying the first then
// leaves the second in place.
Prompts::~Prompts()
{
    if (g_installed == this)
        g_installed = nullptr;
}

Prompts& Prompts::instance()
{
    // Built on the first call, even when another object is installed. A caller that keeps the
    // returned reference does not follow a later install().
    static Prompts defaults;
    return g_installed ? *g_installed : defaults;
}

void Prompts::install(Prompts* prompts)
{
    // There is no stack of earlier objects: after installing A, then B, then null, the default
    // answers, not A.
    g_installed = prompts;
}

QMessageBox::StandardButton Prompts::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // Texts carry file paths and user content: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    // With NoButton, which the one-button shorthands pass, Qt chooses the default button itself.
    box.setDefaultButton(defaultButton);
    box.exec();
    // NoButton when the box was closed without a button of its own.
    return box.standardButton(box.clickedButton());
}

QString Prompts::textInput(QWidget* parent, const QString& title, const QString& label, const QString& initial,
                           bool* ok)
{
    // The local flag lets callers pass a null `ok`. An accepted empty text and a cancelled prompt
    // both return an empty string, so only `ok` tells them apart.
    bool accepted = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &accepted);
    if (ok)
        *ok = accepted;
    return accepted ? text : QString();
}

QString Prompts::openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    // Cancelling gives an empty string, so callers test for that before using the name.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList Prompts::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter)
{
    // Cancelling gives an empty list.
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString Prompts::saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    // Qt's dialog asks before it accepts the name of an existing file. The file itself is neither
    // created nor opened here.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString Prompts::existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QColor Prompts::color(QWidget* parent, const QColor& initial, const QString& title)
{
    // Qt takes the initial colour before the parent, unlike the methods here. No options are
    // passed, so the dialog offers no alpha channel.
    return QColorDialog::getColor(initial, parent, title);
}

QFont Prompts::font(QWidget* parent, const QFont& initial, const QString& title, bool* ok)
{
    // Qt's own dialog, whose style list can be kept across family changes.
    QFontDialog dialog(initial, parent);
    // Set before the style hook is attached, as a native dialog has no Qt style list for it to
    // work on.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setWindowTitle(title);
    SystemFontDialog::keepStyleAcrossFamilies(&dialog);
    // Runs the dialog directly, so an override of runDialog() does not see this one; font() has to
    // be overridden itself.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.selectedFont() : initial;
}

bool Prompts::openUrl(const QUrl& url)
{
    // True means that the desktop took the request, not that the page or file was really opened.
    return QDesktopServices::openUrl(url);
}

int Prompts::runDialog(QDialog* dialog)
{
    // A null dialog counts as cancelled, so the editors' callers need no case of their own for it.
    return dialog ? dialog->exec() : int(QDialog::Rejected);
}

QAction* Prompts::runMenu(QMenu* menu, const QPoint& globalPos)
{
    return menu ? menu->exec(globalPos) : nullptr;
}

// Loads a dialog on the stack with `current`, runs it and copies the values back. `result` is
// written only after acceptance, when `current` is no longer read, so both may be the same object.
// A null `result` still reports whether the user accepted.
bool Prompts::editText(QWidget* parent, const QString& title, const TextEditValues& current,
                       TextEditValues* result)
{
    TextInputDialog dialog(current.fontSpec.font, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    dialog.setLayoutMode(current.layoutMode);
    dialog.setCharSpacing(current.charSpacing);
    dialog.setCharSpacingMode(current.charSpacingMode);
    dialog.setLineSpacing(current.lineSpacing);
    dialog.setTextAlign(current.textAlign);
    dialog.setPerCharFill(current.perCharFill);
    dialog.setArcDiameter(current.arcDiameter);
    dialog.setArcBaseAngle(current.arcBaseAngle);
    dialog.setArcLimitAngle(current.arcLimitAngle);
    dialog.setArcTotalAngle(current.arcTotalAngle);
    dialog.setStrictBaselineAlign(current.strictBaselineAlign);
    dialog.setText(current.text);
    // Last: it rebuilds the preview with all the values above, also when
    // the text is empty and its change signalled nothing.
    dialog.setFontSpec(current.fontSpec);
    // Goes through the virtual method, so a double can change the dialog or just accept it without
    // showing it. The values are then read from the dialog as it stands.
    if (runDialog(&dialog) != QDialog::Accepted)
        return false;
    if (result) {
        // Each value read here has its setter above. A new editable value needs both: without the
        // setter the dialog starts from its own default, and without the line here the user's
        // change is lost.
        result->text = dialog.text();
        result->fontSpec = dialog.fontSpec();
        result->layoutMode = dialog.layoutMode();
        result->charSpacing = dialog.charSpacing();
        result->charSpacingMode = dialog.charSpacingMode();
        result->lineSpacing = dialog.lineSpacing();
        result->textAlign = dialog.textAlign();
        result->perCharFill = dialog.isPerCharFill();
        result->arcDiameter = dialog.arcDiameter();
        result->arcBaseAngle = dialog.arcBaseAngle();
        result->arcLimitAngle = dialog.arcLimitAngle();
        result->arcTotalAngle = dialog.arcTotalAngle();
        result->strictBaselineAlign = dialog.isStrictBaselineAlign();
    }
    return true;
}

// The values go in and come out as one struct, so a new barcode value needs no change here. An
// empty title leaves the dialog's own, and `result` is untouched when cancelled.
bool Prompts::editBarcode(QWidget* parent, const QString& title, const BarcodeEditValues& current,
                          BarcodeEditValues* result)
{
    BarcodeDialog dialog(current, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (runDialog(&dialog) != QDialog::Accepted)
        return false;
    if (result)
        *result = dialog.values();
    return true;
}

bool Prompts::newBarcode(QWidget* parent, BarcodeEditValues* result)
{
    // The constructor without values is what gives the dialog its own defaults.
    BarcodeDialog dialog(parent);
    if (runDialog(&dialog) != QDialog::Accepted)
        return false;
    if (result)
        *result = dialog.values();
    return true;
}

// OK is the only button, so Qt also takes Escape as OK and the return value carries no decision.
QMessageBox::StandardButton Prompts::information(QWidget* parent, const QString& title, const QString& text)
{
    return message(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton Prompts::warning(QWidget* parent, const QString& title, const QString& text)
{
    return message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton Prompts::critical(QWidget* parent, const QString& title, const QString& text)
{
    return message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// With the default Yes and No buttons, Qt takes Escape as No. Callers should act on an explicit
// Yes rather than on anything that is not No.
QMessageBox::StandardButton Prompts::question(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return message(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}
