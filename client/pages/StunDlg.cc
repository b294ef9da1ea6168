/*
 * Edits a unit's STUN settings, which come from three groups that can each be missing. The
 * constructor binds every field to a value member; InitDialog loads the members from the copies
 * and adapts the fields to the groups that were read, and SaveCopies writes back to those same
 * groups.
 */
#include "client/pages/StunDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "VxCore.h"
#include "client/model/IdlText.h"
#include "client/model/ValueCodes.h"

CStunDlg::CStunDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent) : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("STUN");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("STUN Client", this);
    auto* grid = new QGridLayout(box);
    m_enable = new QCheckBox("Enable", box);
    grid->addWidget(m_enable, 0, 0, 1, 2);
    // Takes two grid columns, the given one for the label and the next for the edit, hence the
    // calls with 0 and 2. It returns both widgets, though most callers keep only the edit.
    const auto field = [&](const char* label, int row, int column) {
        auto* edit = new QLineEdit(box);
        auto* text = new QLabel(label, box);
        text->setBuddy(edit);
        grid->addWidget(text, row, column);
        grid->addWidget(edit, row, column + 1);
        return std::make_pair(text, edit);
    };
    m_host = field("Host", 1, 0).second;
    m_port = field("Port", 1, 2).second;
    m_queryTimeout = field("Query Timeout (ms)", 2, 0).second;
    m_cacheDuration = field("Query Cache Duration (s)", 2, 2).second;
    m_keepAlive = field("Keepalive Interval (s)", 3, 0).second;
    // The label is kept as well, because InitDialog has to hide it together with its field.
    std::tie(m_natLabel, m_natInterval) = field("NAT Binding Query Interval (s)", 3, 2);
    layout->addWidget(box);
    layout->addLayout(MakeButtonRow());

    const auto stun = [this] { return m_copies.stun.Read(); };
    const auto ipConfig = [this] { return m_copies.ipConfig.Read(); };
    // The switch is held as a long code and not a bool, so it is bound through a code table.
    BindCodedCheck(m_enable, m_enableValue, codes::kStunEnable);
    BindText(m_host, m_hostValue, 255, ipConfig);
    BindInt(m_port, m_portValue, 1, 65535, ipConfig);
    BindInt(m_queryTimeout, m_queryTimeoutValue, 500, 10000, stun);
    BindInt(m_cacheDuration, m_cacheDurationValue, 0, 3600, stun);
    BindInt(m_keepAlive, m_keepAliveValue, 0, 120, stun);
    // Without this group the value stays 0, which is outside 2 to 600, so the range goes in with a
    // condition.
    BindInt(m_natInterval, m_natIntervalValue, 2, 600, [this] { return m_copies.natBinding.Read(); });
}

void CStunDlg::InitDialog()
{
    if (m_copies.stun.Read()) {
        const VxCore::Stun& s = m_copies.stun->GetStruct();
        m_enableValue = s.lEnable;
        m_keepAliveValue = static_cast<int>(s.lKeepAliveInterval);
        m_cacheDurationValue = static_cast<int>(s.lQueryCacheDuration);
        m_queryTimeoutValue = static_cast<int>(s.lQueryTimeout);
    }
    if (m_copies.ipConfig.Read()) {
        m_hostValue = IdlText(m_copies.ipConfig->GetStruct().strHost);
        m_portValue = m_copies.ipConfig->GetStruct().usPort;
    }
    // Fields of an absent abstraction stay in sight but write nothing.
    m_enable->setEnabled(m_copies.stun.Read());
    m_queryTimeout->setEnabled(m_copies.stun.Read());
    m_cacheDuration->setEnabled(m_copies.stun.Read());
    m_keepAlive->setEnabled(m_copies.stun.Read());
    m_host->setEnabled(m_copies.ipConfig.Read());
    m_port->setEnabled(m_copies.ipConfig.Read());
    // Unlike the fields above, this pair disappears altogether when its group was not read.
    m_natInterval->setVisible(m_copies.natBinding.Read());
    m_natLabel->setVisible(m_copies.natBinding.Read());
    if (m_copies.natBinding.Read()) {
        m_natIntervalValue = static_cast<int>(m_copies.natBinding->GetStruct().lNatBindingQueryInterval);
    }
}

// Changes only the edited members of each struct; whatever else the copy holds stays as it was
// read.
void CStunDlg::SaveCopies()
{
    if (m_copies.stun.Read()) {
        VxCore::Stun& s = m_copies.stun->GetStruct();
        s.lEnable = m_enableValue;
        s.lKeepAliveInterval = m_keepAliveValue;
        s.lQueryCacheDuration = m_cacheDurationValue;
        s.lQueryTimeout = m_queryTimeoutValue;
    }
    if (m_copies.ipConfig.Read()) {
        m_copies.ipConfig->GetStruct().strHost = CORBA::string_dup(m_hostValue.c_str());
        // The bound range of 1 to 65535 fits an unsigned short, so the cast loses nothing.
        m_copies.ipConfig->GetStruct().usPort = static_cast<CORBA::UShort>(m_portValue);
    }
    if (m_copies.natBinding.Read()) {
        m_copies.natBinding->GetStruct().lNatBindingQueryInterval = m_natIntervalValue;
    }
}

std::vector<std::string> CStunDlg::TargetKeys() const
{
    return ReadKeys(m_copies.stun, m_copies.ipConfig, m_copies.natBinding);
}
