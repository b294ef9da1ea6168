#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "client/session/UnitInfo.h"
#include "client/snmptools/mib/MibTreeBuilder.h"

class CCorbaException;
class CDlgFrame;
class CFleetwardenClientDoc;
class ISnmpToolsHost;

// What the browser of a unit needs from the server before it opens: the MIB
// tree of the unit's type (modules cached per server) and whether the type
// keeps a LastResult.
struct SMibTreeLoad {
    std::unique_ptr<CMibTreeBuilder> builder;
    // The session's module for the browser's requests.
    VxCore::SnmpQuery_var query;
    long mibVersion = 0;
    // False when no tree could be built.
    bool built = false;
    bool lastResultSupported = false;
};

// "Edit SNMP": the MIB browser of one unit, a resizable modal dialog whose
// whole area is the browser frame. It owns the tree and the target units of
// Set requests. Its requests hold it while they run; a close request then
// cancels the request and closes it.
class CWardenExpressDlg : public QDialog {
    Q_OBJECT
public:
    CWardenExpressDlg(ISnmpToolsHost& host, CFleetwardenClientDoc* document, const CUnitId& unit, SMibTreeLoad tree,
                      QWidget* parent = nullptr);
    ~CWardenExpressDlg() override;

    // Reads the unit type's tree, on any thread but the window's. A CORBA
    // failure leaves as CCorbaException*.
    static SMibTreeLoad LoadTree(CFleetwardenClientDoc* document, const CUnitId& unit);
    // Creates the frame and its views.
    void Create();
    // Create, then opens the dialog (made on the heap) through the host's
    // runner and returns at once; `closed` runs once it ended, with whether
    // a value was set, and the dialog goes after it. A CORBA failure inside
    // ends the dialog and goes to the failure sink of `window`, to none once
    // it went. The host outlives the dialog: `closed` may hold it.
    void Open(QWidget* window, std::function<void(bool configurationChanged)> closed);

    bool WasConfigurationChanged() const { return m_configurationChanged; }
    void SetConfigurationChanged(bool changed) { m_configurationChanged = changed; }
    CDlgFrame* Frame() const { return m_frame; }
    const std::vector<CUnitId>& TargetUnits() const { return m_targets; }
    // The "Set target units...": the candidates are the units of the
    // browsed unit's MIB version, read at the first press.
    void OnSetTargetUnits();

    // Keeps the layout, then ends the dialog.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ChooseTargets();
    void SaveLayout();

    ISnmpToolsHost& m_host;
    CDlgFrame* m_frame = nullptr;
    std::unique_ptr<CMibTreeBuilder> m_builder;
    bool m_lastResultSupported = false;
    VxCore::SnmpQuery_var m_query;
    CFleetwardenClientDoc* m_document;
    CUnitId m_unit;
    std::vector<CUnitId> m_targets;
    std::vector<CUnitId> m_candidates;
    long m_mibVersionId = 0;
    bool m_configurationChanged = false;
    bool m_layoutSaved = false;
    std::unique_ptr<CCorbaException> m_pending;
};
