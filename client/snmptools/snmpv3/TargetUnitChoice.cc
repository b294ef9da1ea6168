/*
 * Widens a change from one unit to several, and builds the button row that holds the target
 * button. Choose fills m_candidates through a worker if it is still empty, then Offer passes the
 * candidates to the host's choice, whose answer rewrites m_targets. The results arrive in
 * callbacks, so a caller has to continue in `chosen` rather than after Choose returns.
 */
#include "client/snmptools/snmpv3/TargetUnitChoice.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "common/qt/Prompter.h"

namespace {

// Units count as the same when their MAC addresses match; other fields are not compared.
bool Listed(const std::vector<CUnitId>& units, const CUnitId& unit)
{
    for (const CUnitId& u : units) {
        if (u.m_macAddress == unit.m_macAddress) return true;
    }
    return false;
}

} // namespace

const char* const CTargetUnitChoice::kNoOtherTarget =
    "No other unit can take this change: it applies to this unit only.";

void CTargetUnitChoice::Choose(ISnmpToolsHost& host, QWidget* parent, std::function<void()> chosen)
{
    if (m_document == nullptr) return;
    if (!m_candidates.empty()) {
        Offer(host, parent, chosen);
        return;
    }
    // Counts lookups started, not presses: a press served from m_candidates has already returned.
    ++m_lookups;
    // The document's model outlives the workers.
    CFleetwardenClientDoc* document = m_document;
    // The worker captures this copy and the document pointer instead of `this`, so it reads no
    // member while it runs.
    const CUnitId unit = m_unit;
    fwwait::Read(
        host.Work(),
        fwwait::SWait{
            parent, parent, fwwait::UnitText("Finding the units with the SNMP version of", unit.GetMacAddress()), {}},
        [document, unit] {
            std::vector<CUnitId> found;
            document->GetUnitCollection().GetUnitsWithSameSnmpVersion(unit, found);
            return found;
        },
        [this, &host, parent, chosen](const std::vector<CUnitId>& found) {
            // The unit's own type may be kept out of multi-unit changes; that
            // limits the others only, the unit stays the first target.
            for (const CUnitId& u : found) {
                // For unit A, a result of A, B, B leaves only B as a candidate.
                if (u.m_macAddress != m_unit.m_macAddress && !Listed(m_candidates, u)) m_candidates.push_back(u);
            }
            Offer(host, parent, chosen);
        });
}

void CTargetUnitChoice::Offer(ISnmpToolsHost& host, QWidget* parent, const std::function<void()>& chosen)
{
    if (m_candidates.empty()) {
        host.Prompter().MessageBox(parent, kNoOtherTarget, QString(), CPrompter::kInformation, CPrompter::kOk);
        return;
    }
    // m_targets holds at least the unit, so begin() + 1 is valid. With targets A, B, C the host
    // receives B, C as the current choice.
    const std::vector<CUnitId> others(m_targets.begin() + 1, m_targets.end());
    // This choice is a member of the dialog `parent`, and the target dialog
    // its child: it answers only while this choice is here.
    host.ChooseTargetUnits(parent, m_unit, m_candidates, others,
                           [this, chosen](const std::vector<CUnitId>& picked) {
                               // Starting again from the unit makes a new pick replace the earlier
                               // one; an empty pick leaves the unit alone.
                               m_targets.assign(1, m_unit);
                               for (const CUnitId& u : picked) {
                                   if (!Listed(m_targets, u)) m_targets.push_back(u);
                               }
                               // Runs last, so that `chosen` already sees the new Targets().
                               if (chosen) chosen();
                           });
}

QDialogButtonBox* MakeTargetButtonBox(QDialog& dialog, QPushButton* targetButton, QPushButton*& ok)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    ok = buttons->button(QDialogButtonBox::Ok);
    // ActionRole emits neither accepted nor rejected, so pressing this button leaves the dialog
    // open.
    buttons->addButton(targetButton, QDialogButtonBox::ActionRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}
