#pragma once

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
    explicit CSnmpToolsShellHost(CFleetwardenClientApp& app, CLeftView* treeView = nullptr)
        : m_app(app), m_treeView(treeView)
    {
    }

    CPrompter& Prompter() override;
    int RunDialog(QDialog& dialog) override;
    bool AskPassPhrase(QWidget* parent, bool oldPassPhraseAsked, int minimumLength, const char* explanation,
                       std::string& oldPassPhrase, std::string& newPassPhrase) override;
    void ShowMessageLog(const QString& title, const std::vector<QString>& lines) override;
    bool ChooseTargetUnits(QWidget* parent, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                           std::vector<CUnitId>& targets) override;
    bool CanChooseTargetUnits() override { return m_treeView != nullptr; }
    uint32_t GetDword(const char* name) override;
    void SetDword(const char* name, uint32_t value) override;
    QString GetString(const char* name) override;
    void SetString(const char* name, const QString& value) override;
    bool IsGridIndexColumnOn() override;
    bool IsGridLinesOn() override;

private:
    CFleetwardenClientApp& m_app;
    CLeftView* m_treeView;
};

// The unit item's "Edit SNMP...": the MIB browser of the unit; afterwards,
// when a value was set and the unit type can, the offer to save the
// running configuration. A lost session leaves as CCorbaException*.
int OpenMibBrowser(CConnectionDocument& document, const CUnitId& unit, CSnmpToolsShellHost& host);
