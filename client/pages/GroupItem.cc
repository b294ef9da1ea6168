#include "client/pages/GroupItem.h"

#include <algorithm>

#include <QPointer>

#include "client/pages/AdministrationTemplate.h"
#include "client/pages/AdministrationView.h"
#include "client/pages/CallAgentTemplate.h"
#include "client/pages/CallAgentView.h"
#include "client/pages/CallFwdTemplate.h"
#include "client/pages/CallFwdView.h"
#include "client/pages/CodecActivationTemplate.h"
#include "client/pages/CodecActivationView.h"
#include "client/pages/ConfigFileFetchingTemplate.h"
#include "client/pages/ConfigFileFetchingView.h"
#include "client/pages/EditedItem.h"
#include "client/pages/CorNetFaultManagementTemplate.h"
#include "client/pages/CorNetFaultManagementView.h"
#include "client/pages/CorNetTemplate.h"
#include "client/pages/CorNetView.h"
#include "client/pages/DialMapTemplate.h"
#include "client/pages/DialMapView.h"
#include "client/pages/FxoGatewayTemplate.h"
#include "client/pages/FxoGatewayView.h"
#include "client/pages/GroupPage.h"
#include "client/pages/H323Template.h"
#include "client/pages/H323View.h"
#include "client/pages/ServicesTemplate.h"
#include "client/pages/ServicesView.h"
#include "client/pages/SipTemplate.h"
#include "client/pages/SipView.h"
#include "client/pages/SoftwareDownloadConfigTemplate.h"
#include "client/pages/SoftwareDownloadConfigView.h"
#include "client/pages/StunTemplate.h"
#include "client/pages/StunView.h"
#include "client/pages/TelephonyAttributesTemplate.h"
#include "client/pages/TelephonyAttributesView.h"
#include "client/pages/UnitPortTemplate.h"
#include "client/pages/UnitPortView.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"

CGroupItem::CGroupItem(const CUnitId& unit, std::vector<bool> flags)
    : CUnitTemplate(unit, true), m_flags(std::move(flags))
{
}

void CGroupItem::FillView(QWidget* view)
{
    LoadPage(view, {});
}

void CGroupItem::LoadPage(QWidget* view, std::function<void()> shown)
{
    auto* page = dynamic_cast<CGroupPage*>(view);
    if (page == nullptr || m_doc == nullptr) {
        return;
    }
    // The copies are for this item while the tree shows it selected; once
    // another is, or the item left the tree, they are dropped.
    const std::weak_ptr<const void> alive = LifeHandle();
    const QPointer<CLeftView> tree = m_view;
    const bool inTree = m_view != nullptr;
    QTreeWidgetItem* const item = m_item;
    page->Load(
        *m_doc, m_unitId, m_flags,
        [alive, tree, inTree, item] { return !alive.expired() && (!inTree || (tree && tree->currentItem() == item)); },
        std::move(shown));
}

CEditedItem::CEditedItem(CGroupItem& item)
    : m_unitId(item.GetUnitId()), m_view(item.GetView()), m_item(&item), m_alive(item.LifeHandle())
{
}

CUnitAbstractionInfo CGroupItem::GetDescription(const char* key) const
{
    CUnitAbstractionInfo description;
    if (m_doc != nullptr) {
        m_doc->GetAbstractionInfoCollection().GetAbstractionInfo(m_unitId.m_unitType, key, description);
    }
    return description;
}

CItemCopy::CItemCopy(const CGroupItem& item)
    : m_unitType(item.GetUnitId().m_unitType), m_flags(item.GetFlags()),
      m_infos(item.GetDocument() != nullptr ? &item.GetDocument()->GetAbstractionInfoCollection() : nullptr)
{
}

CUnitAbstractionInfo CItemCopy::GetDescription(const char* key) const
{
    CUnitAbstractionInfo description;
    if (m_infos != nullptr) {
        m_infos->GetAbstractionInfo(m_unitType, key, description);
    }
    return description;
}

bool CGroupParentItem::HasChildren(bool)
{
    if (m_doc == nullptr) {
        return false;
    }
    for (const SGroupCreator& creator : GroupCreators()) {
        if (creator.parent != nullptr && GetLabel() == creator.parent && !GroupFlags(creator, *m_doc, *this).empty()) {
            return true;
        }
    }
    return false;
}

void CGroupParentItem::CreateChildren()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    // Not collapsed first: the tree is expanding this item right now.
    m_view->DeleteChildItems(GetTreeItem(), false);
    for (const SGroupCreator& creator : GroupCreators()) {
        if (creator.parent == nullptr || GetLabel() != creator.parent) {
            continue;
        }
        const std::vector<bool> flags = GroupFlags(creator, *m_doc, *this);
        if (!flags.empty()) {
            m_view->InsertTemplateItem(creator.factory(m_unitId, flags), GetTreeItem(), true);
        }
    }
}

namespace {

template <class Item>
SGroupCreator Creator(const char* label, std::vector<const char*> keys,
                      decltype(SGroupCreator::rule) rule = nullptr, const char* parent = nullptr)
{
    return {label, std::move(keys), std::move(rule),
            [](const CUnitId& unit, const std::vector<bool>& flags) { return new Item(unit, flags); }, parent};
}

} // namespace

const std::vector<SGroupCreator>& GroupCreators()
{
    static const std::vector<SGroupCreator> creators = {
        Creator<CH323Template>("H.323", {CH323GatekeeperDHCP::Key(), CH323GatekeeperCurrentAddress::Key(),
                                         CH323GatekeeperStaticAddress::Key(), CH323RegistrationMethod::Key(),
                                         CH323RegistrationStatus::Key(), CH323Aliases::Key(),
                                         CH323IfTelephonyAttributes::Key()}),
        Creator<CSoftwareDownloadConfigTemplate>(
            "Software Download",
            {CSoftwareDownload::Key(), CSoftwareDownloadConfig::Key(), CSoftwareDownloadConfigEx::Key(),
             CSoftwareDownloadCurrentIpConfig::Key(), CLastSoftwareDownloadStatus::Key(), CTransferConfig_gen5::Key(),
             CFirmwarePacksConfig_gen5::Key(), CConfiguredFirmwarePacks_gen5::Key(),
             CInstalledFirmwarePacks_gen5::Key(), CLastInstallationFirmwarePacks_gen5::Key()},
            &CSoftwareDownloadConfigTemplate::CreationRule),
        {"Administration", CAdministrationTemplate::Keys(),
         [](CUnitTemplate& unit, std::vector<bool>& flags) {
             using T = CAdministrationTemplate;
             int version[4] = {};
             // The unit is asked only when its type has both uplink
             // carriers and the version must choose between them.
             const bool known = unit.GetUnitInfo().GetSoftwareVersionNumbers(version) ||
                                (flags[T::kUplinkConfig_gen5] && flags[T::kNetworkInterfaces_gen5] &&
                                 T::ReadSoftwareVersion(unit, version));
             CAdministrationTemplate::ApplyVersionRule(known ? version : nullptr, flags);
             return std::find(flags.begin(), flags.end(), true) != flags.end();
         },
         [](const CUnitId& unit, const std::vector<bool>& flags) { return new CAdministrationTemplate(unit, flags); }},
        Creator<CUnitPortTemplate>("Port", {CPort::Key(), CPortWithoutT38::Key(), CPort_v2::Key(), CPortLocale::Key(),
                                            CCodecActivationG711::Key(), CCodecActivationG723G729::Key(),
                                            CCodecActivationG726::Key(), CCodecActivationG729::Key()}),
        Creator<CServicesTemplate>("Subscriber Services",
                                   {CServiceBlindTransfer::Key(), CServiceCallWaitingDigitMap::Key(),
                                    CServiceConference::Key(), CServicesCommonGroup::Key()}),
        Creator<CConfigFileFetchingTemplate>("Configuration File Fetching",
                                             {CConfigFileFetching::Key(), CConfigFileFetchingEx::Key(),
                                              CConfigFileFetchingIpConfig::Key(),
                                              CConfigFileFetchingCurrentIpConfig::Key()}),
        Creator<CStunTemplate>("STUN", {CStun::Key(), CStunIpConfig::Key(), CStunCurrentIpConfig::Key(),
                                        CStunNatBinding::Key()}),
        Creator<CMgcpTemplate>("Mgcp", CallAgentKeys<SMgcpGroup>(), &CMgcpTemplate::CreatorRule),
        Creator<CCorNetTemplate>("CorNet-IP", {CCorNetPbx::Key(), CCorNetPbxCurrentIpConfig::Key(),
                                               CCorNetSystemRegistration::Key(), CCorNetSystemInitialization::Key(),
                                               CCorNetSystemSecurity::Key(), CCorNetSystemServicesVariables::Key(),
                                               CCorNetSystemServicesTable::Key()}),
        Creator<CCorNetFaultManagementTemplate>(
            "Fault Management", {CCorNetFaultManagement::Key(), CCorNetFaultManagementHost::Key(),
                                 CCorNetFaultManagementStatus::Key(), CCorNetFaultManagementCurrentHostConfig::Key()}),
        Creator<CNcsTemplate>("Ncs", CallAgentKeys<SNcsGroup>(), &CNcsTemplate::CreatorRule),
        Creator<CCodecActivationTemplate>("Codec Activation",
                                          {CCodecActivationG711::Key(), CCodecActivationG723G729::Key(),
                                           CCodecActivationG726::Key(), CCodecActivationG729::Key()},
                                          nullptr, "Port"),
        Creator<CDialMapTemplate>("DialMap",
                                  {CDialMapRule_v2::Key(), CDialMapRule::Key(), CDialMapRuleRefused::Key()}),
        Creator<CTelephonyAttributesTemplate>("Telephony Attributes",
                                              {CTelephonyAttributeAutomaticCall::Key(),
                                               CTelephonyAttributeCallDirection::Key(),
                                               CTelephonyAttributeHookFlash::Key()}),
        {"Gateway",
         {CFxoNetworkPermission::Key(), CFxoGatewayGeneralDial::Key(), CFxoGatewayPermission::Key()},
         [](CUnitTemplate& unit, std::vector<bool>& flags) {
             return std::find(flags.begin(), flags.end(), true) != flags.end() &&
                    CSipTemplate::SipConditionHolds(unit);
         },
         [](const CUnitId& unit, const std::vector<bool>& flags) { return new CFxoGatewayTemplate(unit, flags); }},
        {"Sip", CSipTemplate::CreatorKeys(), &CSipTemplate::CreatorRule,
         [](const CUnitId& unit, const std::vector<bool>& flags) { return new CSipTemplate(unit, flags); }},
    };
    // Below Subscriber Services.
    static const std::vector<SGroupCreator> all = [] {
        std::vector<SGroupCreator> list = creators;
        list.insert(list.end(), CallForwardingCreators().begin(), CallForwardingCreators().end());
        return list;
    }();
    return all;
}

bool UnitConditionHolds(CUnitTemplate& unit, const char* key,
                        CAbstractionCondition (CAbstractionDataCollection::*get)(const CUnitId&))
{
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (doc == nullptr) {
        return false;
    }
    if (!doc->GetAbstractionInfoCollection().IsAbstractionSupported(unit.GetUnitId().m_unitType, key)) {
        return true;
    }
    const CUnitId id = unit.GetUnitId();
    try {
        return RunOffGuiThread(fwwait::UnitText("Reading", id.GetMacAddress()),
                               [doc, id, get] { return (doc->GetAbstractionDataCollection().*get)(id); })
            .IsTrue();
    } catch (const CWaitCancelled&) {
        // Not known to hold: the group's items are left out.
        return false;
    }
}

std::vector<bool> GroupFlags(const SGroupCreator& creator, CFleetwardenClientDoc& doc, CUnitTemplate& unit)
{
    std::vector<bool> flags;
    bool any = false;
    for (const char* key : creator.keys) {
        flags.push_back(doc.GetAbstractionInfoCollection().IsAbstractionSupported(unit.GetUnitId().m_unitType, key));
        any = any || flags.back();
    }
    if (creator.rule ? !creator.rule(unit, flags) : !any) {
        flags.clear();
    }
    return flags;
}

void CreateGroupItems(CUnitTemplate& unit)
{
    const QPointer<CLeftView> view = unit.GetView();
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (!view || doc == nullptr) {
        return;
    }
    // The operator finds a unit's groups in one fixed order (the unit item
    // never sorts them); a group not named here comes last.
    static const char* const kOrder[] = {"Administration", "Mgcp", "Port", "Sip", "Gateway",
                                         "Ncs", "H.323", "CorNet-IP", "Fault Management", "DialMap",
                                         "Subscriber Services", "Telephony Attributes", "Software Download",
                                         "Configuration File Fetching", "STUN"};
    const auto rank = [](const SGroupCreator& creator) {
        const auto at = std::find_if(std::begin(kOrder), std::end(kOrder),
                                     [&creator](const char* label) { return std::string(label) == creator.label; });
        return at - std::begin(kOrder);
    };
    std::vector<const SGroupCreator*> ordered;
    for (const SGroupCreator& creator : GroupCreators()) {
        if (creator.parent == nullptr) {
            ordered.push_back(&creator);
        }
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&rank](const SGroupCreator* a, const SGroupCreator* b) { return rank(*a) < rank(*b); });
    // A creator's rule may ask the unit in a nested event loop, whose
    // notifications may delete the unit item or drop the children made so
    // far; then the creation stops and the next expansion makes them all.
    const std::weak_ptr<const void> alive = unit.LifeHandle();
    for (const SGroupCreator* creator : ordered) {
        const std::vector<bool> flags = GroupFlags(*creator, *doc, unit);
        if (alive.expired() || !view || unit.IsChildrenPending()) {
            return;
        }
        if (!flags.empty()) {
            view->InsertTemplateItem(creator->factory(unit.GetUnitId(), flags), unit.GetOwnerItem(), false);
        }
    }
}

namespace {

template <class Page>
void Register(CRightViewContainer& container)
{
    const int index = container.AddViewClass([&container](QWidget* parent) {
        auto* page = new Page(parent);
        page->SetTreeView(container.GetTreeView());
        return page;
    });
    if (index >= 0) {
        SPageIndex<Page>::index = index;
    }
}

} // namespace

void RegisterConfigurationPages(CRightViewContainer& container)
{
    Register<CAdministrationView>(container);
    Register<CUnitPortView>(container);
    Register<CServicesView>(container);
    Register<CCodecActivationView>(container);
    Register<CConfigFileFetchingView>(container);
    Register<CStunView>(container);
    Register<CH323View>(container);
    Register<CSoftwareDownloadConfigView>(container);
    Register<CMgcpView>(container);
    Register<CNcsView>(container);
    Register<CCorNetView>(container);
    Register<CCorNetFaultManagementView>(container);
    Register<CDialMapView>(container);
    Register<CFxoGatewayView>(container);
    Register<CServiceCallFwdUncondView>(container);
    Register<CServiceCallFwdOnBusyView>(container);
    Register<CServiceCallFwdNoAnswerView>(container);
    Register<CTelephonyAttributesView>(container);
    Register<CSipView>(container);
    CUnitTemplate::SetChildCreator(&CreateGroupItems);
}
