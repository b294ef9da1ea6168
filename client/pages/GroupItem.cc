#include "client/pages/GroupItem.h"

#include "client/pages/CodecActivationTemplate.h"
#include "client/pages/CodecActivationView.h"
#include "client/pages/ConfigFileFetchingTemplate.h"
#include "client/pages/ConfigFileFetchingView.h"
#include "client/pages/GroupPage.h"
#include "client/pages/ServicesTemplate.h"
#include "client/pages/ServicesView.h"
#include "client/pages/StunTemplate.h"
#include "client/pages/StunView.h"
#include "client/pages/UnitPortTemplate.h"
#include "client/pages/UnitPortView.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"

CGroupItem::CGroupItem(const CUnitId& unit, std::vector<bool> flags)
    : CUnitTemplate(unit, true), m_flags(std::move(flags))
{
}

void CGroupItem::FillView(QWidget* view)
{
    if (auto* page = dynamic_cast<CGroupPage*>(view); page != nullptr && m_doc != nullptr) {
        page->Load(*m_doc, m_unitId, m_flags);
    }
}

CUnitAbstractionInfo CGroupItem::GetDescription(const char* key) const
{
    CUnitAbstractionInfo description;
    if (m_doc != nullptr) {
        m_doc->GetAbstractionInfoCollection().GetAbstractionInfo(m_unitId.m_unitType, key, description);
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
SGroupCreator Creator(const char* label, std::vector<const char*> keys, const char* parent = nullptr)
{
    return {label, std::move(keys), nullptr,
            [](const CUnitId& unit, const std::vector<bool>& flags) { return new Item(unit, flags); }, parent};
}

} // namespace

const std::vector<SGroupCreator>& GroupCreators()
{
    static const std::vector<SGroupCreator> creators = {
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
        Creator<CCodecActivationTemplate>("Codec Activation",
                                          {CCodecActivationG711::Key(), CCodecActivationG723G729::Key(),
                                           CCodecActivationG726::Key(), CCodecActivationG729::Key()},
                                          "Port"),
    };
    return creators;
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
    CLeftView* view = unit.GetView();
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (view == nullptr || doc == nullptr) {
        return;
    }
    for (const SGroupCreator& creator : GroupCreators()) {
        if (creator.parent != nullptr) {
            continue;
        }
        const std::vector<bool> flags = GroupFlags(creator, *doc, unit);
        if (!flags.empty()) {
            view->InsertTemplateItem(creator.factory(unit.GetUnitId(), flags), unit.GetOwnerItem(), true);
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
    Register<CUnitPortView>(container);
    Register<CServicesView>(container);
    Register<CCodecActivationView>(container);
    Register<CConfigFileFetchingView>(container);
    Register<CStunView>(container);
    CUnitTemplate::SetChildCreator(&CreateGroupItems);
}
