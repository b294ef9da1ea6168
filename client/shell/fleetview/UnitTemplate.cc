#include "client/shell/fleetview/UnitTemplate.h"

#include "client/async/BackgroundCall.h"

#include <algorithm>

#include <QMenu>
#include <QMetaObject>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "common/qt/Prompter.h"

std::string BuildUnitLabel(const CUnitId& unit, const CUnitInfo& record, int viewOption)
{
    if (viewOption == IFleetViewHost::kLabelMac ||
        (viewOption >= 0 && viewOption <= 3 && record.GetLoadState() != CUnitData::kLoaded)) {
        return unit.GetMacAddress();
    }
    std::string text;
    switch (viewOption) {
    case IFleetViewHost::kLabelFriendlyName:
        text = record.GetFriendlyName();
        return text.empty() ? unit.GetMacAddress() : text;
    case IFleetViewHost::kLabelIp:
        text = record.GetIpAddress();
        return text.empty() ? "?.?.?.?" : text;
    case IFleetViewHost::kLabelSysName:
        text = record.GetSysName();
        return text.empty() ? unit.GetMacAddress() : text;
    default:
        return std::string();
    }
}

namespace {
CUnitTemplate::ChildCreator s_childCreator = nullptr;
} // namespace

CUnitTemplate::CUnitTemplate(const CUnitId& unit, bool groupItem) : m_unitId(unit), m_groupItem(groupItem) {}

bool CUnitTemplate::Supports(const char* name)
{
    bool known = false;
    return m_doc != nullptr &&
           m_doc->GetAbstractionInfoCollection().FindAbstractionInfo(m_unitId.m_unitType, name, nullptr, known);
}

bool CUnitTemplate::IsTypeKnown()
{
    return m_doc != nullptr && m_doc->GetAbstractionInfoCollection().IsTypeKnown(m_unitId.m_unitType);
}

void CUnitTemplate::RefreshUnitInfo()
{
    // No longer listed (the list is being read again, or the unit went): the
    // item shows what it last held until the tree lets it go.
    if (m_doc == nullptr || !m_doc->GetUnitCollection().IsUnitPresent(m_unitId.m_unitNumber, false)) {
        return;
    }
    m_record = m_doc->GetUnitCollection().GetHeldUnitInfo(m_unitId.m_unitNumber);
    if (m_record.GetLoadState() != CUnitData::kLoaded && m_view != nullptr) {
        m_view->WantUnitRecord(m_unitId.m_unitNumber);
    }
}

QTreeWidgetItem* CUnitTemplate::GetOwnerItem() const
{
    return m_groupItem && m_item != nullptr ? m_item->parent() : m_item;
}

std::string CUnitTemplate::GetLabel()
{
    if (m_record.GetLoadState() != CUnitData::kLoaded) {
        RefreshUnitInfo();
    }
    return BuildUnitLabel(m_unitId, m_record, Host() != nullptr ? Host()->GetViewOption() : 0);
}

int CUnitTemplate::GetMenuId()
{
    RefreshUnitInfo();
    return m_record.IsOnline() ? kMenuUnitOnline : kMenuUnitOffline;
}

int CUnitTemplate::GetIconKind()
{
    if (Host() == nullptr || !Host()->IsIconTreeOptionOn()) {
        return 0;
    }
    if (!IsTypeKnown()) {
        // The plain picture until the type's descriptions come.
        if (m_view != nullptr) {
            m_view->WantUnitType(m_unitId.m_unitType);
        }
        return 0;
    }
    const char* const kinds[] = {"IconeKestrel", "IconeFxsEntreprise", "IconeFxo", "IconeFxsResidentiel"};
    for (int i = 0; i < 4; ++i) {
        if (Supports(kinds[i])) {
            return i + 1;
        }
    }
    return 0;
}

int UnitImageIndex(bool online, long configStatus, long snmpVersion, int iconKind)
{
    int index;
    if (!online) {
        index = 11;
    } else if (configStatus == 0) {
        index = 21;
    } else if (configStatus == 6) {
        index = 31;
    } else {
        index = 1;
    }
    index += 2 * iconKind;
    return snmpVersion == 3 ? index + 1 : index;
}

int CUnitTemplate::GetImage()
{
    RefreshUnitInfo();
    const int kind = GetIconKind();
    return UnitImageIndex(m_record.IsOnline(), m_record.GetRecord().lConfigStatus, m_record.GetRecord().lSnmpVersion,
                          kind);
}

bool CUnitTemplate::HasChildren(bool forRefresh)
{
    RefreshUnitInfo();
    // A type not known yet is taken to have groups: its expansion reads it.
    return m_record.IsOnline() && (!forRefresh || !Supports("ExcludeConfigPanels"));
}

int CUnitTemplate::GetViewIndex()
{
    return kViewUnit;
}

void CUnitTemplate::FillView(QWidget* view)
{
    if (auto* unitView = dynamic_cast<CUnitView*>(view); unitView != nullptr && m_doc != nullptr) {
        unitView->SetUnit(*m_doc, m_unitId);
    }
    // Read before the operator asks for the unit's menu or groups.
    if (m_view != nullptr && !IsTypeKnown()) {
        m_view->WantUnitType(m_unitId.m_unitType);
    }
}

CTreeItemTemplate::SortCompare CUnitTemplate::GetSortCallback()
{
    if (Host() != nullptr && Host()->GetViewOption() == IFleetViewHost::kLabelIp) {
        return &CStaticGroupFolderTemplate::CompareSubnets;
    }
    return nullptr;
}

CUnitTemplate* CUnitTemplate::FindUnitItem(int unitNumber)
{
    return unitNumber == m_unitId.m_unitNumber ? this : nullptr;
}

bool CUnitTemplate::NotifyUnit(int unitNumber, int code)
{
    if (unitNumber != m_unitId.m_unitNumber) {
        return false;
    }
    OnUnitNotification(static_cast<unsigned>(code));
    return true;
}

void CUnitTemplate::CountUnits(int& online, int& offline)
{
    if (m_groupItem) {
        return;
    }
    RefreshUnitInfo();
    ++(m_record.IsOnline() ? online : offline);
}

void CUnitTemplate::CollectUnitItems(std::vector<CTreeItemTemplate*>& items)
{
    if (!m_groupItem) {
        items.push_back(this);
    }
}

bool CUnitTemplate::RemoveUnit(int unitNumber)
{
    if (unitNumber != m_unitId.m_unitNumber || m_view == nullptr) {
        return false;
    }
    // Deleting the owner item deletes this object: locals only from here.
    CLeftView* view = m_view;
    QTreeWidgetItem* owner = GetOwnerItem();
    CTreeItemTemplate* parent = view->GetParentTemplate(owner);
    view->DeleteChildItems(owner, true);
    view->DeleteItem(owner);
    view->DeleteItemAndEmptyParents(parent);
    view->RefreshSelection();
    return true;
}

bool CUnitTemplate::OnCommand(int commandId)
{
    // Not handled while the window has no implementation (a double click
    // then opens or closes the item instead).
    if (IsDelegatedCommand(commandId) && (Host() == nullptr || !Host()->HasCommand(commandId))) {
        return false;
    }
    if (commandId >= kCmdAction1 && commandId <= kCmdAction10) {
        RunAction(static_cast<unsigned>(commandId - kCmdAction1));
        return true;
    }
    switch (commandId) {
    case kCmdEditSnmp:
        Delegate(kCmdEditSnmp);
        return true;
    case kCmdProperties:
        Edit();
        return true;
    case kCmdAutodetect:
        AutoDetect();
        return true;
    case kCmdDelete:
        Delete();
        return true;
    case kCmdTransferFromUnit:
        TransferConfigFromUnit();
        return true;
    case kCmdTransferToUnit:
        TransferConfigToUnit();
        return true;
    case kCmdSnmpV3Users:
        EditSnmpV3Users();
        return true;
    case kCmdSnmpPreferences:
        EditSnmpPreferences();
        return true;
    case kCmdTelnet:
        OpenTelnetSession();
        return true;
    case kCmdBrowser:
        OpenInternetBrowser();
        return true;
    case kCmdSaveXml:
        SaveConfigToXml();
        return true;
    case kCmdSaveTgx:
        SaveConfigToTgxScript();
        return true;
    case kCmdRefresh:
        // A live read waits on the unit: off the GUI thread.
        if (!m_groupItem && m_view != nullptr) {
            RefreshUnitsOffThread(m_view, {m_unitId});
            return true;
        }
        return CTreeItemTemplate::OnCommand(commandId);
    default:
        return CTreeItemTemplate::OnCommand(commandId);
    }
}

void CUnitTemplate::RunAction(unsigned index)
{
    if (index < m_actions.size()) {
        Delegate(kCmdAction1 + static_cast<int>(index));
    }
}

void CUnitTemplate::Delegate(int commandId)
{
    if (m_view != nullptr && m_view->GetHost().HasCommand(commandId)) {
        m_view->GetHost().RunUnitCommand(commandId, m_unitId);
    }
}

void CUnitTemplate::Delete()
{
    if (m_view == nullptr || m_groupItem) {
        return;
    }
    const std::string mac = m_unitId.GetMacAddress();
    if (m_view->Work().WriteUnderWay(mac)) {
        m_view->GetPrompter().MessageBox(m_view, fwwait::WriteUnderWayText(mac), QString(), CPrompter::kInformation,
                                         CPrompter::kOk);
        return;
    }
    const QString question =
        QString("Are you sure you want to delete '%1' ?").arg(QString::fromStdString(GetLabel()));
    // Answered only while the view stands (the question is its child); this
    // item may be gone by then, so the unit goes by its id.
    CLeftView* view = m_view;
    const CUnitId unit = m_unitId;
    m_view->GetPrompter().Ask(m_view, question, QString(), CPrompter::kQuestion, CPrompter::kYesNoDefaultNo,
                              [view, unit](CPrompter::EAnswer answer) {
                                  // The deletion removes the item once the server has answered.
                                  if (answer == CPrompter::kAnswerYes) view->DeleteUnit(unit);
                              });
}

void CUnitTemplate::CreateChildren()
{
    // Held: the rebuild comes when the Edit that holds them is over.
    if (!m_childrenPending || m_view == nullptr || m_view->AreChildItemsHeld(m_unitId.m_unitNumber)) {
        return;
    }
    // Not collapsed first: the tree is expanding this item right now, and a
    // collapse here would leave it closed, open only at the next click.
    m_view->DeleteChildItems(GetOwnerItem(), false);
    m_childrenPending = false;
    if (s_childCreator != nullptr) {
        s_childCreator(*this);
    }
}

void CUnitTemplate::SetChildCreator(ChildCreator creator)
{
    s_childCreator = creator;
}

namespace {

struct SUnitRefresh {
    CUnitInfo kept;
    CUnitInfo fresh;
    CUnitVersion version;
    CUnitId typed;
    bool typeChanged = false;
    bool answered = false;
};

} // namespace

void CUnitTemplate::RefreshData(bool fromParent)
{
    // The page of the item shows what the refresh read.
    const std::weak_ptr<const void> alive = LifeHandle();
    Refresh(fromParent, QString(), [this, alive](bool) {
        if (!alive.expired() && m_view != nullptr && m_view->currentItem() == m_item) {
            Select();
        }
    });
}

void CUnitTemplate::Refresh(bool fromParent, const QString& what, std::function<void(bool answered)> then)
{
    if (m_view == nullptr) {
        return;
    }
    // Read off the GUI thread: a live read of a unit that does not answer
    // takes seconds. The item may go meanwhile (its unit removed, the tree
    // rebuilt), so the reads work on copies and the item is asked after.
    const std::weak_ptr<const void> alive = LifeHandle();
    CFleetwardenClientDoc* doc = m_doc;
    const CUnitId unit = m_unitId;
    const bool unitItem = !m_groupItem;
    const QString told = !what.isEmpty() ? what : fwwait::UnitText("Reading", unit.GetMacAddress());
    fwwait::Read(
        m_view->Work(), fwwait::SWait{m_view, m_view, told, {}},
        [doc, unit, unitItem, fromParent] {
            SUnitRefresh read;
            read.typed = unit;
            CUnitCollection& units = doc->GetUnitCollection();
            read.kept = units.GetUnitInfo(unit.m_unitNumber, false, false);
            read.typeChanged =
                unitItem && units.RefreshUnitType(read.typed) && read.typed.m_unitType != unit.m_unitType;
            doc->GetAbstractionDataCollection().InvalidateUnit(unit);
            // The unit is asked once: its record first, then, when it answered,
            // its versions. Whether it answered is this read's own finding,
            // never the collection's record, which the poll may change meanwhile.
            read.fresh = units.GetUnitInfo(unit.m_unitNumber, !fromParent, true);
            read.answered = read.fresh.GetLoadState() == CUnitData::kLoaded && (fromParent || read.fresh.IsLive());
            if (read.answered) {
                units.LoadUnitVersion(unit.GetMacAddress(), read.version);
            } else {
                // What the server holds, shown offline.
                read.fresh = units.GetUnitInfo(unit.m_unitNumber, false, false);
                read.fresh.MarkOffline();
            }
            return read;
        },
        [this, alive, then = std::move(then)](const SUnitRefresh& r) {
            if (alive.expired() || m_view == nullptr) {
                if (then) {
                    then(false);
                }
                return;
            }
            bool rebuild = r.version.GetSoftwareVersion() != r.kept.GetSoftwareVersion();
            if (r.typeChanged) {
                m_unitId = r.typed;
                rebuild = false;
            }
            if (rebuild) {
                m_view->DeleteChildItems(m_item, true);
                m_childrenPending = true;
            }
            m_record = r.fresh;
            m_view->RefreshItemState(GetOwnerItem(), !m_groupItem);
            if (then) {
                then(r.answered);
            }
        });
}

void CUnitTemplate::RefreshBeforeEdit(std::function<void(bool answered)> then)
{
    if (Host() == nullptr || !Host()->IsEditionRefreshDataOn()) {
        then(true);
        return;
    }
    Refresh(false, QString(), std::move(then));
}

void CUnitTemplate::FindUnitsSupporting(const std::vector<std::string>& names, std::vector<CUnitId>& units)
{
    units.clear();
    if (m_doc != nullptr) {
        m_doc->GetUnitCollection().GetUnitsSupportingAbstractions(names, units);
    }
}

