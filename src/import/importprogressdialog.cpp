/*
 * Waits for an import job in two stages. A plain event loop runs first for at most kShowAfterMs,
 * and if the job is still working after that, a modal progress dialog takes over. A cancelled
 * dialog sets the job's cancel flag and returns false, so the caller must leave the result alone.
 */
#include "import/importprogressdialog.h"

#include "canvas/prompts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

ImportProgressWaiter::ImportProgressWaiter(QWidget* parent, const QString& title)
    : m_parent(parent)
    , m_title(title)
{
}

bool ImportProgressWaiter::wait(ImportTask::Job& job, const QString& what)
{
    if (job.isFinished())
        return true;
    {
        QEventLoop loop;
        QTimer::singleShot(kShowAfterMs, &loop, &QEventLoop::quit);
        QObject::connect(&job, &ImportTask::Job::finished, &loop, &QEventLoop::quit);
        // The job may end while the connections are made, so it is looked at again before the loop
        // starts.
        if (!job.isFinished())
            loop.exec();
    }
    if (job.isFinished())
        return true;

    const QString label = what == QLatin1String("reading")
                              ? QCoreApplication::translate("ImportProgressWaiter", "正在读取文件…")
                              : QCoreApplication::translate("ImportProgressWaiter", "正在转换图形…");
    QProgressDialog dialog(label, QCoreApplication::translate("ImportProgressWaiter", "取消"), 0, 0, m_parent);
    dialog.setWindowTitle(m_title);
    dialog.setWindowModality(Qt::WindowModal);
    // Without these two the dialog would reset and hide as soon as its value reached the maximum,
    // although the job may not have finished yet.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    QObject::connect(&job, &ImportTask::Job::finished, &dialog, [&dialog] { dialog.done(QDialog::Accepted); });
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&dialog] { dialog.done(QDialog::Rejected); });
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&dialog, &job] {
        // While the total is 0 the range stays 0 to 0, which Qt shows as a busy bar.
        const int total = job.progress().total.load();
        if (total > 0) {
            dialog.setMaximum(total);
            dialog.setValue(std::min(job.progress().done.load(), total));
        }
    });
    poll.start();
    const bool finishedBeforeShowing = job.isFinished();
    const int answer = finishedBeforeShowing ? int(QDialog::Accepted) : Prompts::instance().runDialog(&dialog);
    poll.stop();
    if (answer != QDialog::Accepted) {
        job.progress().cancelled = true;
        return false;
    }
    // Accepted before the work ended (a scripted answer): wait it out.
    return ImportTask::Waiter::wait(job, what);
}
