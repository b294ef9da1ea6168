/*
 * Runs the editing of a call-forwarding item and supplies the creators that make such items. Edit
 * fills a group edit with a dialog, a read step that copies the unit's values into the dialog, and
 * a write step that takes them back out, then hands it to RunGroupEdit. The group struct decides
 * which collection methods are called, so the same code serves the three services.
 */
#include "client/pages/CallFwdTemplate.h"

#include "client/pages/CallFwdDlg.h"
#include "client/pages/CallFwdView.h"
#include "client/pages/GroupEdit.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

template <class Group>
int CCallFwdTemplate<Group>::GetViewIndex()
{
    return SPageIndex<CCallFwdView<Group>>::index;
}

template <class Group>
void CCallFwdTemplate<Group>::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CCallFwdDlg<Group>& dialog =
        spec.Make<CCallFwdDlg<Group>>(*this, m_doc->GetAbstractionInfoCollection(), m_view->GetPrompter(), nullptr);
    // The steps below capture by reference, so the unit and the flags are held by the edit through
    // Keep and not as locals of Edit.
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& table = spec.Keep(Flag(kTable));
    const bool& map = spec.Keep(Flag(kDigitMap));
    spec.read = [&] {
        bool ok = true;
        if (map) {
            // The call stands before "&& ok" so that it runs whatever ok holds; the table below
            // does the same, and one failure makes the whole result false.
            ok = dialog.SetDigitMap(Group::Map(data, unit)) && ok;
        }
        if (table) {
            std::vector<typename Group::Table> rows;
            ok = ReadGroupRows(rows, [&] { return Group::Count(data, unit); },
                               [&](int r) { return Group::Row(data, unit, r); }) &&
                 ok;
            dialog.SetRows(rows);
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        // The digit map counts as 1 and the table as its number of rows. With the exclude box set
        // and three targets, WritesTable is false and only the digit map is written.
        return std::vector<SGroupWrite>{
            {map, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 Group::SetMap(data, s, t, dialog.GetDigitMap(), lines);
             }},
            {table && dialog.WritesTable(), static_cast<int>(dialog.GetRows().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 Group::SetRows(data, s, t, dialog.GetRows(), lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, Group::kLabel);
}

// The member definitions are in this source file, so each group has to be instantiated here or its
// users fail to link.
template class CCallFwdTemplate<SCallFwdUnconditional>;
template class CCallFwdTemplate<SCallFwdOnBusy>;
template class CCallFwdTemplate<SCallFwdOnNoAnswer>;

template <class Group>
SGroupCreator CallForwardingCreator()
{
    // The keys stand in the order of kTable and kDigitMap, the indices by which Edit and the page
    // look up their flags.
    return {Group::kLabel,
            {Group::Table::Key(), Group::DigitMap::Key()},
            nullptr,
            [](const CUnitId& unit, const std::vector<bool>& flags) { return new CCallFwdTemplate<Group>(unit, flags); },
            "Subscriber Services"};
}

template SGroupCreator CallForwardingCreator<SCallFwdUnconditional>();
template SGroupCreator CallForwardingCreator<SCallFwdOnBusy>();
template SGroupCreator CallForwardingCreator<SCallFwdOnNoAnswer>();

const std::vector<SGroupCreator>& CallForwardingCreators()
{
    static const std::vector<SGroupCreator> creators = {
        CallForwardingCreator<SCallFwdUnconditional>(),
        CallForwardingCreator<SCallFwdOnBusy>(),
        CallForwardingCreator<SCallFwdOnNoAnswer>(),
    };
    return creators;
}
