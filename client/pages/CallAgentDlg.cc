/*
 * Runs one dialog for two kinds of group, with G supplying the texts and the struct members to
 * use. The constructor makes everything but the grid, whose columns depend on which endpoint group
 * was read; InitDialog then creates it and fills the bound members. UpdateControls opens the
 * fields that suit the groups read and the number of targets, and SaveCopies writes members and
 * cells back into the copies. Grid rows match the endpoint rows by index throughout.
 */
#include "client/pages/CallAgentDlg.h"

#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "VxCore.h"
#include "client/controls/TableEditCtrl.h"
#include "client/pages/EnumCombo.h"
#include "client/pages/IdlCells.h"

namespace {
// The grid's width on screen, from which the first dialog splits its
// columns.
constexpr int kGridWidth = 540;
constexpr int kNumberWidth = 30;
} // namespace

// Leaves the grid out: only InitDialog knows which columns are needed. The read-only current FQDN
// fields are bound for display, and SaveCopies does not write them.
template <class G>
TCallAgentDlg<G>::TCallAgentDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : CGroupDialog(item, prompter, parent)
{
    setWindowTitle(G::kTexts.caption);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // Takes two grid columns from the given one on: "FQDN mode" passes 2, so its label is in
    // column 2 and its combo in column 3.
    const auto labelled = [this](QGridLayout* grid, const char* text, QWidget* field, int row, int column) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1);
    };

    auto* agentBox = new QGroupBox(G::kTexts.agentBox, this);
    auto* agent = new QGridLayout(agentBox);
    m_useDhcp = new QCheckBox("Use DHCP", agentBox);
    agent->addWidget(m_useDhcp, 0, 0);
    agent->addWidget(new QLabel("Static", agentBox), 0, 1);
    m_callAgent = new QLineEdit(agentBox);
    labelled(agent, "Call Agent", m_callAgent, 1, 0);
    top->addWidget(agentBox);

    m_localBox = new QGroupBox("Local Configuration", this);
    auto* local = new QGridLayout(m_localBox);
    m_port = new QLineEdit(m_localBox);
    labelled(local, G::kTexts.portLabel, m_port, 0, 0);
    m_restartLevel = new QComboBox(m_localBox);
    labelled(local, "RSIPs restart level", m_restartLevel, 1, 0);
    top->addWidget(m_localBox);
    layout->addLayout(top);

    m_fqdnBox = new QGroupBox("FQDN", this);
    auto* fqdn = new QGridLayout(m_fqdnBox);
    m_staticFqdn = new QLineEdit(m_fqdnBox);
    labelled(fqdn, "Static FQDN", m_staticFqdn, 0, 0);
    m_currentFqdn = new QLineEdit(m_fqdnBox);
    m_currentFqdn->setReadOnly(true);
    labelled(fqdn, "Current FQDN", m_currentFqdn, 1, 0);
    m_fqdnMode = new QComboBox(m_fqdnBox);
    labelled(fqdn, "FQDN mode", m_fqdnMode, 0, 2);
    m_currentFqdnMode = new QLineEdit(m_fqdnBox);
    m_currentFqdnMode->setReadOnly(true);
    labelled(fqdn, "Current FQDN mode", m_currentFqdnMode, 1, 2);
    layout->addWidget(m_fqdnBox);

    // An empty layout that holds the grid's place above the buttons until SetUpColumns puts one
    // in.
    m_gridPlace = new QVBoxLayout;
    layout->addLayout(m_gridPlace, 1);
    layout->addLayout(MakeButtonRow());

    BindCheck(m_useDhcp, m_useDhcpValue);
    BindInt(m_port, m_portValue, 1, 65535);
    BindText(m_callAgent, m_callAgentValue, INT_MAX);
    BindText(m_staticFqdn, m_staticFqdnValue, INT_MAX);
    BindText(m_currentFqdn, m_currentFqdnValue, INT_MAX);
    BindText(m_currentFqdnMode, m_currentFqdnModeValue, INT_MAX);
}

// The enum information is kept because InitDialog needs it to fill the restart level combo.
template <class G>
bool TCallAgentDlg<G>::CopyIn(const typename G::LocalInfo& value, const CUnitAbstractionInfo& info)
{
    m_localInfoInfo = info;
    return m_copies.localInfo.CopyIn(value);
}

// Kept apart from the local information's enums: this one serves the FQDN mode and the label of
// the current mode.
template <class G>
bool TCallAgentDlg<G>::CopyIn(const CUnitFqdn& value, const CUnitAbstractionInfo& info)
{
    m_unitFqdnInfo = info;
    return m_copies.unitFqdn.CopyIn(value);
}

// Replaces any earlier grid, so references to the old grid or its model are invalid after the
// call. On the first call m_grid is null and the delete does nothing.
template <class G>
void TCallAgentDlg<G>::SetUpColumns(const std::vector<SDialogGridColumn>& columns)
{
    delete m_grid;
    m_grid = MakeGrid(columns, false);
    m_grid->setMinimumWidth(kGridWidth);
    m_gridPlace->addWidget(m_grid);
}

// Column 0 is the row number, 1 is IdTerm2 and 2 is IdTerm1. InitDialog and SaveCopies use these
// positions, so a change of order must be made in all three.
template <class G>
void TCallAgentDlg<G>::SetUpEndPointGrid()
{
    SetUpColumns({{"#", kNumberWidth, ECellType::typeText, true},
                  {"IdTerm2", 80, ECellType::typeText, false, {}, Qt::AlignRight},
                  {"IdTerm1", 80}});
    m_endPointLayout = true;
    if (!m_grid->RestoreColumnWidths(G::kTexts.widthsKind)) {
        // Without stored widths, 540 - 30 - 30 leaves 480, which gives 240 to each name column.
        // Subtracting the half, not halving twice, hands an odd pixel to the last column.
        const int free = kGridWidth - kNumberWidth - 30;
        m_grid->setColumnWidth(0, kNumberWidth);
        m_grid->setColumnWidth(1, free / 2);
        m_grid->setColumnWidth(2, free - free / 2);
        m_grid->SaveColumnWidths(G::kTexts.widthsKind);
    }
}

// One column for a single name. Clearing m_endPointLayout keeps done from storing this layout's
// width under the key of the three-column one.
template <class G>
void TCallAgentDlg<G>::SetUpLocalNameGrid()
{
    SetUpColumns({{"Local Name Term1", kGridWidth - 5}});
    m_endPointLayout = false;
}

// Each group that was read fills its members; the order of the two FQDN blocks matters, since the
// second overwrites the first.
template <class G>
void TCallAgentDlg<G>::InitDialog()
{
    const SCopies& c = m_copies;
    if (c.server.Read()) {
        m_useDhcpValue = c.server->GetStruct().bUseDhcp ? 1 : 0;
        m_callAgentValue = IdlText(c.server->GetStruct().strHost);
    }
    if (c.localInfo.Read()) {
        // kPort and kRestartLevel are pointers to members, which lets one body serve structs whose
        // members are named differently.
        m_portValue = static_cast<int>(c.localInfo->GetStruct().*G::kPort);
        FillComboBox(m_localInfoInfo, G::kTexts.restartMember, c.localInfo->GetStruct().*G::kRestartLevel,
                     m_restartLevel);
    }
    // This group has only one name, so it is shown as the current one too, with the mode "Static".
    // UnitFqdn, if read, replaces all three texts.
    if (c.gatewayFqdn.Read()) {
        m_staticFqdnValue = IdlText(c.gatewayFqdn->GetStruct().strGatewayFqdn);
        m_currentFqdnValue = m_staticFqdnValue;
        m_currentFqdnModeValue = "Static";
    }
    if (c.unitFqdn.Read()) {
        const VxCore::UnitFqdn& u = c.unitFqdn->GetStruct();
        m_staticFqdnValue = IdlText(u.strStaticFqdn);
        m_currentFqdnValue = IdlText(u.strCurrentFqdn);
        FillComboBox(m_unitFqdnInfo, CUnitFqdn::s_strFqdnSourceField, u.lFqdnSource, m_fqdnMode);
        m_currentFqdnModeValue = m_unitFqdnInfo.GetEnumLabel(CUnitFqdn::s_strCurrentFqdnSourceField, u.lCurrentFqdnSource);
    }
    // Taken after both blocks, so it holds the text really shown. SaveCopies compares against it
    // to see whether the operator changed the name.
    m_staticFqdnShown = m_staticFqdnValue;
    if (c.endPoints.Read()) {
        SetUpEndPointGrid();
        for (size_t i = 0; i < c.endPoints->size(); ++i) {
            const auto& row = (*c.endPoints)[i].GetStruct();
            // The number is for display only, counted from 1: element 0 is shown as 1.
            m_grid->Model().AddRow({QString::number(i + 1), IdlQString(row.strIdTerm2),
                                    IdlQString(row.strIdTerm1)});
        }
    } else if (c.endPoint_v2.Read()) {
        SetUpLocalNameGrid();
        m_grid->Model().AddRow({IdlQString(c.endPoint_v2->GetStruct().strIdTerm1)});
    } else {
        // An empty grid is still needed here, because UpdateControls and SaveCopies use m_grid
        // without a null check.
        SetUpEndPointGrid();
    }
    UpdateControls();
}

// Needs the grid, so InitDialog calls it last. Names and endpoints belong to one unit and are
// closed when there are several targets.
template <class G>
void TCallAgentDlg<G>::UpdateControls()
{
    const SCopies& c = m_copies;
    const bool atMostOne = Targets().size() <= 1;
    m_localBox->setEnabled(c.localInfo.Read());
    const bool fqdn = c.gatewayFqdn.Read() || c.unitFqdn.Read();
    m_fqdnBox->setEnabled(fqdn);
    // No test for the FQDN groups is needed here: Qt keeps a field disabled while the box around
    // it is.
    m_staticFqdn->setEnabled(atMostOne);
    m_currentFqdn->setEnabled(atMostOne);
    // The mode goes to every target; the gateway FQDN group has none.
    m_fqdnMode->setEnabled(!c.gatewayFqdn.Read());
    m_grid->setEnabled(atMostOne && (c.endPoints.Read() || c.endPoint_v2.Read()));
}

// Changes only groups that were read, and reads the endpoint names straight from the cells, since
// these have no bound members.
template <class G>
void TCallAgentDlg<G>::SaveCopies()
{
    SCopies& c = m_copies;
    if (c.server.Read()) {
        c.server->GetStruct().bUseDhcp = m_useDhcpValue == 1;
        c.server->GetStruct().strHost = CORBA::string_dup(m_callAgentValue.c_str());
    }
    if (c.localInfo.Read()) {
        c.localInfo->GetStruct().*G::kPort = m_portValue;
        // Starts from the stored level, so a value that ReadComboBox does not set stays as it was.
        long level = c.localInfo->GetStruct().*G::kRestartLevel;
        ReadComboBox(m_restartLevel, level);
        c.localInfo->GetStruct().*G::kRestartLevel = static_cast<CORBA::Long>(level);
    }
    // Beside UnitFqdn the field shows that group's FQDN: the gateway FQDN
    // follows only when the operator changed it.
    if (c.gatewayFqdn.Read() && (!c.unitFqdn.Read() || m_staticFqdnValue != m_staticFqdnShown)) {
        c.gatewayFqdn->GetStruct().strGatewayFqdn = CORBA::string_dup(m_staticFqdnValue.c_str());
    }
    if (c.unitFqdn.Read()) {
        VxCore::UnitFqdn& u = c.unitFqdn->GetStruct();
        u.strStaticFqdn = CORBA::string_dup(m_staticFqdnValue.c_str());
        long mode = u.lFqdnSource;
        ReadComboBox(m_fqdnMode, mode);
        u.lFqdnSource = static_cast<CORBA::Long>(mode);
    }
    const CTableEditModel& cells = m_grid->Model();
    if (WritesLocalName()) {
        // Cell (0, 0) is the name only in the one-column layout; in the endpoint layout that cell
        // holds the row number.
        c.endPoint_v2->GetStruct().strIdTerm1 = DupIdlString(cells.GetCellText(0, 0));
    }
    if (c.endPoints.Read()) {
        // Relies on grid row i still being element i, as InitDialog added them.
        for (size_t i = 0; i < c.endPoints->size(); ++i) {
            auto& row = (*c.endPoints)[i].GetStruct();
            row.strIdTerm2 = DupIdlString(cells.GetCellText(static_cast<int>(i), 1));
            row.strIdTerm1 = DupIdlString(cells.GetCellText(static_cast<int>(i), 2));
        }
    }
}

// The two FQDN groups contribute no keys here.
template <class G>
std::vector<std::string> TCallAgentDlg<G>::TargetKeys() const
{
    return ReadKeys(m_copies.server, m_copies.localInfo, m_copies.endPoints, m_copies.endPoint_v2);
}

// Qt comes through here for accepting and rejecting alike, so the widths are stored on cancel too.
// The grid is null if InitDialog has not run.
template <class G>
void TCallAgentDlg<G>::done(int result)
{
    if (m_grid != nullptr && m_endPointLayout) {
        m_grid->SaveColumnWidths(G::kTexts.widthsKind);
    }
    CGroupDialog::done(result);
}

// The member bodies are in this source file, so each further group type needs its own line here or
// its users will not link.
template class TCallAgentDlg<SMgcpGroup>;
template class TCallAgentDlg<SNcsGroup>;
