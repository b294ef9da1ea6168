#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include <QPainter>

#include "client/model/UnitData.h"
#include "client/pages/TableRows.h"
#include "client/session/UnitInfo.h"
#include "client/shell/fleetview/PageDrawing.h"

class CFleetwardenClientDoc;
class CLeftView;

namespace fwwait {
class CWaitNotice;
}

// The read-only page of one settings group: copies of the unit's
// abstractions, taken off the GUI thread when the item is selected, drawn
// as a report.
class CGroupPage : public CPageView {
public:
    explicit CGroupPage(QWidget* parent);
    ~CGroupPage() override;

    // Starts the read of the copies the flags call for and returns at once:
    // the page says "Reading…" until they (or the failure) arrive. On their
    // arrival `wanted` is asked: a read its item no longer wants (the item
    // no longer selected, its unit gone from the tree) is dropped, as is a
    // read a later Load or a Cancel replaced. `shown` runs once the copies
    // are in place.
    void Load(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags,
              std::function<bool()> wanted = {}, std::function<void()> shown = {});
    // A read is under way: the page says "Reading…".
    bool IsReading() const { return m_readState == kReading; }
    // Gives up the read under way, as its notice's Cancel does: the page
    // says it was not read, and the copies, when they come, are dropped.
    void CancelRead();
    // A command's wait on the window (an Edit of the page's group, as a
    // double click starts it) stands for the read under way: the page's
    // notice goes, and none comes for that read; its Cancel is the one.
    void LeaveNoticeToCommand();
    void SetTreeView(CLeftView* tree) { m_tree = tree; }
    const CUnitId& GetUnitId() const { return m_unitId; }
    // The flags of the last load, as the page may have narrowed them.
    const std::vector<bool>& GetFlags() const { return m_flags; }

protected:
    // Puts the copies a read took in place, on the GUI thread and only on a
    // page still there, so a paint meanwhile draws the old copies whole.
    using Commit = std::function<void(CGroupPage& page)>;
    // Runs on a worker thread: takes copies from the document's collection.
    // A plain function: the page may be deleted before it ends (its window
    // closed), so it holds nothing of the page.
    using Reader = Commit (*)(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    virtual Reader GetReader() const = 0;
    // A Commit from `put`, which takes the page as the class that read.
    template <class Page, class Put>
    static Commit CommitTo(Put put)
    {
        return [put = std::move(put)](CGroupPage& page) { put(static_cast<Page&>(page)); };
    }
    bool Flag(size_t index) const { return index < m_flags.size() && m_flags[index]; }
    // A copy read with `get` when flag `index` is set, a blank one otherwise.
    template <class H, class Get>
    static std::shared_ptr<H> ReadCopy(const std::vector<bool>& flags, size_t index, Get&& get)
    {
        auto copy = std::make_shared<H>();
        if (index < flags.size() && flags[index]) {
            *copy = get();
        }
        return copy;
    }
    // The rows of a table read with `count` and `get` when flag `index` is
    // set, none otherwise.
    template <class H, class Count, class Get>
    static std::shared_ptr<std::vector<H>> ReadRows(const std::vector<bool>& flags, size_t index, Count&& count,
                                                    Get&& get)
    {
        auto rows = std::make_shared<std::vector<H>>();
        if (index < flags.size() && flags[index]) {
            *rows = ReadTableRows(count, get);
        }
        return rows;
    }
    // What a section of the page draws from, as read: a copy's address
    // (null for one the flags did not ask for) or a table's rows.
    struct SSectionReads {
        bool read = false;
        bool unread = false;
    };
    static void CountRead(SSectionReads& reads, const CUnitData* copy)
    {
        if (copy != nullptr) {
            (copy->GetLoadState() == CUnitData::kLoaded ? reads.read : reads.unread) = true;
        }
    }
    template <class H>
    static void CountRead(SSectionReads& reads, const std::vector<H>& rows)
    {
        for (const H& row : rows) {
            CountRead(reads, &row);
        }
    }
    // A section's heading: a heading band, or a row in the bold text font.
    struct SHeading {
        SHeading(const char* text_, bool bold_ = false) : text(text_), bold(bold_) {}
        const char* text;
        bool bold;
    };
    // A section drawn from `copies`: its heading, then true when its rows
    // are to be drawn, as something of it was read (what was not shows its
    // getters' "n/a"). When nothing of it could be read, a line in place of
    // its rows says so, and the other sections draw what they read. While
    // the page reads, or its read was cancelled or failed, or the unit is
    // gone, the first section says so once and none draws.
    template <class... Copies>
    bool DrawSection(QPainter& painter, QRect& row, SHeading heading, const Copies&... copies) const
    {
        SSectionReads reads;
        (CountRead(reads, copies), ...);
        return DrawSection(painter, row, heading, reads);
    }
    bool DrawSection(QPainter& painter, QRect& row, SHeading heading, SSectionReads reads) const;
    // The address of `copy` when flag `index` asked for it, null otherwise.
    template <class H>
    const H* Asked(size_t index, const H& copy) const
    {
        return Flag(index) ? &copy : nullptr;
    }
    // A table row in the bold text font; the font is put back after it.
    template <class... Cells>
    static void DrawBoldRow(QPainter& painter, const char* label, QRect& row, Cells... cells)
    {
        const QFont text = painter.font();
        QFont bold = text;
        bold.setBold(true);
        painter.setFont(bold);
        DrawTableRow(painter, label, row, cells...);
        painter.setFont(text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void BeginDrawPass() override { m_readStateDrawn = false; }

    CUnitId m_unitId;
    std::vector<bool> m_flags;

private:
    // The last load found the unit deleted from the server.
    bool m_unitRemoved = false;
    // A load waits on the unit: its groups say so in place of the copies,
    // which are another load's; or its read was cancelled, or failed.
    enum EReadState { kShown, kReading, kCancelled, kFailed };
    EReadState m_readState = kShown;
    // The read whose copies the page would keep; a later Load or a Cancel
    // moves it on, and what an older read brings is dropped.
    std::uint64_t m_readTicket = 0;
    // The read whose notice a command's wait shows instead.
    std::uint64_t m_noticeLeftTicket = 0;
    QString m_readWhat;
    std::string m_readFailure;
    // After a moment of reading, while the page is shown: what is read,
    // with Cancel. The window stays usable meanwhile.
    QPointer<fwwait::CWaitNotice> m_notice;
    void ShowNotice(std::uint64_t ticket);
    void EndNotice();
    // The page draws no section: it reads, its read did not end in copies,
    // or the unit is gone. Said once a drawing pass.
    bool DrawReadState(QPainter& painter, QRect& row) const;
    mutable bool m_readStateDrawn = false;
    CLeftView* m_tree = nullptr;
};

// The bold text font while in scope: a page's heading rows.
class CBoldText {
public:
    explicit CBoldText(QPainter& painter) : m_painter(painter), m_font(painter.font())
    {
        QFont bold = m_font;
        bold.setBold(true);
        painter.setFont(bold);
    }
    ~CBoldText() { m_painter.setFont(m_font); }
    CBoldText(const CBoldText&) = delete;
    CBoldText& operator=(const CBoldText&) = delete;

private:
    QPainter& m_painter;
    QFont m_font;
};

// The rows of a table abstraction, read with its count and get operations;
// false when one of them could not be read.
template <class Holder, class Count, class Get>
bool ReadGroupRows(std::vector<Holder>& rows, Count&& count, Get&& get)
{
    rows.clear();
    const int n = count();
    bool ok = true;
    for (int r = 0; r < n; ++r) {
        rows.push_back(get(r));
        ok = ok && rows.back().GetLoadState() == CUnitData::kLoaded;
    }
    return ok;
}
