#pragma once

#include "client/shell/commands/UnitTargetDlg.h"

class CPrompter;
class QCheckBox;

// "Save configuration file to XML": the target units, whether to fetch the
// configuration file from each unit first, and whether to include the SNMP
// settings (asked again before OK).
class CUnitSaveToXmlDlg : public CUnitTargetDlg {
    Q_OBJECT
public:
    CUnitSaveToXmlDlg(const CUnitId& unit, const std::vector<CUnitId>& candidates, bool snmpSpecificOffered,
                      CLeftView& treeView, CDialogRunner runner, CPrompter& prompter, QWidget* parent = nullptr);

    bool TransferFirst() const;
    bool IncludeSnmpSpecific() const;
    QCheckBox* TransferBox() const { return m_transfer; }
    QCheckBox* SnmpSpecificBox() const { return m_snmpSpecific; }

public slots:
    void accept() override;

private:
    CPrompter& m_prompter;
    QCheckBox* m_transfer = nullptr;
    QCheckBox* m_snmpSpecific = nullptr;
};
