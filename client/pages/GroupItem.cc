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
    // The item was made from its type's descriptions: they are held.
    CUnitAbstractionInfo description;
    bool known = false;
    if (m_doc != nullptr) {
        m_doc->GetAbstractionInfoCollection().FindAbstractionInfo(m_unitId.m_unitType, key, &description, known);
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
