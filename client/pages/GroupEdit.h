#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "client/controls/UnitApply.h"

class CGroupDialog;
class CGroupItem;

// What one group's Edit adds to the shared flow.
struct SGroupEdit {
    // Copies the supported abstractions into the dialog (off the GUI
    // thread), each read from the unit, not from the cache the pages draw
    // from; false when one of them could not be read.
    std::function<bool()> read;
    // Optional, on the GUI thread once the read is over (whatever it
    // answered): what the read found that the item keeps.
    std::function<void()> afterRead;
    // After OK: the writes, in order, from the dialog's copies.
    std::function<std::vector<SGroupWrite>()> writes;
    // Milliseconds the units are given to take the writes before they are
    // notified and the page is read again (under the wait cursor, the
    // windows still painting).
    int settleMs = 0;
};

// The Edit flow of every group: refresh before the edit, read the copies
// afresh from the unit, run the dialog, then on OK apply to the target units
// off the GUI thread (progress and Cancel), show the result lines under
// `title`, notify the targets' items and refresh the selection.
void RunGroupEdit(CGroupItem& item, CGroupDialog& dialog, const SGroupEdit& spec, const std::string& title);
