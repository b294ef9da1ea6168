#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/session/UnitInfo.h"
#include "common/qt/DialogRunner.h"

class CCorbaException;
class CPrompter;
class QDialog;
class QWidget;
namespace fwwait {
class CWorkOwner;
}

// What the SNMP tools ask of the client window around them: the prompter,
// the dialog runner, and the shell's own dialogs (pass phrase, message log,
// target units), so the tools stay below the shell and tests answer them.
class ISnmpToolsHost {
public:
    virtual ~ISnmpToolsHost() = default;

    // A host for what runs after the call that was given this one has
    // returned (a wait's continuation): valid for as long as it is held.
    virtual std::shared_ptr<ISnmpToolsHost> Share() = 0;

    virtual CPrompter& Prompter() = 0;
    // The owner of the tools' background work (the application's).
    virtual fwwait::CWorkOwner& Work() = 0;
    // Opens a nested dialog (made on the heap) without a loop of its own;
    // `done` follows its answer (see fwdialog::Runner).
    virtual void OpenDialog(QDialog* dialog, fwdialog::Done done) = 0;
    // The pass phrase dialog, opened and left: `given` runs after OK with
    // the old and the new pass phrase, nothing runs on Cancel.
    using PassPhrasesGiven = std::function<void(const std::string& oldPassPhrase, const std::string& newPassPhrase)>;
    virtual void AskPassPhrase(QWidget* parent, bool oldPassPhraseAsked, int minimumLength, const char* explanation,
                               PassPhrasesGiven given) = 0;
    // The per-unit result lines of an operation under its title, opened and
    // left.
    virtual void ShowMessageLog(const QString& title, const std::vector<QString>& lines) = 0;
    // The target-unit choice for `unit` among `candidates`, starting from
    // `targets`, opened and left: after OK `chosen` gets the units chosen
    // among them (`unit` only when it is a candidate); nothing runs on
    // Cancel.
    using TargetsChosen = std::function<void(const std::vector<CUnitId>& targets)>;
    virtual void ChooseTargetUnits(QWidget* parent, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                                   const std::vector<CUnitId>& targets, TargetsChosen chosen) = 0;
    // False while the window has no target-unit dialog: the buttons that
    // open it are then disabled.
    virtual bool CanChooseTargetUnits() { return true; }
    // The operator's settings (the client's section): missing reads 0 / "".
    virtual uint32_t GetDword(const char* name) = 0;
    virtual void SetDword(const char* name, uint32_t value) = 0;
    virtual QString GetString(const char* name) = 0;
    virtual void SetString(const char* name, const QString& value) = 0;
    // The view options the grid follows.
    virtual bool IsGridIndexColumnOn() = 0;
    virtual bool IsGridLinesOn() = 0;
};
