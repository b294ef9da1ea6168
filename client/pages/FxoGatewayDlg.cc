/*
 * Edits copies of a unit's FXO settings, where each group may be absent. The setters fill the
 * copies before InitDialog builds the grid and fills the controls; SaveCopies writes the controls
 * back into the copies, which the getters then hand out. The gateway permissions share one set of
 * controls, so the dialog swaps categories in and out of them: StoreShownCategory saves the one
 * shown, ShowSelectedCategory loads the one chosen, and m_shown ties the two together.
 */
#include "client/pages/FxoGatewayDlg.h"

#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"
#include "client/model/IdlText.h"
#include "client/pages/GroupGrid.h"

namespace {
const char* const kWidthsKind = "Gateway Permissions";
}

CFxoGatewayDlg::CFxoGatewayDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : CGroupDialog(item, prompter, parent)
{
    setWindowTitle("Gateway Permissions");
    auto* layout = new QVBoxLayout(this);
    auto* gatewayBox = new QGroupBox("Gateway ", this);
    auto* gatewayLayout = new QVBoxLayout(gatewayBox);
    m_grid = new CTableEditCtrl(prompter, gatewayBox);
    m_grid->setMinimumSize(520, 120);
    gatewayLayout->addWidget(m_grid);
    layout->addWidget(gatewayBox);
    auto* permissionsBox = new QGroupBox("Gateway Permissions (Network to PSTN)", this);
    auto* grid = new QGridLayout(permissionsBox);
    m_generalPrefixEdit = new QLineEdit(permissionsBox);
    m_category = new QComboBox(permissionsBox);
    m_prefixEdit = new QLineEdit(permissionsBox);
    m_allowedEdit = new QPlainTextEdit(permissionsBox);
    m_allowAllCheck = new QCheckBox("Allow All", permissionsBox);
    grid->addWidget(new QLabel("General Dial Prefix", permissionsBox), 0, 0);
    grid->addWidget(m_generalPrefixEdit, 0, 1);
    grid->addWidget(m_category, 1, 0, 1, 2);
    grid->addWidget(new QLabel("Dial Prefix", permissionsBox), 2, 0);
    grid->addWidget(m_prefixEdit, 2, 1);
    grid->addWidget(new QLabel("Allowed Numbers", permissionsBox), 3, 0, Qt::AlignTop);
    grid->addWidget(m_allowedEdit, 3, 1, 2, 1);
    grid->addWidget(m_allowAllCheck, 4, 0, Qt::AlignBottom);
    layout->addWidget(permissionsBox);
    layout->addLayout(MakeButtonRow());

    BindText(m_generalPrefixEdit, m_generalPrefix, INT_MAX, [this] { return m_generalDial.Read(); });
    BindText(m_prefixEdit, m_prefix, INT_MAX, [this] { return m_shown >= 0; });
    BindCheck(m_allowAllCheck, m_allowAll);
    // By the time this runs the combo already points at the new entry, so the old one is stored
    // through m_shown first; loading first would overwrite what was typed.
    connect(m_category, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        StoreShownCategory();
        ShowSelectedCategory();
    });
}

CFxoGatewayDlg::~CFxoGatewayDlg()
{
    // Without network permissions InitDialog added no columns, so there are no widths worth
    // keeping.
    if (m_networkPresent) {
        m_grid->SaveColumnWidths(kWidthsKind);
    }
}

const std::vector<const char*>& CFxoGatewayDlg::CategoryTexts()
{
    // An entry's position is the row number in m_gateway it stands for, so the order must not
    // change.
    static const std::vector<const char*> texts = {
        "Permissions: Local Call, Same AC",
        "Permissions: Local Call, Different AC",
        "Permissions: Long Distance Call, Same AC",
        "Permissions: Long Distance Call, Different AC",
        "Permissions: Long Distance Call, Different CC",
    };
    return texts;
}

const QStringList& CFxoGatewayDlg::ModeTexts()
{
    // The list index equals the mode code, 0 to 2, which lets SaveCopies take a choice back as a
    // number.
    static const QStringList texts{QString::fromStdString(CFxoNetworkPermission::PermissionModeToText(0)),
                                   QString::fromStdString(CFxoNetworkPermission::PermissionModeToText(1)),
                                   QString::fromStdString(CFxoNetworkPermission::PermissionModeToText(2))};
    return texts;
}

const QStringList& CFxoGatewayDlg::IncomingTexts()
{
    // Index 0 stands for bRedirectEnable false and 1 for true; InitDialog and SaveCopies both
    // count on it.
    static const QStringList texts{"IP dial tone", "Connect to network phone number"};
    return texts;
}

void CFxoGatewayDlg::SetNetworkPermissions(const std::vector<CFxoNetworkPermission>& rows)
{
    m_network = rows;
    // Set even for an empty list: a unit with no rows still gets the grid's columns.
    m_networkPresent = true;
}

bool CFxoGatewayDlg::SetGeneralDial(const CFxoGatewayGeneralDial& value)
{
    return m_generalDial.CopyIn(value);
}

void CFxoGatewayDlg::SetGatewayPermissions(const std::vector<CFxoGatewayPermission>& rows)
{
    m_gateway = rows;
    m_gatewayPresent = true;
}

void CFxoGatewayDlg::InitDialog()
{
    if (m_networkPresent) {
        SetUpGroupGrid(*m_grid, false);
        m_grid->InsertColumn("#", nullptr, 20, true, ECellType::typeText);
        m_grid->InsertColumn("Mode", &ModeTexts(), 100, false, ECellType::typeText);
        m_grid->InsertColumn("On incoming PSTN call", &IncomingTexts(), 135, false, ECellType::typeText);
        m_grid->InsertColumn("Network Phone Number", nullptr, 135, false, ECellType::typeText);
        if (!m_grid->RestoreColumnWidths(kWidthsKind)) {
            const int widths[] = {20, 100, 135, 135};
            for (int c = 0; c < 4; ++c) {
                m_grid->setColumnWidth(c, widths[c]);
            }
        }
        for (size_t i = 0; i < m_network.size(); ++i) {
            const auto& r = m_network[i].GetStruct();
            // Grid row i is m_network[i], and SaveCopies relies on this; the first column shows
            // the number counted from 1.
            m_grid->Model().AddRow({QString::number(i + 1),
                                    QString::fromStdString(CFxoNetworkPermission::PermissionModeToText(r.lPermissionMode)),
                                    IncomingTexts()[r.bRedirectEnable ? 1 : 0],
                                    QString::fromUtf8(IdlText(r.strRedirectToAddress))});
        }
    }
    if (m_generalDial.Read()) {
        m_generalPrefix = IdlText(m_generalDial->GetStruct().strPrefix);
    }
    // Only the categories whose row the unit has.
    const QSignalBlocker block(m_category);
    m_category->clear();
    // Bounded by both lists: with three rows only the first three categories are offered, and rows
    // beyond the fifth are not shown.
    for (size_t i = 0; m_gatewayPresent && i < m_gateway.size() && i < CategoryTexts().size(); ++i) {
        m_category->addItem(CategoryTexts()[i], static_cast<int>(i));
    }
    m_category->setCurrentIndex(m_category->count() > 0 ? 0 : -1);
    m_generalPrefixEdit->setEnabled(m_generalDial.Read());
    m_prefixEdit->setEnabled(m_category->count() > 0);
    m_allowedEdit->setEnabled(m_category->count() > 0);
    m_allowAllCheck->setEnabled(m_category->count() > 0);
    ShowSelectedCategory();
}

void CFxoGatewayDlg::ShowSelectedCategory()
{
    if (m_category->currentIndex() < 0) {
        m_shown = -1;
        return;
    }
    const auto& r = m_gateway[m_category->currentData().toInt()].GetStruct();
    m_allowAll = r.bAllowAll ? 1 : 0;
    m_prefix = IdlText(r.strPrefix);
    // Must precede UpdateData, since the prefix field's binding tests m_shown.
    m_shown = m_category->currentIndex();
    UpdateData(false);
    // This field has no binding, so it is set by hand here and read by hand in StoreShownCategory.
    m_allowedEdit->setPlainText(QString::fromUtf8(IdlText(r.strAllowed)));
}

void CFxoGatewayDlg::StoreShownCategory()
{
    if (m_shown < 0) {
        return;
    }
    UpdateData(true);
    // m_shown is a combo index; the item data turns it into the row of m_gateway.
    auto& r = m_gateway[m_category->itemData(m_shown).toInt()].GetStruct();
    r.bAllowAll = m_allowAll != 0;
    r.strPrefix = CORBA::string_dup(m_prefix.c_str());
    // The text is UTF-8 both ways, and string_dup makes a copy that the struct takes over.
    r.strAllowed = CORBA::string_dup(m_allowedEdit->toPlainText().toStdString().c_str());
}

void CFxoGatewayDlg::SaveCopies()
{
    for (int i = 0; m_networkPresent && i < static_cast<int>(m_network.size()); ++i) {
        auto& r = m_network[i].GetStruct();
        long mode = r.lPermissionMode;
        ReadChoiceCell(*m_grid, i, kMode, ModeTexts(), mode);
        r.lPermissionMode = static_cast<CORBA::Long>(mode);
        long incoming = r.bRedirectEnable ? 1 : 0;
        ReadChoiceCell(*m_grid, i, kIncoming, IncomingTexts(), incoming);
        r.bRedirectEnable = incoming == 1;
        std::string address;
        // An address is replaced only when the cell could be read; otherwise the old one stays.
        if (ReadTextCell(*m_grid, i, kAddress, address)) {
            r.strRedirectToAddress = CORBA::string_dup(address.c_str());
        }
    }
    if (m_generalDial.Read()) {
        m_generalDial->GetStruct().strPrefix = CORBA::string_dup(m_generalPrefix.c_str());
    }
    // Category switches have stored the other categories already; only the one still on show is
    // left.
    StoreShownCategory();
}

std::vector<std::string> CFxoGatewayDlg::TargetKeys() const
{
    // Every unit with any FXO setting, whatever this unit has.
    return {CFxoGatewayGeneralDial::Key(), CFxoNetworkPermission::Key(), CFxoGatewayPermission::Key()};
}
