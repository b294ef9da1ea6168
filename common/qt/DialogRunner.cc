#include "common/qt/DialogRunner.h"

#include "common/qt/DialogFit.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

#include <memory>

namespace fwdialog {
namespace {
int g_open = 0; // GUI thread only
const char* const kKeptAfterEnd = "fwdialogKeptAfterEnd";

void Release(QDialog* dialog)
{
    if (!IsKeptAfterEnd(dialog)) dialog->deleteLater();
}
} // namespace

void KeepAfterEnd(QDialog* dialog)
{
    dialog->setProperty(kKeptAfterEnd, true);
}

bool IsKeptAfterEnd(const QDialog* dialog)
{
    return dialog->property(kKeptAfterEnd).toBool();
}

void Open(QDialog* dialog, Done done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ++g_open;
    auto ended = std::make_shared<bool>(false);
    // A dialog deleted with its parent before it ended still counts as ended.
    QObject::connect(dialog, &QObject::destroyed, [ended] {
        if (!*ended) {
            *ended = true;
            --g_open;
        }
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done), ended](int result) {
        if (*ended) return;
        *ended = true;
        --g_open;
        // Queued: the dialog's own handler (a button's click, done()) returns
        // before anything the answer closes is touched.
        QMetaObject::invokeMethod(
            dialog,
            [dialog, done, result] {
                // What the answer closes may take the dialog with it.
                QPointer<QDialog> guard(dialog);
                if (done) done(result);
                if (guard) Release(guard);
            },
            Qt::QueuedConnection);
    });
    FitToScreen(*dialog);
    if (dialog->parentWidget() != nullptr) {
        dialog->open();
    } else {
        // A window-modal dialog without a parent would block no window at
        // all: it blocks them all, as a modal loop's dialog did.
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setResult(0);
        dialog->show();
    }
}

void Run(const Runner& runner, QDialog* dialog, Done done)
{
    if (runner) {
        runner(dialog, std::move(done));
    } else {
        Open(dialog, std::move(done));
    }
}

Runner Scripted(std::function<int(QDialog&)> script)
{
    return [script = std::move(script)](QDialog* dialog, Done done) {
        QPointer<QDialog> guard(dialog);
        const int result = script ? script(*dialog) : int(QDialog::Rejected);
        if (result == kLeaveOpen) {
            if (guard) Open(dialog, std::move(done));
            return;
        }
        if (done && guard) done(result);
        if (guard) Release(guard);
    };
}

int OpenCount()
{
    return g_open;
}

} // namespace fwdialog
