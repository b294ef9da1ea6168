/*
 * Shared plumbing of the group dialogs: nested dialogs, list entries that carry an id, and writes
 * sent to the server from a worker. An editor's save goes through SaveNamed to SendFromDialog,
 * which runs SendNamed off the event loop and brings its refusal text back; an empty text means
 * success all the way through. The writes sent here share the key kGroupsWrite, so a second one is
 * turned down while the first still runs.
 */
#include "client/shell/groups/GroupDialogs.h"

#include <vector>

#include <QDialog>
#include <QPointer>

#include "common/qt/Prompter.h"

void OpenNested(const CGroupsDialogRunner& runner, CCorbaExceptionSafeDialog& owner, QDialog* nested,
                fwdialog::Done done)
{
    CCorbaExceptionSafeDialog* held = &owner;
    // `owner` stands while its child does.
    fwdialog::Run(runner, nested, [held, nested, done = std::move(done)](int result) {
        // A failure kept by the nested dialog is rethrown before `done` runs, so `done` never acts
        // on the answer of a dialog whose session was lost. RunGuarded then ends the owner, and
        // through nested owners the failure climbs one dialog at a time.
        RunGuarded(*held, [&] {
            if (auto* safe = qobject_cast<CCorbaExceptionSafeDialog*>(nested)) safe->ThrowPending();
            if (done) done(result);
        });
    });
}

long ItemId(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toLongLong() : -1;
}

QListWidgetItem* AddListEntry(QListWidget& list, const std::string& text, long id)
{
    // Passing the list as parent inserts the item and gives the list its ownership. The id travels
    // as item data because a sorted list may put the entry on any row.
    auto* item = new QListWidgetItem(ToQString(text), &list);
    item->setData(Qt::UserRole, static_cast<qlonglong>(id));
    return item;
}

void ShowRefusal(CPrompter& prompter, QWidget* parent, const std::string& text)
{
    prompter.MessageBox(parent, ToQString(text), "Error", CPrompter::kError, CPrompter::kOk);
}

bool CheckName(const std::string& name, CPrompter& prompter, QWidget* parent)
{
    if (!name.empty()) return true;
    prompter.MessageBox(parent, "Please enter a name", "Invalid name", CPrompter::kError, CPrompter::kOk);
    return false;
}

const char* const kGroupsWrite = "groups";

QString GroupsWriteUnderWayText()
{
    return "A change to the groups is still under way; try again once its outcome is logged.";
}

fwwait::SWait DialogWrite(fwwait::CWorkOwner& work, CCorbaExceptionSafeDialog& dialog, const QString& what)
{
    CCorbaExceptionSafeDialog* held = &dialog;
    fwwait::SWait wait{held, held, what, [held, &work](fwwait::CFailure& failure) {
                           // Only a CORBA failure ends the dialog; other kinds go to the work
                           // owner with the dialog as parent.
                           if (CCorbaException* e = failure.TakeCorbaException()) {
                               held->EndWithException(*e, QDialog::Rejected);
                               e->Delete();
                               return;
                           }
                           work.TakeFailure(failure, held);
                       }};
    wait.onCancel = [held] {
        // Innermost first: an editor's answer reaches the list it was opened
        // from while that list still stands.
        std::vector<QPointer<QDialog>> open;
        // The whole chain is collected before anything closes, and through QPointer, since
        // rejecting one dialog may delete another. For an editor over a management list this gives
        // editor, then list; the walk stops at the first parent that is no dialog.
        for (QWidget* w = held; w != nullptr; w = w->parentWidget()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog == nullptr) break;
            open.emplace_back(dialog);
        }
        for (const QPointer<QDialog>& dialog : open) {
            if (dialog && dialog->isVisible()) dialog->reject();
        }
    };
    return wait;
}

void SendFromDialog(fwwait::CWorkOwner& work, CCorbaExceptionSafeDialog& dialog, const QString& what,
                    std::function<std::string()> change, std::function<void(const std::string& refusal)> then)
{
    // `then` is copied into the call, not moved, because it is still needed below when the write
    // does not start.
    const bool started = fwwait::Write(
        work, DialogWrite(work, dialog, what), kGroupsWrite, std::move(change),
        [](const std::string& refusal) { return refusal; }, then);
    if (!started) then(GroupsWriteUnderWayText().toStdString());
}

std::string SendNamed(const CNamedSave& save)
{
    std::string error;
    if (save.isNew) {
        return save.add(error) ? std::string() : "Couldn't create new " + save.noun + ".\n" + error;
    }
    // The rename goes first and stays in place if `set` then fails, which is why the last message
    // uses the new name. Changing 'A' to 'B' with a failing `set` reports "Couldn't save changes
    // to filter 'B'".
    if (save.newName != save.startName && !save.rename(error)) {
        return "Couldn't rename " + save.noun + " '" + save.startName + "' to '" + save.newName + "'.\n" + error;
    }
    if (save.set(error)) return std::string();
    return "Couldn't save changes to " + save.noun + " '" + save.newName + "'.\n" + error;
}

void SaveNamed(const CNamedSave& save, CPrompter& prompter, fwwait::CWorkOwner& work, CCorbaExceptionSafeDialog& editor)
{
    CCorbaExceptionSafeDialog* dialog = &editor;
    const QString what = ToQString("Saving " + save.noun + " '" + save.newName + "'\u2026");
    // The worker gets its own copy of `save`, as the caller's may be gone by the time it runs.
    SendFromDialog(
        work, *dialog, what, [save] { return SendNamed(save); },
        [&prompter, dialog](const std::string& refusal) {
            if (!refusal.empty()) {
                ShowRefusal(prompter, dialog, refusal);
                return;
            }
            // Uses done() because the editors override accept() to check and send, so calling that
            // here would start another save.
            dialog->done(QDialog::Accepted);
        });
}
