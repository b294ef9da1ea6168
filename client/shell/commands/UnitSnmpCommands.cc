// The unit's SNMP commands: its preferences and its SNMPv3 users, through
// the SNMP tools' dialogs.
#include "client/session/Fleetwarden.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/shell/BackgroundCall.h"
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

bool CUnitCommands::EditSnmpPreferences(const CUnitId& unitIn)
{
    if (m_snmpHost == nullptr) {
        return false;
    }
    // A copy: the waits' workers outlive a cancel.
    const CUnitId unit = unitIn;
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CUnitCollection& units = doc.GetUnitCollection();
    const std::string mac = unit.GetMacAddress();
    const QString qmac = QString::fromStdString(mac);
    // A refusal because another client deleted the unit is told as such;
    // true when the call went through.
    const auto answered = [&](bool ok, bool deleted, const std::string& failure, const QString& deletedText) {
        if (deleted) {
            m_prompter.MessageBox(&m_view, deletedText, QString(), CPrompter::kWarning, CPrompter::kOk);
        } else if (!ok && !failure.empty()) {
            doc.ReportError(failure);
        }
        return ok && !deleted;
    };
    // The server only: the preferences live in its database.
    SPrefsRead in =
        RunOffGuiThread(fwwait::UnitText("Reading the SNMP preferences of", mac), [&units, &doc, unit, mac] {
            SPrefsRead r;
            r.read = units.GetUnitSnmpPrefs(mac, r.pref, true, &r.failure);
            // A refusal because another client deleted the unit.
            r.deleted = !r.read && doc.RemoveUnitIfDeleted(unit);
            r.typed = r.read && units.GetSupportedSnmpVersions(unit.m_unitType, r.versions);
            return r;
        });
    if (!answered(in.read, in.deleted, in.failure, QString("Unit %1 was deleted from the server.").arg(qmac)) ||
        !in.typed) {
        return false;
    }
    std::vector<int> offered;
    for (CORBA::ULong i = 0; i < in.versions.length(); ++i) {
        offered.push_back(static_cast<int>(in.versions[i]));
    }
    CSnmpPrefsDlg dialog(*m_snmpHost, offered, true, FromUnitSnmpPref(in.pref), &m_view);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    const CSnmpPrefsValues out = dialog.Values();
    // A pass phrase goes only with its protocol; an empty one is not sent.
    const std::string auth = out.authProtocol >= 0 ? out.authPassPhrase : std::string();
    const std::string priv = out.privProtocol >= 0 ? out.privPassPhrase : std::string();
    const VxCore::UnitSnmpPref pref = ToUnitSnmpPref(out);
    const SPrefsWrite w = RunWriteOffGuiThread(
        fwwait::UnitText("Writing the SNMP preferences of", mac),
        [&units, &doc, unit, mac, pref, auth, priv] {
            SPrefsWrite r;
            r.written = units.SetUnitSnmpPrefs(mac, pref, auth, priv, true, &r.failure);
            r.deleted = !r.written && doc.RemoveUnitIfDeleted(unit);
            return r;
        },
        [](const SPrefsWrite& r) {
            if (r.written) return std::string();
            if (r.deleted) return std::string("the unit was deleted from the server");
            return r.failure.empty() ? std::string("not written") : r.failure;
        });
    if (!answered(w.written, w.deleted, w.failure,
                  QString("The SNMP preferences of unit %1 were not written: the unit was deleted from the server "
                          "while they were edited.")
                      .arg(qmac))) {
        return false;
    }
    // The server stores the preferences without asking the unit; the
    // refresh is the first read with them, and shows the item's new state.
    // A cancel of it leaves the stored preferences in its log line.
    CUnitTemplate* item = Item(unit);
    if (item == nullptr) {
        return true;
    }
    item->Refresh(false,
                  QString("The SNMP preferences of unit %1 are stored; reading the unit with them\u2026").arg(qmac));
    item = Item(unit);
    if (item != nullptr && !item->GetUnitInfo().IsOnline()) {
        m_prompter.MessageBox(&m_view,
                              QString("The SNMP preferences of unit %1 were stored on the server, but the unit did "
                                      "not answer when read with them. It is shown offline until it answers.")
                                  .arg(qmac),
                              QString(), CPrompter::kWarning, CPrompter::kOk);
    }
    return true;
}

bool CUnitCommands::EditSnmpV3Users(const CUnitId& unit)
{
    if (m_snmpHost == nullptr) {
        return false;
    }
    CSnmpV3UsersDlg::Open(*m_snmpHost, unit, &m_view.GetDocument(), &m_view);
    return true;
}
