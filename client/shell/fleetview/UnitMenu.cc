// A unit's context menu: the type's actions by display name, the
// configuration-file commands and what the unit's state allows.
#include "client/shell/fleetview/UnitTemplate.h"

#include <algorithm>

#include <QMenu>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

namespace {

// Shapes the context menu that the base class loads for a unit. LoadContextMenu collects what the
// unit's record and type allow into a CUnitMenuState, SplitUnitActions takes the
// configuration-file actions out of the type's list, and AdjustUnitMenu applies the state to the
// popup. A type not known yet takes a shorter path: no actions, and a request to the view for the
// type. The order of m_actions ties the parts together, as the menu's entries are named by
// position and RunAction checks the same position against that list.
QAction* FindCommand(QMenu* menu, int commandId)
{
    for (QAction* action : menu->actions()) {
        // An invalid QVariant converts to 0, so without isValid an entry carrying no data would
        // match a command id of 0.
        if (action->data().isValid() && action->data().toInt() == commandId) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* found = FindCommand(action->menu(), commandId)) {
                return found;
            }
        }
    }
    return nullptr;
}

void EnableCommand(QMenu* menu, int commandId, bool enabled)
{
    // A command the menu does not hold is passed over, so callers need not know which entries were
    // loaded.
    if (QAction* action = FindCommand(menu, commandId)) {
        action->setEnabled(enabled);
    }
}

} // namespace

// The flag must match the list, since names are compared as exact text. With displayNames false,
// {"Reboot", "SaveConfig"} returns {"Reboot"} and sets only canSaveXml. The other actions keep
// their order.
std::vector<std::string> SplitUnitActions(std::vector<std::string> actions, bool displayNames, bool& canTransferToUnit,
                                          bool& canSaveXml, bool& canSaveScript)
{
    const auto take = [&actions](const char* name) {
        auto it = std::find(actions.begin(), actions.end(), name);
        if (it == actions.end()) {
            return false;
        }
        actions.erase(it);
        return true;
    };
    canTransferToUnit = take(displayNames ? "Download Config. File" : "DownloadConfig");
    canSaveXml = take(displayNames ? "Save Config. File" : "SaveConfig");
    // Taken out of the list without setting a flag, so it does not show up as an ordinary action.
    take(displayNames ? "Save Config. File with SNMP Specific" : "SaveConfigWithSnmpSpecific");
    canSaveScript = take(displayNames ? "Save TGX Config. Script" : "SaveTgxScript");
    return actions;
}

std::vector<std::string> CUnitTemplate::GetUnitActionLists(bool displayNames, bool& canTransferToUnit,
                                                           bool& canSaveXml, bool& canSaveScript)
{
    std::vector<std::string> names;
    // Known: the collection answers from what it holds.
    if (IsTypeKnown()) {
        // IsTypeKnown has already ruled out a null m_doc. For an unknown type the list stays empty
        // and the split sets all three flags to false.
        names = m_doc->GetAbstractionInfoCollection().GetUnitActionNames(m_unitId.m_unitType, displayNames);
    }
    return SplitUnitActions(std::move(names), displayNames, canTransferToUnit, canSaveXml, canSaveScript);
}

void AdjustUnitMenu(QMenu& popup, const CUnitMenuState& state)
{
    const QList<QAction*> entries = popup.actions();
    for (QAction* entry : entries) {
        if (entry->text() == "&Action" && entry->menu() != nullptr) {
            const QList<QAction*> sub = entry->menu()->actions();
            for (int p = 0; p < sub.size(); ++p) {
                // Entries are filled by position: with ten entries and three actions, 0 to 2 get
                // names and 3 to 9 are removed.
                if (p < static_cast<int>(state.actions.size())) {
                    sub[p]->setText(QString::fromStdString(state.actions[p].second) + "...");
                } else {
                    entry->menu()->removeAction(sub[p]);
                    // removeAction only detaches an entry from the menu; deleting it is a separate
                    // step.
                    delete sub[p];
                }
            }
        } else if (entry->text() == "Co&nfiguration File" && entry->menu() != nullptr) {
            if (state.excludeConfigurationFile) {
                popup.removeAction(entry);
                continue;
            }
            const QList<QAction*> sub = entry->menu()->actions();
            // The entries are addressed by position, so a change of their order in the menu must
            // be repeated here. With fewer than four, none is touched.
            if (sub.size() >= 4) {
                sub[1]->setEnabled(state.canTransferToUnit);
                sub[2]->setEnabled(state.canSaveXml);
                sub[3]->setEnabled(state.canSaveScript);
                // This can only disable: otherwise the first entry keeps the state it was loaded
                // with.
                if (state.excludeUploadConfig || !state.typeKnown) {
                    sub[0]->setEnabled(false);
                }
            }
        }
    }
    if (state.loaded && state.online) {
        EnableCommand(&popup, kCmdSnmpV3Users, state.snmpVersion == 3 && !state.excludeSnmpV3Menu && state.typeKnown);
    }
    if (state.online) {
        EnableCommand(&popup, kCmdTelnet, state.telnet);
        EnableCommand(&popup, kCmdBrowser, state.browser);
    }
}

QMenu* CUnitTemplate::LoadContextMenu()
{
    QMenu* popup = CTreeItemTemplate::LoadContextMenu();
    // A derived item that gives another menu id gets its menu unadjusted. The qualified call also
    // refreshes m_record, which the state below is read from.
    if (popup == nullptr || GetMenuId() != CUnitTemplate::GetMenuId()) {
        return popup;
    }
    CUnitMenuState state;
    state.loaded = m_record.GetLoadState() == CUnitData::kLoaded;
    state.online = m_record.IsOnline();
    state.snmpVersion = m_record.GetRecord().lSnmpVersion;
    if (!IsTypeKnown()) {
        // The menu opens at once, on the item clicked: what depends on the
        // type stays greyed until its descriptions come.
        m_actions.clear();
        state.typeKnown = false;
        if (m_view != nullptr) {
            m_view->WantUnitType(m_unitId.m_unitType);
        }
        // state.actions is still empty, so the Action submenu loses all its entries.
        AdjustUnitMenu(*popup, state);
        GreyMissingCommands(*popup, Host());
        return popup;
    }
    // Names and display names come in the same order from the server; the
    // configuration-file actions leave both lists by name, so each display
    // name stays with its own action whatever text the server gives it.
    std::vector<std::string> names;
    std::vector<std::string> shown;
    if (m_doc != nullptr) {
        names = m_doc->GetAbstractionInfoCollection().GetUnitActionNames(m_unitId.m_unitType, false);
        shown = m_doc->GetAbstractionInfoCollection().GetUnitActionNames(m_unitId.m_unitType, true);
    }
    // Split by internal name, on a copy: the full list is still needed below to find each action's
    // index in shown.
    const std::vector<std::string> kept =
        SplitUnitActions(names, false, state.canTransferToUnit, state.canSaveXml, state.canSaveScript);
    m_actions.clear();
    std::vector<bool> used(names.size(), false);
    for (const std::string& name : kept) {
        for (size_t i = 0; i < names.size(); ++i) {
            // The used marks keep duplicates apart: for {"A", "B", "A"} the first "A" takes index
            // 0 and the second index 2, each with its own display name.
            if (!used[i] && names[i] == name) {
                used[i] = true;
                m_actions.emplace_back(name, i < shown.size() ? shown[i] : name);
                break;
            }
        }
    }
    // Sorted only after pairing, since the indexes match the server's order. Actions with equal
    // display names keep that order.
    std::stable_sort(m_actions.begin(), m_actions.end(),
                     [](const ActionPair& a, const ActionPair& b) { return a.second < b.second; });
    // Copied after the sort, so that the entry at position p stands for m_actions[p] when
    // RunAction gets its index.
    state.actions = m_actions;
    state.excludeConfigurationFile = Supports("ExcludeConfigurationFile");
    state.excludeUploadConfig = Supports("ExcludeUploadConfig");
    state.excludeSnmpV3Menu = Supports("ExcludeSNMPV3UnitSettingsMenu");
    state.telnet = Supports("IDL:VxCore/TelnetSession:1.0");
    state.browser = Supports("IDL:VxCore/InternetBrowser:1.0");
    AdjustUnitMenu(*popup, state);
    GreyMissingCommands(*popup, Host());
    return popup;
}
