// The units' links of a group: read from the server on a worker, the dialog
// held meanwhile, and moved between instances in the working copy.
#include "client/shell/groups/VirtualGroupsDlg.h"

#include <QCheckBox>
#include <QShowEvent>
#include <QTimer>

#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "client/shell/groups/VirtualGroupsTreeCtrl.h"

std::vector<CVirtualGroupsDlg::CUnitLink> CVirtualGroupsDlg::ReadUnitLinks(CFleetwardenClientDoc& doc, long groupId,
                                                                           int viewOption)
{
    CGroupInfoCollection& info = doc.GetGroupInfoCollection();
    CUnitCollection& units = doc.GetUnitCollection();
    std::vector<CUnitLink> links;
    for (const CUnitId& unit : units.GetUnitIds()) {
        long instance = -1;
        if (groupId >= 0) {
            instance = doc.GetGroupCollection().GetUnitGroupInstance(unit, groupId);
            if (instance != -1 && !info.IsInstanceOfGroup(instance, groupId)) instance = -1;
        }
        const std::string text = BuildUnitLabel(unit, units.GetUnitInfo(unit.m_unitNumber, false, false), viewOption);
        links.push_back({unit.m_unitNumber, text, instance, kInStep});
    }
    return links;
}

void CVirtualGroupsDlg::ReadLinks()
{
    // One read at a time: the one under way fills the tree again.
    if (m_readingLinks) return;
    // The hold needs the dialog on screen: a dialog not shown yet reads
    // once it is.
    if (!isVisible()) {
        m_linksOnShow = true;
        return;
    }
    const int index = SelectedGroupIndex();
    CFleetwardenClientDoc* doc = &m_doc;
    const long groupId = m_groups[index].id;
    const int option = m_viewOption;
    fwwait::SWait wait{this, this, ToQString("Reading the units of group '" + m_groups[index].name + "'\u2026"),
                       [this](fwwait::CFailure& failure) {
                           m_readingLinks = false;
                           if (CCorbaException* e = failure.TakeCorbaException()) {
                               // As a lost session in any of the dialog's calls: the dialog ends.
                               EndWithException(*e, QDialog::Rejected);
                               e->Delete();
                               return;
                           }
                           m_work.TakeFailure(failure, this);
                       },
                       [this] {
                           // The box says what the tree shows: no units.
                           m_readingLinks = false;
                           const QSignalBlocker quiet(m_showUnits);
                           m_showUnits->setChecked(false);
                       }};
    // The document's model outlives the workers.
    m_readingLinks = fwwait::Read(
        m_work, std::move(wait), [doc, groupId, option] { return ReadUnitLinks(*doc, groupId, option); },
        [this, index](std::vector<CUnitLink> links) {
            m_readingLinks = false;
            CGroup& group = m_groups[index];
            if (!group.linksLoaded) {
                group.links = std::move(links);
                group.linksLoaded = true;
            }
            RefillTree();
        });
}

void CVirtualGroupsDlg::showEvent(QShowEvent* event)
{
    CCorbaExceptionSafeDialog::showEvent(event);
    if (!m_linksOnShow) return;
    // After the window is up: a modal dialog is shown after its show
    // event, and a hold begun before would not hold it.
    QTimer::singleShot(0, this, [this] {
        m_linksOnShow = false;
        RefillTree();
    });
}

void CVirtualGroupsDlg::AssignSelectedUnits(long instanceId)
{
    CGroup* group = SelectedGroup();
    if (!group) return;
    std::vector<QTreeWidgetItem*> selected;
    for (QTreeWidgetItem* i = m_tree->FirstSelectedItem(); i; i = m_tree->NextSelectedItem(i)) selected.push_back(i);
    for (QTreeWidgetItem* item : selected) {
        const int unitNumber = m_tree->GetUnitNumber(item);
        if (unitNumber < 0 || m_tree->GetInstanceId(item->parent()) == instanceId) continue;
        CUnitId unit;
        if (!m_doc.GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) continue;
        for (CUnitLink& link : group->links) {
            if (link.unitNumber != unitNumber) continue;
            delete m_tree->FindUnitItem(unitNumber);
            // The label from the record as held: a drop never waits on the
            // server, and a record not held keeps the label it was read with.
            const CUnitInfo held = m_doc.GetUnitCollection().GetHeldUnitInfo(unitNumber);
            if (held.GetLoadState() == CUnitData::kLoaded) link.text = BuildUnitLabel(unit, held, m_viewOption);
            m_tree->setCurrentItem(m_tree->InsertUnitItem(link.text, unitNumber, instanceId));
            link.instanceId = instanceId;
            link.state = kMoved;
        }
    }
    m_tree->DeselectAll(false);
}
