#pragma once

#include <Qt>

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QWidget;

// Layout pieces shared by the shape, I/O and delay edit dialogs.

// A form on the widget: labels aligned as given, margins 10, spacing 6.
QFormLayout* makeEditDialogForm(QWidget* parent, Qt::Alignment labelAlignment);

// The OK/Cancel row at the bottom of the object edit dialogs ("确定",
// "取消"), appended to the dialog's vertical layout (made when it has none).
QDialogButtonBox* addEditDialogButtons(QDialog* dialog);
