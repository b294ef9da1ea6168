// Apply and OK: the dialog's working copy replayed on the server, group by
// group, every refusal listed.
#include "client/shell/groups/VirtualGroupsDlg.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/groups/VirtualGroupsTreeCtrl.h"

void CVirtualGroupsDlg::ApplyGroup(CGroup& group, std::vector<QString>& errors)
{
    CGroupInfoCollection& info = m_doc.GetGroupInfoCollection();
    const auto fail = [&errors](const std::string& line) { errors.push_back(ToQString(line)); };
    std::string error;
    if (group.state == kCreated) {
        const long id = info.AddVirtualGroup(group.name, error);
        if (id < 0) return fail("Error creating group '" + group.name + "': " + error);
        group.id = id;
        group.state = kInStep;
    } else if (group.state == kDeleted) {
        if (group.id < 0) return;
        if (info.DeleteVirtualGroup(group.id, error)) {
            group.state = kGone;
            m_changed = true;
        } else {
            fail("Error deleting group '" + group.name + "': " + error);
        }
        return;
    } else if (group.state == kRenamed && group.id >= 0) {
        if (!info.SetVirtualGroup(group.id, group.name, error)) {
            return fail("Error renaming group '" + group.previousName + "' to '" + group.name + "': " + error);
        }
        group.state = kInStep;
    }
    if (group.id < 0) return;
    for (CInstance& instance : group.instances) {
        error.clear();
        if (instance.state == kCreated) {
            const long id = info.AddGroupInstance(group.id, instance.name, error);
            if (id < 0) {
                fail("Error creating instance '" + instance.name + "': " + error);
                continue;
            }
            for (CUnitLink& link : group.links) {
                if (link.instanceId == instance.id) link.instanceId = id;
            }
            m_tree->SetInstanceId(instance.id, id);
            instance.id = id;
            instance.state = kInStep;
        } else if (instance.state == kDeleted && instance.id >= 0) {
            if (!info.DeleteGroupInstance(instance.id, group.id, error)) {
                fail("Error deleting instance '" + instance.name + "': " + error);
                continue;
            }
            for (CUnitLink& link : group.links) {
                if (link.instanceId == instance.id) link.instanceId = -1;
            }
            instance.state = kGone;
            m_changed = true;
        } else if (instance.state == kRenamed && instance.id >= 0) {
            if (!info.SetGroupInstance(instance.id, group.id, instance.name, error)) {
                fail("Error renaming instance '" + instance.previousName + "' to '" + instance.name + "': " + error);
                continue;
            }
            instance.state = kInStep;
            m_changed = true;
        }
    }
    CGroupCollection& links = m_doc.GetGroupCollection();
    for (CUnitLink& link : group.links) {
        if (link.state != kMoved) continue;
        CUnitId unit;
        if (!m_doc.GetUnitCollection().GetUnitIdByNumber(link.unitNumber, unit)) continue;
        // An instance that was not created (or was dropped before it was)
        // leaves the unit's links on the server as they are.
        if (link.instanceId < -1) {
            fail(link.text + " : Assignation error - its instance was not created on the server");
            continue;
        }
        error.clear();
        const bool done = link.instanceId == -1 ? links.UnlinkUnitFromVirtualGroup(unit, group.id, error)
                                                : links.LinkUnitToVirtualGroup(unit, group.id, link.instanceId, error);
        if (!done) {
            fail(link.text + " : Assignation error - " + error);
            continue;
        }
        link.state = kInStep;
        m_changed = true;
    }
}

bool CVirtualGroupsDlg::ApplyChanges()
{
    std::vector<QString> errors;
    RunGuarded(*this, [&] {
        for (CGroup& group : m_groups) ApplyGroup(group, errors);
    });
    if (errors.empty()) return true;
    errors.push_back(QString("%1 error(s)").arg(errors.size()));
    CMessageLogDlg log("Virtual groups management", errors, this);
    m_runner(log);
    return false;
}
