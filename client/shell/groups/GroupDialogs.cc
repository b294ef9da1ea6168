#include "client/shell/groups/GroupDialogs.h"

#include <QDialog>

CGroupsDialogRunner ThrowingRunner(CGroupsDialogRunner base)
{
    return [base = std::move(base)](QDialog& dialog) {
        const int result = base(dialog);
        if (auto* safe = qobject_cast<CCorbaExceptionSafeDialog*>(&dialog)) safe->ThrowPending();
        return result;
    };
}

long ItemId(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toLongLong() : -1;
}

QListWidgetItem* AddListEntry(QListWidget& list, const std::string& text, long id)
{
    auto* item = new QListWidgetItem(ToQString(text), &list);
    item->setData(Qt::UserRole, static_cast<qlonglong>(id));
    return item;
}

#include "common/qt/Prompter.h"

namespace {
void ShowError(CPrompter& prompter, QWidget* parent, const std::string& text)
{
    prompter.MessageBox(parent, ToQString(text), "Error", CPrompter::kError, CPrompter::kOk);
}
} // namespace

bool CheckName(const std::string& name, CPrompter& prompter, QWidget* parent)
{
    if (!name.empty()) return true;
    prompter.MessageBox(parent, "Please enter a name", "Invalid name", CPrompter::kError, CPrompter::kOk);
    return false;
}

bool SaveNamed(const CNamedSave& save, CPrompter& prompter, QWidget* parent)
{
    std::string error;
    if (save.isNew) {
        if (save.add(error)) return true;
        ShowError(prompter, parent, "Couldn't create new " + save.noun + ".\n" + error);
        return false;
    }
    if (save.newName != save.startName && !save.rename(error)) {
        ShowError(prompter, parent,
                  "Couldn't rename " + save.noun + " '" + save.startName + "' to '" + save.newName + "'.\n" + error);
        return false;
    }
    if (save.set(error)) return true;
    ShowError(prompter, parent, "Couldn't save changes to " + save.noun + " '" + save.newName + "'.\n" + error);
    return false;
}
