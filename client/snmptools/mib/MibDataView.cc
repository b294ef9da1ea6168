/*
 * Shows the selected MIB node as a grid and runs its Get, Set and Walk. ShowNode keeps the node
 * and builds its columns; GetValues, SetValues and GetWalk have that node prepare a request, and
 * Ask or Write sends it as background work. The answer comes back to a lambda that updates the
 * grid or the log and then calls ReadLastResult. Requests need the frame to be set, as the owner
 * of the work comes from it. m_node is not owned and may be null, which the commands treat as
 * nothing to do.
 */
#include "client/snmptools/mib/MibDataView.h"

#include <QAbstractItemDelegate>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"
#include "common/qt/Prompter.h"

#include "client/snmptools/mib/LogView.h"
#include "client/snmptools/mib/MibBrowser.h"
#include "client/snmptools/mib/MibDetailView.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/SnmpHelper.h"
#include "client/snmptools/ToolText.h"

QWidget* CMibDataView::Browser() { return m_frame != nullptr ? m_frame->BrowserWidget() : this; }

std::string CMibDataView::UnitMac() const
{
    return m_frame != nullptr ? m_frame->GetSnmpHelper().GetUnit().GetMacAddress() : std::string();
}

CMibDataView::CMibDataView(CPrompter& prompter, QWidget* parent)
    : QWidget(parent), m_prompter(prompter), m_grid(new CTableEditCtrl(prompter, this))
{
    m_grid->Setup(true, true, QColor(255, 0, 0), Qt::white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    connect(m_grid, &CTableEditCtrl::CellSelected, this, &CMibDataView::OnCellSelected);
    connect(m_grid, &CTableEditCtrl::EditEnded, this, &CMibDataView::OnEditEnded);
}

void CMibDataView::SetGridLines(bool on) { m_grid->SetGridLines(on); }

// Only stored: the grid follows at the next ShowNode.
void CMibDataView::SetIndexColumn(bool on) { m_indexColumn = on; }

void CMibDataView::CommitEdit()
{
    if (!m_grid->IsEditing()) return;
    // The open editor is the index widget of the current cell; without one there is nothing to
    // commit.
    QWidget* editor = m_grid->indexWidget(m_grid->currentIndex());
    if (editor == nullptr) return;
    // The view's own commit and close, as a focus change would do them.
    QMetaObject::invokeMethod(m_grid, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(m_grid, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

void CMibDataView::Log(const std::string& text)
{
    if (m_logView != nullptr) m_logView->AppendMarkup(text);
}

void CMibDataView::AddNodeColumn(const CMibNodeWrapper& node)
{
    // An enumerated node's cells are picked from its labels.
    QStringList choices;
    for (const CSnmpVarBind& e : node.GetEnumerations()) choices << Q(e.GetOid());
    m_grid->InsertColumn(Q(node.GetLabel()), node.HasEnumerations() ? &choices : nullptr, 150, !node.IsSettable(),
                         ECellType::typeText);
}

void CMibDataView::ShowNode(CMibNodeWrapper* node)
{
    m_node = node;
    const bool scalar = node != nullptr && node->GetImage() == CMibNodeWrapper::kImageScalar;
    // The row numbers live in the grid's header; turning them on or off
    // resets the grid as well.
    m_grid->SetIndexColumn(m_indexColumn && !scalar);
    m_grid->Model().ResetGrid();
    // Other images leave the grid without columns. m_node is already set by then, so GetWalk still
    // has a node to work on.
    if (node == nullptr || node->GetImage() < 2 || node->GetImage() > 6) return;
    switch (node->GetImage()) {
    case CMibNodeWrapper::kImageScalar:
        if (node->IsAccessible()) {
            AddNodeColumn(*node);
            m_grid->AutoSizeColumn(0);
        }
        break;
    case CMibNodeWrapper::kImageTable:
        if (!node->GetChildren().empty()) {
            // The columns hang under the table's first child, not under the table itself, hence
            // the extra step down. The accessible ones are added in this order, and Fill lays out
            // the values by it.
            for (const auto& column : node->GetChildren().front()->GetChildren()) {
                if (column->IsAccessible()) AddNodeColumn(*column);
            }
        }
        break;
    case CMibNodeWrapper::kImageEntry:
        for (const auto& column : node->GetChildren()) {
            if (column->GetImage() == CMibNodeWrapper::kImageIndexColumn) AddNodeColumn(*column);
        }
        break;
    default:
        if (node->IsAccessible()) {
            AddNodeColumn(*node);
            m_grid->AutoSizeColumn(m_grid->Model().GetDataColumnCount() - 1);
        }
    }
}

fwwait::SWait CMibDataView::Wait(const QString& what)
{
    // Reads and writes both get their wait here, so a failure has one way out: the frame, which
    // may pass a lost session on to the dialog, or the log when there is no frame.
    return fwwait::SWait{this, Browser(), what, [this](fwwait::CFailure& failure) {
                             if (m_frame != nullptr) {
                                 m_frame->OnFailure(failure);
                             } else {
                                 Log("<r>" + failure.Text() + "<n>\r\n");
                             }
                         }};
}

// The request holds copies only (see CSnmpRead): a cancel lets it run on
// after the browser is gone, and drops its answer.
void CMibDataView::Ask(const std::shared_ptr<CSnmpRead>& read, const char* doing,
                       std::function<void(const CSnmpRead&)> then)
{
    // The two-argument arg() fills both places in one pass, so a label that contained "%2" would
    // not be replaced by the unit's address.
    const QString what = QString(doing).arg(Q(m_node->GetLabel()), Q(UnitMac()));
    fwwait::Read(
        m_frame->Work(), Wait(what),
        [read] {
            read->Send();
            // Request and answer are the same object, so then() sees whatever Send() left in it.
            return read;
        },
        [then](const std::shared_ptr<CSnmpRead>& answer) { then(*answer); });
}

void CMibDataView::ReadLastResult()
{
    // Called after each answered Get, Walk and Set, so the option and the unit's support are
    // tested here rather than by the callers.
    if (m_frame == nullptr || !m_frame->IsLastResultEnabled() || !m_frame->IsLastResultSupported()) return;
    // A read of the server's copies: the worker holds only the document
    // (which outlives its workers) and a copy of the unit.
    CFleetwardenClientDoc* document = m_frame->GetSnmpHelper().GetDocument();
    const CUnitId unit = m_frame->GetSnmpHelper().GetUnit();
    fwwait::Read(
        m_frame->Work(), Wait(QString("Reading LastResult from unit %1\u2026").arg(Q(unit.GetMacAddress()))),
        [document, unit] { return CSnmpHelper::GetLastResultText(document, unit); },
        [this](const std::string& text) { Log("LastResult = " + text + "\n"); });
}

void CMibDataView::GetValues()
{
    if (m_node == nullptr) return;
    // Cleared before the request, so old values cannot be taken for new ones while it runs; after
    // a failure or a cancel the grid stays empty.
    m_grid->Model().DeleteAllRows();
    CMibNodeWrapper* node = m_node;
    const std::shared_ptr<CSnmpRead> read = node->PrepareGet();
    if (read == nullptr) return;
    Ask(read, "Reading %1 from unit %2\u2026", [this, node](const CSnmpRead& answer) {
        std::vector<std::string> values;
        std::string result;
        if (node->TakeGet(answer, values, result)) Fill(*node, values);
        Log(result);
        ReadLastResult();
    });
}

void CMibDataView::Fill(const CMibNodeWrapper& node, const std::vector<std::string>& values)
{
    CTableEditModel& model = m_grid->Model();
    if (node.GetImage() != CMibNodeWrapper::kImageTable) {
        for (const std::string& v : values) model.AddRow({Q(v)});
        m_grid->AutoSizeColumn(0);
        return;
    }
    // Values come row by row. With 3 columns, 6 values make two rows, from values 0 to 2 and 3 to
    // 5, while 7 are refused rather than shown shifted. Testing for zero columns first keeps the
    // remainder from dividing by zero.
    const size_t columns = static_cast<size_t>(model.GetDataColumnCount());
    if (columns == 0 || values.size() % columns != 0) {
        Log("<r>ERROR: Wrong number of values received<n>\r\n");
        return;
    }
    for (size_t i = 0; i < values.size(); i += columns) {
        QStringList row;
        for (size_t c = 0; c < columns; ++c) row << Q(values[i + c]);
        model.AddRow(row);
    }
}

void CMibDataView::ConfirmEmpty(const QString& what, std::function<void()> confirmed)
{
    // Anything but Yes drops the Set, and so does the view going away before the answer.
    m_prompter.Ask(this, QString("%1 will be set to an empty value. Do you want to continue?").arg(what), QString(),
                   CPrompter::kQuestion, CPrompter::kYesNoDefaultNo,
                   [self = QPointer<CMibDataView>(this), confirmed = std::move(confirmed)](CPrompter::EAnswer answer) {
                       if (answer == CPrompter::kAnswerYes && self) confirmed();
                   });
}

// The texts to write are copied before any question is asked, so a later edit does not change what
// was confirmed. The callback started runs only when Write returns true, which is how CDlgFrame
// learns of a Set that began.
void CMibDataView::SetValues(std::function<void()> started)
{
    if (m_node == nullptr) return;
    CMibNodeWrapper* node = m_node;
    const int image = node->GetImage();
    CTableEditModel& model = m_grid->Model();
    if (image == CMibNodeWrapper::kImageScalar) {
        // Without a row nothing was read or typed: an empty text here is no
        // value of the operator's.
        if (model.GetRowCount() == 0) {
            m_prompter.MessageBox(this, "No value to set. Use Get first, then change the value in the grid.",
                                  QString(), CPrompter::kInformation, CPrompter::kOk);
            return;
        }
        const std::string text = model.GetCellText(0, 0).toStdString();
        auto set = [this, node, text, started] {
            // The question's answer may come after another node was shown.
            if (m_node != node) return;
            m_grid->AutoSizeColumn(0);
            const std::shared_ptr<CSnmpSet> request = node->PrepareScalarSet(text);
            if (request == nullptr) return;
            if (Write(request, [this](const std::vector<int>&) { m_grid->Model().ClearModifiedCells(); }) && started) {
                started();
            }
        };
        if (text.empty()) {
            ConfirmEmpty(Q(node->GetLabel()), std::move(set));
        } else {
            set();
        }
        return;
    }
    if (image == CMibNodeWrapper::kImageTable || image == CMibNodeWrapper::kImageColumn ||
        image == CMibNodeWrapper::kImageIndexColumn) {
        // Only changed cells are sent, so the others are not written back to the unit.
        if (model.GetModifiedCells().empty()) return;
        // The grid's columns are data columns: the row numbers are in its
        // header, so no shift.
        const std::vector<std::pair<int, int>> cells = model.GetModifiedCells();
        std::vector<std::string> texts;
        int empty = 0;
        for (const auto& cell : cells) {
            texts.push_back(model.GetCellText(cell.first, cell.second).toStdString());
            if (texts.back().empty()) ++empty;
        }
        const int columns = model.GetDataColumnCount();
        auto set = [this, node, texts, cells, columns, started] {
            if (m_node != node) return;
            const std::shared_ptr<CSnmpSet> request = node->PrepareTableSet(texts, cells, columns);
            if (request == nullptr) return;
            const bool sent = Write(request, [this, columns](const std::vector<int>& failed) {
                CTableEditModel& grid = m_grid->Model();
                grid.ClearModifiedCells();
                // A failed position counts cells row by row: with 3 columns, 7 is row 2, column 1.
                // Marking these cells again makes the next Set send them once more, along with any
                // edited since. Negative positions and rows that are gone are skipped.
                for (int position : failed) {
                    const int row = columns > 0 ? position / columns : 0;
                    if (position >= 0 && row < grid.GetRowCount()) grid.MarkCellModified(row, position % columns);
                }
            });
            if (sent && started) started();
        };
        if (empty > 0) {
            ConfirmEmpty(empty == 1 ? QString("1 cell") : QString("%1 cells").arg(empty), std::move(set));
        } else {
            set();
        }
    }
}

void CMibDataView::GetWalk()
{
    if (m_node == nullptr) return;
    CMibNodeWrapper* node = m_node;
    const std::shared_ptr<CSnmpRead> read = node->PrepareWalk();
    if (read == nullptr) return;
    Ask(read, "Walking %1 on unit %2\u2026", [this, node](const CSnmpRead& answer) {
        std::string result;
        // A walk's result goes to the log alone; the grid keeps its rows.
        node->TakeWalk(answer, result);
        Log(result);
        ReadLastResult();
    });
}

// The Set's request is a write: Cancel gives the browser back at once while
// the request goes on, holding only the Set made ready here, so the
// browser may close meanwhile; the message log then says its outcome.
bool CMibDataView::Write(const std::shared_ptr<CSnmpSet>& set,
                         std::function<void(const std::vector<int>& failed)> written)
{
    const size_t targets = m_frame != nullptr ? m_frame->GetSnmpHelper().GetTargetUnits().size() : 1;
    const QString what = targets > 1 ? QString("Writing %1 to %2 units\u2026").arg(Q(m_node->GetLabel())).arg(targets)
                                     : QString("Writing %1 to unit %2\u2026").arg(Q(m_node->GetLabel()), Q(UnitMac()));
    using SSent = std::pair<bool, std::shared_ptr<CSnmpSet>>;
    // The first function sends the Set as background work, the second reads the failure out of
    // what was sent, and the third brings the outcome to the view: it passes on the failed cells
    // only if Send returned true, but logs the text either way. UnitMac() ties the write to the
    // browsed unit, the address RefuseSecondWrite asks about before another one.
    return fwwait::Write(
        m_frame->Work(), Wait(what), UnitMac(), [set] { return SSent(set->Send(), set); },
        [](const SSent& sent) { return sent.second->GetFailure(); },
        [this, written](const SSent& sent) {
            if (sent.first) written(sent.second->GetFailed());
            Log(sent.second->GetText());
            ReadLastResult();
        });
}

void CMibDataView::OnCellSelected(int, int listColumn)
{
    if (m_node == nullptr || m_node->GetImage() != CMibNodeWrapper::kImageTable || m_detailView == nullptr) return;
    if (m_node->GetChildren().empty()) return;
    // The grid's column number cannot index the children, since inaccessible ones got no column:
    // if the first of three is inaccessible, grid column 0 is the second child. The header shows
    // the label AddNodeColumn gave it, so that is matched instead.
    const QString title =
        m_grid->Model().headerData(listColumn, Qt::Horizontal, Qt::DisplayRole).toString().left(1024);
    for (const auto& column : m_node->GetChildren().front()->GetChildren()) {
        if (Q(column->GetLabel()) == title) {
            m_detailView->ShowNode(column.get());
            return;
        }
    }
}

// Passes an ended edit on to the frame's OnSetFromEditor. The browser's widget is the timer's
// context, so the call is dropped if the browser goes first, and the copied frame pointer is not
// used after that.
void CMibDataView::OnEditEnded()
{
    // After the editor has gone, as a posted command would.
    if (m_frame != nullptr) QTimer::singleShot(0, m_frame->BrowserWidget(), [frame = m_frame] { frame->OnSetFromEditor(); });
}
