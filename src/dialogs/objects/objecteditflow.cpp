#include "dialogs/objects/objecteditflow.h"

#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "dialogs/objects/imageeditdialog.h"
#include "dialogs/objects/ioeditdialog.h"
#include "dialogs/objects/shapeeditdialog.h"
#include "document/markdocument.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktimer.h"

#include <QCoreApplication>

namespace {

// Gives lupdate the context of the undo texts below.
struct ObjectEditFlow
{
    Q_DECLARE_TR_FUNCTIONS(ObjectEditFlow)
};

// Runs the dialog and, when accepted, lets it write the object inside one
// executor step.
template<typename Dialog, typename Object>
bool runAndApply(Dialog& dialog, CommandExecutor* executor, quint64 id, const QString& undoText)
{
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return false;
    return executor->editObject(id, undoText, [&dialog](MarkObject* object) {
        if (auto* typed = dynamic_cast<Object*>(object))
            dialog.applyTo(typed);
    });
}

} // namespace

bool editObjectWithDialog(QWidget* parent, MarkDocument* document, quint64 id)
{
    CommandExecutor* executor = document ? document->executor() : nullptr;
    MarkObject* object = executor ? document->findById(id) : nullptr;
    if (!object || !document->isEditable() || object->isLocked())
        return false;
    if (auto* shape = dynamic_cast<MarkShape*>(object)) {
        ShapeEditDialog dialog(shape, parent);
        return dialog.isValid()
               && runAndApply<ShapeEditDialog, MarkShape>(dialog, executor, id, ObjectEditFlow::tr("编辑图形参数"));
    }
    if (auto* image = dynamic_cast<MarkImage*>(object)) {
        ImageEditDialog dialog(image, parent);
        return runAndApply<ImageEditDialog, MarkImage>(dialog, executor, id, ObjectEditFlow::tr("编辑图片"));
    }
    if (auto* io = dynamic_cast<MarkIO*>(object)) {
        IoEditDialog dialog(io, parent);
        const QString text =
            io->kind() == MarkIO::WaitInput ? ObjectEditFlow::tr("编辑等待输入口") : ObjectEditFlow::tr("编辑输出口");
        return runAndApply<IoEditDialog, MarkIO>(dialog, executor, id, text);
    }
    if (auto* timer = dynamic_cast<MarkTimer*>(object)) {
        TimerEditDialog dialog(timer, parent);
        return dialog.isValid()
               && runAndApply<TimerEditDialog, MarkTimer>(dialog, executor, id, ObjectEditFlow::tr("编辑延时"));
    }
    return false;
}
