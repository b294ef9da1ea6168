/*
 * Edits a unit's country and up to three kinds of port table in one dialog. The setters store a
 * copy of the data with its abstraction info; InitDialog then builds a grid for each table that
 * was read and records its column indexes. On accept the grids are validated before the base class
 * goes on, and SaveCopies moves changed cells from the grids back into the copies. The table
 * enumerators index the infos, grids and column records alike, so these have to stay in step.
 */
#include "client/pages/UnitPortDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "client/model/ValueCodes.h"
#include "client/pages/EnumCombo.h"

namespace {

// Gives two decimals, so -3 shows as -3.00. The rounding touches just the shown text: SaveCopies
// takes over changed cells only, so an untouched offset keeps its full precision.
QString Offset(double value)
{
    return QString::asprintf("%.2f", value);
}

// Searches the labels, not the codes, and one codec label containing 726 is enough. The result
// picks the heading of the silence suppression column; an empty list gives false.
bool Mentions726(const CGroupGrid::Entries& codecs)
{
    for (const auto& entry : codecs) {
        if (entry.second.find("726") != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

// Builds the frame only. The port layout is kept in a member because InitDialog adds the grids to
// it once the tables are known.
CUnitPortDlg::CUnitPortDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("Port");
    auto* layout = new QVBoxLayout(this);
    m_localeBox = new QGroupBox("Locale", this);
    auto* locale = new QHBoxLayout(m_localeBox);
    m_countryLabel = new QLabel("Country", m_localeBox);
    m_country = new QComboBox(m_localeBox);
    m_countryLabel->setBuddy(m_country);
    m_country->setMinimumWidth(280);
    locale->addWidget(m_countryLabel);
    locale->addWidget(m_country);
    locale->addStretch(1);
    layout->addWidget(m_localeBox);
    m_portBox = new QGroupBox("Port", this);
    m_portLayout = new QVBoxLayout(m_portBox);
    layout->addWidget(m_portBox, 1);
    layout->addLayout(MakeButtonRow());
    resize(880, 460);
}

// The info is stored whatever CopyIn returns; InitDialog goes by Read() on the copy to decide
// whether to use it.
bool CUnitPortDlg::SetLocale(const CPortLocale& value, const CUnitAbstractionInfo& info)
{
    m_localeInfo = info;
    return m_copies.locale.CopyIn(value);
}

bool CUnitPortDlg::SetPortRows(const std::vector<CPort>& rows, const CUnitAbstractionInfo& info)
{
    m_infos[kPort] = info;
    return m_copies.port.CopyIn(rows);
}

bool CUnitPortDlg::SetPortWithoutT38Rows(const std::vector<CPortWithoutT38>& rows, const CUnitAbstractionInfo& info)
{
    m_infos[kPortWithoutT38] = info;
    return m_copies.withoutT38.CopyIn(rows);
}

bool CUnitPortDlg::SetPort_v2Rows(const std::vector<CPort_v2>& rows, const CUnitAbstractionInfo& info)
{
    m_infos[kPort_v2] = info;
    return m_copies.v2.CopyIn(rows);
}

// Creates the grid for one table and enters it in m_grids, where accept and SaveCopies find it;
// they pass over null entries. The caller still has to add the columns and rows. The display name
// is put above the grid only when several tables share the box.
CGroupGrid* CUnitPortDlg::AddGrid(ETable table, const char* kind, const CUnitAbstractionInfo& info, bool labelled)
{
    if (labelled) {
        m_portLayout->addWidget(new QLabel(QString::fromStdString(info.GetDisplayName()), m_portBox));
    }
    auto* grid = new CGroupGrid(m_prompter, kind, m_portBox);
    grid->Prepare(false);
    // Four ports in view without scrolling.
    grid->setMinimumHeight(150);
    m_portLayout->addWidget(grid, 1);
    m_grids[table] = grid;
    return grid;
}

void CUnitPortDlg::InitDialog()
{
    if (m_copies.locale.Read()) {
        // Selected by value; a value without a label selects nothing.
        FillComboBox(m_localeInfo, CPortLocale::s_strCountryField, m_copies.locale->GetStruct().lCountry, m_country);
        // Sorting comes after the fill and does not lose the selection, since the combo box
        // follows its current entry through a persistent index.
        m_country->model()->sort(0);
    } else {
        m_localeBox->setEnabled(false);
    }
    // Counts the tables that were read. One table leaves its grid without a caption, while two,
    // such as Port and Port_v2, give 2 and caption both; zero disables the box.
    const int tables = int(m_copies.port.Read()) + int(m_copies.withoutT38.Read()) + int(m_copies.v2.Read());
    m_portBox->setEnabled(tables > 0);
    const bool labelled = tables > 1;

    if (m_copies.port.Read()) {
        const CUnitAbstractionInfo& info = m_infos[kPort];
        const auto states = EnumEntriesOf(info, CPort::s_strChangeStateField);
        const auto codecs = EnumEntriesOf(info, CPort::s_strVoicePreferredCodecField);
        const auto current = EnumEntriesOf(info, CPort::s_strCurrentStateField);
        CGroupGrid* grid = AddGrid(kPort, "Port/Port", info, labelled);
        // Refers to the stored record, so the indexes assigned below are the ones SaveCopies uses
        // to read the cells back.
        SColumns& c = m_columns[kPort];
        grid->AddTextColumn("#", 35);
        // This index stays local because the current state is shown but never read back.
        const int currentColumn = grid->AddTextColumn("Current state", 90);
        c.state = grid->AddEnumColumn("Change state", states, 95, true);
        c.codec = grid->AddEnumColumn("Preferred Codec", codecs, 115, true);
        c.t38 = grid->AddEnumColumn("T38", EnumEntriesOf(info, CPort::s_strT38FaxEnableField), 70, true);
        c.input = grid->AddNumberColumn("Input offset (dB)", 105);
        c.output = grid->AddNumberColumn("Output offset (dB)", 110);
        c.silence = grid->AddEnumColumn(Mentions726(codecs) ? "G.711/G.726 Silence Suppression"
                                                            : "G.711 Silence Suppression",
                                        EnumEntriesOf(info, CPort::s_strSilenceSuppressionField), 230, true);
        // Comes after the last column has been added, so that all columns exist when the widths
        // are restored.
        grid->RestoreWidths();
        for (size_t i = 0; i < m_copies.port->size(); ++i) {
            const VxCore::Port& p = (*m_copies.port)[i].GetStruct();
            // The cells have to follow the order in which the columns were added. The second one
            // is left empty here and filled through currentColumn below.
            QStringList cells = {QString::number(i + 1), QString(), grid->Label(c.state, p.lChangeState),
                                 grid->Label(c.codec, p.lVoicePreferredCodec), grid->Label(c.t38, p.lT38FaxEnable),
                                 Offset(p.dInputOffset), Offset(p.dOutputOffset),
                                 grid->Label(c.silence, p.lSilenceSuppression)};
            const std::string now = FindEnumLabel(current, p.lCurrentState);
            // A state code with no label in the abstraction info is shown through UnknownValueText
            // instead of as a blank cell.
            cells[currentColumn] = QString::fromStdString(now.empty() ? UnknownValueText(p.lCurrentState) : now);
            grid->Model().AddRow(cells);
        }
    }
    // This table has no T38 column, so the input offset is column 4 here against 5 in the Port
    // grid, and the t38 index is left unset. That is why the column indexes are kept per table.
    if (m_copies.withoutT38.Read()) {
        const CUnitAbstractionInfo& info = m_infos[kPortWithoutT38];
        const auto codecs = EnumEntriesOf(info, CPortWithoutT38::s_strVoicePreferredCodecField);
        const auto current = EnumEntriesOf(info, CPortWithoutT38::s_strCurrentStateField);
        CGroupGrid* grid = AddGrid(kPortWithoutT38, "Port/PortWithoutT38", info, labelled);
        SColumns& c = m_columns[kPortWithoutT38];
        grid->AddTextColumn("#", 35);
        grid->AddTextColumn("Current state", 90);
        c.state = grid->AddEnumColumn("Change state",
                                      EnumEntriesOf(info, CPortWithoutT38::s_strChangeStateField), 95, true);
        c.codec = grid->AddEnumColumn("Preferred Codec", codecs, 115, true);
        c.input = grid->AddNumberColumn("Input offset (dB)", 105);
        c.output = grid->AddNumberColumn("Output offset (dB)", 110);
        c.silence = grid->AddEnumColumn(Mentions726(codecs) ? "G.711/G.726 Silence Suppression"
                                                            : "G.711 Silence Suppression",
                                        EnumEntriesOf(info, CPortWithoutT38::s_strSilenceSuppressionField), 230,
                                        true);
        grid->RestoreWidths();
        for (size_t i = 0; i < m_copies.withoutT38->size(); ++i) {
            const VxCore::PortWithoutT38& p = (*m_copies.withoutT38)[i].GetStruct();
            const std::string now = FindEnumLabel(current, p.lCurrentState);
            grid->Model().AddRow({QString::number(i + 1),
                                  QString::fromStdString(now.empty() ? UnknownValueText(p.lCurrentState) : now),
                                  grid->Label(c.state, p.lChangeState), grid->Label(c.codec, p.lVoicePreferredCodec),
                                  Offset(p.dInputOffset), Offset(p.dOutputOffset),
                                  grid->Label(c.silence, p.lSilenceSuppression)});
        }
    }
    // This table has a single state column, which is editable, and no separate current state.
    if (m_copies.v2.Read()) {
        const CUnitAbstractionInfo& info = m_infos[kPort_v2];
        const auto codecs = EnumEntriesOf(info, CPort_v2::s_strVoicePreferredCodecField);
        CGroupGrid* grid = AddGrid(kPort_v2, "Port/Port_v2", info, labelled);
        SColumns& c = m_columns[kPort_v2];
        grid->AddTextColumn("#", 35);
        c.state = grid->AddEnumColumn("State", EnumEntriesOf(info, CPort_v2::s_strStateField), 95, true);
        c.codec = grid->AddEnumColumn("Preferred Codec", codecs, 115, true);
        // T38 is a bool in this struct, not an enum code, so the choices come from YesNo instead
        // of the abstraction info.
        c.t38 = grid->AddEnumColumn("T38", CGroupGrid::YesNo(), 70);
        c.input = grid->AddNumberColumn("Input offset (dB)", 105);
        c.output = grid->AddNumberColumn("Output offset (dB)", 110);
        c.silence = grid->AddEnumColumn(Mentions726(codecs) ? "G.711/G.726 Silence Suppression"
                                                            : "G.711 Silence Suppression",
                                        EnumEntriesOf(info, CPort_v2::s_strSilenceSuppressionField), 230, true);
        grid->RestoreWidths();
        for (size_t i = 0; i < m_copies.v2->size(); ++i) {
            const VxCore::Port_v2& p = (*m_copies.v2)[i].GetStruct();
            // The cells are in column order again, with the bool turned into code 1 or 0 to look
            // up its label.
            grid->Model().AddRow({QString::number(i + 1), grid->Label(c.state, p.lState),
                                  grid->Label(c.codec, p.lVoicePreferredCodec),
                                  grid->Label(c.t38, p.bT38FaxEnable ? 1 : 0), Offset(p.dInputOffset),
                                  Offset(p.dOutputOffset), grid->Label(c.silence, p.lSilenceSuppression)});
        }
    }
    if (tables == 0) {
        // With no grid to take up the space, a stretch fills the otherwise empty box.
        m_portLayout->addStretch(1);
    }
}

// Checks the grids in table order and stops at the first that fails. Returning without calling the
// base class is what leaves the dialog open, so the base is reached only when all shown grids
// pass.
void CUnitPortDlg::accept()
{
    // Offsets that are no number keep the dialog open at the cell.
    for (CGroupGrid* grid : m_grids) {
        if (grid != nullptr && !grid->ValidateAllCells()) {
            return;
        }
    }
    CGroupDialog::accept();
}

void CUnitPortDlg::SaveCopies()
{
    if (m_copies.locale.Read()) {
        // Starts from the stored code, because a code without a label leaves the combo box with
        // nothing selected.
        long country = m_copies.locale->GetStruct().lCountry;
        ReadComboBox(m_country, country);
        // Changes one field in a copy of the whole struct, so the other fields go back unchanged
        // through SetFromStruct.
        VxCore::PortLocale locale = m_copies.locale->GetStruct();
        locale.lCountry = country;
        m_copies.locale->SetFromStruct(locale);
    }
    // Only the cells the operator changed; the current state is the unit's.
    if (const CGroupGrid* grid = m_grids[kPort]) {
        const SColumns& c = m_columns[kPort];
        // Grid rows and copies are matched by position: row 0 belongs to element 0, as InitDialog
        // added them in that order.
        for (size_t i = 0; i < m_copies.port->size(); ++i) {
            VxCore::Port& p = (*m_copies.port)[i].GetStruct();
            const int row = static_cast<int>(i);
            // The struct fields are handed over directly, so a cell the operator left alone keeps
            // the value already in the copy.
            grid->ReadEnum(row, c.state, p.lChangeState);
            grid->ReadEnum(row, c.codec, p.lVoicePreferredCodec);
            grid->ReadEnum(row, c.t38, p.lT38FaxEnable);
            grid->ReadNumber(row, c.input, p.dInputOffset);
            grid->ReadNumber(row, c.output, p.dOutputOffset);
            grid->ReadEnum(row, c.silence, p.lSilenceSuppression);
        }
    }
    // Neither the current state nor a T38 value is read here: the first belongs to the unit and
    // the second is not in this table.
    if (const CGroupGrid* grid = m_grids[kPortWithoutT38]) {
        const SColumns& c = m_columns[kPortWithoutT38];
        for (size_t i = 0; i < m_copies.withoutT38->size(); ++i) {
            VxCore::PortWithoutT38& p = (*m_copies.withoutT38)[i].GetStruct();
            const int row = static_cast<int>(i);
            grid->ReadEnum(row, c.state, p.lChangeState);
            grid->ReadEnum(row, c.codec, p.lVoicePreferredCodec);
            grid->ReadNumber(row, c.input, p.dInputOffset);
            grid->ReadNumber(row, c.output, p.dOutputOffset);
            grid->ReadEnum(row, c.silence, p.lSilenceSuppression);
        }
    }
    if (const CGroupGrid* grid = m_grids[kPort_v2]) {
        const SColumns& c = m_columns[kPort_v2];
        for (size_t i = 0; i < m_copies.v2->size(); ++i) {
            VxCore::Port_v2& p = (*m_copies.v2)[i].GetStruct();
            const int row = static_cast<int>(i);
            grid->ReadEnum(row, c.state, p.lState);
            grid->ReadEnum(row, c.codec, p.lVoicePreferredCodec);
            // The bool passes through a long because ReadEnum delivers a code. It is seeded with
            // the present value, so an untouched cell turns back into the same bool.
            long t38 = p.bT38FaxEnable ? 1 : 0;
            grid->ReadEnum(row, c.t38, t38);
            p.bT38FaxEnable = t38 != 0;
            grid->ReadNumber(row, c.input, p.dInputOffset);
            grid->ReadNumber(row, c.output, p.dOutputOffset);
            grid->ReadEnum(row, c.silence, p.lSilenceSuppression);
        }
    }
}

// Has to name the same four copies that InitDialog and SaveCopies handle; a table added to those
// needs to be added here as well.
std::vector<std::string> CUnitPortDlg::TargetKeys() const
{
    return ReadKeys(m_copies.locale, m_copies.port, m_copies.withoutT38, m_copies.v2);
}
