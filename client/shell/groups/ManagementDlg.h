#pragma once

#include <string>
#include <vector>

#include "client/shell/groups/GroupDialogs.h"

class CFleetwardenClientDoc;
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

// The list of the server's hierarchies or filters with New, Edit, Copy and
// Delete; the kinds differ only in their editor, their copy and their words.
class CManagementDlg : public CCorbaExceptionSafeDialog {
    Q_OBJECT
public:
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

protected:
    // `noun` is "hierarchy" or "filter"; `title` its capitalised form.
    CManagementDlg(const std::string& noun, const std::string& title, const std::string& listLabel,
                   const CManagementInput& input, CPrompter& prompter, CGroupsDialogRunner runner,
                   QWidget* parent);

    virtual std::vector<std::string> Names() = 0;
    // Opens the editor for a new item (index -1) or the item at `index`.
    // Opens the editor of item `index` (-1: a new one); `done` follows it.
    virtual void RunEditor(int index, fwdialog::Done done) = 0;
    // What Copy and Delete send; run on a worker.
    virtual CServerChange CopyChange(unsigned index, const std::string& newName) = 0;
    virtual CServerChange DeleteChange(unsigned index) = 0;

    void Fill();
    CPrompter& m_prompter;
    CGroupsDialogRunner m_runner;

private:
    void UpdateButtons();
    int SelectedIndex() const;
    // Sends `change`; a refusal is shown as `failed` and the reason, then
    // the list is filled again and `then` runs.
    void Send(const std::string& doing, const std::string& failed, CServerChange change, std::function<void()> then);

    const std::string m_noun;
    const std::string m_title;
    CManagementResult m_result;
    QListWidget* m_list = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_delete = nullptr;
};
