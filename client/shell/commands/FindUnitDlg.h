#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/session/UnitInfo.h"

class CLeftView;
class CListCtrlEx;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

// What the find dialog remembers from one opening to the next while the
// program runs (never stored).
struct CFindUnitState {
    int field = -1;  // -1 not chosen yet, else a CUnitCollection field
    QString lastText;
    bool autoSelect = false;
    int columnWidths[2] = {-1, -1};
};
CFindUnitState& FindUnitProcessState();

// The recent search texts of the application, newest first.
struct CRecentSearches {
    std::function<std::vector<QString>()> get;
    // Puts a text at the front of the list.
    std::function<void(const QString&)> add;
};

// Finds the units of the tree's connection by one field and a wildcard
// pattern, says whether each is shown in the tree and selects it there.
class CFindUnitDlg : public QDialog {
    Q_OBJECT
public:
    // Row data of the results: a unit's number, or one of these.
    enum { kNotInView = -2, kNoUnit = -1 };

    // `vendorMacPrefix`: the six digits a MAC search starts with (may be empty).
    CFindUnitDlg(CLeftView& view, CRecentSearches recent, const QString& vendorMacPrefix);
    ~CFindUnitDlg() override;

    // Controls, for the tests.
    QComboBox* SearchBox() const { return m_search; }
    QRadioButton* FieldButton(int field) const { return m_fields[field]; }
    QPushButton* FindButton() const { return m_find; }
    QPushButton* NewSearchButton() const { return m_newSearch; }
    QPushButton* GoToButton() const { return m_goTo; }
    QPushButton* CloseButton() const { return m_close; }
    QCheckBox* AutoSelectBox() const { return m_autoSelect; }
    CListCtrlEx* ResultList() const { return m_list; }
    bool IsCompact() const { return m_compact; }

    void OnFind();
    void ShowFound(const std::vector<std::pair<CUnitId, std::string>>& found);
    void OnNewSearch();
    void OnGoTo();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ChooseField(int field);
    void SetCompact(bool compact);
    void FillRecent();
    void UpdateEnableState();
    void SaveControls();
    void OnRowSelected(QTreeWidgetItem* row);
    void OnAutoSelectClicked(bool on);
    // Runs a handler; a failure of the connection ends the dialog.
    template <class F>
    void Guarded(F&& f);

    CLeftView& m_view;
    CRecentSearches m_recent;
    QString m_vendorPrefix;
    QComboBox* m_search = nullptr;
    QRadioButton* m_fields[4] = {};
    QPushButton* m_find = nullptr;
    QPushButton* m_newSearch = nullptr;
    QPushButton* m_goTo = nullptr;
    QPushButton* m_close = nullptr;
    QCheckBox* m_autoSelect = nullptr;
    CListCtrlEx* m_list = nullptr;
    bool m_compact = true;
};
