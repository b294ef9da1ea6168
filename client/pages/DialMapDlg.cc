/*
 * Lets the operator edit a unit's dial map rules in two grids that share one place in the layout.
 * The setters must run before InitDialog, because the tables they mark as present decide the
 * columns, the rows and whether "Refused" can be chosen. While the dialog is open, a changed digit
 * map updates the Validity cell beside it. CheckControls tests both grids, and SaveCopies then
 * carries the changed cells back into the rule vectors, from which the caller takes them through
 * the getters. Grid row i stands for element i of its vector throughout.
 */
#include "client/pages/DialMapDlg.h"

#include <climits>

#include <QHBoxLayout>
#include <QRadioButton>
#include <QGridLayout>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"
#include "client/model/IdlText.h"
#include "client/pages/GroupGrid.h"
#include "client/pages/GroupItem.h"

namespace {

// Shown as a choice in the Prefix list and compared again in SaveCopies, so both places must use
// this one text.
const char* const kNoPrefix = "<none>";

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Status and digit map of a rule, from the cells the operator changed.
template <class Row>
void ReadRuleBasics(const CTableEditCtrl& grid, int i, Row& row)
{
    std::string text;
    if (ReadTextCell(grid, i, CDialMapDlg::kStatus, text)) {
        // Any text other than exactly "Enabled" turns the rule off.
        row.bEnable = text == "Enabled";
    }
    if (ReadTextCell(grid, i, CDialMapDlg::kDialMap, text)) {
        // The CORBA string member takes ownership of the pointer assigned to it, so it must get
        // its own copy and not the buffer of the local string.
        row.strDialMap = CORBA::string_dup(text.c_str());
    }
}

} // namespace

CDialMapDlg::CDialMapDlg(CGroupItem& item, const CUnitAbstractionInfo& rulesV2Info, CPrompter& prompter,
                         QWidget* parent)
    : CGroupDialog(item, prompter, parent), m_rulesV2Info(rulesV2Info)
{
    setWindowTitle("Dial Map");
    auto* layout = new QVBoxLayout(this);
    // Both grids at one place; one of them is shown.
    auto* stack = new QGridLayout;
    m_allowedGrid = new CTableEditCtrl(prompter, this);
    m_refusedGrid = new CTableEditCtrl(prompter, this);
    m_allowedGrid->setMinimumSize(680, 220);
    stack->addWidget(m_allowedGrid, 0, 0);
    stack->addWidget(m_refusedGrid, 0, 0);
    layout->addLayout(stack);
    auto* radios = new QHBoxLayout;
    m_allowedButton = new QRadioButton("Allowed", this);
    m_refusedButton = new QRadioButton("Refused", this);
    radios->addWidget(m_allowedButton);
    radios->addWidget(m_refusedButton);
    radios->addStretch(1);
    layout->addLayout(radios);
    layout->addLayout(MakeButtonRow());
    // Qt emits clicked for a user's click but not for setChecked, so the setChecked call in
    // ShowGrid does not lead back here.
    connect(m_allowedButton, &QRadioButton::clicked, this, [this] { ShowGrid(true); });
    connect(m_refusedButton, &QRadioButton::clicked, this, [this] { ShowGrid(false); });
    // The signal carries only row and column, so each connection captures the grid it belongs to.
    for (CTableEditCtrl* grid : {m_allowedGrid, m_refusedGrid}) {
        connect(grid, &CTableEditCtrl::CellModified, this,
                [this, grid](int row, int column) { UpdateValidity(grid, row, column); });
    }
}

CDialMapDlg::~CDialMapDlg()
{
    // The name must be the one InitDialog sized the columns with. "Dial Map v1" applies only when
    // version-1 rules are present without version 2, as that layout has a sixth column.
    m_allowedGrid->SaveColumnWidths(ShowsV2() || !m_rulesPresent ? "Dial Map" : "Dial Map v1");
    if (m_refusedPresent) {
        m_refusedGrid->SaveColumnWidths("Dial Map Refused");
    }
}

void CDialMapDlg::SetRules_v2(const std::vector<CDialMapRule_v2>& rows)
{
    m_rulesV2 = rows;
    // Presence is kept apart from the rows, so a unit that has the table but no rules in it still
    // gets the version-2 layout.
    m_rulesV2Present = true;
}

void CDialMapDlg::SetRules(const std::vector<CDialMapRule>& rows)
{
    m_rules = rows;
    m_rulesPresent = true;
}

void CDialMapDlg::SetRefusedRules(const std::vector<CDialMapRuleRefused>& rows)
{
    m_refused = rows;
    m_refusedPresent = true;
}

void CDialMapDlg::InitDialog()
{
    const QStringList status{"Enabled", "Disabled"};
    QStringList prefixes = EnumChoices(m_rulesV2Info, CDialMapRule_v2::s_strPrefixDigitField);
    // An empty list stays empty, which leaves the Prefix column without choices. Otherwise the
    // entry for no prefix goes first.
    if (!prefixes.isEmpty()) {
        prefixes.prepend(kNoPrefix);
    }
    const bool v1 = !ShowsV2() && m_rulesPresent;
    SetUpGroupGrid(*m_allowedGrid, true);
    // The columns must be inserted in the order of the enum kStatus to kSuffix, since SaveCopies
    // and UpdateValidity address cells by those values.
    m_allowedGrid->InsertColumn("Status", &status, 0, false, ECellType::typeText);
    m_allowedGrid->InsertColumn("Validity", nullptr, 0, true, ECellType::typeText);
    m_allowedGrid->InsertColumn("Dial Map Allowed", nullptr, 0, false, ECellType::typeText);
    m_allowedGrid->InsertColumn("Prefix", ShowsV2() && !prefixes.isEmpty() ? &prefixes : nullptr, 0, false,
                                ECellType::typeText);
    m_allowedGrid->InsertColumn("Remove Count", nullptr, 0, false, ECellType::typePositiveInteger);
    if (v1) {
        m_allowedGrid->InsertColumn("Suffix To Remove", nullptr, 0, false, ECellType::typeText);
        SizeGroupColumns(*m_allowedGrid, "Dial Map v1", {11, 9, -1, 15, 15, 15});
    } else {
        SizeGroupColumns(*m_allowedGrid, "Dial Map", {11, 9, -1, 15, 15});
    }
    const long type = m_item.GetUnitId().m_unitType;
    if (ShowsV2()) {
        // Rows go in by vector order, which SaveCopies relies on when it matches grid row i to
        // rule i.
        for (const CDialMapRule_v2& r : m_rulesV2) {
            m_allowedGrid->Model().AddRow({Text(r.GetEnableText()), Text(r.GetIsValidText()), Text(r.GetDialMapText()),
                                           Text(r.GetPrefixDigitText(type)), Text(r.GetRemDigitCountText())});
        }
    } else if (v1) {
        for (const CDialMapRule& r : m_rules) {
            m_allowedGrid->Model().AddRow({Text(r.GetEnableText()), Text(r.GetIsValidText()), Text(r.GetDialMapText()),
                                           Text(r.GetPrefixDigitText()), Text(r.GetRemDigitCountText()),
                                           Text(r.GetSuffixToRemoveText())});
        }
    }
    // Without refused rules this grid gets no columns, which ShowGrid and the destructor allow
    // for.
    if (m_refusedPresent) {
        SetUpGroupGrid(*m_refusedGrid, true);
        m_refusedGrid->InsertColumn("Status", &status, 0, false, ECellType::typeText);
        m_refusedGrid->InsertColumn("Validity", nullptr, 0, true, ECellType::typeText);
        m_refusedGrid->InsertColumn("Dial Map Refused", nullptr, 0, false, ECellType::typeText);
        SizeGroupColumns(*m_refusedGrid, "Dial Map Refused", {11, 9, -1});
        for (const CDialMapRuleRefused& r : m_refused) {
            m_refusedGrid->Model().AddRow({Text(r.GetEnableText()), Text(r.GetIsValidText()), Text(r.GetDialMapText())});
        }
    }
    m_refusedButton->setEnabled(m_refusedPresent);
    m_allowedButton->setChecked(true);
    ShowGrid(true);
}

void CDialMapDlg::ShowGrid(bool allowed)
{
    CTableEditCtrl* shown = allowed ? m_allowedGrid : m_refusedGrid;
    const CTableEditCtrl* hidden = allowed ? m_refusedGrid : m_allowedGrid;
    // Widths are copied only on a real switch, so a click on the button already chosen changes
    // nothing. The column counts keep out a refused grid that was not set up.
    if (shown->isHidden() && hidden->Model().GetDataColumnCount() >= 3 && shown->Model().GetDataColumnCount() >= 3) {
        // Status, Validity and the digit map keep the widths last set.
        for (int c = 0; c < 3; ++c) {
            shown->setColumnWidth(c, hidden->columnWidth(c));
        }
    }
    m_allowedGrid->setVisible(allowed);
    m_refusedGrid->setVisible(!allowed);
    (allowed ? m_allowedButton : m_refusedButton)->setChecked(true);
}

void CDialMapDlg::UpdateValidity(CTableEditCtrl* grid, int row, int column)
{
    // Only the digit map affects validity. The test also stops any signal raised by setting the
    // Validity cell below.
    if (column != kDialMap) {
        return;
    }
    const std::string text = grid->Model().GetCellText(row, column).toStdString();
    // Both grids use the same syntax check. The result is for display only, as SaveCopies does not
    // read the Validity column.
    grid->Model().SetCellText(row, kValidity, Text(CUnitData::GetValidText(CDialMapRule_v2::IsValidDialMap(text.c_str()))));
}

bool CDialMapDlg::CheckControls()
{
    // A remove count must fit the unit's 32-bit member.
    if (!CheckGridRanges(*m_allowedGrid, m_prompter, {{kRemoveCount, 0, INT_MAX}})) {
        // The grid with the failing cell is brought to the front, as it may be the hidden one when
        // the operator confirms.
        ShowGrid(true);
        return false;
    }
    if (!m_refusedGrid->ValidateAllCells()) {
        ShowGrid(false);
        return false;
    }
    return true;
}

void CDialMapDlg::SaveCopies()
{
    const CTableEditCtrl& grid = *m_allowedGrid;
    for (int i = 0; ShowsV2() && i < static_cast<int>(m_rulesV2.size()); ++i) {
        VxCore::DialMapRule_v2& row = m_rulesV2[i].GetStruct();
        // Only modified cells are taken over here and below, so untouched members keep the values
        // that were read.
        ReadRuleBasics(grid, i, row);
        std::string prefix;
        if (ReadTextCell(grid, i, kPrefix, prefix)) {
            // Stays -1 when the field has no entries to search, so the test below treats the
            // prefix as not set.
            long value = -1;
            CUnitAbstractionInfo::EnumEntries entries;
            if (m_rulesV2Info.GetEnumEntries(CDialMapRule_v2::s_strPrefixDigitField, entries)) {
                value = FindEnumValue(entries, prefix);
            }
            // The entry for no prefix, or a text without a value, stores false and 0. A found
            // value of 0 is still a real prefix, hence >= 0 and not > 0.
            row.bPrefixEnable = prefix != kNoPrefix && value >= 0;
            row.lPrefixDigit = row.bPrefixEnable ? value : 0;
        }
        unsigned long count = 0;
        if (grid.Model().IsCellModified(i, kRemoveCount) && grid.Model().GetCellPositiveInteger(i, kRemoveCount, count)) {
            // A count of 0 switches the removal off, while 3 switches it on and stores 3.
            // CheckControls limits the count to INT_MAX, so the cast keeps its value.
            row.bRemDigitEnable = count != 0;
            row.lRemDigitCount = static_cast<CORBA::Long>(count);
        }
    }
    // The allowed grid holds version-1 rules only when version 2 is absent. For a unit with both,
    // the version-1 rules stay as they were read.
    for (int i = 0; !ShowsV2() && m_rulesPresent && i < static_cast<int>(m_rules.size()); ++i) {
        VxCore::DialMapRule& row = m_rules[i].GetStruct();
        ReadRuleBasics(grid, i, row);
        std::string text;
        if (ReadTextCell(grid, i, kPrefix, text)) {
            // Version 1 keeps the prefix as text, so the cell goes in as typed, without a lookup
            // among the enum entries.
            row.strPrefixDigit = CORBA::string_dup(text.c_str());
        }
        unsigned long count = 0;
        if (grid.Model().IsCellModified(i, kRemoveCount) && grid.Model().GetCellPositiveInteger(i, kRemoveCount, count)) {
            row.lRemDigitCount = static_cast<CORBA::Long>(count);
        }
        if (ReadTextCell(grid, i, kSuffix, text)) {
            row.strSuffixToRemove = CORBA::string_dup(text.c_str());
        }
    }
    for (int i = 0; m_refusedPresent && i < static_cast<int>(m_refused.size()); ++i) {
        ReadRuleBasics(*m_refusedGrid, i, m_refused[i].GetStruct());
    }
}

std::vector<std::string> CDialMapDlg::TargetKeys() const
{
    // Units with any of the tables this unit has.
    std::vector<std::string> keys;
    // These tests are independent, so a unit with both versions gives both keys, although the
    // dialog shows only version 2.
    if (m_rulesV2Present) {
        keys.push_back(CDialMapRule_v2::Key());
    }
    if (m_rulesPresent) {
        keys.push_back(CDialMapRule::Key());
    }
    if (m_refusedPresent) {
        keys.push_back(CDialMapRuleRefused::Key());
    }
    return keys;
}
