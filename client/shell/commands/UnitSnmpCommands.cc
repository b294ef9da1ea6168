// The unit's SNMP commands: its preferences and its SNMPv3 users, through
// the SNMP tools' dialogs.
#include "client/session/Fleetwarden.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"
#include "common/qt/Prompter.h"

bool CUnitCommands::EditSnmpPreferences(const CUnitId& unit)
{
    if (m_snmpHost == nullptr) {
        return false;
    }
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CUnitCollection& units = doc.GetUnitCollection();
    const std::string mac = unit.GetMacAddress();
    // A refusal because another client deleted the unit is told as such.
    const auto refused = [&](const std::string& failure, const QString& deletedText) {
        if (doc.RemoveUnitIfDeleted(unit)) {
            m_prompter.MessageBox(&m_view, deletedText, QString(), CPrompter::kWarning, CPrompter::kOk);
        } else if (!failure.empty()) {
            doc.ReportError(failure);
        }
    };
    VxCore::UnitSnmpPref pref{};
    VxCore::SeqSnmpVersion versions;
    std::string failure;
    if (!units.GetUnitSnmpPrefs(mac, pref, true, &failure)) {
        refused(failure, QString("Unit %1 was deleted from the server.").arg(QString::fromStdString(mac)));
        return false;
    }
    if (!units.GetSupportedSnmpVersions(unit.m_unitType, versions)) {
        return false;
    }
    std::vector<int> offered;
    for (CORBA::ULong i = 0; i < versions.length(); ++i) {
        offered.push_back(static_cast<int>(versions[i]));
    }
    CSnmpPrefsDlg dialog(*m_snmpHost, offered, true, FromUnitSnmpPref(pref), &m_view);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    const CSnmpPrefsValues out = dialog.Values();
    // A pass phrase goes only with its protocol; an empty one is not sent.
    const std::string auth = out.authProtocol >= 0 ? out.authPassPhrase : std::string();
    const std::string priv = out.privProtocol >= 0 ? out.privPassPhrase : std::string();
    const bool written = units.SetUnitSnmpPrefs(mac, ToUnitSnmpPref(out), auth, priv, true, &failure);
    if (!written) {
        refused(failure, QString("The SNMP preferences of unit %1 were not written: the unit was deleted from the "
                                 "server while they were edited.")
                             .arg(QString::fromStdString(mac)));
    }
    // The refresh shows the item's new state itself.
    if (CUnitTemplate* item = Item(unit)) {
        item->RefreshData(false);
    }
    return written;
}

bool CUnitCommands::EditSnmpV3Users(const CUnitId& unit)
{
    if (m_snmpHost == nullptr) {
        return false;
    }
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    VxCore::UnitCollectionEx_var units = doc.GetSession().GetUnitCollectionEx();
    CSnmpV3UsersDlg dialog(*m_snmpHost, unit, &doc, doc.GetSession().GetSnmpQuery(),
                           VxCore::UnitCollection::_duplicate(units.in()), &m_view);
    return dialog.DoModal() == QDialog::Accepted;
}
