#pragma once

class QDialog;
class QDialogButtonBox;

// The OK/Cancel row at the bottom of the object edit dialogs ("确定",
// "取消"), appended to the dialog's vertical layout (made when it has none).
QDialogButtonBox* addEditDialogButtons(QDialog* dialog);
