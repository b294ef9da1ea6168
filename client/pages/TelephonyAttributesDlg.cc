/*
 * Edits up to three per-port tables side by side in one grid, one row per port. The row setters
 * have to run before InitDialog, because the presence flags they raise decide which columns exist
 * and where. SaveCopies later puts changed cells back into the same row vectors, which the getters
 * expose to the caller. The exclusion check makes the automatic call columns read-only when
 * several targets are chosen, and its last clicked state is shared by all dialogs of this class.
 */
#include "client/pages/TelephonyAttributesDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/GroupGrid.h"
#include "client/pages/GroupItem.h"

// No columns are added here, since the tables to show are not known until the setters have run.
// The check starts from the remembered state through m_exclude.
CTelephonyAttributesDlg::CTelephonyAttributesDlg(CGroupItem& item, CAbstractionInfoCollection& info,
                                                 CPrompter& prompter, QWidget* parent)
    : CGroupDialog(item, prompter, parent), m_info(info), m_exclude(ExclusionMemory() ? 1 : 0)
{
    setWindowTitle("Telephony Attributes");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Telephony Attributes", this);
    auto* inner = new QVBoxLayout(box);
    m_grid = new CTableEditCtrl(prompter, box);
    m_grid->setMinimumSize(640, 200);
    inner->addWidget(m_grid);
    layout->addWidget(box);
    m_excludeCheck = new QCheckBox("Exclude automatic call settings from multiple targets", this);
    layout->addWidget(m_excludeCheck);
    layout->addLayout(MakeButtonRow());
    BindCheck(m_excludeCheck, m_exclude);
    // The order matters: UpdateAutomaticCallColumns calls UpdateData(true), which brings m_exclude
    // up to date, and only then is m_exclude remembered. The clicked signal is not sent by
    // setChecked, so a state set from code is not remembered.
    connect(m_excludeCheck, &QCheckBox::clicked, this, [this] {
        UpdateAutomaticCallColumns();
        ExclusionMemory() = m_exclude != 0;
    });
}

CTelephonyAttributesDlg::~CTelephonyAttributesDlg()
{
    m_grid->SaveColumnWidths("Telephony Attributes");
}

bool& CTelephonyAttributesDlg::ExclusionMemory()
{
    static bool exclude = false;
    return exclude;
}

// Presence is kept apart from the rows, so a table that was read but is empty still gets its
// columns and its target key.
void CTelephonyAttributesDlg::SetAutomaticCallRows(const std::vector<CTelephonyAttributeAutomaticCall>& rows)
{
    m_automatic = rows;
    m_automaticPresent = true;
}

void CTelephonyAttributesDlg::SetCallDirectionRows(const std::vector<CTelephonyAttributeCallDirection>& rows)
{
    m_direction = rows;
    m_directionPresent = true;
}

void CTelephonyAttributesDlg::SetHookFlashRows(const std::vector<CTelephonyAttributeHookFlash>& rows)
{
    m_hookFlash = rows;
    m_hookFlashPresent = true;
}

void CTelephonyAttributesDlg::InitDialog()
{
    const long type = m_item.GetUnitId().m_unitType;
    SetUpGroupGrid(*m_grid, true);
    std::vector<int> percents{8};
    m_grid->InsertColumn("Port #", nullptr, 0, true, ECellType::typeText, Qt::AlignLeft, false);
    // Index of the next column, to be advanced in step with InsertColumn. With all tables present
    // the columns are 1, 2, 3 and 4; without call direction, automatic call is 1, its address 2
    // and hook flash 3.
    int column = 1;
    if (m_directionPresent) {
        m_info.GetAbstractionInfo(type, CTelephonyAttributeCallDirection::Key(), m_directionInfo);
        const QStringList choices = EnumChoices(m_directionInfo, CTelephonyAttributeCallDirection::s_strRestrictionField);
        m_grid->InsertColumn("Call direction", &choices, 0, false, ECellType::typeText);
        m_directionColumn = column++;
        percents.push_back(15);
    }
    if (m_automaticPresent) {
        m_info.GetAbstractionInfo(type, CTelephonyAttributeAutomaticCall::Key(), m_automaticInfo);
        const QStringList choices = EnumChoices(m_automaticInfo, CTelephonyAttributeAutomaticCall::s_strEnableField);
        m_grid->InsertColumn("Automatic call", &choices, 0, false, ECellType::typeText);
        m_grid->InsertColumn("Automatic call address", nullptr, 0, false, ECellType::typeText);
        m_automaticColumn = column++;
        m_addressColumn = column++;
        percents.push_back(14);
        percents.push_back(37);
    }
    if (m_hookFlashPresent) {
        m_info.GetAbstractionInfo(type, CTelephonyAttributeHookFlash::Key(), m_hookFlashInfo);
        const QStringList choices = EnumChoices(m_hookFlashInfo, CTelephonyAttributeHookFlash::s_strProcessingField);
        m_grid->InsertColumn("Hook flash processing", &choices, 0, false, ECellType::typeText);
        m_hookFlashColumn = column++;
        percents.push_back(-1);
    }
    // The last column shown takes what the others leave.
    percents.back() = -1;
    // Without hook flash, {8, 15, 14, 37} has by now become {8, 15, 14, -1}. The port column's
    // entry keeps the list from being empty.
    SizeGroupColumns(*m_grid, "Telephony Attributes", percents);

    // The longest table sets the row count: with four directions and two automatic calls there are
    // four rows, the last two with blank automatic call cells.
    const size_t rows = std::max({m_automatic.size(), m_direction.size(), m_hookFlash.size()});
    for (size_t i = 0; i < rows; ++i) {
        QStringList cells;
        for (int c = 0; c < column; ++c) {
            cells << QString();
        }
        cells[0] = QString::number(i + 1);
        if (i < m_direction.size()) {
            // The column cannot be -1 here, as a table has rows only if its setter ran, and that
            // also made InitDialog assign the column.
            cells[m_directionColumn] = QString::fromStdString(m_direction[i].GetRestrictionText(type));
        }
        if (i < m_automatic.size()) {
            cells[m_automaticColumn] = QString::fromStdString(m_automatic[i].GetEnableText(type));
            cells[m_addressColumn] = QString::fromStdString(m_automatic[i].GetAddressText());
        }
        if (i < m_hookFlash.size()) {
            cells[m_hookFlashColumn] = QString::fromStdString(m_hookFlash[i].GetProcessingText(type));
        }
        m_grid->Model().AddRow(cells);
    }
}

void CTelephonyAttributesDlg::UpdateAutomaticCallColumns()
{
    UpdateData(true);
    if (m_automaticPresent) {
        // With the check on, two targets lock both columns, while a single target leaves them
        // editable.
        const bool readOnly = !WritesAutomaticCall();
        m_grid->Model().SetColumnReadOnly(m_automaticColumn, readOnly);
        m_grid->Model().SetColumnReadOnly(m_addressColumn, readOnly);
        m_grid->viewport()->update();
    }
}

void CTelephonyAttributesDlg::SaveCopies()
{
    // Only the rows each table has, and only the cells the operator changed.
    for (size_t i = 0; i < m_direction.size(); ++i) {
        // Starts from the stored code, so an untouched cell writes back what was there. The long
        // in between is needed because CORBA::Long is 32 bits wide and long may be wider.
        long value = m_direction[i].GetStruct().lRestriction;
        ReadEnumCell(*m_grid, static_cast<int>(i), m_directionColumn, m_directionInfo,
                     CTelephonyAttributeCallDirection::s_strRestrictionField, value);
        m_direction[i].GetStruct().lRestriction = static_cast<CORBA::Long>(value);
    }
    for (size_t i = 0; i < m_automatic.size(); ++i) {
        auto& row = m_automatic[i].GetStruct();
        long value = row.lEnable;
        ReadEnumCell(*m_grid, static_cast<int>(i), m_automaticColumn, m_automaticInfo,
                     CTelephonyAttributeAutomaticCall::s_strEnableField, value);
        row.lEnable = static_cast<CORBA::Long>(value);
        std::string address;
        if (ReadTextCell(*m_grid, static_cast<int>(i), m_addressColumn, address)) {
            // The struct's string member takes ownership of the pointer it is given, so it gets
            // its own copy; the local string ends with this pass.
            row.strAddress = CORBA::string_dup(address.c_str());
        }
    }
    for (size_t i = 0; i < m_hookFlash.size(); ++i) {
        long value = m_hookFlash[i].GetStruct().lProcessing;
        ReadEnumCell(*m_grid, static_cast<int>(i), m_hookFlashColumn, m_hookFlashInfo,
                     CTelephonyAttributeHookFlash::s_strProcessingField, value);
        m_hookFlash[i].GetStruct().lProcessing = static_cast<CORBA::Long>(value);
    }
}

// Goes by presence alone, so the automatic call key is listed even while the check excludes that
// table from the write.
std::vector<std::string> CTelephonyAttributesDlg::TargetKeys() const
{
    std::vector<std::string> keys;
    if (m_automaticPresent) {
        keys.push_back(CTelephonyAttributeAutomaticCall::Key());
    }
    if (m_directionPresent) {
        keys.push_back(CTelephonyAttributeCallDirection::Key());
    }
    if (m_hookFlashPresent) {
        keys.push_back(CTelephonyAttributeHookFlash::Key());
    }
    return keys;
}
