#pragma once

#include <functional>
#include <string>

#include <QListWidget>
#include <QString>

#include "client/shell/CorbaSafeDialog.h"

class QDialog;

// Opens a nested dialog modally and gives its result; tests answer it
// without a window blocking them.
using CGroupsDialogRunner = std::function<int(QDialog&)>;

// Runs a nested dialog through `base`; a lost session inside it is thrown
// on to the dialog that opened it.
CGroupsDialogRunner ThrowingRunner(CGroupsDialogRunner base);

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

// What an editor's OK sends: a new item is added; an edited one is renamed
// first when its name changed, then saved. Each refusal is shown; false
// keeps the editor open.
struct CNamedSave {
    std::string noun;  // "hierarchy", "filter"
    bool isNew = false;
    std::string startName;
    std::string newName;
    std::function<bool(std::string&)> add;
    std::function<bool(std::string&)> rename;
    std::function<bool(std::string&)> set;
};
bool SaveNamed(const CNamedSave& save, CPrompter& prompter, QWidget* parent);
// "Please enter a name" when `name` is empty; false then.
bool CheckName(const std::string& name, CPrompter& prompter, QWidget* parent);
