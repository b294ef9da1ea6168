#include "client/snmptools/snmpv3/TargetUnitChoice.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/snmptools/SnmpToolsHost.h"

bool CTargetUnitChoice::Choose(ISnmpToolsHost& host, QWidget* parent)
{
    if (m_document == nullptr) return false;
    if (m_candidates.empty()) {
        ++m_lookups;
        m_document->GetUnitCollection().GetUnitsWithSameSnmpVersion(m_unit, m_candidates);
    }
    std::vector<CUnitId> targets = m_targets;
    if (!host.ChooseTargetUnits(parent, m_unit, m_candidates, targets)) return false;
    m_targets = targets;
    return true;
}
