// The page catalog: the creators' order, the making of a unit's
// settings-group items and the registration of the pages' views.
#include "client/pages/PageCatalog.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <QPointer>

#include "client/pages/GroupItem.h"
#include "client/pages/GroupPage.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"

const std::vector<SGroupCreator>& GroupCreators()
{
    static const std::vector<SGroupCreator> creators = [] {
        std::vector<SGroupCreator> list;
        for (const SPageKind& kind : PageKinds()) {
            list.push_back(kind.creator);
        }
        return list;
    }();
    return creators;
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
    const CAnswersInForce inForce(answers);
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

// A making of a unit's groups that waits on a worker (the type's
// descriptions, the unit's answers), under its "Reading…" row.
struct SMaking {
    QPointer<CLeftView> view;
    std::weak_ptr<const void> alive;
    CUnitTemplate* item = nullptr;
    CFleetwardenClientDoc* doc = nullptr;
    std::uint64_t tag = 0;

    // The row while the making is still wanted. Dropped when the unit left
    // the tree, its children were rebuilt meanwhile or it was collapsed:
    // the next expansion asks anew.
    QTreeWidgetItem* Row() const
    {
        QTreeWidgetItem* row = !alive.expired() && view ? ReadingRow(item->GetOwnerItem(), tag) : nullptr;
        if (row != nullptr && !item->GetOwnerItem()->isExpanded()) {
            delete row;
            item->SetChildrenPending(true);
            return nullptr;
        }
        return row;
    }
    // The row says why the groups are not there; the next expansion asks
    // again.
    void NotRead(QTreeWidgetItem* row, const QString& reason) const
    {
        row->setText(0, QStringLiteral("Not read: ") + reason);
        item->SetChildrenPending(true);
    }
    fwwait::SWait Wait() const
    {
        const SMaking making = *this;
        return fwwait::SWait{view, nullptr, QString(), [making](fwwait::CFailure& failure) {
                                 if (QTreeWidgetItem* row = making.Row()) {
                                     making.NotRead(row, QString::fromStdString(failure.Text()));
                                     HandOnLostConnection(making.view, failure);
                                 }
                             }};
    }
};

void ReadAnswersFor(const SMaking& making, const SUnitAnswers& asked)
{
    CFleetwardenClientDoc* doc = making.doc;
    const CUnitId id = making.item->GetUnitId();
    fwwait::Background(
        making.view->Work(), making.Wait(), [doc, id, asked] { return ReadAnswers(doc, id, asked); },
        [making](SUnitAnswers answers) {
            QTreeWidgetItem* row = making.Row();
            if (row == nullptr) {
                return;
            }
            delete row;
            InsertGroups(*making.view, *making.item, PlanGroups(*making.item, *making.doc, answers));
        });
}

// The type's descriptions are held: the groups the rules make without the
// unit go in, or the unit is asked first.
void MakeWithType(const SMaking& making, QTreeWidgetItem* row)
{
    if (!making.item->IsTypeKnown()) {
        making.NotRead(row, QStringLiteral("the unit type's descriptions could not be read"));
        return;
    }
    SUnitAnswers asked;
    const GroupPlan known = PlanGroups(*making.item, *making.doc, asked);
    if (asked.conditionsAsked.empty() && !asked.versionAsked) {
        delete row;
        InsertGroups(*making.view, *making.item, known);
        return;
    }
    ReadAnswersFor(making, asked);
}

} // namespace

void CreateGroupItems(CUnitTemplate& unit)
{
    const QPointer<CLeftView> view = unit.GetView();
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (!view || doc == nullptr) {
        return;
    }
    const bool typeKnown = unit.IsTypeKnown();
    SUnitAnswers asked;
    if (typeKnown) {
        const GroupPlan known = PlanGroups(unit, *doc, asked);
        if (asked.conditionsAsked.empty() && !asked.versionAsked) {
            InsertGroups(*view, unit, known);
            return;
        }
    }
    // The server or the unit may take a time-out to answer: the expansion
    // returns at once and the groups come with the answers, if still wanted
    // then.
    static std::uint64_t s_lastTag = 0;
    SMaking making;
    making.view = view;
    making.alive = unit.LifeHandle();
    making.item = &unit;
    making.doc = doc;
    making.tag = ++s_lastTag;
    auto* reading = new QTreeWidgetItem(unit.GetOwnerItem(), QStringList(QStringLiteral("Reading\u2026")));
    reading->setFlags(Qt::ItemIsEnabled);
    reading->setData(0, kReadingTagRole, QVariant::fromValue<qulonglong>(making.tag));
    if (typeKnown) {
        ReadAnswersFor(making, asked);
        return;
    }
    CAbstractionInfoCollection* infos = &doc->GetAbstractionInfoCollection();
    const long type = unit.GetUnitId().m_unitType;
    fwwait::Background(
        making.view->Work(), making.Wait(), [infos, type] { infos->LoadUnitType(type); },
        [making] {
            if (QTreeWidgetItem* row = making.Row()) {
                MakeWithType(making, row);
            }
        });
}

namespace {

// The items due below a parent item: the creators that name it.
std::vector<std::function<CGroupItem*()>> ChildGroups(CGroupParentItem& parent)
{
    std::vector<std::function<CGroupItem*()>> makers;
    CFleetwardenClientDoc* doc = parent.GetDocument();
    if (doc == nullptr) {
        return makers;
    }
    for (const SGroupCreator& creator : GroupCreators()) {
        if (creator.parent == nullptr || parent.GetLabel() != creator.parent) {
            continue;
        }
        std::vector<bool> flags = GroupFlags(creator, *doc, parent);
        if (!flags.empty()) {
            makers.push_back([factory = creator.factory, unit = parent.GetUnitId(), flags = std::move(flags)] {
                return factory(unit, flags);
            });
        }
    }
    return makers;
}

} // namespace

void RegisterConfigurationPages(CRightViewContainer& container)
{
    for (const SPageKind& kind : PageKinds()) {
        const int index = container.AddViewClass([&container, make = kind.view](QWidget* parent) -> QWidget* {
            CGroupPage* page = make(parent);
            page->SetTreeView(container.GetTreeView());
            return page;
        });
        if (index >= 0) {
            *kind.viewIndex = index;
        }
    }
    CUnitTemplate::SetChildCreator(&CreateGroupItems);
    CGroupParentItem::SetChildGroups(&ChildGroups);
}
