#include "common/qt/DialogRunner.h"

#include "common/qt/DialogFit.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <vector>

namespace fwdialog {
namespace {
const char* const kKeptAfterEnd = "fwdialogKeptAfterEnd";

// The window a dialog sits over at the end of its chain of parents (an
// Edit's inner dialog sits over the Edit, the Edit over the main window).
QWidget* WindowUnder(const QDialog* dialog)
{
    QWidget* under = nullptr;
    for (QWidget* parent = dialog->parentWidget(); parent != nullptr; parent = under->parentWidget()) {
        under = parent->window();
    }
    return under;
}

// A dialog from its opening until its answer's continuation ran (or it was
// deleted before): the continuation may open the gesture's next dialog.
struct SUp {
    QPointer<QWidget> over; // null: over every window (no parent)
    bool parentless = false;
};
struct SWaiter {
    QPointer<QWidget> window;
    QPointer<QObject> context;
    std::function<void()> then;
};
// GUI thread only.
std::vector<const SUp*> g_up;
std::vector<SWaiter> g_waiters;

bool UpOver(const QWidget* window)
{
    return std::any_of(g_up.begin(), g_up.end(),
                       [window](const SUp* up) { return up->parentless || (up->over && up->over == window); });
}

void RunDueWaiters()
{
    std::vector<SWaiter> due;
    for (auto waiter = g_waiters.begin(); waiter != g_waiters.end();) {
        if (!waiter->context || !UpOver(waiter->window.data())) {
            due.push_back(std::move(*waiter));
            waiter = g_waiters.erase(waiter);
        } else {
            ++waiter;
        }
    }
    for (SWaiter& waiter : due) {
        if (waiter.context) QMetaObject::invokeMethod(waiter.context.data(), std::move(waiter.then), Qt::QueuedConnection);
    }
}

std::shared_ptr<SUp> MakeUp(const QDialog* dialog)
{
    auto* up = new SUp{WindowUnder(dialog), dialog->parentWidget() == nullptr};
    g_up.push_back(up);
    return std::shared_ptr<SUp>(up, [](SUp* ended) {
        g_up.erase(std::remove(g_up.begin(), g_up.end(), ended), g_up.end());
        delete ended;
        RunDueWaiters();
    });
}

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
    // Up until the answer's continuation ran: held by the connection below,
    // then by the queued continuation; a dialog deleted first (with its
    // parent) takes both along, and is up no more.
    auto up = std::make_shared<std::shared_ptr<SUp>>(MakeUp(dialog));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done), up](int result) {
        if (!*up) return;
        std::shared_ptr<SUp> ending = std::move(*up);
        // Queued: the dialog's own handler (a button's click, done()) returns
        // before anything the answer closes is touched.
        QMetaObject::invokeMethod(
            dialog,
            [dialog, done, result, ending] {
                // What the answer closes may take the dialog with it.
                QPointer<QDialog> guard(dialog);
                if (done) done(result);
                if (guard) Release(guard);
            },
            Qt::QueuedConnection);
    });
    FitToScreen(*dialog);
    KeepFitted(*dialog);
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
    return static_cast<int>(g_up.size());
}

bool DialogsOver(const QWidget* window)
{
    return UpOver(window);
}

void AfterDialogsOver(QWidget* window, QObject* context, std::function<void()> then)
{
    g_waiters.push_back(SWaiter{window, context, std::move(then)});
    RunDueWaiters();
}

} // namespace fwdialog
