#pragma once

#include "client/snmptools/SnmpToolsHost.h"

class CFleetwardenClientApp;
class CConnectionDocument;

// The SNMP tools inside the client: the application's prompter, dialog
// runner and settings, and the shell's pass phrase and message log dialogs.
class CSnmpToolsShellHost : public ISnmpToolsHost {
public:
    explicit CSnmpToolsShellHost(CFleetwardenClientApp& app) : m_app(app) {}

    CPrompter& Prompter() override;
    int RunDialog(QDialog& dialog) override;
    bool AskPassPhrase(QWidget* parent, bool oldPassPhraseAsked, int minimumLength, const char* explanation,
                       std::string& oldPassPhrase, std::string& newPassPhrase) override;
    void ShowMessageLog(const QString& title, const std::vector<QString>& lines) override;
    // The target-unit dialog comes with the shared controls.
    bool ChooseTargetUnits(QWidget*, const CUnitId&, const std::vector<CUnitId>&, std::vector<CUnitId>&) override
    {
        return false;
    }
    bool CanChooseTargetUnits() override { return false; }
    uint32_t GetDword(const char* name) override;
    void SetDword(const char* name, uint32_t value) override;
    QString GetString(const char* name) override;
    void SetString(const char* name, const QString& value) override;
    bool IsGridIndexColumnOn() override;
    bool IsGridLinesOn() override;

private:
    CFleetwardenClientApp& m_app;
};

// The unit item's "Edit SNMP...": the MIB browser of the unit; afterwards,
// when a value was set and the unit type can, the offer to save the
// running configuration. A lost session leaves as CCorbaException*.
int OpenMibBrowser(CConnectionDocument& document, const CUnitId& unit, CSnmpToolsShellHost& host);
