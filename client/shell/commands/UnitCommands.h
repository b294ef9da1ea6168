#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/controls/UnitApply.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/commands/UnitActionSelectionDlg.h"
#include "client/shell/commands/UnitLaunch.h"

class CFleetwardenClientDoc;
class CLeftView;
class ISnmpToolsHost;
class CPrompter;
class CUnitId;
class CUnitTemplate;

// The unit item's commands whose work lives outside the tree: the unit
// actions (plain and file-server), the configuration-file transfers, the
// unit's properties, deletion and the terminal and browser launches. The
// connection window forwards the tree's unit commands here.
//
// A command starts and returns: what it needs from the server or a unit is
// read off the GUI thread with the tree's window held, and the rest (the
// dialog, the writes, their result lines) follows from the event loop while
// the tree view stands. The commands keep a copy of this object for that,
// so it may go once Run has returned.
class CUnitCommands {
public:
    // The configured command lines, each its program part, a blank and its
    // parameter part, read when a command runs.
    struct Settings {
        QString terminalCommandLine;
        QString browserCommandLine;
    };

    // `snmpHost`: the window around the SNMP dialogs, kept as long as a
    // command that opens one; without one the SNMP preference and SNMPv3
    // user commands are not run here.
    CUnitCommands(CLeftView& view, CPrompter& prompter, CLauncher launcher = DetachedLauncher(),
                  CDialogRunner runner = nullptr, std::shared_ptr<ISnmpToolsHost> snmpHost = nullptr);
    // With a script that answers each dialog at once (tests).
    CUnitCommands(CLeftView& view, CPrompter& prompter, CLauncher launcher, std::function<int(QDialog&)> script,
                  std::shared_ptr<ISnmpToolsHost> snmpHost = nullptr)
        : CUnitCommands(view, prompter, std::move(launcher), fwdialog::Scripted(std::move(script)),
                        std::move(snmpHost))
    {
    }

    // True when `commandId` has its code here (an action: one the item lists).
    bool Handles(int commandId, const CUnitId& unit);
    // The commands this class runs, whatever the unit (for the menus).
    static bool RunsCommand(int commandId);
    // Starts the command; false when it is not one of these.
    bool Run(int commandId, const CUnitId& unit, const Settings& settings);

    // Asks first; the server deletes the unit before the client forgets it,
    // and a refusal leaves it in place (the document reports the error).
    void Delete(const CUnitId& unit);

private:
    // The flows of the commands with several steps.
    friend class CPropertiesEdit;
    friend class CSnmpPrefsEdit;
    using Self = std::shared_ptr<const CUnitCommands>;
    // The copy a command's continuations keep.
    Self Copy() const { return std::make_shared<const CUnitCommands>(*this); }
    // Work for a command off the GUI thread, the tree's window held and the
    // wait told as `what`; `then(result)` runs while the view stands.
    template <class F, class Then>
    void Read(const QString& what, F&& work, Then&& then) const
    {
        fwwait::Read(Work(), fwwait::SWait{ViewObject(), ViewObject(), what, {}}, std::forward<F>(work),
                     std::forward<Then>(then));
    }
    QWidget* ViewObject() const;
    fwwait::CWorkOwner& Work() const;
    CFleetwardenClientDoc* Doc() const;
    // Said when a command stops because its unit did not answer the
    // refresh before it.
    void SayNoAnswer(const CUnitId& unit) const;

    void Launch(ELaunchKind kind, const CUnitId& unit, const QString& commandLine) const;
    // One result line per target, then the message log titled with the
    // action's name.
    void RunAction(const CUnitId& unit, unsigned index) const;
    // The file-server actions: the server's settings first when asked, then
    // the action on each target.
    void RunDownloadAction(const CUnitId& unit, const std::string& name) const;
    void UploadStartupConfig(const CUnitId& unit) const;
    void TransferConfigFromUnit(const CUnitId& unit) const;
    void TransferConfigToUnit(const CUnitId& unit) const;
    void SaveConfigToXml(const CUnitId& unit) const;
    // Its lines, the conversion's warnings among them, in the text log.
    void SaveConfigToTgxScript(const CUnitId& unit) const;
    // Properties: the unit's names, read, edited and written.
    void Edit(const CUnitId& unit) const;
    // The unit's SNMP preferences: read, edited, written, then the unit read
    // with them.
    void EditSnmpPreferences(const CUnitId& unit) const;
    void EditSnmpV3Users(const CUnitId& unit) const;

    // Opens `dialog` (made on the heap, over the view) through the runner;
    // `accepted(dialog)` follows its OK, while the dialog, and so the view
    // it sits on, still stand.
    template <class D>
    void OpenDialog(D* dialog, std::function<void(D&)> accepted) const
    {
        fwdialog::Run(m_runner, dialog, [dialog, accepted = std::move(accepted)](int result) {
            if (result == QDialog::Accepted && accepted) accepted(*dialog);
        });
    }
    // The item's action name of `index`, empty when there is none.
    std::string ActionName(const CUnitId& unit, unsigned index) const;
    void ShowLines(const std::string& title, const std::vector<std::string>& lines) const;
    CUnitTemplate* Item(const CUnitId& unit) const;
    // `writes` on each target off the GUI thread, then every target's item
    // re-read and `show(lines)`; nothing when the view went meanwhile.
    void RunOnTargets(const CUnitId& unit, const std::vector<CUnitId>& targets, std::vector<SGroupWrite> writes,
                      std::function<void(const std::vector<std::string>&)> show) const;
    // The same, then the message log titled `title`.
    void RunAndShow(const CUnitId& unit, const std::vector<CUnitId>& targets, std::vector<SGroupWrite> writes,
                    const std::string& title) const;
    // The optional transfer from the unit before a save: its line only when
    // it failed.
    SGroupWrite TransferFirstWrite(bool enabled) const;
    // One action on a target: its result line.
    SGroupWrite ActionWrite(const std::string& action) const;
    // The target-unit choice, then `runOne` for each target (one line each)
    // and the message log.
    void ForChosenTargets(const QString& caption, const std::string& logTitle, const CUnitId& unit,
                          const std::vector<CUnitId>& candidates,
                          std::function<void(const CUnitId&, std::string&)> runOne) const;

    CLeftView& m_view;
    CPrompter& m_prompter;
    CLauncher m_launcher;
    CDialogRunner m_runner;
    std::shared_ptr<ISnmpToolsHost> m_snmpHost;
};
