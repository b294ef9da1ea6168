#include "client/snmptools/mib/MibDataView.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"
#include "client/session/CorbaException.h"
#include "client/shell/BackgroundCall.h"
#include "common/qt/Prompter.h"

#include "client/snmptools/WaitCursor.h"
#include "client/snmptools/mib/LogView.h"
#include "client/snmptools/mib/MibBrowserFrame.h"
#include "client/snmptools/mib/MibDetailView.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/SnmpHelper.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

QWidget* CMibDataView::Browser() { return m_frame != nullptr ? static_cast<QWidget*>(m_frame) : this; }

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

void CMibDataView::SetIndexColumn(bool on) { m_indexColumn = on; }

void CMibDataView::CommitEdit()
{
    if (!m_grid->IsEditing()) return;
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

std::string CMibDataView::GetLastResultLine()
{
    if (m_frame == nullptr || !m_frame->IsLastResultEnabled() || !m_frame->IsLastResultSupported()) return std::string();
    // A read of the server's copies: the worker holds only the document
    // (which outlives its workers) and a copy of the unit.
    CFleetwardenClientDoc* document = m_frame->GetSnmpHelper().GetDocument();
    const CUnitId unit = m_frame->GetSnmpHelper().GetUnit();
    const QString what = QString("Reading LastResult from unit %1\u2026").arg(Q(unit.GetMacAddress()));
    try {
        return "LastResult = " +
               RunOffGuiThread(what, [document, unit] { return CSnmpHelper::GetLastResultText(document, unit); }) +
               "\n";
    } catch (const CWaitCancelled&) {
        return "<r>" + fwwait::CancelledLine(what).toStdString() + "<n>\r\n";
    }
}

// The Get's request, off the GUI thread: a unit that does not answer holds
// it for its time-outs. The node and the request helper are the browser's
// own, so a cancel keeps the browser shut (disabled) until the request is
// over; nothing read then reaches the grid.
bool CMibDataView::Request(const std::function<bool(std::string& result)>& request, std::string& result,
                           const char* doing)
{
    QWidget* browser = Browser();
    const QString what = QString(doing).arg(Q(m_node->GetLabel()), Q(UnitMac()));
    QPointer<QWidget> shut;
    try {
        const std::pair<bool, std::string> answer = RunFillingOffGuiThread(
            what,
            [&request] {
                std::string text;
                const bool ok = request(text);
                return std::make_pair(ok, text);
            },
            [&] {
                browser->setEnabled(false);
                shut = browser;
            });
        result = answer.second;
        return answer.first;
    } catch (const CWaitCancelled&) {
        if (shut) shut->setEnabled(true);
        Log("<r>" + fwwait::CancelledLine(what).toStdString() + "<n>\r\n");
        throw;
    }
}

void CMibDataView::GetValues()
{
    if (m_node == nullptr) return;
    CSnmpWaitCursor wait;
    CTableEditModel& model = m_grid->Model();
    model.DeleteAllRows();
    std::string result;
    try {
        if (!GetValuesOf(m_node, result)) return;
    } catch (const CWaitCancelled&) {
        // Logged; the grid stays empty.
        return;
    }
    Log(result + GetLastResultLine());
}

bool CMibDataView::GetValuesOf(CMibNodeWrapper* node, std::string& result)
{
    CTableEditModel& model = m_grid->Model();
    switch (node->GetImage()) {
    case CMibNodeWrapper::kImageScalar: {
        std::string value;
        if (!Request([node, &value](std::string& r) { return node->GetScalarValue(value, r); }, result)) break;
        model.AddRow({Q(value)});
        m_grid->AutoSizeColumn(0);
        break;
    }
    case CMibNodeWrapper::kImageColumn:
    case CMibNodeWrapper::kImageIndexColumn: {
        std::vector<std::string> values;
        if (!Request([node, &values](std::string& r) { return node->GetColumnValues(values, r); }, result)) break;
        for (const std::string& v : values) model.AddRow({Q(v)});
        m_grid->AutoSizeColumn(0);
        break;
    }
    case CMibNodeWrapper::kImageTable: {
        std::vector<std::string> values;
        if (!Request([node, &values](std::string& r) { return node->GetTableValues(values, r); }, result)) break;
        const size_t columns = static_cast<size_t>(model.GetDataColumnCount());
        if (columns == 0 || values.size() % columns != 0) {
            Log("<r>ERROR: Wrong number of values received<n>\r\n");
            break;
        }
        for (size_t i = 0; i < values.size(); i += columns) {
            QStringList row;
            for (size_t c = 0; c < columns; ++c) row << Q(values[i + c]);
            model.AddRow(row);
        }
        break;
    }
    default: return false;
    }
    return true;
}

bool CMibDataView::ConfirmEmpty(const QString& what)
{
    return m_prompter.MessageBox(this, QString("%1 will be set to an empty value. Do you want to continue?").arg(what),
                                 QString(), CPrompter::kQuestion, CPrompter::kYesNoDefaultNo) == CPrompter::kAnswerYes;
}

bool CMibDataView::SetValues()
{
    if (m_node == nullptr) return false;
    const int image = m_node->GetImage();
    CTableEditModel& model = m_grid->Model();
    if (image == CMibNodeWrapper::kImageScalar) {
        // Without a row nothing was read or typed: an empty text here is no
        // value of the operator's.
        if (model.GetRowCount() == 0) {
            m_prompter.MessageBox(this, "No value to set. Use Get first, then change the value in the grid.",
                                  QString(), CPrompter::kInformation, CPrompter::kOk);
            return false;
        }
        const std::string text = model.GetCellText(0, 0).toStdString();
        if (text.empty() && !ConfirmEmpty(Q(m_node->GetLabel()))) return false;
        m_grid->AutoSizeColumn(0);
        const std::shared_ptr<CSnmpSet> set = m_node->PrepareScalarSet(text);
        if (set == nullptr) return false;
        Write(set, [this](const std::vector<int>&) { m_grid->Model().ClearModifiedCells(); });
        return true;
    }
    if (image == CMibNodeWrapper::kImageTable || image == CMibNodeWrapper::kImageColumn ||
        image == CMibNodeWrapper::kImageIndexColumn) {
        if (model.GetModifiedCells().empty()) return false;
        // The grid's columns are data columns: the row numbers are in its
        // header, so no shift.
        const std::vector<std::pair<int, int>> cells = model.GetModifiedCells();
        std::vector<std::string> texts;
        int empty = 0;
        for (const auto& cell : cells) {
            texts.push_back(model.GetCellText(cell.first, cell.second).toStdString());
            if (texts.back().empty()) ++empty;
        }
        if (empty > 0 && !ConfirmEmpty(empty == 1 ? QString("1 cell") : QString("%1 cells").arg(empty))) return false;
        const int columns = model.GetDataColumnCount();
        const std::shared_ptr<CSnmpSet> set = m_node->PrepareTableSet(texts, cells, columns);
        if (set == nullptr) return false;
        Write(set, [this, columns](const std::vector<int>& failed) {
                CTableEditModel& grid = m_grid->Model();
                grid.ClearModifiedCells();
                for (int position : failed) {
                    const int row = columns > 0 ? position / columns : 0;
                    if (position >= 0 && row < grid.GetRowCount()) grid.MarkCellModified(row, position % columns);
                }
            });
        return true;
    }
    return false;
}

void CMibDataView::GetWalk()
{
    if (m_node == nullptr) return;
    CSnmpWaitCursor wait;
    std::string result;
    CMibNodeWrapper* node = m_node;
    try {
        Request([node](std::string& r) { return node->GetWalk(r); }, result, "Walking %1 on unit %2\u2026");
    } catch (const CWaitCancelled&) {
        // Logged; the walk's result is dropped.
        return;
    }
    Log(result + GetLastResultLine());
}

// The Set's request is a write: Cancel gives the windows back at once and
// the request goes on, holding only the Set made ready here, so the browser
// may close meanwhile. While it runs the browser stays shut; what it wrote
// is logged when it ends, if the browser is still there.
void CMibDataView::Write(const std::shared_ptr<CSnmpSet>& set,
                         const std::function<void(const std::vector<int>& failed)>& written)
{
    const size_t targets = m_frame != nullptr ? m_frame->GetSnmpHelper().GetTargetUnits().size() : 1;
    const QString what = targets > 1 ? QString("Writing %1 to %2 units\u2026").arg(Q(m_node->GetLabel())).arg(targets)
                                     : QString("Writing %1 to unit %2\u2026").arg(Q(m_node->GetLabel()), Q(UnitMac()));
    CSnmpWaitCursor wait;
    auto outcome = std::make_shared<CWriteOutcome>();
    outcome->what = what;
    outcome->written = written;
    QPointer<CMibDataView> self(this);
    try {
        RunWriteOffGuiThread(what, [outcome, set, self] {
            try {
                outcome->ok = set->Send();
                outcome->result = set->GetText();
                outcome->failed = set->GetFailed();
            } catch (CCorbaException* e) {
                outcome->failure.reset(e);
            }
            // Told on the window's thread, after the wait has seen the end;
            // nobody is told once the application is gone.
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) return;
            QMetaObject::invokeMethod(
                app,
                [outcome, self] {
                    outcome->ended = true;
                    if (outcome->abandoned && self) self->EndWrite(*outcome);
                },
                Qt::QueuedConnection);
        });
    } catch (const CWaitCancelled&) {
        Log("<r>" + fwwait::WriteGoesOnLine(what).toStdString() + "<n>\r\n");
        outcome->abandoned = true;
        m_writing = true;
        Browser()->setEnabled(false);
        if (outcome->ended) EndWrite(*outcome);
        return;
    }
    if (outcome->failure) throw outcome->failure.release();
    if (outcome->ok) written(outcome->failed);
    Log(outcome->result + GetLastResultLine());
}

void CMibDataView::EndWrite(CWriteOutcome& outcome)
{
    m_writing = false;
    Browser()->setEnabled(true);
    if (outcome.failure) {
        Log("<r>" + outcome.what.chopped(1).toStdString() + ": failed: " + outcome.failure->GetText() + ".<n>\r\n");
        outcome.failure.reset();
    } else {
        if (outcome.ok) outcome.written(outcome.failed);
        Log(outcome.result);
    }
    emit WriteEnded();
}

void CMibDataView::OnCellSelected(int, int listColumn)
{
    if (m_node == nullptr || m_node->GetImage() != CMibNodeWrapper::kImageTable || m_detailView == nullptr) return;
    if (m_node->GetChildren().empty()) return;
    const QString title =
        m_grid->Model().headerData(listColumn, Qt::Horizontal, Qt::DisplayRole).toString().left(1024);
    for (const auto& column : m_node->GetChildren().front()->GetChildren()) {
        if (Q(column->GetLabel()) == title) {
            m_detailView->ShowNode(column.get());
            return;
        }
    }
}

void CMibDataView::OnEditEnded()
{
    // After the editor has gone, as a posted command would.
    if (m_frame != nullptr) QTimer::singleShot(0, m_frame, [frame = m_frame] { frame->OnSetFromEditor(); });
}
