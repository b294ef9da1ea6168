/*
 * Moves one unit's SIP settings between the group copies in m_copies and the dialog's controls.
 * The constructor builds and binds the controls, InitDialog fills them from the groups that were
 * read, and SaveCopies puts the values back into the same copies. Grid row i stands for element i
 * of the user agents' table shown, so the two must keep the same order. Credentials take another
 * path: OnAuthentication changes the copies as soon as its nested dialog is accepted.
 */
#include "client/pages/SipDlg.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "VxCore.h"
#include "client/controls/TableEditCtrl.h"
#include "client/model/IdlText.h"
#include "client/pages/SipAuthenticationDlg.h"
#include "client/pages/IdlCells.h"

namespace {
// The widths are kept under separate names because the version-2 table has one column more than
// the plain one.
const char* const kGridKind = "SipUserAgents";
const char* const kGridKindV2 = "SipUserAgents_v2";

} // namespace

CSipDlg::CSipDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent) : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("SIP Configuration");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* servers = new QGroupBox("SIP Servers", this);
    auto* grid = new QGridLayout(servers);
    m_dhcp = new QCheckBox("Use DHCP", servers);
    grid->addWidget(m_dhcp, 0, 0);
    grid->addWidget(new QLabel("Static", servers), 0, 1);
    m_registrar = new QLineEdit(servers);
    m_proxy = new QLineEdit(servers);
    grid->addWidget(new QLabel("SIP Registrar", servers), 1, 0);
    grid->addWidget(m_registrar, 1, 1);
    grid->addWidget(new QLabel("SIP Proxy", servers), 2, 0);
    grid->addWidget(m_proxy, 2, 1);
    top->addWidget(servers, 2);
    m_locationBox = new QGroupBox("Telephony Location", this);
    auto* location = new QVBoxLayout(m_locationBox);
    m_country = new QLineEdit(m_locationBox);
    m_area = new QLineEdit(m_locationBox);
    location->addWidget(new QLabel("Country Code", m_locationBox));
    location->addWidget(m_country);
    location->addWidget(new QLabel("Area Code", m_locationBox));
    location->addWidget(m_area);
    top->addWidget(m_locationBox, 1);
    layout->addLayout(top);
    // This creates m_grid, so the connect below has to follow it.
    AddUserAgents(layout, 160);
    connect(m_grid, &CTableEditCtrl::CellSelected, this, &CSipDlg::UpdateControls);

    // Host names and codes go through as typed, of any length.
    const auto withServers = [this] { return m_copies.server.Read() || m_copies.proxy.Read(); };
    const auto located = [this] { return m_copies.location.Read(); };
    BindCheck(m_dhcp, m_dhcpValue);
    BindServers(withServers);
    BindText(m_country, m_countryValue, INT_MAX, located);
    BindText(m_area, m_areaValue, INT_MAX, located);
}

void CSipDlg::InitDialog()
{
    if (m_copies.server.Read()) {
        const VxCore::SipServer& s = m_copies.server->GetStruct();
        m_dhcpValue = s.bUseDhcp ? 1 : 0;
        m_registrarValue = IdlText(s.strRegistrarHost);
        m_proxyValue = IdlText(s.strProxyHost);
    }
    if (m_copies.proxy.Read()) {
        // The proxy group's values win; the registrar stays the server's,
        // so OK never blanks it.
        const VxCore::SipServerProxy& p = m_copies.proxy->GetStruct();
        m_dhcpValue = p.bUseDhcp ? 1 : 0;
        m_proxyValue = IdlText(p.strProxyHost);
    }
    if (m_copies.location.Read()) {
        const VxCore::SipTelephonyLocation& l = m_copies.location->GetStruct();
        m_areaValue = IdlText(l.strAreaCode);
        m_countryValue = IdlText(l.strCountryCode);
    }
    // Taken after both groups had their turn, so these are the values the operator first sees.
    // SaveCopies compares with them to tell an edit from an untouched field.
    m_dhcpShown = m_dhcpValue;
    m_proxyShown = m_proxyValue;
    m_locationBox->setEnabled(m_copies.location.Read());
    // The columns have to exist before rows are added, and the cells below follow their order:
    // number, prefix for version 2 only, user name, friendly name.
    SetUpGrid();
    CTableEditModel& model = m_grid->Model();
    if (GridIsV2()) {
        for (size_t i = 0; i < m_copies.userAgentsV2->size(); ++i) {
            const VxCore::SipUA_v2& ua = (*m_copies.userAgentsV2)[i].GetStruct();
            model.AddRow({QString::number(i + 1),
                          QString::fromStdString(ua.bPrefixCcAc ? CSipUA_v2::s_strPrefixCcAc
                                                                : CSipUA_v2::s_strPrefixNone),
                          IdlQString(ua.strUserName), IdlQString(ua.strFriendlyName)});
        }
    } else if (m_copies.userAgents.Read()) {
        for (size_t i = 0; i < m_copies.userAgents->size(); ++i) {
            const VxCore::SipUA& ua = (*m_copies.userAgents)[i].GetStruct();
            model.AddRow({QString::number(i + 1), IdlQString(ua.strUserName), IdlQString(ua.strFriendlyName)});
        }
    }
    // Fields of an absent group stay in sight but take no input that would
    // be dropped.
    const bool servers = m_copies.server.Read() || m_copies.proxy.Read();
    m_dhcp->setEnabled(servers);
    m_proxy->setEnabled(servers);
    // The registrar is stored in the server group alone, so a unit with just the proxy group can
    // edit the proxy and DHCP but not this field.
    m_registrar->setEnabled(m_copies.server.Read());
    m_registrar->setReadOnly(m_copies.fxo);
    UpdateControls();
}

void CSipDlg::SetUpGrid()
{
    // Without a user agents' table the grid stays without columns, and done() then saves no
    // widths.
    if (!GridIsV2() && !m_copies.userAgents.Read()) {
        return;
    }
    const int b = SetUpDialogGrid(*m_grid) - 30 - 30;
    m_grid->InsertColumn("#", nullptr, 30, true, ECellType::typeText, Qt::AlignLeft, false);
    if (GridIsV2()) {
        QStringList choices;
        for (const std::string& c : CSipUA_v2::GetPrefixChoices()) {
            choices << QString::fromStdString(c);
        }
        m_grid->InsertColumn("Prefix", &choices, b / 3, false, ECellType::typeText);
    }
    // The indexes come from InsertColumn because they differ by table: the user name is column 2
    // behind Prefix and column 1 without it.
    const int user = m_grid->InsertColumn("User Name", nullptr, b / 3, false, ECellType::typeText);
    // The last column takes what the division leaves over: for b = 440 a third is 146 and this one
    // gets 148.
    const int friendly = m_grid->InsertColumn("Friendly Name", nullptr, b - 2 * (b / 3), false, ECellType::typeText);
    m_grid->Model().SetColumnIncrement(user, true);
    m_grid->Model().SetColumnIncrement(friendly, true);
    m_grid->RestoreColumnWidths(GridKind());
}

const char* CSipDlg::GridKind() const
{
    return GridIsV2() ? kGridKindV2 : kGridKind;
}

void CSipDlg::SaveCopies()
{
    if (m_copies.server.Read()) {
        VxCore::SipServer& s = m_copies.server->GetStruct();
        // Beside the proxy group the check and the proxy show that group's
        // values: the server's own follow only what the operator changed.
        const bool own = !m_copies.proxy.Read();
        if (own || m_dhcpValue != m_dhcpShown) {
            s.bUseDhcp = m_dhcpValue == 1;
        }
        // The string member takes ownership of the string_dup result and frees its former text, so
        // nothing is freed here.
        s.strRegistrarHost = CORBA::string_dup(m_registrarValue.c_str());
        // When the server holds proxy "a" and the proxy group "b", the field opens with "b". Left
        // alone, the server keeps "a"; changed to "c", both groups get "c".
        if (own || m_proxyValue != m_proxyShown) {
            s.strProxyHost = CORBA::string_dup(m_proxyValue.c_str());
        }
    }
    if (m_copies.proxy.Read()) {
        VxCore::SipServerProxy& p = m_copies.proxy->GetStruct();
        p.bUseDhcp = m_dhcpValue == 1;
        p.strProxyHost = CORBA::string_dup(m_proxyValue.c_str());
    }
    if (m_copies.location.Read()) {
        VxCore::SipTelephonyLocation& l = m_copies.location->GetStruct();
        l.strAreaCode = CORBA::string_dup(m_areaValue.c_str());
        l.strCountryCode = CORBA::string_dup(m_countryValue.c_str());
    }
    const CTableEditModel& model = m_grid->Model();
    if (GridIsV2()) {
        // The loop runs over the copies, so the grid cannot change how many user agents there are,
        // and it relies on the rows being in the order InitDialog added them. On a unit with both
        // tables only this one is updated.
        for (size_t r = 0; r < m_copies.userAgentsV2->size(); ++r) {
            VxCore::SipUA_v2& ua = (*m_copies.userAgentsV2)[r].GetStruct();
            const int row = static_cast<int>(r);
            ua.strUserName = CORBA::string_dup(model.GetCellText(row, 2).toStdString().c_str());
            ua.strFriendlyName = CORBA::string_dup(model.GetCellText(row, 3).toStdString().c_str());
            ua.bPrefixCcAc = model.GetCellText(row, 1).toStdString() != CSipUA_v2::s_strPrefixNone;
        }
    } else if (m_copies.userAgents.Read()) {
        for (size_t r = 0; r < m_copies.userAgents->size(); ++r) {
            VxCore::SipUA& ua = (*m_copies.userAgents)[r].GetStruct();
            const int row = static_cast<int>(r);
            ua.strUserName = CORBA::string_dup(model.GetCellText(row, 1).toStdString().c_str());
            ua.strFriendlyName = CORBA::string_dup(model.GetCellText(row, 2).toStdString().c_str());
        }
    }
}

std::vector<std::string> CSipDlg::TargetKeys() const
{
    return ReadKeys(m_copies.server, m_copies.proxy, m_copies.location, m_copies.userAgentsV2, m_copies.userAgents);
}

// Runs when the dialog opens, when a grid cell is selected and when targets are chosen. Fewer than
// two targets, zero included, counts as one unit.
void CSipDlg::UpdateControls()
{
    const bool oneUnit = Targets().size() < 2;
    m_grid->setEnabled(oneUnit);
    // Credentials kept in the user agents' rows are written to one unit only, like
    // those rows; the separate credentials table goes to every target.
    const bool editable = GridIsV2() ? oneUnit : m_copies.authentication.Read();
    m_authentication->setEnabled(editable && m_grid->SelectedRow() >= 0);
}

// Version-2 user agents carry their credentials as one text in the row itself; otherwise the row's
// slice of the separate credentials table is edited. Either way the nested dialog gets its own
// data, and the copies change only when it is accepted.
void CSipDlg::OnAuthentication()
{
    const int row = m_grid->SelectedRow();
    if (row < 0) {
        return;
    }
    if (GridIsV2()) {
        if (row >= static_cast<int>(m_copies.userAgentsV2->size())) {
            return;
        }
        const size_t r = static_cast<size_t>(row);
        auto* dialog = new CSipAuthenticationDlg(m_prompter, this, false);
        dialog->SetRealmText(IdlText((*m_copies.userAgentsV2)[r].GetStruct().strAuthenticationRealm));
        dialog->Prepare();
        // A child of this dialog: its answer comes only while this one is here.
        OpenNestedDialog(dialog, [this, dialog, r](int result) {
            if (result != QDialog::Accepted || r >= m_copies.userAgentsV2->size()) {
                return;
            }
            std::string text;
            dialog->GetRealmText(text);
            (*m_copies.userAgentsV2)[r].GetStruct().strAuthenticationRealm = CORBA::string_dup(text.c_str());
            m_authenticationEdited = true;
        });
        return;
    }
    if (!m_copies.userAgents.Read() || !m_copies.authentication.Read()) {
        return;
    }
    // The authentication rows are shared out evenly among the user agents.
    const size_t u = m_copies.userAgents->size();
    const size_t a = m_copies.authentication->size();
    const size_t r = static_cast<size_t>(row);
    // This also turns away an empty user agents' table, so the division by u below is never by
    // zero.
    if (r >= u) {
        return;
    }
    // Each user agent owns k consecutive rows: with 4 user agents and 8 credentials k is 2, and
    // the user agent at index 1 owns credentials 2 and 3.
    const size_t k = a / u;
    // k is 0 when there are fewer credentials than user agents; testing that first keeps a % k
    // from dividing by zero.
    if (k == 0 || a % k != 0 || (r + 1) * k > a) {
        return;
    }
    std::vector<CSipAuthentication> share(m_copies.authentication->begin() + static_cast<long>(r * k),
                                          m_copies.authentication->begin() + static_cast<long>((r + 1) * k));
    auto* dialog = new CSipAuthenticationDlg(m_prompter, this, false);
    dialog->SetAuthenticationRows(share);
    dialog->Prepare();
    OpenNestedDialog(dialog, [this, dialog, r, k](int result) {
        if (result != QDialog::Accepted) {
            return;
        }
        std::vector<CSipAuthentication> edited;
        dialog->GetAuthenticationRows(edited);
        // Only this user agent's slice is written. An answer longer than k is cut so it cannot
        // spill into the next one's rows, and a shorter one leaves the rest of the slice as it
        // was.
        for (size_t j = 0; j < edited.size() && j < k && r * k + j < m_copies.authentication->size(); ++j) {
            (*m_copies.authentication)[r * k + j] = edited[j];
        }
        m_authenticationEdited = true;
    });
}
