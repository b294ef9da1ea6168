/*
 * Collects the target units and two options for an XML export, and asks for confirmation when SNMP
 * settings are to be included. The constructor adds both boxes to the base dialog's target group,
 * and accept() either closes directly or leaves closing to the answer's callback. The transfer
 * option is only reported to the caller and never prompts here.
 */
#include "client/shell/commands/UnitSaveToXmlDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "common/qt/Prompter.h"

CUnitSaveToXmlDlg::CUnitSaveToXmlDlg(const CUnitId& unit, const std::vector<CUnitId>& candidates,
                                     bool snmpSpecificOffered, CLeftView& treeView, CDialogRunner runner,
                                     CPrompter& prompter, QWidget* parent)
    : CUnitTargetDlg("Save configuration file to XML", unit, candidates, treeView, std::move(runner), parent),
      m_prompter(prompter)
{
    m_transfer = new QCheckBox("Transfer configuration file from unit before proceeding", TargetGroup());
    m_transfer->setChecked(true);
    m_snmpSpecific = new QCheckBox("Include SNMP specific settings in generated XML configuration file", TargetGroup());
    // Where the option is not offered the box stays visible but greyed out.
    m_snmpSpecific->setEnabled(snmpSpecificOffered);
    TargetGroupLayout()->addWidget(m_transfer);
    TargetGroupLayout()->addWidget(m_snmpSpecific);
    Finish();
}

bool CUnitSaveToXmlDlg::TransferFirst() const
{
    return m_transfer->isChecked();
}

bool CUnitSaveToXmlDlg::IncludeSnmpSpecific() const
{
    // A disabled box can still carry a tick, for instance one set from code through
    // SnmpSpecificBox(), so both states are tested and a greyed-out tick counts as no.
    return m_snmpSpecific->isEnabled() && m_snmpSpecific->isChecked();
}

void CUnitSaveToXmlDlg::accept()
{
    if (IncludeSnmpSpecific()) {
        const QString text = QString("You have selected to include SNMP specific ") +
                             "settings in the generated XML configuration file. " +
                             "The content of the file SnmpGenericTemplate.xml " +
                             "located in the DefaultCfgFile folder will be appended " +
                             "to the generated XML configuration file.\n\n" +
                             "Are you sure you want to include SNMP specific settings?" +
                             "\n\nNote that the SNMP settings might not reflect the actual " + "values from the unit.";
        // The question is this dialog's child: answered only while it stands.
        m_prompter.Ask(this, text, "Include SNMP specific settings?", CPrompter::kQuestion, CPrompter::kOkCancel,
                       [this](CPrompter::EAnswer answer) {
                           // Only OK goes on to the base class; another answer keeps the dialog
                           // open so the option can be changed.
                           if (answer == CPrompter::kAnswerOk) CUnitTargetDlg::accept();
                       });
        // Without this return the dialog would be accepted below whatever the answer.
        return;
    }
    CUnitTargetDlg::accept();
}
