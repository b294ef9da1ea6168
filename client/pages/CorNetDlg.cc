/*
 * Edits a unit's CorNet-IP settings in up to three grids, one row per port, with a nested dialog
 * for the system services. CopyIn stores the groups and the infos, InitDialog builds the grids
 * from them, and accept checks the port numbers before the base class goes on. SaveCopies then
 * reads the cells back into the same copies by row and column number, so the column order in
 * InitDialog and the numbers used there must change together. A group that was not read is not
 * written back.
 */
#include "client/pages/CorNetDlg.h"

#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "VxCore.h"
#include "client/controls/TableEditCtrl.h"
#include "client/model/ValueCodes.h"
#include "client/pages/CorNetServicesDlg.h"
#include "client/pages/IdlCells.h"

namespace {

// The grids' width on screen, from which the computed columns take theirs.
constexpr int kGridWidth = 500;
// Keys under which each grid's column widths are saved and restored; two grids with the same key
// would overwrite each other's widths.
const char* const kPbxWidths = "cornet pbx";
const char* const kRegistrationWidths = "cornet registration";
const char* const kSecurityWidths = "cornet security";

} // namespace

CCorNetDlg::CCorNetDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent) : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("CorNet-IP");
    auto* layout = new QVBoxLayout(this);
    m_pbxBox = new QGroupBox("CorNet-IP PBX", this);
    m_registrationBox = new QGroupBox("Registration And Initialization", this);
    m_securityBox = new QGroupBox("Security", this);
    for (QGroupBox* box : {m_pbxBox, m_registrationBox, m_securityBox}) {
        // The layout installs itself on the box, so no pointer is kept; AddGrid finds it again
        // through box->layout().
        new QVBoxLayout(box);
        layout->addWidget(box, 1);
    }
    // The cast relies on MakeButtonRow building a QHBoxLayout, because insertWidget is not part of
    // the general layout class. Index 1 makes the services button the second item in the row.
    auto* buttons = static_cast<QHBoxLayout*>(MakeButtonRow());
    m_servicesButton = new QPushButton("CorNet System Services...", this);
    buttons->insertWidget(1, m_servicesButton);
    layout->addLayout(buttons);
    connect(m_servicesButton, &QPushButton::clicked, this, &CCorNetDlg::OnSystemServices);
}

// The info must be stored before InitDialog, which takes the security level labels from it.
bool CCorNetDlg::CopyIn(const std::vector<CCorNetSystemSecurity>& rows, const CUnitAbstractionInfo& info)
{
    m_securityInfo = info;
    return m_copies.security.CopyIn(rows);
}

// This info is only kept for the services dialog, which receives it in OnSystemServices.
bool CCorNetDlg::CopyIn(const CCorNetSystemServicesVariables& value, const CUnitAbstractionInfo& info)
{
    m_variablesInfo = info;
    return m_copies.variables.CopyIn(value);
}

CTableEditCtrl* CCorNetDlg::AddGrid(QGroupBox* box, const std::vector<SDialogGridColumn>& columns, const char* widthsKind)
{
    CTableEditCtrl* grid = MakeGrid(columns, true);
    grid->setMinimumWidth(kGridWidth);
    // The key is also stored on the grid itself, so that done can save the widths without knowing
    // which grid it has.
    grid->setProperty("widthsKind", widthsKind);
    grid->RestoreColumnWidths(widthsKind);
    box->layout()->addWidget(grid);
    return grid;
}

void CCorNetDlg::InitDialog()
{
    const SCopies& c = m_copies;
    // The nested dialog needs both groups, so one of them alone leaves the button disabled.
    m_servicesButton->setEnabled(c.variables.Read() && c.services.Read());

    // The host column takes what the others leave: 500 - 41 - 50 - 104 = 305.
    m_pbxGrid = AddGrid(m_pbxBox,
                        {{"Port #", 41, ECellType::typeText, true},
                         {"Host", kGridWidth - 41 - 50 - 104},
                         {"Port", 50, ECellType::typePositiveInteger}},
                        kPbxWidths);
    for (size_t i = 0; i < c.pbx->size(); ++i) {
        const auto& row = (*c.pbx)[i].GetStruct();
        m_pbxGrid->Model().AddRow(
            {QString::number(i + 1), IdlQString(row.strCorNetPbxHost), QString::number(row.usCorNetPbxPort)});
    }
    m_pbxGrid->setEnabled(c.pbx.Read());

    // Two groups share this grid. The fourth value of a column is set when its own group was not
    // read, so one group can be missing without affecting the other's columns.
    m_registrationGrid = AddGrid(m_registrationBox,
                                 {{"Port #", 41, ECellType::typeText, true},
                                  {"Subscriber Number", 120, ECellType::typeText, !c.registration.Read()},
                                  {"Location Identifier Number", 140, ECellType::typeText, !c.registration.Read()},
                                  {"Emergency Number", kGridWidth - 41 - 120 - 140 - 4, ECellType::typeText,
                                   !c.initialization.Read()}},
                                 kRegistrationWidths);
    // The groups may differ in length. With four registration rows and two initialization rows,
    // the grid has four rows and the last two have an empty emergency number. SaveCopies loops
    // over each group's own size, so those blanks are not stored.
    const size_t numbers = std::max(c.registration->size(), c.initialization->size());
    for (size_t i = 0; i < numbers; ++i) {
        QStringList texts = {QString::number(i + 1), QString(), QString(), QString()};
        if (i < c.registration->size()) {
            texts[1] = IdlQString((*c.registration)[i].GetStruct().strSubscriberNumber);
            texts[2] = IdlQString((*c.registration)[i].GetStruct().strLocationIdentifierNumber);
        }
        if (i < c.initialization->size()) {
            texts[3] = IdlQString((*c.initialization)[i].GetStruct().strEmergencyNumber);
        }
        m_registrationGrid->Model().AddRow(texts);
    }

    if (c.security.Read()) {
        CUnitAbstractionInfo::EnumEntries levels;
        m_securityInfo.GetEnumEntries(CCorNetSystemSecurity::s_strSecurityLevelField, levels);
        QStringList labels;
        for (const auto& level : levels) {
            labels << QString::fromStdString(level.second);
        }
        m_securityGrid = AddGrid(m_securityBox,
                                 {{"Port #", 42, ECellType::typeText, true},
                                  {"Password", 120, ECellType::typePassword},
                                  {"Security Level", 110, ECellType::typeText, false, labels}},
                                 kSecurityWidths);
        for (size_t i = 0; i < c.security->size(); ++i) {
            const auto& row = (*c.security)[i].GetStruct();
            m_securityGrid->Model().AddRow(
                {QString::number(i + 1), IdlQString(row.strPassword),
                 QString::fromStdString(FindEnumLabel(levels, row.lSecurityLevel).empty()
                                            ? UnknownValueText(row.lSecurityLevel)
                                            : FindEnumLabel(levels, row.lSecurityLevel))});
        }
    } else {
        // The buttons move up and the dialog shrinks by the box.
        m_securityBox->hide();
        adjustSize();
    }
    // Comes last because it uses m_registrationGrid, which exists only from here on.
    TargetsChosen();
}

// With two or more targets the registration grid is disabled; with none or one it is enabled,
// provided at least one of its two groups was read.
void CCorNetDlg::TargetsChosen()
{
    m_registrationGrid->setEnabled(Targets().size() < 2 &&
                                   (m_copies.registration.Read() || m_copies.initialization.Read()));
}

void CCorNetDlg::accept()
{
    // A port is 16 bits: a larger or non-numeric one is refused, never
    // wrapped or stored as 0.
    long long port = 0;
    // Returning without the base call keeps the dialog open at the first bad port. Stored
    // unchecked, 70000 would turn into 70000 - 65536 = 4464. When the group was not read, the loop
    // ends at once and nothing is checked.
    for (int i = 0; m_copies.pbx.Read() && i < static_cast<int>(m_copies.pbx->size()); ++i) {
        if (!GridNumber(*m_pbxGrid, i, 2, 0, 65535, port)) {
            return;
        }
    }
    CGroupDialog::accept();
}

// Relies on accept having checked the ports, since toUInt gives 0 for text that is not a number.
// Grid rows and vector entries share their index, because InitDialog added one row per entry in
// order.
void CCorNetDlg::SaveCopies()
{
    SCopies& c = m_copies;
    const CTableEditModel* cells = &m_pbxGrid->Model();
    if (c.pbx.Read()) {
        for (size_t i = 0; i < c.pbx->size(); ++i) {
            const int r = static_cast<int>(i);
            (*c.pbx)[i].GetStruct().strCorNetPbxHost = DupIdlString(cells->GetCellText(r, 1));
            (*c.pbx)[i].GetStruct().usCorNetPbxPort =
                static_cast<CORBA::UShort>(cells->GetCellText(r, 2).trimmed().toUInt());
        }
    }
    // This grid is built whether or not its groups were read, so the pointer can be taken outside
    // the conditions.
    cells = &m_registrationGrid->Model();
    if (c.registration.Read()) {
        for (size_t i = 0; i < c.registration->size(); ++i) {
            (*c.registration)[i].GetStruct().strSubscriberNumber =
                DupIdlString(cells->GetCellText(static_cast<int>(i), 1));
            (*c.registration)[i].GetStruct().strLocationIdentifierNumber =
                DupIdlString(cells->GetCellText(static_cast<int>(i), 2));
        }
    }
    if (c.initialization.Read()) {
        for (size_t i = 0; i < c.initialization->size(); ++i) {
            (*c.initialization)[i].GetStruct().strEmergencyNumber =
                DupIdlString(cells->GetCellText(static_cast<int>(i), 3));
        }
    }
    if (c.security.Read()) {
        // The same list that gave the grid its labels is fetched again to turn a chosen label back
        // into its code.
        CUnitAbstractionInfo::EnumEntries levels;
        m_securityInfo.GetEnumEntries(CCorNetSystemSecurity::s_strSecurityLevelField, levels);
        // Taken inside the condition because the security grid is created only when this group was
        // read.
        cells = &m_securityGrid->Model();
        for (size_t i = 0; i < c.security->size(); ++i) {
            const int r = static_cast<int>(i);
            (*c.security)[i].GetStruct().strPassword = DupIdlString(cells->GetCellText(r, 1));
            // A level the list cannot show goes back as it came unless chosen anew.
            if (cells->IsCellModified(r, 2)) {
                (*c.security)[i].GetStruct().lSecurityLevel =
                    FindEnumValue(levels, cells->GetCellText(r, 2).toStdString());
            }
        }
    }
}

// Gives the nested dialog the present copies, so opening it a second time shows what was accepted
// the first time. CopyIn comes before Prepare so that the values are there when the dialog is set
// up.
void CCorNetDlg::OnSystemServices()
{
    auto* services = new CCorNetServicesDlg(m_item, m_prompter, this);
    services->CopyIn(m_copies, m_variablesInfo);
    services->Prepare();
    // A child of this dialog: its answer comes only while this one is here.
    OpenNestedDialog(services, [this, services](int result) {
        if (result == QDialog::Accepted) {
            // Assigns only the SServices part of the copies. The PBX, registration and security
            // groups, which this dialog edits itself, keep their state.
            static_cast<SServices&>(m_copies) = services->Copies();
        }
    });
}

// Names the four groups behind the grids; the system services groups are not among them.
std::vector<std::string> CCorNetDlg::TargetKeys() const
{
    return ReadKeys(m_copies.pbx, m_copies.registration, m_copies.security, m_copies.initialization);
}

// QDialog's accept and reject both end in done, so the column widths are kept after a cancel as
// well.
void CCorNetDlg::done(int result)
{
    for (CTableEditCtrl* grid : {m_pbxGrid, m_registrationGrid, m_securityGrid}) {
        // The security grid does not exist when its group was not read.
        if (grid != nullptr) {
            grid->SaveColumnWidths(grid->property("widthsKind").toString().toStdString());
        }
    }
    CGroupDialog::done(result);
}
