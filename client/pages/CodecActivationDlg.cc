/*
 * Shows the codec settings of a unit's ports in one grid, though they come from up to four
 * separate tables. The Set...Rows methods must bring in the copies first, because InitDialog
 * derives the columns and the row count from the copies that were read. Member links a grid cell
 * to a field in a copy, and both filling the grid and SaveCopies go through it. SaveCopies puts
 * the cells back into the same copies, from which the item's Edit takes its writes.
 */
#include "client/pages/CodecActivationDlg.h"

#include <algorithm>

#include <QGroupBox>
#include <QVBoxLayout>

#include "client/pages/CodecActivationTemplate.h"

namespace {
using T = CCodecActivationTemplate;
} // namespace

CCodecActivationDlg::CCodecActivationDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("Codec Activation");
    auto* layout = new QVBoxLayout(this);
    m_box = new QGroupBox("Codec Activation", this);
    // Passing m_box installs the layout on it; InitDialog adds the grid through m_box->layout(),
    // which would be null without this.
    new QVBoxLayout(m_box);
    layout->addWidget(m_box, 1);
    layout->addLayout(MakeButtonRow("Set Target Unit..."));
}

bool CCodecActivationDlg::SetG711Rows(const std::vector<CCodecActivationG711>& rows, const CUnitAbstractionInfo& info)
{
    // The description is kept beside the rows because InitDialog takes the labels of this table's
    // columns from it.
    m_infos[T::kG711] = info;
    return m_copies.g711.CopyIn(rows);
}

bool CCodecActivationDlg::SetG723G729Rows(const std::vector<CCodecActivationG723G729>& rows,
                                          const CUnitAbstractionInfo& info)
{
    m_infos[T::kG723G729] = info;
    return m_copies.g723g729.CopyIn(rows);
}

bool CCodecActivationDlg::SetG726Rows(const std::vector<CCodecActivationG726>& rows, const CUnitAbstractionInfo& info)
{
    m_infos[T::kG726] = info;
    return m_copies.g726.CopyIn(rows);
}

bool CCodecActivationDlg::SetG729Rows(const std::vector<CCodecActivationG729>& rows, const CUnitAbstractionInfo& info)
{
    m_infos[T::kG729] = info;
    return m_copies.g729.CopyIn(rows);
}

std::vector<bool> CCodecActivationDlg::Flags() const
{
    // The order must match the table indices in T, by which CodecColumns and CodecRowCount look
    // the flags up.
    return {m_copies.g711.Read(), m_copies.g723g729.Read(), m_copies.g726.Read(), m_copies.g729.Read()};
}

// Returns a pointer into the copy itself, so writing through it changes the copy, and resizing the
// rows may invalidate it. The row must not be negative; only the upper end is checked. A member
// name that matches none of the compared ones falls to the last field of its table, for example
// lPcma for G711.
CORBA::Long* CCodecActivationDlg::Member(int table, const std::string& member, int row)
{
    const auto at = [row](auto& rows) { return row < static_cast<int>(rows.size()) ? &rows[row].GetStruct() : nullptr; };
    switch (table) {
    case T::kG711:
        if (auto* s = at(*m_copies.g711)) {
            return member == CCodecActivationG711::s_strPcmuField ? &s->lPcmu : &s->lPcma;
        }
        break;
    case T::kG723G729:
        if (auto* s = at(*m_copies.g723g729)) {
            return member == CCodecActivationG723G729::s_strG723Field ? &s->lG723 : &s->lG729;
        }
        break;
    case T::kG726:
        if (auto* s = at(*m_copies.g726)) {
            if (member == CCodecActivationG726::s_strG726_16Field) {
                return &s->lG726_16;
            }
            if (member == CCodecActivationG726::s_strG726_24Field) {
                return &s->lG726_24;
            }
            return member == CCodecActivationG726::s_strG726_32Field ? &s->lG726_32 : &s->lG726_40;
        }
        break;
    case T::kG729:
        if (auto* s = at(*m_copies.g729)) {
            return &s->lG729;
        }
        break;
    default:
        break;
    }
    return nullptr;
}

void CCodecActivationDlg::InitDialog()
{
    const std::vector<bool> flags = Flags();
    int pageWidth = 0;
    m_columns = CodecColumns(flags, m_layout, pageWidth);
    const int counts[4] = {static_cast<int>(m_copies.g711->size()), static_cast<int>(m_copies.g723g729->size()),
                           static_cast<int>(m_copies.g726->size()), static_cast<int>(m_copies.g729->size())};
    m_rows = CodecRowCount(flags, counts);

    // Widths are remembered per arrangement of columns.
    std::string kind = "CodecActivation/" + std::to_string(m_layout);
    // The layout number alone is not enough: layout 2 stands both for G.723.1 with G.729 AB and
    // for G.729 AB alone. The member names keep their widths apart.
    for (const SCodecColumn& column : m_columns) {
        kind += "/" + *column.member;
    }
    m_grid = new CGroupGrid(m_prompter, kind, m_box);
    m_box->layout()->addWidget(m_grid);
    m_grid->Prepare(true);
    int width = 45;
    m_grid->AddTextColumn("Port #", 45);
    for (const SCodecColumn& column : m_columns) {
        m_grid->AddEnumColumn(column.title, EnumEntriesOf(m_infos[column.table], *column.member), column.width);
        width += column.width;
    }
    m_grid->RestoreWidths();
    for (int r = 0; r < m_rows; ++r) {
        QStringList cells = {QString("%1-").arg(r + 1)};
        for (size_t c = 0; c < m_columns.size(); ++c) {
            // A table without this row shows an empty cell, never read back.
            const CORBA::Long* value = Member(m_columns[c].table, *m_columns[c].member, r);
            // Column 0 holds the port number, so codec c sits in grid column c + 1; SaveCopies
            // uses the same shift.
            cells << (value != nullptr ? m_grid->Label(static_cast<int>(c) + 1, *value) : QString());
        }
        m_grid->Model().AddRow(cells);
    }
    // With only the two G.711 columns, width is 45 + 130 + 130 = 305, and 305 + 90 = 395 is raised
    // to 420. Adding G.723.1 and G.729 AB gives 462 + 90 = 552.
    resize(std::max(width + 90, 420), m_rows <= 4 ? 280 : 380);
}

void CCodecActivationDlg::SaveCopies()
{
    // Only the rows the grid showed are written.
    const auto shown = [this](auto& rows) {
        // A separate G729 table can be longer than the grid, since its length does not count
        // beside another table's: with 4 G711 rows and 6 G729 rows, the last two G729 rows are
        // dropped. Shorter tables are not extended.
        if (static_cast<int>(rows.size()) > m_rows) {
            rows.resize(m_rows);
        }
    };
    shown(*m_copies.g711);
    shown(*m_copies.g723g729);
    shown(*m_copies.g726);
    shown(*m_copies.g729);
    for (int r = 0; r < m_rows; ++r) {
        for (size_t c = 0; c < m_columns.size(); ++c) {
            // Null marks a cell that was left empty for want of a row, and it is skipped.
            if (CORBA::Long* value = Member(m_columns[c].table, *m_columns[c].member, r)) {
                m_grid->ReadEnum(r, static_cast<int>(c) + 1, *value);
            }
        }
    }
}

std::vector<std::string> CCodecActivationDlg::TargetKeys() const
{
    // Lists the keys in the order of the columns, G729 before G726, as the item's write step does.
    return ReadKeys(m_copies.g711, m_copies.g723g729, m_copies.g729, m_copies.g726);
}
