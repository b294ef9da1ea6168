/*
 * Edits SIP credentials in a grid, whichever of three sources they come from: fifth-generation
 * table rows, older table rows or a single credentials text. The caller sets the source, calls
 * Prepare, runs the dialog and fetches the result with the matching getter. Prepare turns the
 * source into common working rows and shows these with masked passwords. On OK the grid is read
 * back against the working rows, which supply what the user didn't change, and the source is
 * rewritten. Rows can be added or deleted only for the text, because a table keeps its number of
 * rows.
 */
#include "client/pages/SipAuthenticationDlg.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "VxCore.h"
#include "client/controls/TableEditCtrl.h"
#include "client/model/IdlText.h"
#include "client/model/ValueCodes.h"
#include "client/pages/GroupDialog.h"
#include "common/qt/Prompter.h"

namespace {
// Has a fixed length, so the grid shows that a password exists but not how long it is.
const QString kMasked = "*****";
// These two are the choices offered in the grid and are also looked up in kSipApplyTo, so they
// have to match its labels.
const char* const kUnit = "Unit";
const char* const kEndPoint = "EndPoint";

QString ApplyToText(long code)
{
    return QString::fromStdString(codes::kSipApplyTo.Label(code));
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
} // namespace

// Only builds the controls; the grid has no columns or rows until Prepare runs. The generation is
// fixed here because it decides the column layout and which source is used.
CSipAuthenticationDlg::CSipAuthenticationDlg(CPrompter& prompter, QWidget* parent, bool gen5)
    : QDialog(parent), m_prompter(prompter), m_gen5(gen5)
{
    setWindowTitle("SIP Authentication");
    auto* layout = new QVBoxLayout(this);
    m_grid = new CTableEditCtrl(prompter, this);
    m_grid->setMinimumSize(560, 180);
    layout->addWidget(m_grid);
    auto* row = new QHBoxLayout;
    m_add = new QPushButton("Add", this);
    m_delete = new QPushButton("Delete", this);
    m_ok = new QPushButton("OK", this);
    m_cancel = new QPushButton("Cancel", this);
    m_ok->setDefault(true);
    row->addWidget(m_add);
    row->addWidget(m_delete);
    row->addStretch(1);
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    connect(m_add, &QPushButton::clicked, this, &CSipAuthenticationDlg::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CSipAuthenticationDlg::OnDelete);
    connect(m_ok, &QPushButton::clicked, this, &CSipAuthenticationDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CSipAuthenticationDlg::reject);
    // Keeps the Delete button in step with the selection.
    connect(m_grid, &CTableEditCtrl::CellSelected, this, &CSipAuthenticationDlg::UpdateControls);
}

QStringList CSipAuthenticationDlg::GetEndPointChoices() const
{
    // The leading empty choice lets a row go without an end point.
    QStringList choices{QString()};
    for (const CSipUA_gen5& ua : m_userAgents) {
        const std::string port = IdlText(ua.GetStruct().strPort);
        if (!port.empty()) {
            choices << Q(port);
        }
    }
    return choices;
}

// Fills the working rows from the first source that applies: the fifth-generation rows, then the
// older rows, then the text. The text is therefore used only when no older rows were set.
void CSipAuthenticationDlg::LoadCredentials()
{
    m_working.clear();
    if (m_gen5) {
        for (const CSipAuthentication_gen5& a : m_gen5Rows) {
            const VxCore::SipAuthentication_gen5& s = a.GetStruct();
            m_working.push_back({s.nApplyTo, IdlText(s.strEndPoint), IdlText(s.strRealm), IdlText(s.strUserName),
                                 IdlText(s.strPassword)});
        }
    } else if (!m_rows.empty()) {
        for (const CSipAuthentication& a : m_rows) {
            const VxCore::SipAuthentication& s = a.GetStruct();
            // These rows have no columns for where a credential applies, so the first two fields
            // are placeholders.
            m_working.push_back({0, {}, IdlText(s.strRealm), IdlText(s.strUserName), IdlText(s.strPassword)});
        }
    } else {
        // After a parse error the entries before it are still shown, and the error is remembered
        // so that accept can refuse to write.
        SCredentialsText parsed = ParseRealmText(m_realmText);
        m_working = std::move(parsed.rows);
        m_textBroken = !parsed.ok;
        m_textErrorPos = parsed.errorPos;
    }
}

void CSipAuthenticationDlg::SetUpGrid()
{
    const int w = SetUpDialogGrid(*m_grid);
    const std::string kind = m_gen5 ? "SipAuthentication_gen5" : "SipAuthentication";
    if (m_gen5) {
        const QStringList applyTo{kUnit, kEndPoint};
        const QStringList endPoints = GetEndPointChoices();
        // Realm, user and password share the width left by the narrow columns, with at least 40
        // each. A width of 560 gives (560 - 170) / 3 = 130; below 290 the minimum applies.
        const int each = std::max(40, (w - 20 - 150) / 3);
        m_grid->InsertColumn("#", nullptr, 20, true, ECellType::typeText, Qt::AlignLeft, true);
        m_grid->InsertColumn("ApplyTo", &applyTo, 60, false, ECellType::typeText);
        m_grid->InsertColumn("EndPoint", &endPoints, 75, false, ECellType::typeText);
        m_grid->InsertColumn("Realm", nullptr, each, false, ECellType::typeText);
        m_grid->InsertColumn("User", nullptr, each, false, ECellType::typeText);
        m_grid->InsertColumn("Password", nullptr, each, false, ECellType::typeText);
        m_grid->SetGridLines(true);
    } else {
        const int each = std::max(40, (w - 4) / 3);
        m_grid->InsertColumn("Realm", nullptr, each, false, ECellType::typeText);
        m_grid->InsertColumn("User", nullptr, each, false, ECellType::typeText);
        m_grid->InsertColumn("Password", nullptr, each, false, ECellType::typeText);
        m_grid->SetGridLines(!m_rows.empty());
    }
    // Widths stay as the first opening of a layout computed them.
    if (!m_grid->RestoreColumnWidths(kind)) {
        m_grid->SaveColumnWidths(kind);
    }
}

// The source setters have to be called before this, since they decide the layout, the visible
// buttons and the rows.
void CSipAuthenticationDlg::Prepare()
{
    LoadCredentials();
    SetUpGrid();
    m_add->setVisible(TextMode());
    m_delete->setVisible(TextMode());
    CTableEditModel& model = m_grid->Model();
    const int passwordColumn = m_gen5 ? 5 : 2;
    for (size_t i = 0; i < m_working.size(); ++i) {
        const SipCredentialRow& w = m_working[i];
        // An empty password stays an empty cell, so the mask appears only where something is
        // stored.
        const QString password = w.password.empty() ? QString() : kMasked;
        QStringList cells;
        if (m_gen5) {
            cells << QString::number(i + 1) << ApplyToText(w.applyTo) << Q(w.endPoint);
        }
        cells << Q(w.realm) << Q(w.user) << password;
        int row = -1;
        model.AddRow(cells, &row);
        // Ties the grid row to its working row by an index kept in the password cell, because row
        // numbers shift on deletion. With three entries and the first one deleted, grid row 0
        // still refers to working row 1.
        model.SetCellData(row, passwordColumn, static_cast<int>(i));
    }
    UpdateControls();
}

// Rebuilds one credential from the grid, taking untouched values from the working row it was
// loaded from. A row with no valid index, such as an added one, has no stored row and is read from
// its cells alone.
SipCredentialRow CSipAuthenticationDlg::ReadGridRow(int row) const
{
    const CTableEditModel& model = m_grid->Model();
    SipCredentialRow r;
    const int first = m_gen5 ? 3 : 0;
    const int passwordColumn = first + 2;
    const int index = model.GetCellData(row, passwordColumn);
    const SipCredentialRow* stored =
        index >= 0 && index < static_cast<int>(m_working.size()) ? &m_working[static_cast<size_t>(index)] : nullptr;
    if (m_gen5) {
        // Both cells have to be unmodified, because a change to either one means the pair must be
        // read again from the grid.
        if (stored != nullptr && !model.IsCellModified(row, 1) && !model.IsCellModified(row, 2)) {
            // Untouched: the unit's code and end point as they came.
            r.applyTo = stored->applyTo;
            r.endPoint = stored->endPoint;
        } else if (model.GetCellText(row, 1) == kUnit) {
            // The end point stays empty here, even if the cell still shows one.
            r.applyTo = static_cast<short>(codes::kSipApplyTo.Code(kUnit));
        } else {
            // This starting value is what remains if CodeOf doesn't set another: the stored code,
            // or the one for EndPoint when there is no stored row.
            long code = stored != nullptr ? stored->applyTo : codes::kSipApplyTo.Code(kEndPoint);
            codes::kSipApplyTo.CodeOf(model.GetCellText(row, 1).toStdString(), code);
            r.applyTo = static_cast<short>(code);
            r.endPoint = model.GetCellText(row, 2).toStdString();
        }
    }
    r.realm = model.GetCellText(row, first).toStdString();
    r.user = model.GetCellText(row, first + 1).toStdString();
    // An unmodified cell holds only the mask, and reading its text would save five asterisks as
    // the password. A modified cell is taken literally, so clearing it gives an empty password.
    if (stored != nullptr && !model.IsCellModified(row, passwordColumn)) {
        r.password = stored->password;
    } else {
        r.password = model.GetCellText(row, passwordColumn).toStdString();
    }
    return r;
}

void CSipAuthenticationDlg::accept()
{
    if (TextMode() && m_textBroken) {
        // Writing back only the entries shown would lose the rest.
        m_prompter.MessageBox(this,
                              QString("The credentials text could not be read from character %1 on; "
                                      "it is left as it is. Cancel keeps it unchanged.")
                                  .arg(m_textErrorPos + 1),
                              QString(), CPrompter::kWarning, CPrompter::kOk);
        // Returning before the base accept keeps the dialog open.
        return;
    }
    std::vector<SipCredentialRow> list;
    for (int row = 0; row < m_grid->Model().GetRowCount(); ++row) {
        list.push_back(ReadGridRow(row));
    }
    if (m_gen5) {
        // Rows are matched by position and updated in place, so structure members that aren't
        // assigned here keep their values. The strings are duplicated because a CORBA string
        // member takes ownership of the pointer it is given.
        for (size_t i = 0; i < list.size() && i < m_gen5Rows.size(); ++i) {
            VxCore::SipAuthentication_gen5& s = m_gen5Rows[i].GetStruct();
            s.nApplyTo = list[i].applyTo;
            s.strEndPoint = CORBA::string_dup(list[i].endPoint.c_str());
            s.strRealm = CORBA::string_dup(list[i].realm.c_str());
            s.strUserName = CORBA::string_dup(list[i].user.c_str());
            s.strPassword = CORBA::string_dup(list[i].password.c_str());
        }
    } else if (!m_rows.empty()) {
        for (size_t i = 0; i < list.size() && i < m_rows.size(); ++i) {
            VxCore::SipAuthentication& s = m_rows[i].GetStruct();
            s.strRealm = CORBA::string_dup(list[i].realm.c_str());
            s.strUserName = CORBA::string_dup(list[i].user.c_str());
            s.strPassword = CORBA::string_dup(list[i].password.c_str());
        }
    } else {
        // The text is built anew from the grid, so blanks between its parts are not kept, and
        // deleting every row leaves an empty text.
        m_realmText = FormatRealmText(list);
    }
    QDialog::accept();
}

// The new row has three cells, which fits the text layout, the only one where the Add button is
// visible. The counter never goes back, so after two additions and a deletion the next row is
// NewRealm3 and doesn't reuse a name.
void CSipAuthenticationDlg::OnAdd()
{
    ++m_addCount;
    int row = -1;
    m_grid->Model().AddRow({QString("NewRealm%1").arg(m_addCount), QString("NewUser%1").arg(m_addCount), QString()},
                           &row);
    // No stored password: the cell's text is the password.
    m_grid->Model().SetCellData(row, 2, -1);
}

void CSipAuthenticationDlg::OnDelete()
{
    const int row = m_grid->SelectedRow();
    // Only the grid row goes. The working rows stay as they are, since the remaining rows refer to
    // them by index.
    if (row >= 0) {
        m_grid->Model().DeleteRow(row);
    }
    UpdateControls();
}

void CSipAuthenticationDlg::UpdateControls()
{
    m_delete->setEnabled(m_grid->SelectedRow() >= 0);
}
