// Properties: the unit's friendly name and its SNMP system texts, read from
// the unit, edited, written, and the running configuration saved when
// asked. Each step follows the previous one's end from the event loop.
#include <memory>

#include "client/session/AbstractionDataCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/shell/commands/UnitPropertiesDlg.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

namespace {

// The record came from the unit itself, system texts included.
bool ReadFromUnit(const CUnitInfo& record)
{
    return record.GetLoadState() == CUnitData::kLoaded && record.IsLive();
}

struct SPropertiesRead {
    bool saveRunning = false;
    bool noSystem = false;
    CUnitInfo record;
    bool systemShown = false;
    std::string failure;
    bool deleted = false;
};

struct SPropertiesWrite {
    CUnitProperties sent;
    bool nameWritten = false;
    bool systemWritten = false;
    std::string nameFailure;
    std::string systemFailure;
    // A write refused, or never sent, because another client deleted the
    // unit while the dialog was open.
    bool deleted = false;
};

} // namespace

// One Properties on its way, kept by its continuations.
class CPropertiesEdit : public std::enable_shared_from_this<CPropertiesEdit> {
public:
    CPropertiesEdit(std::shared_ptr<const CUnitCommands> commands, const CUnitId& unit)
        : m_commands(std::move(commands)), m_unit(unit), m_mac(QString::fromStdString(unit.GetMacAddress()))
    {
    }

    void Start()
    {
        // With the refresh option the unit is read first: one that did not
        // answer then is not waited on a second time.
        auto self = shared_from_this();
        if (CUnitTemplate* item = m_commands->Item(m_unit)) {
            item->RefreshBeforeEdit([self](bool answered) { self->Read(!answered); });
        } else {
            Read(false);
        }
    }

private:
    CLeftView& View() const { return m_commands->m_view; }
    void Say(const QString& text, CPrompter::EIcon icon) const
    {
        m_commands->m_prompter.MessageBox(&View(), text, QString(), icon, CPrompter::kOk);
    }

    void Read(bool silent)
    {
        CFleetwardenClientDoc* doc = m_commands->Doc();
        const CUnitId unit = m_unit;
        auto self = shared_from_this();
        m_commands->Read(
            fwwait::UnitText("Reading", unit.GetMacAddress()),
            [doc, unit, silent] {
                SPropertiesRead r;
                CUnitCollection& units = doc->GetUnitCollection();
                r.saveRunning = units.IsUnitTypeSupportingAbstraction(unit.m_unitType, "SaveRunningConfiguration");
                r.noSystem = units.IsUnitTypeSupportingAbstraction(unit.m_unitType, "ExcludeSystemInformation");
                // The server's record holds the system texts of its last live
                // read, if it made one: the dialog shows what the unit holds now.
                CUnitInfo read;
                if (silent) {
                    r.failure = "the unit did not answer the refresh";
                } else if (!r.noSystem) {
                    units.RefreshUnit(unit, true, true, &read, &r.failure);
                    // The server refuses the read of a unit another client deleted.
                    r.deleted = !ReadFromUnit(read) && doc->RemoveUnitIfDeleted(unit);
                }
                r.systemShown = !r.noSystem && ReadFromUnit(read);
                r.record = read.GetLoadState() == CUnitData::kLoaded
                               ? read
                               : units.GetUnitInfo(unit.m_unitNumber, false, false);
                return r;
            },
            [self](const SPropertiesRead& r) { self->Opened(r); });
    }

    void Opened(const SPropertiesRead& r)
    {
        if (r.deleted) {
            Say(QString("Unit %1 was deleted from the server.").arg(m_mac), CPrompter::kWarning);
            return;
        }
        if (!r.noSystem && !r.systemShown) {
            const QString why = r.failure.empty() ? QString() : QString(" (%1)").arg(QString::fromStdString(r.failure));
            Say(QString("Unable to read the SNMP System Information of unit %1%2. Only the friendly name can be "
                        "changed.")
                    .arg(m_mac, why),
                CPrompter::kWarning);
        }
        m_saveRunning = r.saveRunning;
        m_systemShown = r.systemShown;
        // `m_stored` is what the unit and the server hold, `m_shown` what the
        // dialog opens with: after a failed write the operator's text, so
        // nothing typed is lost.
        m_stored.friendlyName = QString::fromStdString(r.record.GetFriendlyName());
        if (m_systemShown) {
            m_stored.sysName = QString::fromStdString(r.record.GetSysName());
            m_stored.sysContact = QString::fromStdString(r.record.GetSysContact());
            m_stored.sysLocation = QString::fromStdString(r.record.GetSysLocation());
        }
        m_shown = m_stored;
        OpenDialog();
    }

    void OpenDialog()
    {
        auto self = shared_from_this();
        m_commands->OpenDialog<CUnitPropertiesDlg>(
            new CUnitPropertiesDlg(m_shown, m_saveRunning, !m_systemShown, &View()),
            [self](CUnitPropertiesDlg& dialog) { self->Write(dialog.Values()); });
    }

    void Write(const CUnitProperties& values)
    {
        m_out = values;
        const CUnitProperties out = m_out;
        const CUnitProperties stored = m_stored;
        m_nameChanged = out.friendlyName != stored.friendlyName;
        m_systemChanged = m_systemShown && (out.sysName != stored.sysName || out.sysContact != stored.sysContact ||
                                            out.sysLocation != stored.sysLocation);
        const bool nameChanged = m_nameChanged;
        const bool systemChanged = m_systemChanged;
        CFleetwardenClientDoc* doc = m_commands->Doc();
        const CUnitId unit = m_unit;
        auto self = shared_from_this();
        // A unit that does not answer holds the server for seconds.
        const bool started = fwwait::Write(
            View().Work(), fwwait::SWait{&View(), &View(), fwwait::UnitText("Writing to", unit.GetMacAddress()), {}},
            unit.GetMacAddress(),
            [doc, unit, nameChanged, systemChanged, out, stored] {
                SPropertiesWrite r;
                CUnitCollection& units = doc->GetUnitCollection();
                r.sent = out;
                if (nameChanged) {
                    r.nameWritten = units.SetFriendlyName(unit, out.friendlyName.toStdString(), &r.nameFailure);
                }
                if (systemChanged) {
                    WriteSystem(units, unit, out, stored, r);
                }
                if ((nameChanged && !r.nameWritten) || (systemChanged && !r.systemWritten)) {
                    r.deleted = doc->RemoveUnitIfDeleted(unit);
                } else if (r.nameWritten || r.systemWritten) {
                    // The write left the record to be read again: read here,
                    // so that the tree finds it loaded.
                    units.GetUnitInfo(unit.m_unitNumber, false, false);
                }
                return r;
            },
            [nameChanged, systemChanged](const SPropertiesWrite& r) {
                if (r.deleted) {
                    return std::string("the unit was deleted from the server");
                }
                if (nameChanged && !r.nameWritten) {
                    return r.nameFailure.empty() ? std::string("the friendly name was not written") : r.nameFailure;
                }
                if (systemChanged && !r.systemWritten) {
                    return r.systemFailure.empty() ? std::string("the system texts were not written")
                                                   : r.systemFailure;
                }
                return std::string();
            },
            [self](const SPropertiesWrite& r) { self->Written(r); });
        if (!started) {
            Say(fwwait::WriteUnderWayText(unit.GetMacAddress()), CPrompter::kWarning);
        }
    }

    // The server writes the three texts together: those the operator left
    // alone go as the unit holds them at the write, read again for it (the
    // dialog may have stayed open while someone else changed one).
    static void WriteSystem(CUnitCollection& units, const CUnitId& unit, const CUnitProperties& out,
                            const CUnitProperties& stored, SPropertiesWrite& r)
    {
        CUnitInfo now;
        std::string why;
        units.RefreshUnit(unit, true, true, &now, &why);
        if (!ReadFromUnit(now)) {
            if (!why.empty()) {
                r.systemFailure = "Unable to set SNMP System Information (" + why + ").";
            }
            return;
        }
        const auto kept = [](const QString& typed, const QString& opened, const std::string& current) {
            return typed != opened ? typed : QString::fromStdString(current);
        };
        r.sent.sysName = kept(out.sysName, stored.sysName, now.GetSysName());
        r.sent.sysContact = kept(out.sysContact, stored.sysContact, now.GetSysContact());
        r.sent.sysLocation = kept(out.sysLocation, stored.sysLocation, now.GetSysLocation());
        r.systemWritten = units.SetSnmpSysInfo(unit, r.sent.sysName.toStdString(), r.sent.sysLocation.toStdString(),
                                               r.sent.sysContact.toStdString(), &r.systemFailure);
    }

    void Written(SPropertiesWrite w)
    {
        if (w.deleted) {
            Say(QString("The properties of unit %1 were not written: the unit was deleted from the server while "
                        "they were edited.")
                    .arg(m_mac),
                CPrompter::kWarning);
            return;
        }
        if (w.nameWritten) {
            m_stored.friendlyName = m_out.friendlyName;
        }
        if (w.systemWritten) {
            m_stored.sysName = w.sent.sysName;
            m_stored.sysContact = w.sent.sysContact;
            m_stored.sysLocation = w.sent.sysLocation;
        }
        CUnitTemplate* item = m_commands->Item(m_unit);
        if ((w.nameWritten || w.systemWritten) && item != nullptr) {
            item->RefreshUnitInfo();
            View().RefreshSelection();
            View().RefreshItemState(item->GetTreeItem(), true);
        }
        const bool failed = (m_nameChanged && !w.nameWritten) || (m_systemChanged && !w.systemWritten);
        if (!failed) {
            if (m_saveRunning && m_out.saveRunning) {
                SaveRunning();
            }
            return;
        }
        if (w.nameFailure.empty() && w.systemFailure.empty()) {
            w.nameFailure = "The properties of unit " + m_unit.GetMacAddress() + " were not written.";
        }
        for (const std::string& text : {w.nameFailure, w.systemFailure}) {
            if (!text.empty()) {
                Say(QString::fromStdString(text), CPrompter::kError);
            }
        }
        // What was written shows as written, so it does not count as the
        // operator's change next time.
        m_shown = w.systemWritten ? w.sent : m_out;
        OpenDialog();
    }

    void SaveRunning()
    {
        CFleetwardenClientDoc* doc = m_commands->Doc();
        const CUnitId unit = m_unit;
        const std::shared_ptr<const CUnitCommands> commands = m_commands;
        fwwait::Write(
            View().Work(),
            fwwait::SWait{
                &View(), &View(), fwwait::UnitText("Saving the running configuration of", unit.GetMacAddress()), {}},
            unit.GetMacAddress(),
            [doc, unit] {
                std::string l;
                const bool ok =
                    doc->GetAbstractionDataCollection().ExecuteUnitAction(unit, "SaveRunningConfiguration", l);
                return std::make_pair(ok, l);
            },
            [](const std::pair<bool, std::string>& a) {
                return a.first ? std::string() : a.second.empty() ? std::string("not saved") : a.second;
            },
            [commands](const std::pair<bool, std::string>& saved) {
                commands->ShowLines("SaveRunningConfiguration", {saved.second});
            });
    }

    const std::shared_ptr<const CUnitCommands> m_commands;
    const CUnitId m_unit;
    const QString m_mac;
    bool m_saveRunning = false;
    bool m_systemShown = false;
    CUnitProperties m_stored;
    CUnitProperties m_shown;
    CUnitProperties m_out;
    bool m_nameChanged = false;
    bool m_systemChanged = false;
};

void CUnitCommands::Edit(const CUnitId& unit) const
{
    // Refused, with its reason, while an earlier write to the unit (a
    // cancelled one included) still runs.
    if (m_view.Work().WriteUnderWay(unit.GetMacAddress())) {
        m_prompter.MessageBox(&m_view, fwwait::WriteUnderWayText(unit.GetMacAddress()), QString(),
                              CPrompter::kWarning, CPrompter::kOk);
        return;
    }
    std::make_shared<CPropertiesEdit>(Copy(), unit)->Start();
}
