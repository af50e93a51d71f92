/*
 * Gives edit dialogs their common pieces: a form layout with fixed margins and spacing, and an
 * OK/Cancel row already wired to the dialog's accept and reject. The button row is a child of the
 * dialog, so Qt deletes it with the dialog and the returned pointer is only for further
 * adjustment.
 */
#include "dialogs/objects/editdialoglayout.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

QDialogButtonBox* addEditDialogButtons(QDialog* dialog)
{
    auto* layout = qobject_cast<QVBoxLayout*>(dialog->layout());
    if (!layout)
        layout = new QVBoxLayout(dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("EditDialog", "确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("EditDialog", "取消"));
    // The row goes after whatever the layout already holds, so call this once the dialog's other
    // content is in place.
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QFormLayout* makeEditDialogForm(QWidget* parent, Qt::Alignment labelAlignment)
{
    auto* form = new QFormLayout(parent);
    form->setLabelAlignment(labelAlignment);
    form->setContentsMargins(10, 10, 10, 10);
    form->setSpacing(6);
    return form;
}
