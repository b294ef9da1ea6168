#include "client/snmptools/snmpv3/TargetUnitChoice.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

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

QDialogButtonBox* MakeTargetButtonBox(QDialog& dialog, QPushButton* targetButton, QPushButton*& ok)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    ok = buttons->button(QDialogButtonBox::Ok);
    buttons->addButton(targetButton, QDialogButtonBox::ActionRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}
