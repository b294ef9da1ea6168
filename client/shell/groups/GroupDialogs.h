#pragma once

#include <functional>
#include <string>

#include <QListWidget>
#include <QString>

#include "client/async/BackgroundCall.h"
#include "client/shell/CorbaSafeDialog.h"
#include "common/qt/DialogRunner.h"

class QDialog;

// Opens a nested dialog without a loop of its own; tests answer it without
// a window blocking them.
using CGroupsDialogRunner = fwdialog::Runner;

// Opens `nested` (made on the heap, a child of `owner`) through `runner`;
// `done(result)` follows its answer as a slot of `owner` does: a session
// lost in the nested dialog or in `done` ends `owner` too.
void OpenNested(const CGroupsDialogRunner& runner, CCorbaExceptionSafeDialog& owner, QDialog* nested,
                fwdialog::Done done);

// Runs a slot's server work; a lost session ends the dialog through its
// base, which hands the failure to the dialog's caller.
template <class F>
void RunGuarded(CCorbaExceptionSafeDialog& dialog, F&& work)
{
    try {
        work();
    } catch (CCorbaException* e) {
        dialog.EndWithException(*e, QDialog::Rejected);
        e->Delete();
    }
}

// The item data of a list entry (an index or a group id).
long ItemId(const QListWidgetItem* item);
QListWidgetItem* AddListEntry(QListWidget& list, const std::string& text, long id);

inline QString ToQString(const std::string& s)
{
    return QString::fromStdString(s);
}

class CPrompter;
class QWidget;

// A change to the server's copy, sent from a worker: false with the
// server's reason in its argument. It captures by value what it sends.
using CServerChange = std::function<bool(std::string&)>;

// The key the group dialogs' writes hold while one runs (see
// fwwait::CWorkOwner::WriteUnderWay): one at a time, a cancelled one
// included, since a change is named by its place in a list the one before
// may still change.
extern const char* const kGroupsWrite;
// "A change to the groups is still under way; try again once its outcome is
// logged."
QString GroupsWriteUnderWayText();

// The wait of a dialog's write: the dialog held with its notice. Cancel
// gives the window back: the write goes on and its outcome is logged, and
// the dialog closes, with the group dialogs it is opened from, since what
// they show may still change under them. A lost session ends the dialog as
// any of its calls does.
fwwait::SWait DialogWrite(fwwait::CWorkOwner& work, CCorbaExceptionSafeDialog& dialog, const QString& what);

// Sends a dialog's change to the server on a worker (see DialogWrite).
// `change` gives the refusal to show, "" when the server took it;
// `then(refusal)` runs from the event loop once it ended, while the dialog
// stands, or at once with GroupsWriteUnderWayText() when another group write
// still runs.
void SendFromDialog(fwwait::CWorkOwner& work, CCorbaExceptionSafeDialog& dialog, const QString& what,
                    std::function<std::string()> change, std::function<void(const std::string& refusal)> then);
// Shows a refusal the way the group dialogs do: an error box.
void ShowRefusal(CPrompter& prompter, QWidget* parent, const std::string& text);

// What an editor's OK sends: a new item is added; an edited one is renamed
// first when its name changed, then saved.
struct CNamedSave {
    std::string noun;  // "hierarchy", "filter"
    bool isNew = false;
    std::string startName;
    std::string newName;
    CServerChange add;
    CServerChange rename;
    CServerChange set;
};
// Sends it (on a worker): the refusal to show, "" when all was taken.
std::string SendNamed(const CNamedSave& save);
// Sends it from the editor, which closes with Accepted once all was taken;
// a refusal is shown and keeps the editor open.
void SaveNamed(const CNamedSave& save, CPrompter& prompter, fwwait::CWorkOwner& work,
               CCorbaExceptionSafeDialog& editor);
// "Please enter a name" when `name` is empty; false then.
bool CheckName(const std::string& name, CPrompter& prompter, QWidget* parent);
