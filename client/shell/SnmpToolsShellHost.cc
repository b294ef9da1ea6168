#include "client/shell/SnmpToolsShellHost.h"

#include "client/shell/ClientApp.h"
#include "client/shell/ClientSettings.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/snmptools/UnitDestinationChoice.h"
#include "client/snmptools/mib/WardenExpressDlg.h"
#include "common/qt/Prompter.h"

CPrompter& CSnmpToolsShellHost::Prompter() { return m_app.GetPrompter(); }
int CSnmpToolsShellHost::RunDialog(QDialog& dialog) { return m_app.RunDialog(dialog); }

bool CSnmpToolsShellHost::AskPassPhrase(QWidget* parent, bool oldPassPhraseAsked, int minimumLength,
                                        const char* explanation, std::string& oldPassPhrase,
                                        std::string& newPassPhrase)
{
    CPasswordDlg dialog(oldPassPhraseAsked, minimumLength, explanation, m_app.GetPrompter(), parent);
    if (m_app.RunDialog(dialog) != QDialog::Accepted) return false;
    oldPassPhrase = dialog.m_oldPassword.toStdString();
    newPassPhrase = dialog.m_newPassword.toStdString();
    return true;
}

void CSnmpToolsShellHost::ShowMessageLog(const QString& title, const std::vector<QString>& lines)
{
    CMessageLogDlg dialog(title, lines);
    m_app.RunDialog(dialog);
}

bool CSnmpToolsShellHost::ChooseTargetUnits(QWidget* parent, const CUnitId& unit,
                                            const std::vector<CUnitId>& candidates, std::vector<CUnitId>& targets)
{
    if (m_treeView == nullptr) return false;
    return ChooseUnitDestinations(
        *m_treeView, [this](QDialog& dialog) { return m_app.RunDialog(dialog); }, parent, unit, candidates, targets);
}

uint32_t CSnmpToolsShellHost::GetDword(const char* name) { return m_app.GetRegistry().GetDword(name); }
void CSnmpToolsShellHost::SetDword(const char* name, uint32_t value) { m_app.GetRegistry().SetDword(name, value); }
QString CSnmpToolsShellHost::GetString(const char* name) { return m_app.GetRegistry().GetString(name); }
void CSnmpToolsShellHost::SetString(const char* name, const QString& value)
{
    m_app.GetRegistry().SetString(name, value);
}
bool CSnmpToolsShellHost::IsGridIndexColumnOn() { return GetGridIndexColumnSetting(); }
bool CSnmpToolsShellHost::IsGridLinesOn() { return GetGridLinesSetting(); }

int OpenMibBrowser(CConnectionDocument& document, const CUnitId& unit, CSnmpToolsShellHost& host)
{
    CFleetwardenClientDoc& doc = document.Doc();
    CWardenExpressDlg dialog(host, &doc, unit);
    long mibVersion = 0;
    if (!dialog.BuildMibTree(mibVersion)) {
        host.Prompter().MessageBox(nullptr, "Error Loading mib", QString(), CPrompter::kError, CPrompter::kOk);
        return 0;
    }
    dialog.DoModal();
    if (dialog.WasConfigurationChanged() &&
        doc.GetAbstractionInfoCollection().IsAbstractionSupported(unit.m_unitType, "SaveRunningConfiguration") &&
        host.Prompter().MessageBox(nullptr,
                                   "Do you want to save the unit's running configuration\r\nto the startup "
                                   "configuration now?",
                                   QString(), CPrompter::kQuestion, CPrompter::kYesNo) == CPrompter::kAnswerYes) {
        std::string line;
        doc.GetAbstractionDataCollection().ExecuteUnitAction(unit, "SaveRunningConfiguration", line);
        host.ShowMessageLog("SaveRunningConfiguration", {QString::fromStdString(line)});
    }
    return 0;
}
