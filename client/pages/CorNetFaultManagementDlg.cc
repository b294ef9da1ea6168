/*
 * Builds and runs the form that edits a unit's fault trap switch, thresholds and server address.
 * Data passes through plain value members: InitDialog loads them from the group copies, the
 * bindings made in the constructor tie them to the widgets, and SaveCopies puts them back into the
 * copies. The two groups, faults and host, are handled independently, so a group that was not read
 * is neither loaded nor changed.
 */
#include "client/pages/CorNetFaultManagementDlg.h"

#include <climits>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "VxCore.h"
#include "client/model/IdlText.h"
#include "client/model/ValueCodes.h"

namespace {
// The members are unsigned 16-bit: a larger number must not wrap.
constexpr int kUShortMax = 65535;
} // namespace

CCorNetFaultManagementDlg::CCorNetFaultManagementDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("Fault Management");
    auto* layout = new QVBoxLayout(this);
    auto* boxes = new QGridLayout;
    const auto box = [&](const char* title, int row, int column) {
        auto* group = new QGroupBox(title, this);
        boxes->addWidget(group, row, column);
        return new QGridLayout(group);
    };
    // Puts a label in column 0 and its edit in column 1. Both start with the dialog as parent, but
    // adding them to the box's grid makes the group box their parent, which then deletes them.
    const auto field = [this](QGridLayout* grid, const char* label, int row) {
        auto* edit = new QLineEdit(this);
        auto* text = new QLabel(label, this);
        text->setBuddy(edit);
        grid->addWidget(text, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    QGridLayout* traps = box("Traps", 0, 0);
    m_traps = new QCheckBox("Enable All Fault Management Traps", this);
    traps->addWidget(m_traps, 0, 0, 1, 2);
    m_computePeriod = field(traps, "Compute Period (Seconds)", 1);
    m_reportDelay = field(traps, "Report Delay (Minutes)", 2);
    QGridLayout* jitter = box("Jitter Buffer Thresholds", 0, 1);
    m_overrun = field(jitter, "Overrun Ratio (%)", 0);
    m_underrun = field(jitter, "Underrun Ratio (%)", 1);
    QGridLayout* server = box("Fault Management Server", 1, 0);
    m_host = field(server, "Host", 0);
    m_port = field(server, "Port", 1);
    QGridLayout* lost = box("Packet Lost Threshold", 1, 1);
    m_packetLost = field(lost, "Packet Lost Ratio (%)", 0);
    layout->addLayout(boxes);
    layout->addLayout(MakeButtonRow());

    // The trap switch is held as a code, so it is bound through a code table and not as a plain 0
    // or 1.
    BindCodedCheck(m_traps, m_trapsValue, codes::kFaultTrapEnable);
    BindInt(m_computePeriod, m_computePeriodValue, 0, kUShortMax);
    BindInt(m_reportDelay, m_reportDelayValue, 0, kUShortMax);
    BindInt(m_overrun, m_overrunValue, 0, kUShortMax);
    BindInt(m_underrun, m_underrunValue, 0, kUShortMax);
    BindText(m_host, m_hostValue, INT_MAX);
    BindInt(m_port, m_portValue, 0, kUShortMax);
    BindInt(m_packetLost, m_packetLostValue, 0, kUShortMax);
}

void CCorNetFaultManagementDlg::InitDialog()
{
    // Without a read copy the value members keep their initial values from the header, and those
    // are what the fields show.
    if (m_copies.faults.Read()) {
        const VxCore::CorNetFaultManagement& f = m_copies.faults->GetStruct();
        m_trapsValue = f.lTrapEnable;
        m_computePeriodValue = f.usComputePeriodS;
        m_reportDelayValue = f.usReportDelayM;
        m_overrunValue = f.usJitterBufferOverrunRatio;
        m_underrunValue = f.usJitterBufferUnderrunRatio;
        m_packetLostValue = f.usPacketLostRatio;
    }
    if (m_copies.host.Read()) {
        m_hostValue = IdlText(m_copies.host->GetStruct().strFaultManagementHost);
        m_portValue = m_copies.host->GetStruct().usFaultManagementPort;
    }
}

void CCorNetFaultManagementDlg::SaveCopies()
{
    if (m_copies.faults.Read()) {
        // The struct is changed in place, so any member without a field here keeps the value that
        // was read.
        VxCore::CorNetFaultManagement& f = m_copies.faults->GetStruct();
        f.lTrapEnable = m_trapsValue;
        // The narrowing casts rely on the 0 to 65535 range given to BindInt. Without that limit an
        // entry of 70000 would be stored as 4464 (70000 - 65536).
        f.usComputePeriodS = static_cast<CORBA::UShort>(m_computePeriodValue);
        f.usReportDelayM = static_cast<CORBA::UShort>(m_reportDelayValue);
        f.usJitterBufferOverrunRatio = static_cast<CORBA::UShort>(m_overrunValue);
        f.usJitterBufferUnderrunRatio = static_cast<CORBA::UShort>(m_underrunValue);
        f.usPacketLostRatio = static_cast<CORBA::UShort>(m_packetLostValue);
    }
    if (m_copies.host.Read()) {
        // The CORBA string member takes ownership of a char* assigned to it and frees it later, so
        // it must get a string_dup copy and not the buffer of m_hostValue.
        m_copies.host->GetStruct().strFaultManagementHost = CORBA::string_dup(m_hostValue.c_str());
        m_copies.host->GetStruct().usFaultManagementPort = static_cast<CORBA::UShort>(m_portValue);
    }
}

std::vector<std::string> CCorNetFaultManagementDlg::TargetKeys() const
{
    return ReadKeys(m_copies.faults, m_copies.host);
}
