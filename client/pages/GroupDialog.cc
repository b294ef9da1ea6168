/*
 * Runs the part shared by the group Edit dialogs: moving values between members and controls,
 * checking them on OK, and choosing the target units. Derived dialogs bind their controls to
 * members; Prepare then fills both, and accept checks and stores the controls before SaveCopies
 * takes the members over. Choosing targets reads the candidates in the background and then opens a
 * nested dialog, whose accepted answer replaces the target list. Nested dialogs go through one
 * runner shared by the whole process, which SetDialogRunner can replace.
 */
#include "client/pages/GroupDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"
#include "client/controls/UnitDestinationDlg.h"
#include "client/model/ValueCodes.h"
#include "client/pages/DialogFields.h"
#include "client/pages/GroupGrid.h"
#include "client/pages/GroupItem.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "common/qt/Prompter.h"

namespace {
fwdialog::Runner& Opener()
{
    static fwdialog::Runner opener;
    return opener;
}

// Grids at least as wide as their columns, up to this: the dialog grows
// rather than hide the end of a column behind the grid's edge.
constexpr int kMaxGridWidth = 1000;

void FitGridToColumns(CTableEditCtrl& grid)
{
    const QHeaderView* rows = grid.verticalHeader();
    // The width needed is the columns, the row header if shown, both frame edges and room for a
    // vertical scroll bar. With 600 + 30 + 2 + 16 the minimum becomes 648; a need of 1200 is cut
    // to 1000. A larger minimum set earlier stays.
    const int width = grid.horizontalHeader()->length() + (rows->isVisible() ? rows->width() : 0) +
                      2 * grid.frameWidth() + grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    grid.setMinimumWidth(std::max(grid.minimumWidth(), std::min(width, kMaxGridWidth)));
}
} // namespace

void SetDialogRunner(DialogRunner script)
{
    // An empty script puts the default runner back instead of wrapping a function that cannot be
    // called.
    Opener() = script ? fwdialog::Scripted(std::move(script)) : fwdialog::Runner();
}

void SetDialogRunner(fwdialog::Runner runner)
{
    Opener() = std::move(runner);
}

void SetDialogRunner(std::nullptr_t)
{
    Opener() = nullptr;
}

void OpenNestedDialog(QDialog* dialog, fwdialog::Done done)
{
    fwdialog::Run(Opener(), dialog, std::move(done));
}

int SetUpDialogGrid(CTableEditCtrl& grid)
{
    SetUpGroupGrid(grid, false);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Before the first show the viewport has no size of its own yet.
    return std::max(grid.viewport()->width(), grid.minimumWidth() - 4);
}

CGroupDialog::CGroupDialog(const CEditedItem& item, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_item(item), m_prompter(prompter), m_targets{item.GetUnitId()}
{
}

// The order matters: InitDialog fills the bound members, UpdateData(false) copies them to the
// controls, and the grids are measured last, with the columns they have by then. Bindings must
// exist before this runs, or their controls stay unfilled.
void CGroupDialog::Prepare()
{
    InitDialog();
    UpdateData(false);
    for (CTableEditCtrl* grid : findChildren<CTableEditCtrl*>()) {
        FitGridToColumns(*grid);
    }
}

std::pair<QLabel*, QLineEdit*> CGroupDialog::AddLabelledEdit(QGridLayout* grid, QWidget* parent, const QString& label,
                                                             int row, int column, int span)
{
    auto* edit = new QLineEdit(parent);
    auto* text = new QLabel(label, parent);
    text->setBuddy(edit);
    grid->addWidget(text, row, column);
    grid->addWidget(edit, row, column + 1, 1, span);
    return {text, edit};
}

// The button accessors return null until this has run.
QLayout* CGroupDialog::MakeButtonRow(const QString& targetText)
{
    auto* row = new QHBoxLayout;
    m_targetButton = new QPushButton(targetText, this);
    m_ok = new QPushButton("OK", this);
    m_cancel = new QPushButton("Cancel", this);
    m_ok->setDefault(true);
    row->addWidget(m_targetButton);
    row->addStretch(1);
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    connect(m_targetButton, &QPushButton::clicked, this, &CGroupDialog::SetTargetUnits);
    connect(m_ok, &QPushButton::clicked, this, &CGroupDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CGroupDialog::reject);
    return row;
}

void CGroupDialog::SetTargetUnits()
{
    CLeftView* view = m_item.GetView();
    if (view == nullptr) {
        return;
    }
    // The candidates and their records come from the server: read off the
    // window's thread, the dialog held meanwhile; the list opens once they
    // are in, while the dialog stands.
    CFleetwardenClientDoc* doc = &view->GetDocument();
    // The worker gets copies of the keys, the flag and the known list, so it never touches the
    // dialog's members while the GUI thread may use them.
    const std::vector<std::string> keys = TargetKeys();
    const bool built = m_candidatesBuilt;
    const std::vector<CUnitId> known = m_candidates;
    fwwait::Read(
        view->Work(), fwwait::SWait{this, this, "Reading the units these settings can go to\u2026", {}},
        [doc, keys, built, known] {
            std::vector<CUnitId> units = known;
            if (!built) {
                doc->GetUnitCollection().GetUnitsSupportingAbstractions(keys, units);
            }
            for (const CUnitId& unit : units) {
                // The result is dropped: the call is there to have each record read before the
                // list opens. It is repeated for a known list too, so only the search for
                // candidates is saved the second time.
                doc->GetUnitCollection().GetUnitInfo(unit.m_unitNumber, false, false);
            }
            return units;
        },
        [this](std::vector<CUnitId> units) {
            m_candidates = std::move(units);
            m_candidatesBuilt = true;
            ChooseTargets();
        });
}

void CGroupDialog::ChooseTargets()
{
    // The tree may have gone while the candidates were being read.
    if (m_item.GetView() == nullptr) {
        return;
    }
    CUnitDestinationInput input;
    input.editedUnit = m_item.GetUnitId();
    input.candidates = m_candidates;
    input.targets = m_targets;
    CLeftView* view = m_item.GetView();
    auto* dialog = new CUnitDestinationDlg(input, *view, this);
    // The choice lays its units out as the tree does: it ends with the tree.
    QObject::connect(view, &QObject::destroyed, dialog, &QDialog::reject);
    // A child of this dialog: its answer comes only while this one is here.
    OpenNestedDialog(dialog, [this, dialog](int result) {
        if (result == QDialog::Accepted) {
            m_targets = dialog->Targets();
        }
        TargetsChosen();
    });
}

// The bound fields are stored before CheckControls runs, so that check can rely on the new member
// values. If it refuses, the members have changed but the copies have not. SaveCopies must come
// before QDialog::accept, because closing hands control to code that reads the copies.
void CGroupDialog::accept()
{
    if (!UpdateData(true) || !CheckControls()) {
        return;
    }
    SaveCopies();
    QDialog::accept();
}

// Keeps the address of value, not its content, so the bound variable must outlive each exchange.
// The active test is run anew at every exchange, so a field can drop in and out while the dialog
// is open.
void CGroupDialog::BindInt(QLineEdit* edit, int& value, int min, int max, std::function<bool()> active)
{
    SField f;
    f.edit = edit;
    f.number = &value;
    f.min = min;
    f.max = max;
    f.active = std::move(active);
    m_fields.push_back(std::move(f));
}

void CGroupDialog::BindText(QLineEdit* edit, std::string& value, int maxChars, std::function<bool()> active)
{
    SField f;
    f.active = std::move(active);
    f.edit = edit;
    f.text = &value;
    f.maxChars = maxChars;
    m_fields.push_back(std::move(f));
}

void CGroupDialog::BindCheck(QCheckBox* box, int& value)
{
    SField f;
    f.check = box;
    f.number = &value;
    m_fields.push_back(std::move(f));
}

void CGroupDialog::BindCodedCheck(QCheckBox* box, long& code, const CCodedField& field, const char* on,
                                  const char* off)
{
    SField f;
    f.check = box;
    f.code = &code;
    f.on = field.Code(on);
    f.off = field.Code(off);
    // The plain label is kept because UpdateData appends the number of an unknown code to the
    // shown text. The box needs its final label before it is bound.
    f.checkText = box->text();
    m_fields.push_back(std::move(f));
}

// Returns false in every case, so UpdateData can pass the refusal on as its own result.
bool CGroupDialog::Refuse(QLineEdit* edit, const QString& message)
{
    m_prompter.MessageBox(this, message, QString(), CPrompter::kWarning, CPrompter::kOk);
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool CGroupDialog::UpdateData(bool save)
{
    // All fields are checked before any member changes, so a refusal
    // leaves the members as they were.
    std::vector<std::function<void()>> stores;
    // The first pointer set decides the kind of field: code, check box, text, then number. Code is
    // tested before check because a coded field has both. The queued stores refer to entries of
    // m_fields, so nothing may be bound until they have run.
    for (const SField& f : m_fields) {
        if (f.active && !f.active()) {
            continue;
        }
        if (f.code != nullptr) {
            if (save) {
                const Qt::CheckState state = f.check->checkState();
                // A partly ticked box stores nothing, which preserves an unknown code. With on =
                // 1, off = 0 and a code of 5, saving untouched leaves 5; one click ticks the box
                // and saves 1, a second clears it and saves 0.
                if (state != Qt::PartiallyChecked) {
                    stores.push_back([&f, state] { *f.code = state == Qt::Checked ? f.on : f.off; });
                }
            } else {
                const bool known = *f.code == f.on || *f.code == f.off;
                // Set on every fill, so a box that showed an unknown code loses its third state
                // once the code is known.
                f.check->setTristate(!known);
                f.check->setText(known ? f.checkText
                                       : f.checkText + " (" + QString::fromStdString(UnknownValueText(*f.code)) + ")");
                f.check->setCheckState(!known ? Qt::PartiallyChecked : *f.code == f.on ? Qt::Checked : Qt::Unchecked);
            }
        } else if (f.check != nullptr) {
            if (save) {
                stores.push_back([&f] { *f.number = f.check->isChecked() ? 1 : 0; });
            } else {
                f.check->setChecked(*f.number != 0);
            }
        } else if (f.text != nullptr) {
            if (!save) {
                f.edit->setText(QString::fromStdString(*f.text));
                FitFieldToText(f.edit);
                continue;
            }
            const QString text = f.edit->text();
            // Counts code points, not UTF-16 units: an emoji outside the basic plane counts as one
            // character, though QString::size() gives two.
            if (static_cast<int>(text.toUcs4().size()) > f.maxChars) {
                return Refuse(f.edit, QString("Please enter no more than %1 characters.").arg(f.maxChars));
            }
            stores.push_back([&f, text] { *f.text = text.toStdString(); });
        } else {
            if (!save) {
                f.edit->setText(QString::number(*f.number));
                continue;
            }
            long long n = 0;
            QString message;
            if (!CheckNumber(f.edit->text(), f.min, f.max, n, message)) {
                return Refuse(f.edit, message);
            }
            // The cast loses nothing, since n lies between two int bounds.
            stores.push_back([&f, n] { *f.number = static_cast<int>(n); });
        }
    }
    // Reached only when no field refused; when filling the controls the list is empty.
    for (const auto& store : stores) {
        store();
    }
    return true;
}

// Surrounding blanks are ignored and both bounds are allowed. For 1 to 10, " 7 " gives 7 and "12"
// gets the range message, while "", "1.5" and numbers too big for 64 bits get the integer message.
// On failure value is left unchanged.
bool CGroupDialog::CheckNumber(const QString& text, long long min, long long max, long long& value, QString& message)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok) {
        message = "Please enter an integer.";
        return false;
    }
    if (n < min || n > max) {
        message = QString("Please enter an integer between %1 and %2.").arg(min).arg(max);
        return false;
    }
    value = n;
    return true;
}

CTableEditCtrl* CGroupDialog::MakeGrid(const std::vector<SDialogGridColumn>& columns, bool gridLines)
{
    auto* grid = new CTableEditCtrl(m_prompter, this);
    grid->Setup(true, false);
    grid->SetGridLines(gridLines);
    for (const SDialogGridColumn& c : columns) {
        grid->InsertColumn(c.title, c.choices.isEmpty() ? nullptr : &c.choices, c.width, c.readOnly, c.type,
                           c.alignment, !c.readOnly);
    }
    return grid;
}

// Meant for CheckControls overrides, which can return its false directly. The cell is selected
// after the message, so the user is brought back to the entry to correct.
bool CGroupDialog::GridNumber(CTableEditCtrl& grid, int row, int column, long long min, long long max,
                              long long& value)
{
    QString message;
    if (CheckNumber(grid.Model().GetCellText(row, column), min, max, value, message)) {
        return true;
    }
    m_prompter.MessageBox(this, message, QString(), CPrompter::kWarning, CPrompter::kOk);
    grid.SelectCell(row, column, false);
    grid.setFocus();
    return false;
}
