#pragma once

#include <string>
#include <vector>

#include "client/pages/GroupItem.h"

// The Codec Activation item, made by the Port item: flags G711, G723G729,
// G726, G729.
class CCodecActivationTemplate : public CGroupItem {
public:
    enum { kG711, kG723G729, kG726, kG729 };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 20; }
    std::string GetLabel() override { return "Codec Activation"; }
    int GetViewIndex() override;
    void Edit() override;
};

// One codec column of the dialog and the page: the table and member it
// shows, its title, its tab on the page and its first width in the grid.
struct SCodecColumn {
    int table;
    const std::string* member;
    const char* title;
    int tab;
    int width;
};
// The columns the supported tables give, in the order PCMU, PCMA,
// G.723.1, G.729 AB (from the G729 table when there is one), the four
// G.726; `layout` (1 to 4) names the arrangement, `pageWidth` the page's.
std::vector<SCodecColumn> CodecColumns(const std::vector<bool>& flags, int& layout, int& pageWidth);
// Port rows: the most rows of the G711, G723G729 and G726 tables (the
// G729 table's count only when it is the only one).
int CodecRowCount(const std::vector<bool>& flags, const int counts[4]);
