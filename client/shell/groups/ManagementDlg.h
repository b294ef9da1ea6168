#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/shell/groups/GroupDialogs.h"

class CPrompter;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// What the list dialogs are given: the frame's active name.
struct CManagementInput {
    std::string activeName;
};

// What the frame reads afterwards: whether its active item was edited or
// deleted, and the name it has now (it follows a rename).
struct CManagementResult {
    bool changed = false;
    std::string activeName;
};

// What a list dialog lists, in its words, and how it edits it.
struct CManagementKind {
    std::string noun;    // "filter": in its questions, prompts and refusals
    std::string title;   // "Filter": in the copy prompt's caption
    std::string plural;  // "Filters": the list's label, and its caption with " Management"
    std::function<std::vector<std::string>()> names;
    // The editor of entry `index` (-1: a new one), a child of `list`.
    std::function<QDialog*(int index, QWidget& list)> editor;
    // What Copy and Delete send; run on a worker.
    std::function<CServerChange(unsigned index, const std::string& newName)> copy;
    std::function<CServerChange(unsigned index)> remove;
};

// The list side of `collection` (a CNamedCollection) in those words: its
// names, a copy under a new name and a delete; the caller adds the editor.
template <class Collection>
CManagementKind ManagementKindOf(Collection& collection, std::string noun, std::string title, std::string plural)
{
    CManagementKind kind;
    kind.noun = std::move(noun);
    kind.title = std::move(title);
    kind.plural = std::move(plural);
    kind.names = [&collection] {
        std::vector<std::string> names;
        collection.GetNames(names);
        return names;
    };
    kind.copy = [&collection](unsigned index, const std::string& newName) -> CServerChange {
        typename Collection::Item copy;
        collection.GetAt(index, copy);
        copy.SetName(newName);
        return [&collection, copy](std::string& error) { return collection.Add(copy, error); };
    };
    kind.remove = [&collection](unsigned index) -> CServerChange {
        return [&collection, index](std::string& error) { return collection.Delete(index, error); };
    };
    return kind;
}

// The list of the server's hierarchies or filters with New, Edit, Copy and
// Delete; the kinds differ only in their words, their editor and their
// collection.
class CManagementDlg : public CCorbaExceptionSafeDialog {
    Q_OBJECT
public:
    CManagementDlg(CManagementKind kind, const CManagementInput& input, CPrompter& prompter, fwwait::CWorkOwner& work,
                   CGroupsDialogRunner runner, QWidget* parent = nullptr);
    ~CManagementDlg() override;

    const CManagementResult& Result() const { return m_result; }
    QListWidget* List() const { return m_list; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* DeleteButton() const { return m_delete; }
    // Selects the entry of that name; false when there is none.
    bool SelectName(const std::string& name);

    void OnNew();
    void OnEdit();
    void OnCopy();
    void OnDelete();

private:
    void UpdateButtons();
    int SelectedIndex() const;
    // Sends `change`; a refusal is shown as `failed` and the reason, then
    // the list is filled again and `then` runs.
    void Send(const std::string& doing, const std::string& failed, CServerChange change, std::function<void()> then);

    std::vector<std::string> Names() const { return m_kind.names(); }
    // Opens the editor of entry `index` (-1: a new one); `done` follows it.
    void RunEditor(int index, fwdialog::Done done);
    void Fill();

    const CManagementKind m_kind;
    CPrompter& m_prompter;
    fwwait::CWorkOwner& m_work;
    CGroupsDialogRunner m_runner;
    CManagementResult m_result;
    QListWidget* m_list = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_delete = nullptr;
};
