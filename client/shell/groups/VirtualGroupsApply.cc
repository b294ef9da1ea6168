// Apply and OK: the dialog's working copy replayed on the server, group by
// group, on a worker over a copy of it; every refusal listed.
#include "client/shell/groups/VirtualGroupsDlg.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/groups/VirtualGroupsTreeCtrl.h"

// Replays one group on the server in a fixed order: the group, then its instances, then its unit
// links, because each step needs the ids that the one before it stored. Each success moves the
// entry to kInStep or kGone, while a refusal adds a line to `applied.errors` and leaves the state
// as it was. A later apply therefore sends again only what did not get through. It runs on a
// worker and touches nothing but its arguments.
void CVirtualGroupsDlg::ApplyGroup(CFleetwardenClientDoc& doc, CGroup& group, CApplied& applied)
{
    CGroupInfoCollection& info = doc.GetGroupInfoCollection();
    const auto fail = [&applied](const std::string& line) { applied.errors.push_back(line); };
    std::string error;
    if (group.state == kCreated) {
        // A refused creation ends the work on this group, since its instances and links have no
        // stored group id to go under. The group stays kCreated and is tried again by the next
        // apply.
        const long id = info.AddVirtualGroup(group.name, error);
        if (id < 0) return fail("Error creating group '" + group.name + "': " + error);
        group.id = id;
        group.state = kInStep;
    } else if (group.state == kDeleted) {
        // A group created and deleted between two applies still has its temporary negative id, so
        // there is nothing to delete on the server.
        if (group.id < 0) return;
        if (info.DeleteVirtualGroup(group.id, error)) {
            group.state = kGone;
            applied.changed = true;
        } else {
            fail("Error deleting group '" + group.name + "': " + error);
        }
        // The instances of a deleted group are not sent one by one; the call for the group stands
        // for them.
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
            // Links made to the new instance still hold its temporary id and must follow it before
            // the link loop runs. If instance -2 is stored as 57, each link at -2 becomes 57, and
            // the pair (-2, 57) is kept so that the tree can be brought in line too.
            for (CUnitLink& link : group.links) {
                if (link.instanceId == instance.id) link.instanceId = id;
            }
            applied.instanceIds.emplace_back(instance.id, id);
            instance.id = id;
            instance.state = kInStep;
        } else if (instance.state == kDeleted && instance.id >= 0) {
            if (!info.DeleteGroupInstance(instance.id, group.id, error)) {
                fail("Error deleting instance '" + instance.name + "': " + error);
                continue;
            }
            // The link states are left alone. A unit that was in step needs no call of its own,
            // but one that was moved to this instance stays kMoved and is unlinked below, now that
            // its instance is -1.
            for (CUnitLink& link : group.links) {
                if (link.instanceId == instance.id) link.instanceId = -1;
            }
            instance.state = kGone;
            applied.changed = true;
        } else if (instance.state == kRenamed && instance.id >= 0) {
            if (!info.SetGroupInstance(instance.id, group.id, instance.name, error)) {
                fail("Error renaming instance '" + instance.previousName + "' to '" + instance.name + "': " + error);
                continue;
            }
            instance.state = kInStep;
            applied.changed = true;
        }
    }
    CGroupCollection& links = doc.GetGroupCollection();
    for (CUnitLink& link : group.links) {
        if (link.state != kMoved) continue;
        CUnitId unit;
        if (!doc.GetUnitCollection().GetUnitIdByNumber(link.unitNumber, unit)) continue;
        // An instance that was not created (or was dropped before it was)
        // leaves the unit's links on the server as they are.
        if (link.instanceId < -1) {
            fail(link.text + " : Assignation error - its instance was not created on the server");
            continue;
        }
        error.clear();
        // -1 stands for "<Unknown>": the unit is taken out of the group's instances. Any id of 0
        // or more links it to that instance.
        const bool done = link.instanceId == -1 ? links.UnlinkUnitFromVirtualGroup(unit, group.id, error)
                                                : links.LinkUnitToVirtualGroup(unit, group.id, link.instanceId, error);
        if (!done) {
            fail(link.text + " : Assignation error - " + error);
            continue;
        }
        link.state = kInStep;
        applied.changed = true;
    }
}

// `then` runs after the write has come back, with true only when there was no error at all. If the
// write could not be started, a refusal is shown and `then` is not called from here.
void CVirtualGroupsDlg::ApplyChanges(std::function<void(bool applied)> then)
{
    CFleetwardenClientDoc* doc = &m_doc;
    std::vector<CGroup> groups = m_groups;
    // A cancelled apply closes the dialog (see DialogWrite): its working copy
    // would be out of step with the server, and the next apply would create
    // the same groups again.
    const bool started = fwwait::Write(
        m_work, DialogWrite(m_work, *this, "Saving the virtual groups\u2026"), kGroupsWrite,
        [doc, groups = std::move(groups)] {
            // The captured copy is const inside this lambda, so the worker edits a second one and
            // brings it back in the result.
            CApplied applied;
            applied.groups = groups;
            for (CGroup& group : applied.groups)
                ApplyGroup(*doc, group, applied);
            return applied;
        },
        [](const CApplied& applied) {
            return applied.errors.empty() ? std::string() : std::to_string(applied.errors.size()) + " error(s)";
        },
        [this, then = std::move(then)](CApplied applied) {
            // The dialog was held: its working copy is still the one sent.
            m_groups = std::move(applied.groups);
            // The tree is not rebuilt here, so its items would keep the temporary ids and a later
            // rename or delete would find no matching instance in m_groups.
            for (const auto& [temporary, stored] : applied.instanceIds)
                m_tree->SetInstanceId(temporary, stored);
            // Only ever raised here, so a change made by an earlier apply is not lost when a later
            // one changes nothing.
            if (applied.changed) m_changed = true;
            const bool done = applied.errors.empty();
            if (!done) {
                std::vector<QString> lines;
                for (const std::string& error : applied.errors)
                    lines.push_back(ToQString(error));
                lines.push_back(QString("%1 error(s)").arg(applied.errors.size()));
                fwdialog::Run(m_runner, new CMessageLogDlg("Virtual groups management", lines, this), nullptr);
            }
            if (then) then(done);
        });
    if (!started) ShowRefusal(m_prompter, this, GroupsWriteUnderWayText().toStdString());
}
