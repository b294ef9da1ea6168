#pragma once

#include "common/qt/DialogRunner.h"
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "client/controls/CellText.h"
#include "client/pages/EditedItem.h"
#include "client/session/UnitInfo.h"

class CCodedField;
class CGroupItem;
class CPrompter;
class CTableEditCtrl;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Opens a nested dialog (made on the heap) without a loop of its own; tests
// put a runner of their own in its place, or a script that answers at once.
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunner(DialogRunner script);
void SetDialogRunner(fwdialog::Runner runner);
void SetDialogRunner(std::nullptr_t);
void OpenNestedDialog(QDialog* dialog, fwdialog::Done done);

// One column of a dialog's grid.
struct SDialogGridColumn {
    SDialogGridColumn(QString title_, int width_, ECellType type_ = ECellType::typeText, bool readOnly_ = false,
                QStringList choices_ = {}, Qt::Alignment alignment_ = Qt::AlignLeft)
        : title(std::move(title_)), width(width_), type(type_), readOnly(readOnly_), choices(std::move(choices_)),
          alignment(alignment_)
    {
    }
    QString title;
    int width;
    ECellType type;
    bool readOnly;
    QStringList choices; // empty: free entry
    Qt::Alignment alignment;
};

// Sets a configuration dialog's grid up (changed cells red, read-only ones
// grey, whole rows selected) and returns the width its columns share, also
// before the grid is first shown.
int SetUpDialogGrid(CTableEditCtrl& grid);

// The base of every group's Edit dialog: the target-unit list (the edited
// unit first), "Set target units..." and a small exchange between value
// members and controls with the range and length checks that keep the
// dialog open at the field.
class CGroupDialog : public QDialog {
    Q_OBJECT
public:
    CGroupDialog(const CEditedItem& item, CPrompter& prompter, QWidget* parent);

    // After the copies are in: fills the value members, then the controls.
    void Prepare();
    const std::vector<CUnitId>& Targets() const { return m_targets; }
    const std::vector<CUnitId>& Candidates() const { return m_candidates; }
    // The tree of the item edited; null once it went.
    CLeftView* GetView() const { return m_item.GetView(); }
    QPushButton* TargetButton() const { return m_targetButton; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    // "Set target units...": candidates once per dialog, then the
    // target-unit dialog. Returns at once: the list opens once the
    // candidates' records are read.
    void SetTargetUnits();

public slots:
    void accept() override;

protected:
    // Value members from the copies (present ones), and the visibility of
    // controls that need an abstraction.
    virtual void InitDialog() = 0;
    // Value members back into the present copies.
    virtual void SaveCopies() = 0;
    // The keys offered when looking for candidate units.
    virtual std::vector<std::string> TargetKeys() const = 0;
    // After the target-unit dialog closed (OK or Cancel): controls that
    // depend on the number of targets.
    virtual void TargetsChosen() {}
    // Checks beyond the bound fields (grid cells); false keeps the dialog
    // open where the check left the focus.
    virtual bool CheckControls() { return true; }

    // Exchange entries; `active` false skips the field both ways.
    // kAnyLength: a text with no bound of its own.
    static constexpr int kAnyLength = std::numeric_limits<int>::max();
    void BindInt(QLineEdit* edit, int& value, int min, int max, std::function<bool()> active = nullptr);
    void BindText(QLineEdit* edit, std::string& value, int maxChars, std::function<bool()> active = nullptr);
    void BindCheck(QCheckBox* box, int& value);
    // A check box over a member's code: ticked for `on`, clear for `off`;
    // any other code shows partly ticked with its number and goes back as
    // it came unless the box is clicked.
    void BindCodedCheck(QCheckBox* box, long& code, const CCodedField& field, const char* on = "Enable",
                        const char* off = "Disable");
    // Controls to members (save) with the checks, or members to controls.
    bool UpdateData(bool save);
    // A table section: modified cells in red, a read-only column is not
    // selectable either.
    CTableEditCtrl* MakeGrid(const std::vector<SDialogGridColumn>& columns, bool gridLines);
    // The cell as a whole number from min to max; otherwise the range
    // message, the cell selected, and false (the dialog stays open).
    bool GridNumber(CTableEditCtrl& grid, int row, int column, long long min, long long max, long long& value);
    // A label and its edit in a grid row; the edit spans `span` columns.
    static std::pair<QLabel*, QLineEdit*> AddLabelledEdit(QGridLayout* grid, QWidget* parent, const QString& label,
                                                          int row, int column, int span = 1);
    // The bottom line: "Set target units...", OK, Cancel.
    QLayout* MakeButtonRow(const QString& targetText = "Set target units...");

    // Copies: the item itself may be gone while the dialog runs.
    const CEditedItem m_item;
    CPrompter& m_prompter;

private:
    struct SField {
        QLineEdit* edit = nullptr;
        QCheckBox* check = nullptr;
        int* number = nullptr;
        long* code = nullptr;
        long on = 1;
        long off = 0;
        QString checkText;
        std::string* text = nullptr;
        int min = 0;
        int max = 0;
        int maxChars = 0;
        std::function<bool()> active;
    };
    bool Refuse(QLineEdit* edit, const QString& message);
    // The target-unit dialog over the candidates read.
    void ChooseTargets();
    // A whole number from min to max, or the message that refuses the text.
    static bool CheckNumber(const QString& text, long long min, long long max, long long& value, QString& message);

    std::vector<SField> m_fields;
    std::vector<CUnitId> m_targets;
    std::vector<CUnitId> m_candidates;
    bool m_candidatesBuilt = false;
    QPushButton* m_targetButton = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
