#include "client/snmptools/mib/MibDataView.h"

#include <QApplication>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/snmptools/WaitCursor.h"
#include "client/snmptools/mib/LogView.h"
#include "client/snmptools/mib/MibBrowserFrame.h"
#include "client/snmptools/mib/MibDetailView.h"
#include "client/snmptools/mib/MibGrid.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/SnmpHelper.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

CMibDataView::CMibDataView(QWidget* parent) : QWidget(parent), m_grid(new CMibGrid(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid->Widget());
    connect(m_grid, &CMibGrid::CellSelected, this, &CMibDataView::OnCellSelected);
    connect(m_grid, &CMibGrid::EditEnded, this, &CMibDataView::OnEditEnded);
}

void CMibDataView::SetGridLines(bool on) { m_grid->SetGridLines(on); }

void CMibDataView::Log(const std::string& text)
{
    if (m_logView != nullptr) m_logView->AppendMarkup(text);
}

void CMibDataView::AddNodeColumn(const CMibNodeWrapper& node)
{
    QStringList choices;
    for (const CSnmpVarBind& e : node.GetEnumerations()) choices << Q(e.GetOid());
    m_grid->AddColumn(Q(node.GetLabel()), !node.IsSettable(), choices);
}

void CMibDataView::ShowNode(CMibNodeWrapper* node)
{
    m_node = node;
    m_grid->Reset();
    if (node == nullptr || node->GetImage() < 2 || node->GetImage() > 6) return;
    switch (node->GetImage()) {
    case CMibNodeWrapper::kImageScalar:
        if (node->IsAccessible()) {
            AddNodeColumn(*node);
            m_grid->AutoSizeColumn(0);
        }
        break;
    case CMibNodeWrapper::kImageTable:
        if (m_indexColumn) m_grid->AddRowNumberColumn();
        if (!node->GetChildren().empty()) {
            for (const auto& column : node->GetChildren().front()->GetChildren()) {
                if (column->IsAccessible()) AddNodeColumn(*column);
            }
        }
        break;
    case CMibNodeWrapper::kImageEntry:
        if (m_indexColumn) m_grid->AddRowNumberColumn();
        for (const auto& column : node->GetChildren()) {
            if (column->GetImage() == CMibNodeWrapper::kImageIndexColumn) AddNodeColumn(*column);
        }
        break;
    default:
        if (m_indexColumn) m_grid->AddRowNumberColumn();
        if (node->IsAccessible()) {
            AddNodeColumn(*node);
            m_grid->AutoSizeColumn(m_grid->ColumnCount() - 1);
        }
    }
}

std::string CMibDataView::GetLastResultLine()
{
    if (m_frame == nullptr || !m_frame->IsLastResultEnabled() || !m_frame->IsLastResultSupported()) return std::string();
    return "LastResult = " + m_frame->GetSnmpHelper().GetLastResultText() + "\n";
}

void CMibDataView::GetValues()
{
    if (m_node == nullptr) return;
    CSnmpWaitCursor wait;
    m_grid->ClearRows();
    std::string result;
    const int firstData = m_grid->HasRowNumberColumn() ? 1 : 0;
    switch (m_node->GetImage()) {
    case CMibNodeWrapper::kImageScalar: {
        std::string value;
        if (!m_node->GetScalarValue(value, result)) break;
        m_grid->AddRow({Q(value)});
        m_grid->AutoSizeColumn(0);
        break;
    }
    case CMibNodeWrapper::kImageColumn:
    case CMibNodeWrapper::kImageIndexColumn: {
        std::vector<std::string> values;
        if (!m_node->GetColumnValues(values, result)) break;
        for (const std::string& v : values) m_grid->AddRow({Q(v)});
        m_grid->AutoSizeColumn(firstData);
        break;
    }
    case CMibNodeWrapper::kImageTable: {
        std::vector<std::string> values;
        if (!m_node->GetTableValues(values, result)) break;
        const size_t columns = static_cast<size_t>(m_grid->DataColumnCount());
        if (columns == 0 || values.size() % columns != 0) {
            Log("<r>ERROR: Wrong number of values received<n>\r\n");
            break;
        }
        for (size_t i = 0; i < values.size(); i += columns) {
            QStringList row;
            for (size_t c = 0; c < columns; ++c) row << Q(values[i + c]);
            m_grid->AddRow(row);
        }
        break;
    }
    default: return;
    }
    Log(result + GetLastResultLine());
}

void CMibDataView::SetValues()
{
    if (m_node == nullptr) return;
    const int image = m_node->GetImage();
    std::string result;
    if (image == CMibNodeWrapper::kImageScalar) {
        CSnmpWaitCursor wait;
        const std::string text = m_grid->RowCount() > 0 ? m_grid->Text(0, 0).toStdString() : std::string();
        m_grid->AutoSizeColumn(0);
        if (m_node->SetScalarValue(text, result)) m_grid->ClearModified();
        Log(result + GetLastResultLine());
    } else if (image == CMibNodeWrapper::kImageTable || image == CMibNodeWrapper::kImageColumn ||
               image == CMibNodeWrapper::kImageIndexColumn) {
        if (m_grid->ModifiedCells().empty()) return;
        CSnmpWaitCursor wait;
        const int shift = m_grid->HasRowNumberColumn() ? 1 : 0;
        std::vector<std::pair<int, int>> cells;
        std::vector<std::string> texts;
        for (const auto& cell : m_grid->ModifiedCells()) {
            cells.emplace_back(cell.first, cell.second - shift);
            texts.push_back(m_grid->Text(cell.first, cell.second - shift).toStdString());
        }
        const int columns = m_grid->DataColumnCount();
        std::vector<int> failed;
        if (m_node->SetTableValues(texts, cells, columns, result, failed)) {
            m_grid->ClearModified();
            for (int position : failed) {
                const int row = columns > 0 ? position / columns : 0;
                if (position >= 0 && row < m_grid->RowCount()) m_grid->MarkCellModified(row, position % columns);
            }
        }
        Log(result + GetLastResultLine());
    }
}

void CMibDataView::GetWalk()
{
    if (m_node == nullptr) return;
    CSnmpWaitCursor wait;
    std::string result;
    m_node->GetWalk(result);
    Log(result + GetLastResultLine());
}

void CMibDataView::OnCellSelected(int, int listColumn)
{
    if (m_node == nullptr || m_node->GetImage() != CMibNodeWrapper::kImageTable || m_detailView == nullptr) return;
    if (m_node->GetChildren().empty()) return;
    const QString title = m_grid->ColumnTitle(listColumn);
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
