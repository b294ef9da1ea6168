#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/async/BackgroundCall.h"

class IMibBrowser;
class CLogView;
class CMibDetailView;
class CPrompter;
class CTableEditCtrl;
class CMibNodeWrapper;
class CSnmpRead;
class CSnmpSet;

// The values of the selected node in a grid: one column for a scalar or a
// column, the accessible columns of a table, the index columns of an entry.
// Get fills rows, Set writes the edited cells, GetWalk only logs. Set writes
// only a value that Get filled in or the operator typed, and an empty one
// only once the operator has confirmed it. Each request starts its work
// and returns: the browser is held until the answer comes back; a
// cancelled read drops its answer, a cancelled Set goes on and the message
// log says its outcome.
class CMibDataView : public QWidget {
    Q_OBJECT
public:
    explicit CMibDataView(CPrompter& prompter, QWidget* parent = nullptr);

    void SetFrame(IMibBrowser* frame) { m_frame = frame; }
    void SetLogView(CLogView* view) { m_logView = view; }
    void SetDetailView(CMibDetailView* view) { m_detailView = view; }
    void SetGridLines(bool on);
    // The row numbers in the grid's vertical header.
    void SetIndexColumn(bool on);

    void ShowNode(CMibNodeWrapper* node);
    void GetValues();
    // Sends the Set of the shown values; `started` runs once it went out
    // (never when there is no value to set, the operator did not confirm an
    // empty one, or a write to the unit still runs). An empty value's
    // question may answer later.
    void SetValues(std::function<void()> started);
    void GetWalk();
    CTableEditCtrl& Grid() { return *m_grid; }
    // Hands an open cell editor's text to its cell and closes it.
    void CommitEdit();

public slots:
    void OnCellSelected(int row, int listColumn);
    // Enter in a cell editor writes at once; with more than the browsed
    // unit as targets the frame asks first.
    void OnEditEnded();

private:
    void AddNodeColumn(const CMibNodeWrapper& node);
    // Asks before `what` is set to an empty value; true on Yes.
    // The question before an empty value is set; `confirmed` runs on Yes.
    void ConfirmEmpty(const QString& what, std::function<void()> confirmed);
    void Log(const std::string& text);
    // A wait of the browser: it is held meanwhile; what the work throws
    // goes to the frame.
    fwwait::SWait Wait(const QString& what);
    // Sends `read` off the window's thread, the notice made of `doing`
    // with the node's label and the unit; `then` takes its answer.
    void Ask(const std::shared_ptr<CSnmpRead>& read, const char* doing, std::function<void(const CSnmpRead&)> then);
    // Fills the grid with the values `node` read.
    void Fill(const CMibNodeWrapper& node, const std::vector<std::string>& values);
    // Logs the unit's LastResult when the browser shows it.
    void ReadLastResult();
    // Sends `set` as a write; `written` marks the grid once the browsed
    // unit took it. False when it could not start.
    bool Write(const std::shared_ptr<CSnmpSet>& set, std::function<void(const std::vector<int>& failed)> written);
    QWidget* Browser();
    std::string UnitMac() const;

    CPrompter& m_prompter;
    CTableEditCtrl* m_grid;
    IMibBrowser* m_frame = nullptr;
    CLogView* m_logView = nullptr;
    CMibDetailView* m_detailView = nullptr;
    CMibNodeWrapper* m_node = nullptr;
    bool m_indexColumn = false;
};
