/*
 * Edits a unit's subscriber services: the digits that disable call waiting, and a grid with one
 * row per port and one column per service. InitDialog fills both from the copies and SaveCopies
 * writes them back. Both reach a grid value through Enable, which turns a service and a row into a
 * pointer into the copies. InitDialog must come first, since it makes the grid and sets m_columns
 * and m_rows, which SaveCopies walks.
 */
#include "client/pages/ServicesDlg.h"

#include <algorithm>
#include <limits>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/model/IdlText.h"
#include "client/pages/ServicesTemplate.h"

namespace {
using T = CServicesTemplate;
} // namespace

CServicesDlg::CServicesDlg(CGroupItem& item, CAbstractionInfoCollection& infos, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent), m_infos(infos)
{
    setWindowTitle("Subscriber services");
    auto* layout = new QVBoxLayout(this);
    m_callWaiting = new QGroupBox("Call Waiting", this);
    auto* row = new QHBoxLayout(m_callWaiting);
    auto* label = new QLabel("Digits to disable", m_callWaiting);
    m_digitMap = new QLineEdit(m_callWaiting);
    label->setBuddy(m_digitMap);
    m_digitMap->setMinimumWidth(120);
    row->addWidget(label);
    row->addWidget(m_digitMap);
    row->addStretch(1);
    layout->addWidget(m_callWaiting);
    m_services = new QGroupBox("Service Activation", this);
    new QVBoxLayout(m_services);
    layout->addWidget(m_services, 1);
    layout->addLayout(MakeButtonRow());
    BindText(m_digitMap, m_digitMapValue, std::numeric_limits<int>::max(),
             [this] { return m_copies.digitMap.Read(); });
    resize(830, 430);
}

bool CServicesDlg::Present(int flag) const
{
    switch (flag) {
    case T::kBlindTransfer:
        return m_copies.blindTransfer.Read();
    case T::kConference:
        return m_copies.conference.Read();
    case T::kCommonGroup:
        return m_copies.commonGroup.Read();
    default:
        return m_copies.digitMap.Read();
    }
}

// The service number is an index into ServiceEntries(), so the cases here must follow the order of
// that list; a number without a case ends at lSecondCallEnable. Blind transfer and conference have
// tables of their own, the others share the common group's rows. The result is null when the table
// has no such row. The row must not be negative, as just the upper end is checked.
CORBA::Long* CServicesDlg::Enable(size_t service, int row)
{
    const auto at = [row](auto& rows) { return row < static_cast<int>(rows.size()) ? &rows[row].GetStruct() : nullptr; };
    switch (service) {
    case 1:
        if (auto* s = at(*m_copies.blindTransfer)) {
            return &s->lEnable;
        }
        return nullptr;
    case 4:
        if (auto* s = at(*m_copies.conference)) {
            return &s->lEnable;
        }
        return nullptr;
    default:
        break;
    }
    VxCore::ServicesCommonGroup* s = at(*m_copies.commonGroup);
    if (s == nullptr) {
        return nullptr;
    }
    switch (service) {
    case 0:
        return &s->lAttendedTransferEnable;
    case 2:
        return &s->lCallHoldEnable;
    case 3:
        return &s->lCallWaitingEnable;
    default:
        return &s->lSecondCallEnable;
    }
}

void CServicesDlg::InitDialog()
{
    if (m_copies.digitMap.Read()) {
        m_digitMapValue = IdlText(m_copies.digitMap->GetStruct().strCancelDigitMap);
    } else {
        m_callWaiting->setEnabled(false);
    }
    const long type = m_item.GetUnitId().m_unitType;
    // Indexed by flag, like kKeys below, whose order must therefore match the template's enum. The
    // digit map's slot stays unused because it has no column.
    CUnitAbstractionInfo infos[4];
    // The kind names the set of columns, so that grids with different columns do not share saved
    // widths. With blind transfer and the common group read, it becomes "Services/0/3".
    std::string kind = "Services";
    for (int flag : {T::kBlindTransfer, T::kConference, T::kCommonGroup}) {
        if (Present(flag)) {
            static const char* const kKeys[4] = {CServiceBlindTransfer::Key(), CServiceCallWaitingDigitMap::Key(),
                                                 CServiceConference::Key(), CServicesCommonGroup::Key()};
            m_infos.GetAbstractionInfo(type, kKeys[flag], infos[flag]);
            kind += "/" + std::to_string(flag);
        }
    }
    // The longest table sets the row count: with four blind transfer rows and two common rows the
    // grid has four, and the common cells of the last two stay empty.
    m_rows = static_cast<int>(std::max({m_copies.blindTransfer->size(), m_copies.conference->size(),
                                        m_copies.commonGroup->size()}));
    m_grid = new CGroupGrid(m_prompter, kind, m_services);
    m_services->layout()->addWidget(m_grid);
    m_grid->Prepare(true);
    m_grid->AddTextColumn("Port #", 50);
    const std::vector<SServiceEntry>& services = ServiceEntries();
    // -1 marks a service without a column. The column number must be kept, as it drifts from the
    // service index once a service is skipped.
    m_columns.assign(services.size(), -1);
    for (size_t s = 0; s < services.size(); ++s) {
        if (Present(services[s].flag)) {
            m_columns[s] = m_grid->AddEnumColumn(services[s].name, EnumEntriesOf(infos[services[s].flag],
                                                                                 *services[s].enable),
                                                 110);
        }
    }
    for (int r = 0; r < m_rows; ++r) {
        QStringList cells = {QString::number(r + 1)};
        for (size_t s = 0; s < services.size(); ++s) {
            // An unread service adds no cell and a missing row adds an empty one; either way the
            // cells stay in line with the columns.
            if (m_columns[s] >= 0) {
                // A table shorter than the others leaves its cells empty.
                const CORBA::Long* value = Enable(s, r);
                cells << (value != nullptr ? m_grid->Label(m_columns[s], *value) : QString());
            }
        }
        m_grid->Model().AddRow(cells);
    }
    // The first dialog of a kind fits each column to its title and cells.
    if (!m_grid->RestoreWidths()) {
        for (int c = 0; c < m_grid->Model().GetDataColumnCount(); ++c) {
            m_grid->AutoSizeColumn(c);
        }
    }
}

void CServicesDlg::SaveCopies()
{
    if (m_copies.digitMap.Read()) {
        // The string member takes over the char* it is given and frees its old text, hence the
        // duplicate: m_digitMapValue keeps its own buffer.
        m_copies.digitMap->GetStruct().strCancelDigitMap = CORBA::string_dup(m_digitMapValue.c_str());
    }
    for (size_t s = 0; s < m_columns.size(); ++s) {
        if (m_columns[s] < 0) {
            continue;
        }
        for (int r = 0; r < m_rows; ++r) {
            // Null means that this table ends before row r, so the empty cell is not read and no
            // row is added to the copy.
            if (CORBA::Long* value = Enable(s, r)) {
                m_grid->ReadEnum(r, m_columns[s], *value);
            }
        }
    }
}

std::vector<std::string> CServicesDlg::TargetKeys() const
{
    return ReadKeys(m_copies.blindTransfer, m_copies.digitMap, m_copies.conference, m_copies.commonGroup);
}
