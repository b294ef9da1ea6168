/*
 * Edits the CorNet system services on copies handed over by the caller. CopyIn must come first,
 * then InitDialog fills the fields and the feature grid, accept checks the grid's numbers, and
 * SaveCopies writes everything back into m_copies, where the caller fetches it. The selected
 * ending method decides throughout which fields are enabled, exchanged and saved: the end key or
 * the two time-outs. Grid row i stands for element i of the services table from start to finish.
 */
#include "client/pages/CorNetServicesDlg.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "VxCore.h"
#include "client/controls/TableEditCtrl.h"
#include "client/model/ValueCodes.h"
#include "client/pages/EnumCombo.h"
#include "client/pages/IdlCells.h"

namespace {
constexpr int kGridWidth = 600;
// Names the stored column widths; the constructor restores and done saves under the same name.
const char* const kWidths = "cornet services";
// Key codes and timers are unsigned 32-bit members.
constexpr long long kULongMax = 4294967295LL;
// Grid columns in the order given to MakeGrid. They start at 1 because column 0 holds the row
// number.
enum { kName = 1, kEnable, kKeyCode, kSequence, kSecondStage, kFirstDigitTimer };
} // namespace

CCorNetServicesDlg::CCorNetServicesDlg(const CEditedItem& item, CPrompter& prompter, QWidget* parent)
    : CGroupDialog(item, prompter, parent)
{
    setWindowTitle("CorNet System Services");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("CorNet System Services", this);
    auto* fields = new QGridLayout(box);
    m_callFeatures = new QCheckBox("Call Features Enable", box);
    fields->addWidget(m_callFeatures, 0, 0, 1, 2);
    // Fills two neighbouring grid columns, so starting columns 0 and 2 give two pairs per row. The
    // label comes back through the reference, because UpdateEndingControls later greys labels
    // together with their edits.
    const auto field = [&](QLabel*& label, const char* text, QWidget* edit, int row, int column) {
        label = new QLabel(text, box);
        label->setBuddy(edit);
        fields->addWidget(label, row, column);
        fields->addWidget(edit, row, column + 1);
    };
    // Kept in a local only: the ending method can be chosen at all times, so its label is never
    // disabled.
    QLabel* endingLabel = nullptr;
    m_endingMethod = new QComboBox(box);
    field(endingLabel, "Ending Method ", m_endingMethod, 1, 0);
    m_endKey = new QLineEdit(box);
    field(m_endKeyLabel, " End Key", m_endKey, 1, 2);
    m_timeout = new QLineEdit(box);
    field(m_timeoutLabel, "Timeout", m_timeout, 2, 0);
    m_interDigit = new QLineEdit(box);
    field(m_interDigitLabel, "Timeout Inter Digit ", m_interDigit, 2, 2);
    layout->addWidget(box);

    auto* features = new QGroupBox("Features", this);
    auto* featuresLayout = new QVBoxLayout(features);
    const QStringList enable = {"Enable", "Disable"};
    const QStringList yesNo = {"Yes", "No"};
    // The last column takes what is left of the grid: 30 for "#" and 395 for the five between (60
    // + 60 + 70 + 120 + 85) leave 175 of 600.
    m_grid = MakeGrid({{"#", 30, ECellType::typeText, true},
                       {"Name", 60},
                       {"Enable", 60, ECellType::typeText, false, enable},
                       {"Key Code", 70},
                       {"Activation Sequence", 120},
                       {"2nd Stage Flag", 85, ECellType::typeText, false, yesNo},
                       {"First Digit Timer", kGridWidth - 30 - 395}},
                      true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setMinimumWidth(kGridWidth);
    m_grid->RestoreColumnWidths(kWidths);
    featuresLayout->addWidget(m_grid);
    layout->addWidget(features, 1);
    layout->addLayout(MakeButtonRow());
    // No targets of its own: the CorNet-IP dialog's apply.
    TargetButton()->hide();

    // The conditions are passed as callables, not as results, since the combo box is still empty
    // here and the choice can change while the dialog is open.
    const auto timeouts = [this] { return !EndsWithKey(); };
    BindCheck(m_callFeatures, m_callFeaturesValue);
    BindText(m_endKey, m_endKeyValue, INT_MAX, [this] { return EndsWithKey(); });
    BindInt(m_timeout, m_timeoutValue, 0, INT_MAX, timeouts);
    BindInt(m_interDigit, m_interDigitValue, 0, INT_MAX, timeouts);
    connect(m_endingMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CCorNetServicesDlg::UpdateEndingControls);
}

// Must run before InitDialog, which reads the values from m_copies and passes m_info on to fill
// the ending method list.
void CCorNetServicesDlg::CopyIn(const CCorNetDlg::SServices& copies, const CUnitAbstractionInfo& variablesInfo)
{
    m_copies = copies;
    m_info = variablesInfo;
}

bool CCorNetServicesDlg::EndsWithKey() const
{
    // Compares the code stored with the entry and not its position, so the order of the list does
    // not matter. With no selection the index is -1 and the answer is false.
    return m_endingMethod->currentIndex() >= 0 && m_endingMethod->currentData().toLongLong() == codes::kCorNetEndingMethod.Code("EndKey");
}

void CCorNetServicesDlg::UpdateEndingControls()
{
    const bool key = EndsWithKey();
    m_endKeyLabel->setEnabled(key);
    m_endKey->setEnabled(key);
    for (QWidget* w : std::initializer_list<QWidget*>{m_timeoutLabel, m_timeout, m_interDigitLabel, m_interDigit}) {
        w->setEnabled(!key);
    }
}

// Loads the value members and the grid from the copies; the row order set here is what SaveCopies
// relies on.
void CCorNetServicesDlg::InitDialog()
{
    const VxCore::CorNetSystemServicesVariables& v = m_copies.variables->GetStruct();
    m_callFeaturesValue = v.bCallFeatureEnabel ? 1 : 0;
    FillComboBox(m_info, "nEndingMethod", v.nEndingMethod, m_endingMethod);
    m_endKeyValue = IdlText(v.strEndKey);
    // Out of the field's range, a value shows as the largest it takes.
    m_timeoutValue = static_cast<int>(std::min<CORBA::ULong>(v.unTimeOut, INT_MAX));
    // Without the cap, 4294967295 would turn into -1 in the cast, which is below the field's
    // minimum of 0.
    m_interDigitValue = static_cast<int>(std::min<CORBA::ULong>(v.unTimeoutInterDigit, INT_MAX));
    // The exchange skips the fields of the other ending method; they are
    // filled here so that choosing that method starts from the unit's values.
    m_endKey->setText(QString::fromStdString(m_endKeyValue));
    m_timeout->setText(QString::number(m_timeoutValue));
    m_interDigit->setText(QString::number(m_interDigitValue));
    for (size_t i = 0; i < m_copies.services->size(); ++i) {
        const VxCore::CorNetSystemServicesTable& row = (*m_copies.services)[i].GetStruct();
        m_grid->Model().AddRow({QString::number(i + 1), IdlQString(row.strName), row.bEnable ? "Enable" : "Disable",
                                QString::number(row.unKeyCode), IdlQString(row.strActivationSequence),
                                QString::fromStdString(codes::kCorNetSecondStage.Label(row.n2StageFlag)),
                                QString::number(row.unFirstDigitTimer)});
    }
    // Called directly because the combo box signals only a change of index; if filling it leaves
    // the index as it was, the controls would not be set.
    UpdateEndingControls();
}

// Checks the key code and timer of each row and stops at the first one refused, leaving the dialog
// open. The parsed number itself is dropped, as SaveCopies parses the text again.
void CCorNetServicesDlg::accept()
{
    long long number = 0;
    for (int r = 0; r < m_grid->Model().GetRowCount(); ++r) {
        for (int column : {kKeyCode, kFirstDigitTimer}) {
            if (!GridNumber(*m_grid, r, column, 0, kULongMax, number)) {
                return;
            }
        }
    }
    CGroupDialog::accept();
}

void CCorNetServicesDlg::SaveCopies()
{
    VxCore::CorNetSystemServicesVariables& v = m_copies.variables->GetStruct();
    v.bCallFeatureEnabel = m_callFeaturesValue == 1;
    // With nothing selected, the stored ending method, end key and time-outs all stay as they were
    // read.
    if (m_endingMethod->currentIndex() >= 0) {
        v.nEndingMethod = static_cast<CORBA::Short>(m_endingMethod->currentData().toLongLong());
        // Only the chosen method's fields are stored; those of the other method keep the unit's
        // values, whatever their disabled fields show.
        if (EndsWithKey()) {
            v.strEndKey = CORBA::string_dup(m_endKeyValue.c_str());
        } else {
            v.unTimeOut = static_cast<CORBA::ULong>(m_timeoutValue);
            v.unTimeoutInterDigit = static_cast<CORBA::ULong>(m_interDigitValue);
        }
    }
    const CTableEditModel& cells = m_grid->Model();
    for (size_t i = 0; i < m_copies.services->size(); ++i) {
        const int r = static_cast<int>(i);
        VxCore::CorNetSystemServicesTable& row = (*m_copies.services)[i].GetStruct();
        row.strName = DupIdlString(cells.GetCellText(r, kName));
        // Must match the text offered in the grid column and set by InitDialog; any other text
        // counts as disabled.
        row.bEnable = cells.GetCellText(r, kEnable) == "Enable";
        // No range check here: accept has limited the number to 32 bits. Unchecked, 4294967296
        // would be stored as 0.
        row.unKeyCode = static_cast<CORBA::ULong>(cells.GetCellText(r, kKeyCode).trimmed().toULongLong());
        row.strActivationSequence = DupIdlString(cells.GetCellText(r, kSequence));
        // Starts from the stored code and translates the label only if the cell was edited, so a
        // code outside the Yes/No choices survives an OK that did not touch it.
        long stage = row.n2StageFlag;
        if (cells.IsCellModified(r, kSecondStage)) {
            codes::kCorNetSecondStage.CodeOf(cells.GetCellText(r, kSecondStage).toStdString(), stage);
        }
        row.n2StageFlag = static_cast<CORBA::Short>(stage);
        row.unFirstDigitTimer = static_cast<CORBA::ULong>(cells.GetCellText(r, kFirstDigitTimer).trimmed().toULongLong());
    }
}

void CCorNetServicesDlg::done(int result)
{
    // QDialog's accept and reject both end in done, so the widths are saved on OK and on Cancel
    // alike.
    m_grid->SaveColumnWidths(kWidths);
    CGroupDialog::done(result);
}
