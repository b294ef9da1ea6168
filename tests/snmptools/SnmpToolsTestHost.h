#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "client/controls/UnitPlacement.h"
#include "client/async/BackgroundCall.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "client/snmptools/UnitDestinationChoice.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

// Serves events until every wait started has come back or was dropped: the
// tools' commands return before their work ends.
inline void SettleWaits(fwwait::CWorkOwner& work)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(fwtest::ServeUntil([&work] { return work.Pending() == 0; }));
}

// The window around the SNMP tools, scripted: nested dialogs answered by
// `runDialog`, pass phrases by `oldPass`/`newPass`, the target choice by
// `targets` (or, given a unit tree, by the target-unit dialog through
// `runDialog`; with neither, no target choice is offered); message logs,
// settings and every question recorded.
class CTestHost : public ISnmpToolsHost {
public:
    // The waits run under `owner`: the test's own, or that of the window
    // around the tools (a fleet tree's host) when the test has one.
    explicit CTestHost(
        std::shared_ptr<fwwait::CWorkOwner> owner = fwwait::CWorkOwner::Make(fwwait::CSynchronizer::Make()))
        : work(std::move(owner))
    {
    }
    // The test's own host, which outlives the test's waits.
    std::shared_ptr<ISnmpToolsHost> Share() override { return std::shared_ptr<ISnmpToolsHost>(this, [](ISnmpToolsHost*) {}); }
    CPrompter& Prompter() override { return prompterInUse != nullptr ? *prompterInUse : prompter; }
    fwwait::CWorkOwner& Work() override { return *work; }
    void OpenDialog(QDialog* dialog, fwdialog::Done done) override
    {
        fwdialog::Scripted([this](QDialog& d) { return RunDialog(d); })(dialog, std::move(done));
    }
    int RunDialog(QDialog& dialog)
    {
        ++dialogsRun;
        return runDialog ? runDialog(dialog) : QDialog::Rejected;
    }
    void AskPassPhrase(QWidget*, bool oldAsked, int minimumLength, const char* explanation,
                       PassPhrasesGiven given) override
    {
        passPhraseAsks.push_back(std::string(explanation) + (oldAsked ? " (old asked)" : "") + " min " +
                                 std::to_string(minimumLength));
        if (answerPassPhrase && given) given(oldPass, newPass);
    }
    void ShowMessageLog(const QString& title, const std::vector<QString>& lines) override
    {
        logTitles.push_back(title.toStdString());
        std::vector<std::string> l;
        for (const QString& line : lines) l.push_back(line.toStdString());
        logs.push_back(l);
        if (onLog) onLog();
    }
    void ChooseTargetUnits(QWidget*, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                           const std::vector<CUnitId>& initial, TargetsChosen chosen) override
    {
        ++targetChoices;
        offered = candidates;
        if (treeView != nullptr) {
            ChooseUnitDestinations(
                *work, *treeView, [this](QDialog* d, fwdialog::Done done) { OpenDialog(d, std::move(done)); }, nullptr,
                unit, candidates, initial, std::move(chosen));
            return;
        }
        if (targets.empty()) return;
        std::vector<CUnitId> picked(1, unit);
        for (const CUnitId& t : targets) {
            if (t.m_macAddress != unit.m_macAddress) picked.push_back(t);
        }
        if (chosen) chosen(picked);
    }
    // As the client's host: only over a unit tree (or a scripted choice
    // standing in for one).
    bool CanChooseTargetUnits() override { return treeView != nullptr || !targets.empty(); }
    uint32_t GetDword(const char* name) override { return dwords.count(name) ? dwords[name] : 0; }
    void SetDword(const char* name, uint32_t value) override { dwords[name] = value; }
    QString GetString(const char* name) override { return strings.count(name) ? strings[name] : QString(); }
    void SetString(const char* name, const QString& value) override { strings[name] = value; }
    bool IsGridIndexColumnOn() override { return gridIndexColumn; }
    bool IsGridLinesOn() override { return true; }

    const std::shared_ptr<fwwait::CWorkOwner> work;
    CScriptedPrompter prompter;
    // In place of `prompter` when set (before the dialogs that take it).
    CPrompter* prompterInUse = nullptr;
    std::function<int(QDialog&)> runDialog;
    int dialogsRun = 0;
    bool answerPassPhrase = true;
    std::string oldPass;
    std::string newPass;
    std::vector<std::string> passPhraseAsks;
    std::vector<std::string> logTitles;
    std::vector<std::vector<std::string>> logs;
    // Runs while a message log is open.
    std::function<void()> onLog;
    std::vector<CUnitId> targets;
    IUnitPlacement* treeView = nullptr;
    std::vector<CUnitId> offered;
    int targetChoices = 0;
    std::map<std::string, uint32_t> dwords;
    std::map<std::string, QString> strings;
    bool gridIndexColumn = false;
};
