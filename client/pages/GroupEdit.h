#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "client/controls/UnitApply.h"
#include "client/pages/GroupDialog.h"

class CGroupItem;

// What one group's Edit adds to the shared flow. The flow goes on after the
// item's Edit() has returned, its reads and writes on workers: the dialog
// and whatever the functions below capture by reference belong to the edit.
// Make() builds the dialog here; Keep() keeps a copy and returns a reference
// to it, and a lambda that captures that reference by reference refers to
// the copy, which lives as long as the edit. Made by NewGroupEdit(), freed
// on the GUI thread whichever thread lets it go last.
struct SGroupEdit {
    template <class D, class... A>
    D& Make(A&&... args)
    {
        auto* made = new D(std::forward<A>(args)...);
        m_dialog.reset(made);
        return *made;
    }
    template <class T>
    T& Keep(T value)
    {
        auto kept = std::make_shared<T>(std::move(value));
        m_kept.push_back(kept);
        return *kept;
    }
    CGroupDialog& Dialog() const { return *m_dialog; }

private:
    // Declared first, gone last: the functions only refer to it.
    std::unique_ptr<CGroupDialog> m_dialog;
    std::vector<std::shared_ptr<void>> m_kept;

public:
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
    // notified and the page is read again (the window held meanwhile).
    int settleMs = 0;
};

std::shared_ptr<SGroupEdit> NewGroupEdit();

// The Edit flow of every group: refresh before the edit, read the copies
// afresh from the unit, run the dialog, then on OK apply to the target units
// off the GUI thread (progress and Cancel), show the result lines under
// `title`, notify the targets' items and refresh the selection. Returns at
// once; each step follows the previous one's end while the tree view
// stands, and the unit's child items wait for the end of the Edit.
void RunGroupEdit(CGroupItem& item, std::shared_ptr<SGroupEdit> edit, const std::string& title);
