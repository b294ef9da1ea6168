/*
 * Runs the edit dialog for a call forward service: two digit strings and a grid with one row per
 * port. SetDigitMap and SetRows bring the values in and must come before InitDialog, which fills
 * the controls and disables the box of a part that is absent. CheckControls validates the grid,
 * and SaveCopies puts the edits back into the same copies. Group supplies the titles and says
 * whether there is a time-out column, which moves the address column.
 */
#include "client/pages/CallFwdDlg.h"

#include <climits>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"
#include "client/model/IdlText.h"
#include "client/pages/GroupGrid.h"
#include "client/pages/GroupItem.h"

template <class Group>
CCallFwdDlg<Group>::CCallFwdDlg(CGroupItem& item, CAbstractionInfoCollection& info, CPrompter& prompter,
                                QWidget* parent)
    : CGroupDialog(item, prompter, parent), m_info(info), m_exclude(ExclusionMemory() ? 1 : 0)
{
    setWindowTitle(Group::kLabel);
    auto* layout = new QVBoxLayout(this);
    m_generalBox = new QGroupBox("General", this);
    auto* form = new QFormLayout(m_generalBox);
    m_enableEdit = new QLineEdit(m_generalBox);
    m_disableEdit = new QLineEdit(m_generalBox);
    form->addRow("Digits to enable", m_enableEdit);
    form->addRow("Digits to disable", m_disableEdit);
    layout->addWidget(m_generalBox);
    m_settingsBox = new QGroupBox("Service settings", this);
    auto* settings = new QVBoxLayout(m_settingsBox);
    m_grid = new CTableEditCtrl(prompter, m_settingsBox);
    m_grid->setMinimumSize(640, 200);
    settings->addWidget(m_grid);
    layout->addWidget(m_settingsBox);
    layout->addLayout(MakeButtonRow());
    m_excludeCheck = new QCheckBox("Exclude service settings from multiple targets", this);
    // Index 2 puts the check box between the settings box and the button row, which was added
    // before it.
    layout->insertWidget(2, m_excludeCheck);

    // Asks at the time of the call, because the digit map can be copied in only after
    // construction.
    const auto map = [this] { return m_map.Read(); };
    BindText(m_enableEdit, m_enableDigits, INT_MAX, map);
    BindText(m_disableEdit, m_disableDigits, INT_MAX, map);
    BindCheck(m_excludeCheck, m_exclude);
    connect(m_excludeCheck, &QCheckBox::clicked, this, [this] {
        // Must run before the next line: it brings the check box's state into m_exclude, which is
        // then remembered for the next dialog.
        ApplyExcludeRule();
        ExclusionMemory() = m_exclude != 0;
    });
}

template <class Group>
CCallFwdDlg<Group>::~CCallFwdDlg()
{
    // Without the table InitDialog adds no columns, so there are no widths worth keeping.
    if (m_tablePresent) {
        m_grid->SaveColumnWidths(Group::kLabel);
    }
}

template <class Group>
bool& CCallFwdDlg<Group>::ExclusionMemory()
{
    // One variable for each Group instantiation, kept until the program ends: a choice made for
    // one service does not affect the others.
    static bool exclude = false;
    return exclude;
}

// Grid column of a row member. With a time-out the columns are port 0, enable 1, status 2,
// time-out 3 and address 4; without it the address moves to 3 and the time-out gives -1.
template <class Group>
int CCallFwdDlg<Group>::Column(int member)
{
    if (member == kTimeOut) {
        return Group::kTimeOut ? 3 : -1;
    }
    if (member == kAddress) {
        return Group::kTimeOut ? 4 : 3;
    }
    return member;
}

template <class Group>
bool CCallFwdDlg<Group>::SetDigitMap(const DigitMap& value)
{
    return m_map.CopyIn(value);
}

// Marks the table as present even when rows is empty; the grid then has its columns but no lines.
template <class Group>
void CCallFwdDlg<Group>::SetRows(const std::vector<Table>& rows)
{
    m_rows = rows;
    m_tablePresent = true;
}

template <class Group>
void CCallFwdDlg<Group>::InitDialog()
{
    if (m_map.Read()) {
        m_enableDigits = m_map->GetEnableDigitMapText();
        m_disableDigits = m_map->GetDisableDigitMapText();
    }
    m_generalBox->setEnabled(m_map.Read());
    m_settingsBox->setEnabled(m_tablePresent);
    if (!m_tablePresent) {
        return;
    }
    const long type = m_item.GetUnitId().m_unitType;
    // Must be filled before EnumChoices uses it; SaveCopies needs it again to turn cell texts back
    // into numbers.
    m_info.GetAbstractionInfo(type, Table::Key(), m_tableInfo);
    SetUpGroupGrid(*m_grid, true);
    const QStringList enables = EnumChoices(m_tableInfo, Table::s_strEnableField);
    const QStringList statuses = EnumChoices(m_tableInfo, Table::s_strActivationField);
    m_grid->InsertColumn("Port #", nullptr, 0, true, ECellType::typeText, Qt::AlignLeft, false);
    m_grid->InsertColumn("Allow Call Forward digits", &enables, 0, false, ECellType::typeText);
    m_grid->InsertColumn(Group::kStatusTitle, &statuses, 0, false, ECellType::typeText);
    if (Group::kTimeOut) {
        m_grid->InsertColumn("Timeout (ms)", nullptr, 0, false, ECellType::typeInteger);
    }
    m_grid->InsertColumn("Forwarding Address", nullptr, 0, false, ECellType::typeText);
    // The width list needs one entry per inserted column: five with the time-out, four without.
    SizeGroupColumns(*m_grid, Group::kLabel,
                     Group::kTimeOut ? std::vector<int>{10, 22, 16, 14, -1} : std::vector<int>{10, 22, 20, -1});
    for (size_t i = 0; i < m_rows.size(); ++i) {
        QStringList cells{QString::number(i + 1), QString::fromStdString(m_rows[i].GetEnableText(type)),
                          QString::fromStdString(m_rows[i].GetActivationText(type))};
        // if constexpr drops this branch for groups without a time-out, so their Table needs no
        // GetTimeOutText.
        if constexpr (Group::kTimeOut) {
            cells << QString::fromStdString(m_rows[i].GetTimeOutText());
        }
        cells << QString::fromStdString(m_rows[i].GetFwdAddressText());
        m_grid->Model().AddRow(cells);
    }
}

template <class Group>
void CCallFwdDlg<Group>::ApplyExcludeRule()
{
    // Fetches the check box's state first, as the next line tests m_exclude. With exclusion on, 3
    // targets disable the settings and 1 target leaves them enabled.
    UpdateData(true);
    m_settingsBox->setEnabled(m_tablePresent && !(m_exclude != 0 && Targets().size() > 1));
}

template <class Group>
bool CCallFwdDlg<Group>::CheckControls()
{
    // A disabled box is not validated, so a bad cell in excluded settings does not hold up the
    // dialog.
    if (!m_tablePresent || !m_settingsBox->isEnabled()) {
        return true;
    }
    // The time-out column takes 32-bit whole numbers only.
    return m_grid->ValidateAllCells();
}

template <class Group>
void CCallFwdDlg<Group>::SaveCopies()
{
    if (m_map.Read()) {
        // A CORBA string member takes ownership of the char* assigned to it and frees it later, so
        // it must get its own copy, not the buffer of the std::string.
        m_map->GetStruct().strEnableDigitMap = CORBA::string_dup(m_enableDigits.c_str());
        m_map->GetStruct().strDisableDigitMap = CORBA::string_dup(m_disableDigits.c_str());
    }
    // Grid line i stands for m_rows[i], so this relies on the lines keeping the order in which
    // InitDialog added them.
    for (int i = 0; m_tablePresent && i < static_cast<int>(m_rows.size()); ++i) {
        auto& row = m_rows[i].GetStruct();
        // Starts from the row's present value, so a cell that ReadEnumCell leaves alone keeps its
        // number.
        long value = row.lEnable;
        ReadEnumCell(*m_grid, i, kEnable, m_tableInfo, Table::s_strEnableField, value);
        row.lEnable = static_cast<CORBA::Long>(value);
        value = row.lActivation;
        ReadEnumCell(*m_grid, i, kStatus, m_tableInfo, Table::s_strActivationField, value);
        row.lActivation = static_cast<CORBA::Long>(value);
        if constexpr (Group::kTimeOut) {
            long timeOut = 0;
            // An untouched cell, or one that does not give an integer, leaves lTimeOut as it was
            // read.
            if (m_grid->Model().IsCellModified(i, kTimeOut) && m_grid->Model().GetCellInteger(i, kTimeOut, timeOut)) {
                row.lTimeOut = static_cast<CORBA::Long>(timeOut);
            }
        }
        std::string address;
        if (ReadTextCell(*m_grid, i, Column(kAddress), address)) {
            row.strFwdAddress = CORBA::string_dup(address.c_str());
        }
    }
}

// Lists the keys of the parts that were read; with neither part the list is empty.
template <class Group>
std::vector<std::string> CCallFwdDlg<Group>::TargetKeys() const
{
    std::vector<std::string> keys;
    if (m_tablePresent) {
        keys.push_back(Table::Key());
    }
    if (m_map.Read()) {
        keys.push_back(DigitMap::Key());
    }
    return keys;
}

template class CCallFwdDlg<SCallFwdUnconditional>;
template class CCallFwdDlg<SCallFwdOnBusy>;
template class CCallFwdDlg<SCallFwdOnNoAnswer>;
