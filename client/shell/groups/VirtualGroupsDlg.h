#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/shell/groups/GroupDialogs.h"

class CFleetwardenClientDoc;
class CPrompter;
class CVirtualGroupsTreeCtrl;
class QCheckBox;
class QListWidget;
class QPushButton;
class QShowEvent;

// "Virtual Groups Management": groups, their instances and the units'
// links, edited on a working copy and replayed on the server by Apply/OK.
class CVirtualGroupsDlg : public CCorbaExceptionSafeDialog {
    Q_OBJECT
public:
    // Where a record stands against the server.
    enum EState { kInStep = 0, kCreated = 1, kDeleted = 2, kRenamed = 3, kMoved = 4, kGone = 5 };
    struct CInstance {
        long id;
        std::string name;
        std::string previousName;
        int state;
    };
    struct CUnitLink {
        int unitNumber;
        std::string text;
        long instanceId;
        int state;
    };
    struct CGroup {
        CGroup(long i, const std::string& n, int s) : id(i), name(n), state(s) {}
        long id;
        std::string name;
        std::string previousName;
        int state;
        bool instancesLoaded = false;
        std::vector<CInstance> instances;
        bool linksLoaded = false;
        std::vector<CUnitLink> links;
    };

    CVirtualGroupsDlg(CFleetwardenClientDoc& doc, int viewOption, CPrompter& prompter, fwwait::CWorkOwner& work,
                      CGroupsDialogRunner runner, QWidget* parent = nullptr);
    // The owner of its background work (its reads and its apply).
    fwwait::CWorkOwner& Work() const { return m_work; }

    // Whether a server change altered what the unit tree shows.
    bool IsChanged() const { return m_changed; }
    const std::vector<CGroup>& Groups() const { return m_groups; }

    QListWidget* GroupList() const { return m_list; }
    CVirtualGroupsTreeCtrl* Tree() const { return m_tree; }
    QCheckBox* ShowUnitsBox() const { return m_showUnits; }
    QPushButton* NewGroupButton() const { return m_newGroup; }
    QPushButton* RenameGroupButton() const { return m_renameGroup; }
    QPushButton* DeleteGroupButton() const { return m_deleteGroup; }
    QPushButton* NewInstanceButton() const { return m_newInstance; }
    QPushButton* RenameInstanceButton() const { return m_renameInstance; }
    QPushButton* DeleteInstanceButton() const { return m_deleteInstance; }
    QPushButton* ApplyButton() const { return m_apply; }

    void OnNewGroup();
    void OnRenameGroup();
    void OnDeleteGroup();
    void OnNewInstance();
    void OnRenameInstance();
    void OnDeleteInstance();
    // Moves the selected units to the instance (-1: none).
    void AssignSelectedUnits(long instanceId);
    // Replays the working copy on a worker, the dialog held with its notice
    // (see DialogWrite: Cancel closes the dialog); `then(applied)` runs once
    // it ended (applied: nothing failed), after the refusals' list was shown.
    // Not run when the session was lost or the apply cancelled, nor when
    // another group write still runs (refused with its reason).
    void ApplyChanges(std::function<void(bool applied)> then = nullptr);
    bool SelectGroup(const std::string& name);
    // The units' links of the shown group are still to come (read on a
    // worker once the dialog shows, the dialog held meanwhile).
    bool IsReadingLinks() const { return m_linksOnShow || m_readingLinks; }

    // Each unit of the document with its instance of the group (-1: none,
    // or an instance the group does not have) and its label: asks the
    // server, so never on the GUI thread.
    static std::vector<CUnitLink> ReadUnitLinks(CFleetwardenClientDoc& doc, long groupId, int viewOption);

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillGroupList();
    void RefillTree();
    void UpdateButtons();
    CGroup* SelectedGroup();
    int SelectedGroupIndex() const;
    void LoadInstances(CGroup& group);
    // Starts the read of the selected group's links; the tree is filled
    // again when they arrive.
    void ReadLinks();
    // What an apply did to its copy of the working copy.
    struct CApplied {
        std::vector<CGroup> groups;
        // The temporary id of a new instance and the id the server gave it.
        std::vector<std::pair<long, long>> instanceIds;
        std::vector<std::string> errors;
        bool changed = false;
    };
    // Replays one group; asks the server, so never on the GUI thread.
    static void ApplyGroup(CFleetwardenClientDoc& doc, CGroup& group, CApplied& applied);
    void OnContextMenu(const QPoint& pos);
    // Asks for a new name until it is free; `chosen(name)` follows, nothing
    // when the operator cancels.
    template <class Prompt>
    void AskFreeName(std::function<bool(const std::string&)> taken, const char* refusal, const std::string& name,
                     std::function<void(const std::string&)> chosen);
    // The working copy's group `id`, instance `id` of group `groupId`; null
    // when it is not there (any more).
    CGroup* GroupById(long id);
    CInstance* InstanceById(long groupId, long id);
    // What an answered question or name dialog changes.
    void AddGroup(const std::string& name);
    void DeleteGroup(long id);
    void DeleteInstance(long groupId, long id);

    CFleetwardenClientDoc& m_doc;
    const int m_viewOption;
    CPrompter& m_prompter;
    fwwait::CWorkOwner& m_work;
    CGroupsDialogRunner m_runner;
    std::vector<CGroup> m_groups;
    bool m_changed = false;
    long m_nextGroupId = -2;
    long m_nextInstanceId = -2;
    int m_shownGroup = -1;
    bool m_readingLinks = false;
    bool m_linksOnShow = false;
    QListWidget* m_list = nullptr;
    CVirtualGroupsTreeCtrl* m_tree = nullptr;
    QCheckBox* m_showUnits = nullptr;
    QPushButton* m_newGroup = nullptr;
    QPushButton* m_renameGroup = nullptr;
    QPushButton* m_deleteGroup = nullptr;
    QPushButton* m_newInstance = nullptr;
    QPushButton* m_renameInstance = nullptr;
    QPushButton* m_deleteInstance = nullptr;
    QPushButton* m_apply = nullptr;
};
