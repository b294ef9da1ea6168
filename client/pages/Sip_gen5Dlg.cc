/*
 * Builds the form for a unit's SIP end point, ALG and user agents, and moves values between the
 * widgets and the group copies in m_copies. The constructor lays out and binds the fields,
 * InitDialog loads the copies into edit values and grid rows, and SaveCopies writes both back.
 * InitDialog and SaveCopies ask a copy's Read() before they dereference it, so a unit may lack
 * some of the groups. Credentials take a side path: OnAuthentication edits them in a nested dialog
 * and stores the accepted rows in m_copies at once.
 */
#include "client/pages/Sip_gen5Dlg.h"

#include <algorithm>
#include <climits>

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
// Handed out by GridKind() and used as the key for the grid's column widths, so it has to differ
// from the key of a grid with other columns.
const char* const kGridKind = "SipUserAgents_gen5";

} // namespace

CSip_gen5Dlg::CSip_gen5Dlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("SIP Configuration");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* endpoint = new QGroupBox("SIP Endpoint Configuration", this);
    auto* grid = new QGridLayout(endpoint);
    const auto field = [](QGroupBox* box, QGridLayout* g, const char* label, int row) {
        auto* edit = new QLineEdit(box);
        auto* text = new QLabel(label, box);
        text->setBuddy(edit);
        g->addWidget(text, row, 0);
        g->addWidget(edit, row, 1);
        return edit;
    };
    m_listenPort = field(endpoint, grid, "SIP Listen Port ", 0);
    m_registrar = field(endpoint, grid, "SIP Registrar", 1);
    m_proxy = field(endpoint, grid, "SIP Proxy", 2);
    m_outbound = field(endpoint, grid, "SIP Outbound Proxy", 3);
    // The stretch factors 3 and 2 share the spare width between the end point box and the ALG box
    // in that ratio.
    top->addWidget(endpoint, 3);
    auto* alg = new QGroupBox("SIP ALG Configuration", this);
    auto* algLayout = new QVBoxLayout(alg);
    m_algPort = new QLineEdit(alg);
    m_firstRoute = new QLineEdit(alg);
    algLayout->addWidget(new QLabel("SIP ALG Listen Port ", alg));
    algLayout->addWidget(m_algPort);
    algLayout->addWidget(new QLabel("SIP ALG First Route Host", alg));
    algLayout->addWidget(m_firstRoute);
    algLayout->addStretch(1);
    top->addWidget(alg, 2);
    layout->addLayout(top);
    AddUserAgents(layout, 180);

    // Ports are 16-bit: a value out of range is refused, never wrapped.
    const auto server = [this] { return m_copies.server.Read(); };
    // Like the predicate above, this looks at the copy when it is called, not when the binding is
    // made, so the bindings can be set up before InitDialog runs.
    const auto withAlg = [this] { return m_copies.alg.Read(); };
    BindInt(m_listenPort, m_listenPortValue, 0, 65535, server);
    BindServers(server);
    BindText(m_outbound, m_outboundValue, INT_MAX, server);
    BindInt(m_algPort, m_algPortValue, 0, 65535, withAlg);
    BindText(m_firstRoute, m_firstRouteValue, INT_MAX, withAlg);
}

void CSip_gen5Dlg::InitDialog()
{
    if (m_copies.server.Read()) {
        const VxCore::SipServer_gen5& s = m_copies.server->GetStruct();
        m_listenPortValue = s.usListenPort;
        m_registrarValue = IdlText(s.strRegistrarHost);
        m_proxyValue = IdlText(s.strProxyHost);
        m_outboundValue = IdlText(s.strProxyOutboundHost);
    }
    if (m_copies.alg.Read()) {
        m_algPortValue = m_copies.alg->GetStruct().usListenPort;
        m_firstRouteValue = IdlText(m_copies.alg->GetStruct().strFirstRouteHost);
    } else {
        m_algPort->setText("0");
    }
    // Fields of an absent group stay in sight but take no input that would
    // be dropped.
    for (QLineEdit* edit : {m_listenPort, m_registrar, m_proxy, m_outbound}) {
        edit->setEnabled(m_copies.server.Read());
    }
    m_algPort->setEnabled(m_copies.alg.Read());
    m_firstRoute->setEnabled(m_copies.alg.Read());
    if (m_copies.userAgents.Read()) {
        // The "#" column takes 30 and the other three share the rest. The last one absorbs the
        // rounding: for a total of 430, b is 400, two columns get 133 and "Friendly Name" gets 400
        // - 266 = 134, so the widths add up exactly.
        const int b = SetUpDialogGrid(*m_grid) - 30;
        m_grid->SetGridLines(false);
        m_grid->InsertColumn("#", nullptr, 30, true, ECellType::typeText, Qt::AlignLeft, false);
        m_grid->InsertColumn("Endpoint", nullptr, b / 3, true, ECellType::typeText);
        const int user = m_grid->InsertColumn("User Name", nullptr, b / 3, false, ECellType::typeText);
        const int name = m_grid->InsertColumn("Friendly Name", nullptr, b - 2 * (b / 3), false, ECellType::typeText);
        m_grid->Model().SetColumnIncrement(user, true);
        m_grid->Model().SetColumnIncrement(name, true);
        m_grid->RestoreColumnWidths(GridKind());
        // Rows go in by table order, so grid row i stands for user agent i. SaveCopies relies on
        // this to find the entry for a row; only the "#" text counts from 1.
        for (size_t i = 0; i < m_copies.userAgents->size(); ++i) {
            const VxCore::SipUA_gen5& ua = (*m_copies.userAgents)[i].GetStruct();
            m_grid->Model().AddRow(
                {QString::number(i + 1), IdlQString(ua.strPort), IdlQString(ua.strUserName), IdlQString(ua.strFriendlyName)});
        }
    }
    UpdateControls();
}

const char* CSip_gen5Dlg::GridKind() const
{
    return kGridKind;
}

// Writes the edit values, not the line edits, so the bound values must have been taken over from
// the widgets before this runs. Groups that were not read are passed over.
void CSip_gen5Dlg::SaveCopies()
{
    if (m_copies.server.Read()) {
        VxCore::SipServer_gen5& s = m_copies.server->GetStruct();
        // The binding limits the value to 0 to 65535, so narrowing it to 16 bits loses nothing.
        s.usListenPort = static_cast<CORBA::UShort>(m_listenPortValue);
        // The structure's string member takes ownership of the duplicate and frees it later, so it
        // must not be given a pointer into the std::string.
        s.strRegistrarHost = CORBA::string_dup(m_registrarValue.c_str());
        s.strProxyHost = CORBA::string_dup(m_proxyValue.c_str());
        s.strProxyOutboundHost = CORBA::string_dup(m_outboundValue.c_str());
    }
    if (m_copies.alg.Read()) {
        m_copies.alg->GetStruct().usListenPort = static_cast<CORBA::UShort>(m_algPortValue);
        m_copies.alg->GetStruct().strFirstRouteHost = CORBA::string_dup(m_firstRouteValue.c_str());
    }
    if (m_copies.userAgents.Read()) {
        const CTableEditModel& model = m_grid->Model();
        for (size_t r = 0; r < m_copies.userAgents->size(); ++r) {
            VxCore::SipUA_gen5& ua = (*m_copies.userAgents)[r].GetStruct();
            const int row = static_cast<int>(r);
            // Columns 2 and 3 are "User Name" and "Friendly Name" by their order of insertion in
            // InitDialog; a column inserted ahead of them shifts these numbers. The temporary
            // string lives until the end of the statement, long enough for string_dup to copy it.
            ua.strUserName = CORBA::string_dup(model.GetCellText(row, 2).toStdString().c_str());
            ua.strFriendlyName = CORBA::string_dup(model.GetCellText(row, 3).toStdString().c_str());
        }
    }
}

std::vector<std::string> CSip_gen5Dlg::TargetKeys() const
{
    return ReadKeys(m_copies.server, m_copies.alg, m_copies.userAgents, m_copies.authentication);
}

void CSip_gen5Dlg::UpdateControls()
{
    // User and friendly names belong to the end points of one unit, so the grid is locked as soon
    // as there are two targets.
    const bool oneUnit = Targets().size() < 2;
    m_grid->setEnabled(oneUnit);
    // The credentials table goes to every target, so it stays editable with several.
    m_authentication->setEnabled(m_copies.authentication.Read());
}

// Relies on UpdateControls, which enables the button only when the credentials were read, because
// the table is dereferenced here without another check.
void CSip_gen5Dlg::OnAuthentication()
{
    auto* dialog = new CSipAuthenticationDlg(m_prompter, this, true);
    dialog->SetAuthentication_gen5Rows(*m_copies.authentication);
    dialog->SetUserAgents_gen5(*m_copies.userAgents);
    dialog->Prepare();
    // A child of this dialog: its answer comes only while this one is here.
    OpenNestedDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted) {
            return;
        }
        // Accepted rows overwrite existing entries by position and never change the table's size.
        // With three rows returned and two in the copy, the first two are taken; with one
        // returned, the second entry keeps its old value.
        std::vector<CSipAuthentication_gen5> rows;
        dialog->GetAuthentication_gen5Rows(rows);
        for (size_t i = 0; i < rows.size() && i < m_copies.authentication->size(); ++i) {
            (*m_copies.authentication)[i] = rows[i];
        }
        m_authenticationEdited = true;
    });
}
