#pragma once

#include <QPointer>

#include "client/snmptools/SnmpToolsHost.h"

class CFleetwardenClientApp;
class CConnectionDocument;
class CLeftView;

// The SNMP tools inside the client: the application's prompter, dialog
// runner and settings, the shell's pass phrase and message log dialogs, and
// the target-unit dialog over the connection window's unit tree (none
// without a tree: the buttons that open it are then disabled).
class CSnmpToolsShellHost : public ISnmpToolsHost {
public:
    explicit CSnmpToolsShellHost(CFleetwardenClientApp& app, CLeftView* treeView = nullptr);

    // A copy: it holds only the application and the window's tree.
    std::shared_ptr<ISnmpToolsHost> Share() override { return std::make_shared<CSnmpToolsShellHost>(*this); }
    CPrompter& Prompter() override;
    fwwait::CWorkOwner& Work() override;
    void OpenDialog(QDialog* dialog, fwdialog::Done done) override;
    void AskPassPhrase(QWidget* parent, bool oldPassPhraseAsked, int minimumLength, const char* explanation,
                       PassPhrasesGiven given) override;
    void ShowMessageLog(const QString& title, const std::vector<QString>& lines) override;
    void ChooseTargetUnits(QWidget* parent, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                           const std::vector<CUnitId>& targets, TargetsChosen chosen) override;
    bool CanChooseTargetUnits() override;
    uint32_t GetDword(const char* name) override;
    void SetDword(const char* name, uint32_t value) override;
    QString GetString(const char* name) override;
    void SetString(const char* name, const QString& value) override;
    bool IsGridIndexColumnOn() override;
    bool IsGridLinesOn() override;

private:
    CFleetwardenClientApp& m_app;
    // A copy held by a dialog may outlive the window's tree.
    QPointer<CLeftView> m_treeView;
};

// The unit item's "Edit SNMP...": reads the MIB tree of the unit's type
// off the window's thread, `frame` held meanwhile (and the wait's context),
// then runs the MIB browser; afterwards, when a value was set and the unit
// type can, offers to save the running configuration, a write to the unit.
// Returns at once. A lost session goes to the application.
void OpenMibBrowser(CConnectionDocument& document, const CUnitId& unit, ISnmpToolsHost& host, QWidget* frame);
