/*
 * Connects the SNMP tools to the running client. Most host calls pass straight to the application
 * or its registry, the grid settings come from global getters, and choosing target units needs the
 * tree view as well. Dialog results come back through callbacks rather than return values.
 * OpenMibBrowser chains the longest path: a background read, the browser dialog, then a question
 * whose yes starts a background write. Its continuations hold a shared copy of the host, and the
 * later steps check that the window still stands.
 */
#include "client/shell/SnmpToolsShellHost.h"

#include "client/session/AbstractionDataCollection.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ClientSettings.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/snmptools/UnitDestinationChoice.h"
#include "client/snmptools/mib/WardenExpressDlg.h"
#include "common/qt/Prompter.h"

CSnmpToolsShellHost::CSnmpToolsShellHost(CFleetwardenClientApp& app, CLeftView* treeView)
    : m_app(app), m_treeView(treeView)
{
}

CPrompter& CSnmpToolsShellHost::Prompter() { return m_app.GetPrompter(); }
void CSnmpToolsShellHost::OpenDialog(QDialog* dialog, fwdialog::Done done) { m_app.OpenDialog(dialog, std::move(done)); }

void CSnmpToolsShellHost::AskPassPhrase(QWidget* parent, bool oldPassPhraseAsked, int minimumLength,
                                        const char* explanation, PassPhrasesGiven given)
{
    auto* dialog = new CPasswordDlg(oldPassPhraseAsked, minimumLength, explanation, m_app.GetPrompter(), parent);
    // The pass phrases are read from the dialog inside the callback, so the dialog has to be alive
    // when it runs. On a result other than Accepted `given` is not called, and the caller gets no
    // word of a cancel.
    m_app.OpenDialog(dialog, [dialog, given = std::move(given)](int result) {
        if (result == QDialog::Accepted && given) {
            given(dialog->m_oldPassword.toStdString(), dialog->m_newPassword.toStdString());
        }
    });
}

void CSnmpToolsShellHost::ShowMessageLog(const QString& title, const std::vector<QString>& lines)
{
    m_app.OpenDialog(new CMessageLogDlg(title, lines), nullptr);
}

bool CSnmpToolsShellHost::CanChooseTargetUnits() { return !m_treeView.isNull(); }

fwwait::CWorkOwner& CSnmpToolsShellHost::Work()
{
    return m_app.Work();
}

void CSnmpToolsShellHost::ChooseTargetUnits(QWidget* parent, const CUnitId& unit,
                                            const std::vector<CUnitId>& candidates,
                                            const std::vector<CUnitId>& targets, TargetsChosen chosen)
{
    // Without a tree `chosen` is dropped uncalled, so a caller that needs an answer has to test
    // CanChooseTargetUnits first.
    if (m_treeView.isNull()) return;
    // The opener captures the application and not `this`: a dialog opened later must not depend on
    // how long this host object lives.
    CFleetwardenClientApp* app = &m_app;
    ChooseUnitDestinations(
        m_app.Work(), *m_treeView,
        [app](QDialog* dialog, fwdialog::Done done) { app->OpenDialog(dialog, std::move(done)); }, parent, unit,
        candidates, targets, std::move(chosen));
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

namespace {

// What the browser needs before it opens, read together off the window's
// thread.
struct SBrowserLoad {
    SMibTreeLoad tree;
    // Looked up in the same read as the tree, so the end of the browser needs no further query
    // before it can ask.
    bool saveOffered = false;
};

// Outcome of the save as the worker returns it: `sent` is what ExecuteUnitAction returned, `line`
// the result text it was given to fill.
struct SSaved {
    bool sent = false;
    std::string line;
};

// Asks, and on yes runs SaveRunningConfiguration on the unit in the background. The callbacks
// capture what they need by value, since they may run after this function has returned.
void OfferToSaveRunningConfiguration(CFleetwardenClientDoc* doc, const CUnitId& unit,
                                     const std::shared_ptr<ISnmpToolsHost>& host, QWidget* frame)
{
    CPrompter& prompter = host->Prompter();
    const std::string mac = unit.GetMacAddress();
    // A Set cancelled in the browser may still run: the save waits for it.
    if (host->Work().WriteUnderWay(mac)) {
        prompter.MessageBox(nullptr, fwwait::WriteUnderWayText(mac), QString(), CPrompter::kInformation,
                            CPrompter::kOk);
        return;
    }
    // Turns null when the window is destroyed, which is how the answer learns that `doc` may no
    // longer be used.
    const QPointer<QWidget> window(frame);
    prompter.Ask(
        nullptr, "Do you want to save the unit's running configuration\r\nto the startup configuration now?", QString(),
        CPrompter::kQuestion, CPrompter::kYesNo, [doc, unit, host, window, mac](CPrompter::EAnswer answer) {
            // The window's document is the write's: nothing is sent once it closed.
            if (answer != CPrompter::kAnswerYes || !window) return;
            fwwait::Write(
                host->Work(),
                fwwait::SWait{window, window, fwwait::UnitText("Saving the running configuration of", mac), {}}, mac,
                [doc, unit] {
                    SSaved saved;
                    saved.sent = doc->GetAbstractionDataCollection().ExecuteUnitAction(
                        unit, "SaveRunningConfiguration", saved.line);
                    return saved;
                },
                [mac](const SSaved& saved) {
                    // rfind from position 0 can match only at the start, so this is a prefix test:
                    // text after the success result is accepted, the same words further in are
                    // not. Success gives an empty string, anything else the result line.
                    return saved.sent && saved.line.rfind(FormatSuccessResult(mac, ""), 0) == 0 ? std::string()
                                                                                               : saved.line;
                },
                [host](const SSaved& saved) {
                    host->ShowMessageLog("SaveRunningConfiguration", {QString::fromStdString(saved.line)});
                });
        });
}

} // namespace

void OpenMibBrowser(CConnectionDocument& document, const CUnitId& unit, ISnmpToolsHost& host, QWidget* frame)
{
    // The document's model outlives the workers.
    CFleetwardenClientDoc* doc = &document.Doc();
    // The continuation takes host.Share() and not the reference: this function returns while the
    // MIB is still loading, and the caller's host may not last that long.
    fwwait::Read(
        host.Work(), fwwait::SWait{frame, frame, fwwait::UnitText("Loading the MIB of", unit.GetMacAddress()), {}},
        [doc, unit] {
            SBrowserLoad load;
            load.tree = CWardenExpressDlg::LoadTree(doc, unit);
            load.saveOffered =
                doc->GetAbstractionInfoCollection().IsAbstractionSupported(unit.m_unitType, "SaveRunningConfiguration");
            return load;
        },
        [doc, unit, host = host.Share(), frame = QPointer<QWidget>(frame)](SBrowserLoad load) {
            if (!load.tree.built) {
                host->Prompter().MessageBox(nullptr, "Error Loading mib", QString(), CPrompter::kError,
                                            CPrompter::kOk);
                return;
            }
            // Only the tree is moved out of `load`; saveOffered stays readable for the closing
            // callback below.
            auto* dialog = new CWardenExpressDlg(*host, doc, unit, std::move(load.tree));
            // The browser uses the document: it ends with the window.
            if (frame) QObject::connect(frame.data(), &QObject::destroyed, dialog, &QDialog::reject);
            // The browser holds the host it was given: its end keeps it.
            dialog->Open(frame, [doc, unit, host, frame, saveOffered = load.saveOffered](bool changed) {
                // No question after a browser closed without a change, for a unit type without the
                // action, or once the window is gone. The last case covers the reject that the
                // window's own destruction triggers.
                if (changed && saveOffered && frame) OfferToSaveRunningConfiguration(doc, unit, host, frame);
            });
        });
}
