#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/session/CorbaException.h"

class CDlgFrame;
class CLogView;
class CMibDetailView;
class CPrompter;
class CTableEditCtrl;
class CMibNodeWrapper;
class CSnmpSet;

// The values of the selected node in a grid: one column for a scalar or a
// column, the accessible columns of a table, the index columns of an entry.
// Get fills rows, Set writes the edited cells, GetWalk only logs. Set writes
// only a value that Get filled in or the operator typed, and an empty one
// only once the operator has confirmed it.
class CMibDataView : public QWidget {
    Q_OBJECT
public:
    explicit CMibDataView(CPrompter& prompter, QWidget* parent = nullptr);

    void SetFrame(CDlgFrame* frame) { m_frame = frame; }
    void SetLogView(CLogView* view) { m_logView = view; }
    void SetDetailView(CMibDetailView* view) { m_detailView = view; }
    void SetGridLines(bool on);
    // The row numbers in the grid's vertical header.
    void SetIndexColumn(bool on);

    void ShowNode(CMibNodeWrapper* node);
    void GetValues();
    // False when nothing was sent: no value to set, or the operator did not
    // confirm an empty one.
    bool SetValues();
    void GetWalk();
    CTableEditCtrl& Grid() { return *m_grid; }
    // Hands an open cell editor's text to its cell and closes it.
    void CommitEdit();
    // A Set whose wait was cancelled still runs: the browser must stay.
    bool IsWriting() const { return m_writing; }

signals:
    // The Set that went on after its wait was cancelled is over.
    void WriteEnded();

public slots:
    void OnCellSelected(int row, int listColumn);
    // Enter in a cell editor writes at once; with more than the browsed
    // unit as targets the frame asks first.
    void OnEditEnded();

private:
    void AddNodeColumn(const CMibNodeWrapper& node);
    std::string GetLastResultLine();
    // Asks before `what` is set to an empty value; true on Yes.
    bool ConfirmEmpty(const QString& what);
    void Log(const std::string& text);
    // Runs `request` under the wait rule, the notice made of `doing` with
    // the node's label and the unit; a cancel is logged and leaves as
    // CWaitCancelled once the request is over.
    bool Request(const std::function<bool(std::string& result)>& request, std::string& result,
                 const char* doing = "Reading %1 from unit %2\u2026");
    // What a Set's worker leaves; read on the window's thread once it ended.
    struct CWriteOutcome {
        QString what;
        std::function<void(const std::vector<int>& failed)> written;
        bool ok = false;
        std::string result;
        std::vector<int> failed;
        std::unique_ptr<CCorbaException> failure;
        bool ended = false;      // the window's thread was told
        bool abandoned = false;  // its wait was cancelled
    };
    // Sends `set` as a write; `written` marks the grid once it succeeded.
    void Write(const std::shared_ptr<CSnmpSet>& set, const std::function<void(const std::vector<int>& failed)>& written);
    void EndWrite(CWriteOutcome& outcome);
    QWidget* Browser();
    std::string UnitMac() const;
    // Fills the grid with `node`'s values; false for a node without values.
    bool GetValuesOf(CMibNodeWrapper* node, std::string& result);

    CPrompter& m_prompter;
    CTableEditCtrl* m_grid;
    CDlgFrame* m_frame = nullptr;
    CLogView* m_logView = nullptr;
    CMibDetailView* m_detailView = nullptr;
    CMibNodeWrapper* m_node = nullptr;
    bool m_indexColumn = false;
    bool m_writing = false;
};
