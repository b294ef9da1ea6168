/*
 * Decides which codec columns and how many rows are shown, and runs the editing of the codec
 * activation item. CodecColumns and CodecRowCount turn table flags into a grid arrangement, which
 * the dialog uses to build its grid. Edit sets up a dialog with a read step that fills its copies
 * table by table and a write step that sends those copies to the targets, and passes both to
 * RunGroupEdit. The separate G.729 table takes part only when the combined G.723/G.729 table is
 * absent.
 */
#include "client/pages/CodecActivationTemplate.h"

#include <algorithm>

#include "client/model/GroupHolders.h"
#include "client/pages/CodecActivationDlg.h"
#include "client/pages/CodecActivationView.h"
#include "client/pages/GroupEdit.h"
#include "client/pages/GroupPage.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

// Returns the columns from left to right and sets layout (1 to 4) and pageWidth for the caller.
// The flags are indexed by table, and a list that is too short counts as false for the missing
// ones. Each column points at a static member name, so the returned list can be kept.
std::vector<SCodecColumn> CodecColumns(const std::vector<bool>& flags, int& layout, int& pageWidth)
{
    using T = CCodecActivationTemplate;
    const auto has = [&](size_t i) { return i < flags.size() && flags[i]; };
    const bool g723 = has(T::kG723G729);
    const bool g726 = has(T::kG726);
    const bool g729 = has(T::kG729);
    // Without G.726 the layout is 1 for G.711 alone and 2 once G.723.1 or G.729 AB joins; with
    // G.726 it is 3, or 4 when G.723.1 is there too. G711 with G726 and the separate G729 gives 3,
    // which puts G.729 AB at tab 20 and G.726 from 28 on.
    layout = !g726 ? (g723 || g729 ? 2 : 1) : (g723 ? 4 : 3);
    // Indexed by layout, then by column in the order of the push_back calls below. Row 0 is a
    // filler, as layouts start at 1. The 0 in row 3 is the place of G.723.1, which layout 3 never
    // has, and the shorter rows end where their layouts have no further columns.
    static const int kTabs[5][8] = {{},
                                    {6, 20},
                                    {6, 20, 34, 44},
                                    {6, 13, 0, 20, 28, 36, 44, 52},
                                    {6, 12, 18, 28, 35, 41, 47, 53}};
    static const int kPageWidths[5] = {0, 35, 52, 60, 60};
    pageWidth = kPageWidths[layout];
    const int* tabs = kTabs[layout];
    std::vector<SCodecColumn> columns;
    if (has(T::kG711)) {
        columns.push_back({T::kG711, &CCodecActivationG711::s_strPcmuField, "G.711 u-law (PCMU)", tabs[0], 130});
        columns.push_back({T::kG711, &CCodecActivationG711::s_strPcmaField, "G.711 a-law (PCMA)", tabs[1], 130});
    }
    if (g723) {
        columns.push_back({T::kG723G729, &CCodecActivationG723G729::s_strG723Field, "G.723.1", tabs[2], 92});
    }
    // The G.723/G.729 table carries G.729 AB wherever the type has it; the
    // separate G.729 table only stands in for it.
    if (g723) {
        columns.push_back({T::kG723G729, &CCodecActivationG723G729::s_strG729Field, "G.729 AB", tabs[3], 65});
    } else if (g729) {
        columns.push_back({T::kG729, &CCodecActivationG729::s_strG729Field, "G.729 AB", tabs[3], 65});
    }
    if (g726) {
        columns.push_back({T::kG726, &CCodecActivationG726::s_strG726_16Field, "G.726- 16kbps", tabs[4], 85});
        columns.push_back({T::kG726, &CCodecActivationG726::s_strG726_24Field, "G.726- 24kbps", tabs[5], 85});
        columns.push_back({T::kG726, &CCodecActivationG726::s_strG726_32Field, "G.726- 32kbps", tabs[6], 85});
        columns.push_back({T::kG726, &CCodecActivationG726::s_strG726_40Field, "G.726- 40kbps", tabs[7], 85});
    }
    return columns;
}

// Takes the longest of the flagged G711, G723G729 and G726 tables, so counts of 4, 2 and 8 give 8
// rows. counts must hold four entries in the order of the table indices.
int CodecRowCount(const std::vector<bool>& flags, const int counts[4])
{
    using T = CCodecActivationTemplate;
    int rows = 0;
    bool any = false;
    for (int table : {T::kG711, T::kG723G729, T::kG726}) {
        if (static_cast<size_t>(table) < flags.size() && flags[table]) {
            rows = std::max(rows, counts[table]);
            any = true;
        }
    }
    // The G729 table sets the number of rows only when none of the others is flagged. With 4 G711
    // rows and 6 G729 rows the result is 4.
    if (!any && flags.size() > T::kG729 && flags[T::kG729]) {
        rows = counts[T::kG729];
    }
    return rows;
}

int CCodecActivationTemplate::GetViewIndex()
{
    return SPageIndex<CCodecActivationView>::index;
}

void CCodecActivationTemplate::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CCodecActivationDlg& dialog = spec.Make<CCodecActivationDlg>(*this, m_view->GetPrompter(), nullptr);
    const CUnitId& unit = spec.Keep(m_unitId);
    // The steps work on a kept copy of the item, so they ask it and not this item for flags and
    // descriptions.
    const CItemCopy& self = spec.Keep(CItemCopy(*this));
    // Captures self by reference, which holds because self is itself kept in the same edit.
    const auto& info = spec.Keep([&self](const char* key) { return self.GetDescription(key); });
    spec.read = [&] {
        bool ok = true;
        if (self.Flag(kG711)) {
            // The copy-in is the left operand, so it runs even after an earlier table has failed,
            // and ok stays false from the first failure on.
            ok = dialog.SetG711Rows(ReadTableRows<CCodecActivationG711>(
                                        data.GetCodecActivationG711Count(unit),
                                        [&](int row) { return data.GetCodecActivationG711(unit, row); }),
                                    info(CCodecActivationG711::Key())) &&
                 ok;
        }
        if (self.Flag(kG723G729)) {
            ok = dialog.SetG723G729Rows(ReadTableRows<CCodecActivationG723G729>(
                                            data.GetCodecActivationG723G729Count(unit),
                                            [&](int row) { return data.GetCodecActivationG723G729(unit, row); }),
                                        info(CCodecActivationG723G729::Key())) &&
                 ok;
        }
        if (self.Flag(kG726)) {
            ok = dialog.SetG726Rows(ReadTableRows<CCodecActivationG726>(
                                        data.GetCodecActivationG726Count(unit),
                                        [&](int row) { return data.GetCodecActivationG726(unit, row); }),
                                    info(CCodecActivationG726::Key())) &&
                 ok;
        }
        // Read, and so written, only where its column is shown.
        if (self.Flag(kG729) && !self.Flag(kG723G729)) {
            ok = dialog.SetG729Rows(ReadTableRows<CCodecActivationG729>(
                                        data.GetCodecActivationG729Count(unit),
                                        [&](int row) { return data.GetCodecActivationG729(unit, row); }),
                                    info(CCodecActivationG729::Key())) &&
                 ok;
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        // A reference, not a snapshot: the writes see the copies as SaveCopies has left them, with
        // the rows trimmed and the cells taken over.
        const CCodecActivationDlg::SCopies& c = dialog.Copies();
        // In the order of the columns: the G729 table before the G726 one.
        return std::vector<SGroupWrite>{
            TableWrite(c.g711.Read(), *c.g711,
                  [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                      data.SetCodecActivationG711ForUnits(s, {t}, *c.g711, lines);
                  }),
            TableWrite(c.g723g729.Read(), *c.g723g729,
                  [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                      data.SetCodecActivationG723G729ForUnits(s, {t}, *c.g723g729, lines);
                  }),
            TableWrite(c.g729.Read(), *c.g729,
                  [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                      data.SetCodecActivationG729ForUnits(s, {t}, *c.g729, lines);
                  }),
            TableWrite(c.g726.Read(), *c.g726,
                  [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                      data.SetCodecActivationG726ForUnits(s, {t}, *c.g726, lines);
                  }),
        };
    };
    // Comes last, once the dialog and both steps are in place in the edit.
    RunGroupEdit(*this, edit, "Codec Activation");
}
