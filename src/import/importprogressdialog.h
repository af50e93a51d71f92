#pragma once

#include "import/importtask.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// The window's way of waiting for an import step: nothing shows for a short
// step; a longer one gets a modal progress dialog (through Prompts) whose
// "取消" gives the step up. The event loop runs throughout.
class ImportProgressWaiter : public ImportTask::Waiter
{
public:
    // A step that ends within this stays without a dialog.
    static constexpr int kShowAfterMs = 400;

    ImportProgressWaiter(QWidget* parent, const QString& title);
    bool wait(ImportTask::Job& job, const QString& what) override;

private:
    QPointer<QWidget> m_parent;
    QString m_title;
};
