#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "client/session/UnitInfo.h"
#include "client/snmptools/mib/MibTreeBuilder.h"

class CCorbaException;
class CDlgFrame;
class CFleetwardenClientDoc;
class ISnmpToolsHost;

// "Edit SNMP": the MIB browser of one unit, a resizable modal dialog whose
// whole area is the browser frame. It owns the tree builder and the target
// units of Set requests.
class CWardenExpressDlg : public QDialog {
    Q_OBJECT
public:
    CWardenExpressDlg(ISnmpToolsHost& host, CFleetwardenClientDoc* document, const CUnitId& unit,
                      QWidget* parent = nullptr);
    ~CWardenExpressDlg() override;

    // Builds the unit type's tree (modules cached per server); false when
    // no tree could be built. A CORBA failure leaves as CCorbaException*.
    bool BuildMibTree(long& mibVersionId);
    // Creates the frame and its views; the builder must be filled.
    void Create();
    // Create, then the dialog through the host's runner; a CORBA failure
    // inside ends the dialog and is thrown here as CCorbaException*.
    int DoModal();

    bool WasConfigurationChanged() const { return m_configurationChanged; }
    void SetConfigurationChanged(bool changed) { m_configurationChanged = changed; }
    CDlgFrame* Frame() const { return m_frame; }
    const std::vector<CUnitId>& TargetUnits() const { return m_targets; }
    // The "Set target units..." button.
    void OnSetTargetUnits();

    // Keeps the layout, then ends the dialog.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ISnmpToolsHost& m_host;
    CDlgFrame* m_frame = nullptr;
    CMibTreeBuilder m_builder;
    CFleetwardenClientDoc* m_document;
    CUnitId m_unit;
    std::vector<CUnitId> m_targets;
    std::vector<CUnitId> m_candidates;
    long m_mibVersionId = 0;
    bool m_configurationChanged = false;
    bool m_layoutSaved = false;
    std::unique_ptr<CCorbaException> m_pending;
    // done() asked for while a Set still ran.
    std::optional<int> m_closeAfterWrite;
};
