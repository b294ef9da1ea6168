#include "client/pages/GroupItem.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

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
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/BackgroundRead.h"
#include "client/shell/fleetview/FleetViewHost.h"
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

using ConditionRead = CAbstractionCondition (CAbstractionDataCollection::*)(const CUnitId&);

// What the creator rules ask the unit itself, which may take a time-out to
// answer: the rules run once to learn the questions (each answered no), the
// answers are read together off the GUI thread, and the rules run again on
// them.
struct SUnitAnswers {
    bool collecting = true;
    std::map<std::string, ConditionRead> conditionsAsked;
    bool versionAsked = false;
    std::map<std::string, bool> conditions;
    bool versionRead = false;
    int version[4] = {};
};

// The answers of the rules now running; null outside CreateGroupItems.
SUnitAnswers* g_answers = nullptr;

bool AskedSoftwareVersion(int version[4])
{
    if (g_answers == nullptr) {
        return false;
    }
    if (g_answers->collecting) {
        g_answers->versionAsked = true;
        return false;
    }
    std::copy(std::begin(g_answers->version), std::end(g_answers->version), version);
    return g_answers->versionRead;
}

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
                                 AskedSoftwareVersion(version));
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

bool UnitConditionHolds(CUnitTemplate& unit, const char* key, ConditionRead get)
{
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (doc == nullptr) {
        return false;
    }
    if (!doc->GetAbstractionInfoCollection().IsAbstractionSupported(unit.GetUnitId().m_unitType, key)) {
        return true;
    }
    if (g_answers == nullptr) {
        return false;
    }
    if (g_answers->collecting) {
        g_answers->conditionsAsked.emplace(key, get);
        return false;
    }
    const auto answer = g_answers->conditions.find(key);
    return answer != g_answers->conditions.end() && answer->second;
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

namespace {

using GroupPlan = std::vector<std::pair<const SGroupCreator*, std::vector<bool>>>;

// The unit's groups with their flags, in the order the operator finds
// them (the unit item never sorts them; a group not named here comes last).
GroupPlan PlanGroups(CUnitTemplate& unit, CFleetwardenClientDoc& doc, SUnitAnswers& answers)
{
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
    struct SInForce {
        explicit SInForce(SUnitAnswers& answers) { g_answers = &answers; }
        ~SInForce() { g_answers = nullptr; }
    } inForce(answers);
    GroupPlan plan;
    for (const SGroupCreator* creator : ordered) {
        std::vector<bool> flags = GroupFlags(*creator, doc, unit);
        if (!flags.empty()) {
            plan.emplace_back(creator, std::move(flags));
        }
    }
    return plan;
}

void InsertGroups(CLeftView& view, CUnitTemplate& unit, const GroupPlan& plan)
{
    for (const auto& [creator, flags] : plan) {
        view.InsertTemplateItem(creator->factory(unit.GetUnitId(), flags), unit.GetOwnerItem(), false);
    }
}

// Runs on a worker thread: copies only.
SUnitAnswers ReadAnswers(CFleetwardenClientDoc* doc, const CUnitId& unit, SUnitAnswers answers)
{
    for (const auto& [key, get] : answers.conditionsAsked) {
        answers.conditions[key] = (doc->GetAbstractionDataCollection().*get)(unit).IsTrue();
    }
    if (answers.versionAsked) {
        CUnitVersion version;
        doc->GetUnitCollection().LoadUnitVersion(unit.GetMacAddress(), version);
        answers.versionRead = version.GetLoadState() == CUnitData::kLoaded &&
                              ParseSoftwareVersion(version.GetSoftwareVersion(), answers.version);
    }
    answers.collecting = false;
    return answers;
}

constexpr int kReadingTagRole = Qt::UserRole + 1;

// The "Reading…" row of the unit's read tagged `tag`; null once the unit's
// children were rebuilt (went offline, changed type, expanded anew).
QTreeWidgetItem* ReadingRow(QTreeWidgetItem* owner, std::uint64_t tag)
{
    for (int i = 0; owner != nullptr && i < owner->childCount(); ++i) {
        QTreeWidgetItem* child = owner->child(i);
        if (CLeftView::TemplateOf(child) == nullptr && child->data(0, kReadingTagRole).toULongLong() == tag) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

void CreateGroupItems(CUnitTemplate& unit)
{
    const QPointer<CLeftView> view = unit.GetView();
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (!view || doc == nullptr) {
        return;
    }
    SUnitAnswers asked;
    const GroupPlan known = PlanGroups(unit, *doc, asked);
    if (asked.conditionsAsked.empty() && !asked.versionAsked) {
        InsertGroups(*view, unit, known);
        return;
    }
    // The unit may take a time-out to answer: the expansion returns at once
    // and the groups come with the answers, if still wanted then.
    static std::uint64_t s_lastTag = 0;
    const std::uint64_t tag = ++s_lastTag;
    auto* reading = new QTreeWidgetItem(unit.GetOwnerItem(), QStringList(QStringLiteral("Reading\u2026")));
    reading->setFlags(Qt::ItemIsEnabled);
    reading->setData(0, kReadingTagRole, QVariant::fromValue<qulonglong>(tag));
    const std::weak_ptr<const void> alive = unit.LifeHandle();
    CUnitTemplate* item = &unit;
    const CUnitId id = unit.GetUnitId();
    StartOffGuiThread(
        view, [doc, id, asked] { return ReadAnswers(doc, id, asked); },
        [view, alive, item, doc, tag](std::optional<SUnitAnswers> answers, std::exception_ptr failure) {
            CCorbaException* lost = nullptr;
            const QString reason = failure ? QString::fromStdString(ReadFailureText(failure, lost)) : QString();
            // Dropped when the unit left the tree, its children were rebuilt
            // meanwhile or it was collapsed: the next expansion asks anew.
            QTreeWidgetItem* row = !alive.expired() && view ? ReadingRow(item->GetOwnerItem(), tag) : nullptr;
            if (row == nullptr || !item->GetOwnerItem()->isExpanded()) {
                if (row != nullptr) {
                    delete row;
                    item->SetChildrenPending(true);
                }
                if (lost != nullptr) {
                    lost->Delete();
                }
                return;
            }
            if (failure) {
                row->setText(0, QStringLiteral("Not read: ") + reason);
                item->SetChildrenPending(true);
                if (lost != nullptr) {
                    view->GetHost().HandleCorbaException(lost);
                }
                return;
            }
            delete row;
            InsertGroups(*view, *item, PlanGroups(*item, *doc, *answers));
        });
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
