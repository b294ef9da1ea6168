#pragma once

#include <functional>
#include <memory>
#include <string>

class CCorbaException;
class CFilter;
class CHierarchy;
class CUnitId;

namespace fwwait {
class CWorkOwner;
}

// What the fleet views ask of the connection window around them (child
// frame, main frame, application). The window owns the current hierarchy
// and filter; the pointers it hands out stay valid until it changes them.
class IFleetViewHost {
public:
    // Label of a unit item (ViewOption): MAC address, friendly name, IP
    // address, SNMP sysName.
    enum { kLabelMac = 0, kLabelFriendlyName = 1, kLabelIp = 2, kLabelSysName = 3 };

    virtual ~IFleetViewHost() = default;

    // Current hierarchy and filter of the connection window; null when none.
    virtual CHierarchy* GetCurrentHierarchy() = 0;
    virtual const CFilter* GetCurrentFilter() = 0;
    // The root's refresh: the window looks its hierarchy and filter up again
    // by name after the document reloaded.
    virtual void ReapplyHierarchy() = 0;
    virtual void ReapplyFilter() = 0;

    // Settings.
    virtual int GetViewOption() = 0;
    virtual bool IsIconTreeOptionOn() = 0;
    virtual bool IsEditionRefreshDataOn() = 0;
    virtual bool IsShowUnitsOn() = 0;

    // Application wait cursor, nested.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // Main frame progress bar.
    virtual void ProgressStart(int steps) = 0;
    virtual void ProgressStep() = 0;
    virtual void ProgressEnd() = 0;

    // A CORBA failure that reached a view's event handler: the host owns the
    // exception from here (shows it, offers to reconnect, deletes it).
    virtual void HandleCorbaException(CCorbaException* e) = 0;

    // The root's "Properties..." (server information dialog).
    virtual void ShowServerProperties() = 0;
    // A unit item or folder command whose dialog or operation lives in the
    // window around the tree (unit properties, SNMP dialogs, actions, MIB
    // browser, auto-detection, ...). False when the host has none yet; the
    // view then tells the operator so.
    virtual bool RunUnitCommand(int commandId, const CUnitId& unit) = 0;
    virtual bool RunFolderCommand(int commandId, const std::string& subnetPrefix) = 0;
    // Whether the window has the dialog or operation behind a delegated
    // command; the menus grey the others, so they never promise one.
    virtual bool HasCommand(int commandId) = 0;
    // The root's Refresh: the window reloads its document and lays the tree
    // out again, keeping what was open and selected.
    virtual void RefreshDocument() = 0;
    // Work that waits on units, one unit per step, off the GUI thread:
    // `work` (index) runs on a worker, `done` (index) then on the GUI
    // thread, with the progress bar and a Cancel that stops before the next
    // unit; `finished` (cancelled) closes it on the GUI thread. Nothing runs
    // once the window has gone. False (and nothing starts) while another
    // such loop runs in this window.
    virtual bool RunUnitLoop(int count, std::function<void(int)> work, std::function<void(int)> done,
                             std::function<void(bool)> finished) = 0;
    // While a unit loop runs, its steps may delete items: a fill that holds
    // items then serves no events in between.
    virtual bool IsUnitLoopRunning() const { return false; }
    // Shows the per-unit result lines of an operation under a title.
    virtual void ShowMessageLog(const std::string& title, const std::string& lines) = 0;
    // The owner of the window's background work: what is said of work that
    // outlives its view goes through it.
    virtual std::shared_ptr<fwwait::CWorkOwner> WorkOwner() = 0;
};
