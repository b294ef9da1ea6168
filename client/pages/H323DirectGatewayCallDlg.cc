/*
 * Shows one grid row per port with an enable choice and a gateway host, and on OK writes the
 * changed cells back into the caller's vector. The constructor fills the grid from that vector,
 * and accept reads the same cells again by position, so row i of the grid stands for element i
 * throughout. Labels and codes are translated through the abstraction description of the unit's
 * type, fetched anew in both places. The vector is held by reference and has to outlive the
 * dialog.
 */
#include "client/pages/H323DirectGatewayCallDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"
#include "client/model/IdlText.h"
#include "client/pages/GroupGrid.h"
#include "client/pages/GroupItem.h"
#include "client/session/AbstractionInfoCollection.h"

namespace {
const char* const kGrid = "H323DirectGatewayCall";
} // namespace

CH323DirectGatewayCallDlg::CH323DirectGatewayCallDlg(std::vector<CH323IfTelephonyAttributes>& rows,
                                                     const CEditedItem& item, CAbstractionInfoCollection& infos,
                                                     CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_rows(rows), m_item(item), m_infos(infos)
{
    setWindowTitle("Direct Gateway Call");
    auto* layout = new QVBoxLayout(this);
    m_grid = MakeGroupGrid(prompter, this, 356, 197);
    layout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton("OK", this);
    m_cancel = new QPushButton("Cancel", this);
    m_ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CH323DirectGatewayCallDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CH323DirectGatewayCallDlg::reject);

    const std::string& member = CH323IfTelephonyAttributes::s_strDirectGatewayCallEnableField;
    CUnitAbstractionInfo info;
    SGridColumn enable = SGridColumn::Choice("Enable", {});
    // When the type has no description, the choice list stays empty, but the rows are still added
    // below.
    if (m_infos.GetAbstractionInfo(m_item.GetUnitId().m_unitType, CH323IfTelephonyAttributes::Key(), info)) {
        CUnitAbstractionInfo::EnumEntries entries;
        info.GetEnumEntries(member, entries);
        for (const auto& entry : entries) {
            enable.choices << QString::fromStdString(entry.second);
        }
    }
    // The braces copy `enable`, so its choices have to be complete by here. The column order is a
    // contract with accept, which reads the choice from column 1 and the gateway from column 2.
    SetUpGroupGrid(*m_grid, kGrid, 50, {SGridColumn::Number("Port #", 50), enable, SGridColumn::Text("Gateway")});
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const VxCore::H323IfTelephonyAttributes& row = m_rows[i].GetStruct();
        m_grid->Model().AddRow({QString::number(i + 1),
                                QString::fromStdString(info.GetEnumLabel(member, row.lDirectGatewayCallEnable)),
                                QString::fromUtf8(IdlText(row.strDirectGatewayCallHost))});
    }
}

void CH323DirectGatewayCallDlg::accept()
{
    const std::string& member = CH323IfTelephonyAttributes::s_strDirectGatewayCallEnableField;
    CUnitAbstractionInfo info;
    // Without the description no label can be read back: no row changes.
    if (m_infos.GetAbstractionInfo(m_item.GetUnitId().m_unitType, CH323IfTelephonyAttributes::Key(), info)) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int r = static_cast<int>(i);
            VxCore::H323IfTelephonyAttributes& row = m_rows[i].GetStruct();
            // A cell left as shown keeps the unit's value, which may be a
            // code the description has no label for.
            const QString enable = m_grid->Model().GetCellText(r, 1);
            if (enable != QString::fromStdString(info.GetEnumLabel(member, row.lDirectGatewayCallEnable))) {
                // The label goes back to its code by the same description that produced it.
                row.lDirectGatewayCallEnable = info.GetEnumValue(member, enable.toStdString());
            }
            const QString host = m_grid->Model().GetCellText(r, 2);
            if (host != QString::fromUtf8(IdlText(row.strDirectGatewayCallHost))) {
                // string_dup makes the copy that the CORBA string field then owns; the std::string
                // it is made from is gone at the end of the statement.
                row.strDirectGatewayCallHost = CORBA::string_dup(host.toStdString().c_str());
            }
        }
    }
    QDialog::accept();
}

void CH323DirectGatewayCallDlg::done(int result)
{
    // QDialog's accept and reject both end in done, so the widths are kept after Cancel as well as
    // OK.
    KeepGroupGridWidths(*m_grid, kGrid);
    QDialog::done(result);
}
