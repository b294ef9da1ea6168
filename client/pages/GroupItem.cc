#include "client/pages/GroupItem.h"

#include "client/pages/ConfigFileFetchingTemplate.h"
#include "client/pages/ConfigFileFetchingView.h"
#include "client/pages/GroupPage.h"
#include "client/pages/SipTemplate.h"
#include "client/pages/SipView.h"
#include "client/pages/StunTemplate.h"
#include "client/pages/StunView.h"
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

namespace {

template <class Item>
SGroupCreator Creator(const char* label, std::vector<const char*> keys)
{
    return {label, std::move(keys), nullptr,
            [](const CUnitId& unit, const std::vector<bool>& flags) { return new Item(unit, flags); }};
}

} // namespace

const std::vector<SGroupCreator>& GroupCreators()
{
    static const std::vector<SGroupCreator> creators = {
        Creator<CConfigFileFetchingTemplate>("Configuration File Fetching",
                                             {CConfigFileFetching::Key(), CConfigFileFetchingEx::Key(),
                                              CConfigFileFetchingIpConfig::Key(),
                                              CConfigFileFetchingCurrentIpConfig::Key()}),
        Creator<CStunTemplate>("STUN", {CStun::Key(), CStunIpConfig::Key(), CStunCurrentIpConfig::Key(),
                                        CStunNatBinding::Key()}),
        {"Sip", CSipTemplate::CreatorKeys(), &CSipTemplate::CreatorRule,
         [](const CUnitId& unit, const std::vector<bool>& flags) { return new CSipTemplate(unit, flags); }},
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
    Register<CConfigFileFetchingView>(container);
    Register<CStunView>(container);
    Register<CSipView>(container);
    CUnitTemplate::SetChildCreator(&CreateGroupItems);
}
