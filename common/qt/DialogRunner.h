#pragma once

#include <functional>

class QObject;
class QWidget;

class QDialog;

// Dialogs open without a loop of their own: a modal exec() lets anything
// that runs under it (a lost session, a rebuild of the tree, a server
// notification) delete the dialog's parent, and the dialog with it, while
// the caller's stack still holds both.
namespace fwdialog {

// What follows a dialog's answer: its result (QDialog::Accepted, Rejected,
// or the code given to done()).
using Done = std::function<void(int result)>;

// Opens a dialog made on the heap and returns at once. The dialog is the
// runner's from then on: `done` runs once with its result, while the dialog
// is still there to read, and the dialog is deleted after it. A dialog
// deleted before it ends (with its parent) runs nothing.
using Runner = std::function<void(QDialog* dialog, Done done)>;

// The real runner: fitted onto its screen (FitToScreen), and again
// whenever it changes its size while it is up (KeepFitted), window-modal
// with open() (a dialog without a parent application-modal, as exec()
// made it). `done` runs from the event
// loop after the dialog ended, never under the dialog's own handler, so it
// may close whatever the dialog sat on.
void Open(QDialog* dialog, Done done);

// Through `runner`, or Open() where there is none.
void Run(const Runner& runner, QDialog* dialog, Done done);

// A script's result that opens the dialog for real (Open), to be ended
// later by input, for tests that act while a dialog is up.
constexpr int kLeaveOpen = -0x4c4f;

// A runner from a script that answers a dialog at once, for tests: the
// script fills the dialog's controls and returns its result; `done` runs
// before the runner returns. kLeaveOpen opens it instead.
Runner Scripted(std::function<int(QDialog&)> script);

// Marks a dialog whose owner keeps it after it ended (its values are read
// by work that goes on after it closed): the runners then leave it to its
// owner instead of deleting it after `done`.
void KeepAfterEnd(QDialog* dialog);
bool IsKeptAfterEnd(const QDialog* dialog);

// Dialogs opened through Open() whose answer's continuation has not run
// yet (nor was dropped with the dialog).
int OpenCount();

// Whether a dialog opened through Open() is up over `window` (at the end
// of its chain of parents) or over every window, its answer's continuation
// included.
bool DialogsOver(const QWidget* window);
// Runs `then` from the event loop, while `context` is there, once no dialog
// opened through Open() is up over `window` (at the end of its chain of
// parents) or over every window: at once when none is. A dialog counts
// until its answer's continuation ran, so the next dialog of one gesture
// (Reports, then its Print Preview) keeps the wait going.
void AfterDialogsOver(QWidget* window, QObject* context, std::function<void()> then);

} // namespace fwdialog
