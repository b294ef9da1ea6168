// The unit's SNMP commands: its preferences and its SNMPv3 users, through
// the SNMP tools' dialogs.
#include <memory>

#include "client/session/Fleetwarden.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"
#include "common/qt/Prompter.h"

namespace {

struct SPrefsRead {
    VxCore::UnitSnmpPref pref{};
    VxCore::SeqSnmpVersion versions;
    std::string failure;
    bool read = false;
    bool typed = false;
    bool deleted = false;
};

struct SPrefsWrite {
    std::string failure;
    bool written = false;
    bool deleted = false;
};

} // namespace

// One change of a unit's SNMP preferences on its way, kept by its
// continuations: the read, the dialog, the write, then the unit read with
// the preferences stored.
class CSnmpPrefsEdit : public std::enable_shared_from_this<CSnmpPrefsEdit> {
public:
    CSnmpPrefsEdit(std::shared_ptr<const CUnitCommands> commands, const CUnitId& unit)
        : m_commands(std::move(commands)), m_unit(unit), m_mac(unit.GetMacAddress()),
          m_qmac(QString::fromStdString(m_mac))
    {
    }

    void Start()
    {
        CFleetwardenClientDoc* doc = m_commands->Doc();
        const CUnitId unit = m_unit;
        const std::string mac = m_mac;
        auto self = shared_from_this();
        // The server only: the preferences live in its database.
        m_commands->Read(
            fwwait::UnitText("Reading the SNMP preferences of", mac),
            [doc, unit, mac] {
                SPrefsRead r;
                CUnitCollection& units = doc->GetUnitCollection();
                r.read = units.GetUnitSnmpPrefs(mac, r.pref, true, &r.failure);
                // A refusal because another client deleted the unit.
                r.deleted = !r.read && doc->RemoveUnitIfDeleted(unit);
                r.typed = r.read && units.GetSupportedSnmpVersions(unit.m_unitType, r.versions);
                return r;
            },
            [self](const SPrefsRead& in) { self->Read(in); });
    }

private:
    CLeftView& View() const { return m_commands->m_view; }
    // A refusal because another client deleted the unit is told as such;
    // true when the call went through.
    bool Answered(bool ok, bool deleted, const std::string& failure, const QString& deletedText) const
    {
        if (deleted) {
            m_commands->m_prompter.MessageBox(&View(), deletedText, QString(), CPrompter::kWarning, CPrompter::kOk);
        } else if (!ok && !failure.empty()) {
            m_commands->Doc()->ReportError(failure);
        }
        return ok && !deleted;
    }

    void Read(const SPrefsRead& in)
    {
        if (!Answered(in.read, in.deleted, in.failure, QString("Unit %1 was deleted from the server.").arg(m_qmac)) ||
            !in.typed) {
            return;
        }
        std::vector<int> offered;
        for (CORBA::ULong i = 0; i < in.versions.length(); ++i) {
            offered.push_back(static_cast<int>(in.versions[i]));
        }
        auto self = shared_from_this();
        m_commands->OpenDialog<CSnmpPrefsDlg>(
            new CSnmpPrefsDlg(*m_commands->m_snmpHost, offered, true, FromUnitSnmpPref(in.pref), &View()),
            [self](CSnmpPrefsDlg& dialog) { self->Write(dialog.Values()); });
    }

    void Write(const CSnmpPrefsValues& out)
    {
        // A pass phrase goes only with its protocol; an empty one is not sent.
        const std::string auth = out.authProtocol >= 0 ? out.authPassPhrase : std::string();
        const std::string priv = out.privProtocol >= 0 ? out.privPassPhrase : std::string();
        const VxCore::UnitSnmpPref pref = ToUnitSnmpPref(out);
        CFleetwardenClientDoc* doc = m_commands->Doc();
        const CUnitId unit = m_unit;
        const std::string mac = m_mac;
        auto self = shared_from_this();
        const bool started = fwwait::Write(
            View().Work(),
            fwwait::SWait{&View(), &View(), fwwait::UnitText("Writing the SNMP preferences of", mac), {}}, mac,
            [doc, unit, mac, pref, auth, priv] {
                SPrefsWrite r;
                r.written = doc->GetUnitCollection().SetUnitSnmpPrefs(mac, pref, auth, priv, true, &r.failure);
                r.deleted = !r.written && doc->RemoveUnitIfDeleted(unit);
                return r;
            },
            [](const SPrefsWrite& r) {
                if (r.written) return std::string();
                if (r.deleted) return std::string("the unit was deleted from the server");
                return r.failure.empty() ? std::string("not written") : r.failure;
            },
            [self](const SPrefsWrite& w) { self->Written(w); });
        if (!started) {
            m_commands->m_prompter.MessageBox(&View(), fwwait::WriteUnderWayText(mac), QString(), CPrompter::kWarning,
                                              CPrompter::kOk);
        }
    }

    void Written(const SPrefsWrite& w)
    {
        if (!Answered(w.written, w.deleted, w.failure,
                      QString("The SNMP preferences of unit %1 were not written: the unit was deleted from the server "
                              "while they were edited.")
                          .arg(m_qmac))) {
            return;
        }
        // The server stores the preferences without asking the unit; the
        // refresh is the first read with them, and shows the item's new state.
        // A cancel of it leaves the stored preferences in its log line.
        CUnitTemplate* item = m_commands->Item(m_unit);
        if (item == nullptr) {
            return;
        }
        auto self = shared_from_this();
        const QString what =
            QString("The SNMP preferences of unit %1 are stored; reading the unit with them\u2026").arg(m_qmac);
        item->Refresh(false, what, [self](bool answered) { self->Refreshed(answered); });
    }

    void Refreshed(bool answered)
    {
        if (!answered && m_commands->Item(m_unit) != nullptr) {
            m_commands->m_prompter.MessageBox(
                &View(),
                QString("The SNMP preferences of unit %1 were stored on the server, but the unit did not answer when "
                        "read with them. It is shown offline until it answers.")
                    .arg(m_qmac),
                QString(), CPrompter::kWarning, CPrompter::kOk);
        }
    }

    const std::shared_ptr<const CUnitCommands> m_commands;
    const CUnitId m_unit;
    const std::string m_mac;
    const QString m_qmac;
};

void CUnitCommands::EditSnmpPreferences(const CUnitId& unit) const
{
    if (m_snmpHost == nullptr) {
        return;
    }
    // Refused, with its reason, while an earlier write to the unit (a
    // cancelled one included) still runs.
    if (m_view.Work().WriteUnderWay(unit.GetMacAddress())) {
        m_prompter.MessageBox(&m_view, fwwait::WriteUnderWayText(unit.GetMacAddress()), QString(),
                              CPrompter::kWarning, CPrompter::kOk);
        return;
    }
    std::make_shared<CSnmpPrefsEdit>(Copy(), unit)->Start();
}

void CUnitCommands::EditSnmpV3Users(const CUnitId& unit) const
{
    if (m_snmpHost == nullptr) {
        return;
    }
    CSnmpV3UsersDlg::Open(*m_snmpHost, unit, Doc(), &m_view);
}
