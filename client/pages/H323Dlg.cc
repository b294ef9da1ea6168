/*
 * Fills the H.323 controls from the dialog's copies, lets the user edit them, and puts the result
 * back into the same copies; nothing here writes to a unit. InitDialog needs the copies in place,
 * because both the enabled controls and the alias grid's layout depend on them. On OK, accept
 * first checks the alias cells, and SaveCopies carries the controls' values back. Grid rows match
 * copies by index in both directions. Direct gateway calls take another path: a nested dialog
 * edits their rows in place.
 */
#include "client/pages/H323Dlg.h"

#include <stdexcept>

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "client/controls/TableEditCtrl.h"
#include "client/model/IdlText.h"
#include "client/pages/EnumCombo.h"
#include "client/pages/GroupGrid.h"
#include "client/pages/GroupItem.h"
#include "client/pages/H323DirectGatewayCallDlg.h"
#include "client/session/AbstractionInfoCollection.h"
#include "common/qt/Prompter.h"

namespace {
// Each grid gives the same key to SetUpGroupGrid and KeepGroupGridWidths, so a key changed in one
// call has to change in the other.
const char* const kGatekeeperGrid = "H323Gatekeeper";
const char* const kAliasGrid = "H323Alias";
} // namespace

const QStringList& CH323Dlg::AliasTypes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The empty first entry lets a slot go without a type.
    static const QStringList types = {"",     "H323ID", "E164",   "PUU",    "PUIN",   "PUNN",
                                      "PUNSN", "PUSN",  "PUAN",   "PRU",    "PRL2RN", "PRL1RN",
                                      "PRPSN", "PRLN",  "PRAN",   "NSPN",   "DPN",    "TPN"};
    return types;
}

CH323Dlg::CH323Dlg(CGroupItem& item, CAbstractionInfoCollection& infos, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent), m_infos(infos)
{
    setWindowTitle("H.323");
    auto* layout = new QVBoxLayout(this);
    auto* gatekeeper = new QGroupBox("Gatekeeper", this);
    auto* g = new QGridLayout(gatekeeper);
    m_dhcp = new QCheckBox("Use DHCP", gatekeeper);
    g->addWidget(m_dhcp, 0, 0, 1, 2);
    g->addWidget(new QLabel("Gatekeeper", gatekeeper), 1, 0, Qt::AlignTop);
    m_gatekeepers = MakeGroupGrid(prompter, gatekeeper, 266, 101);
    g->addWidget(m_gatekeepers, 1, 1, 1, 2);
    m_registrationLabel = new QLabel("Registration", gatekeeper);
    m_methodLabel = new QLabel("Method", gatekeeper);
    m_registration = new QComboBox(gatekeeper);
    m_methodLabel->setBuddy(m_registration);
    g->addWidget(m_registrationLabel, 2, 0);
    g->addWidget(m_methodLabel, 2, 1, Qt::AlignRight);
    g->addWidget(m_registration, 2, 2, Qt::AlignLeft);
    layout->addWidget(gatekeeper);

    auto* alias = new QGroupBox("Alias", this);
    auto* a = new QVBoxLayout(alias);
    m_aliasGrid = MakeGroupGrid(prompter, alias, 453, 164);
    a->addWidget(m_aliasGrid);
    layout->addWidget(alias);

    // insertWidget belongs to QBoxLayout, hence the cast. It is unchecked, so MakeButtonRow has to
    // keep returning a box layout. Index 1 places the button right after the row's first item.
    auto* buttons = static_cast<QBoxLayout*>(MakeButtonRow());
    m_directGatewayCall = new QPushButton("Direct Gateway Call...", this);
    buttons->insertWidget(1, m_directGatewayCall);
    layout->addLayout(buttons);
    connect(m_directGatewayCall, &QPushButton::clicked, this, &CH323Dlg::OnDirectGatewayCall);
}

int CH323Dlg::AliasColumn() const
{
    // A single alias row needs no number, so its texts start at column 0. Any other count, zero
    // included, gets the "#" column: with three rows, Type 1, Alias 1, Type 2 and Alias 2 sit in
    // columns 1 to 4. The result follows the copy's size, so that size must not change once the
    // grid is set up.
    return m_copies.aliases->size() == 1 ? 0 : 1;
}

void CH323Dlg::InitDialog()
{
    const long type = m_item.GetUnitId().m_unitType;
    // Read() is tested first, so an unread copy shows an unchecked, disabled box instead of a
    // blank value that looks like the unit's own.
    m_dhcp->setChecked(m_copies.dhcp.Read() && m_copies.dhcp->GetStruct().bUseDHCP);
    m_dhcp->setEnabled(m_copies.dhcp.Read());

    SetUpGroupGrid(*m_gatekeepers, kGatekeeperGrid, 30, {SGridColumn::Number("#", 30), SGridColumn::Text("IP address")});
    if (m_copies.staticAddresses.Read()) {
        for (size_t i = 0; i < m_copies.staticAddresses->size(); ++i) {
            // Row i shows static address i, with the host in column 1; SaveCopies relies on both.
            m_gatekeepers->Model().AddRow(
                {QString::number(i + 1), QString::fromUtf8(IdlText((*m_copies.staticAddresses)[i].GetStruct().strHost))});
        }
    }
    m_gatekeepers->setEnabled(m_copies.staticAddresses.Read());

    if (m_copies.registrationMethod.Read()) {
        CUnitAbstractionInfo info;
        if (m_infos.GetAbstractionInfo(type, CH323RegistrationMethod::Key(), info)) {
            FillComboBox(info, CH323RegistrationMethod::s_strRegistrationMethodField,
                         m_copies.registrationMethod->GetStruct().lRegistrationMethod, m_registration);
            // A sorted list; the selection follows its entry.
            m_registration->model()->sort(0);
        }
    }
    m_registrationLabel->setEnabled(m_copies.registrationMethod.Read());
    m_methodLabel->setEnabled(m_copies.registrationMethod.Read());
    m_registration->setEnabled(m_copies.registrationMethod.Read());

    std::vector<SGridColumn> columns;
    if (AliasColumn() == 1) {
        columns.push_back(SGridColumn::Number("#", 40));
    }
    for (const char* n : {"1", "2"}) {
        columns.push_back(SGridColumn::Choice(QString("Type ") + n, AliasTypes()));
        columns.push_back(SGridColumn::Text(QString("Alias ") + n));
    }
    SetUpGroupGrid(*m_aliasGrid, kAliasGrid, 40, columns);
    const int first = AliasColumn();
    // The two alias text columns, not the type columns, get the increment: 1 and 3 without the "#"
    // column, 2 and 4 with it.
    m_aliasGrid->Model().SetColumnIncrement(first + 1, true);
    m_aliasGrid->Model().SetColumnIncrement(first + 3, true);
    if (m_copies.aliases.Read()) {
        for (size_t i = 0; i < m_copies.aliases->size(); ++i) {
            std::string type1, alias1, type2, alias2;
            // One string holds both pairs of a row. It is split into four cells here, and
            // JoinAliases puts them together again in SaveCopies.
            CH323Aliases::SplitAliases(IdlText((*m_copies.aliases)[i].GetStruct().strAliases), type1, alias1, type2,
                                       alias2);
            QStringList texts;
            if (first == 1) {
                texts << QString::number(i + 1);
            }
            texts << QString::fromStdString(type1) << QString::fromStdString(alias1) << QString::fromStdString(type2)
                  << QString::fromStdString(alias2);
            m_aliasGrid->Model().AddRow(texts);
        }
    }
    m_aliasGrid->setEnabled(m_copies.aliases.Read());
    m_directGatewayCall->setEnabled(m_copies.directGatewayCalls.Read());
}

void CH323Dlg::accept()
{
    // A part holding ";" or "=" would be read back as other parts: refused
    // at its cell, the dialog stays open.
    if (m_copies.aliases.Read()) {
        const CTableEditModel& model = m_aliasGrid->Model();
        const int k = AliasColumn();
        for (int r = 0; r < model.GetRowCount(); ++r) {
            for (int c = k; c < k + 4; ++c) {
                const QString text = model.GetCellText(r, c);
                if (text.contains(';') || text.contains('=')) {
                    m_prompter.MessageBox(this, "An alias type or alias cannot contain \";\" or \"=\".", QString(),
                                          CPrompter::kWarning, CPrompter::kOk);
                    // Returning before the base accept leaves the copies as they were; the
                    // selected cell shows the user which text was refused. The scan stops at the
                    // first such cell.
                    m_aliasGrid->SelectCell(r, c, false);
                    return;
                }
            }
        }
    }
    CGroupDialog::accept();
}

// Only copies that were read are touched. Direct gateway calls are absent because their own dialog
// has already changed the rows on its OK.
void CH323Dlg::SaveCopies()
{
    if (m_copies.dhcp.Read()) {
        m_copies.dhcp->GetStruct().bUseDHCP = m_dhcp->isChecked();
    }
    if (m_copies.registrationMethod.Read()) {
        // Starts from the present value, so the copy keeps it if the combo box yields none. The
        // local is a plain long because CORBA::Long may be a different type, which the cast below
        // converts back to.
        long value = m_copies.registrationMethod->GetStruct().lRegistrationMethod;
        ReadComboBox(m_registration, value);
        m_copies.registrationMethod->GetStruct().lRegistrationMethod = static_cast<CORBA::Long>(value);
    }
    if (m_copies.staticAddresses.Read()) {
        // Runs over the copies, not the grid's rows, so the number of addresses stays as read.
        for (size_t i = 0; i < m_copies.staticAddresses->size(); ++i) {
            const QString host = m_gatekeepers->Model().GetCellText(static_cast<int>(i), 1);
            (*m_copies.staticAddresses)[i].GetStruct().strHost = CORBA::string_dup(host.toStdString().c_str());
        }
    }
    if (m_copies.aliases.Read()) {
        const CTableEditModel& model = m_aliasGrid->Model();
        const int k = AliasColumn();
        for (size_t i = 0; i < m_copies.aliases->size(); ++i) {
            const int r = static_cast<int>(i);
            // The joined text can be split again into the same parts because accept has refused
            // the separators inside a cell.
            const std::string text = CH323Aliases::JoinAliases(
                model.GetCellText(r, k).toStdString(), model.GetCellText(r, k + 1).toStdString(),
                model.GetCellText(r, k + 2).toStdString(), model.GetCellText(r, k + 3).toStdString());
            (*m_copies.aliases)[i].GetStruct().strAliases = CORBA::string_dup(text.c_str());
        }
    }
}

std::vector<std::string> CH323Dlg::TargetKeys() const
{
    return ReadKeys(m_copies.dhcp, m_copies.staticAddresses, m_copies.directGatewayCalls);
}

void CH323Dlg::TargetsChosen()
{
    // Aliases and direct gateway calls are a unit's own: one target only.
    const bool single = Targets().size() == 1;
    // Read() is asked again so that going back from two targets to one does not enable a control
    // whose copies were not read.
    m_aliasGrid->setEnabled(single && m_copies.aliases.Read());
    m_directGatewayCall->setEnabled(single && m_copies.directGatewayCalls.Read());
}

void CH323Dlg::OnDirectGatewayCall()
{
    // It edits the copies in place; a child of this dialog, it goes with it.
    OpenNestedDialog(new CH323DirectGatewayCallDlg(*m_copies.directGatewayCalls, m_item, m_infos, m_prompter, this),
                     nullptr);
}

void CH323Dlg::done(int result)
{
    // A grid whose copies were not read was shown empty and disabled, so its widths are not kept.
    if (m_copies.staticAddresses.Read()) {
        KeepGroupGridWidths(*m_gatekeepers, kGatekeeperGrid);
    }
    if (m_copies.aliases.Read()) {
        KeepGroupGridWidths(*m_aliasGrid, kAliasGrid);
    }
    CGroupDialog::done(result);
}
