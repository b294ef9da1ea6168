/*
 * Searches the connection's units by one field and links the matches to the tree view. The dialog
 * opens compact; OnFind unfolds the result list, runs the search on a worker and hands the rows to
 * ShowFound on the GUI thread. Each row carries a number that tells OnRowSelected and OnGoTo
 * whether there is a unit to select in the tree. Field, text, check box and column widths live in
 * one process-wide state, which the handlers read directly, so it must be up to date before the
 * controls are refreshed.
 */
#include "client/shell/commands/FindUnitDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/controls/ListCtrlEx.h"
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

namespace {

// A MAC address is twelve hexadecimal digits when written without separators.
constexpr int kMacTextLimit = 12;
// Kept on column 0 of a row: a unit number, or a negative CFindUnitDlg value when there is nothing
// to select.
constexpr int kUnitRole = Qt::UserRole;

const char* FieldTitle(int field)
{
    switch (field) {
    case CUnitCollection::kFieldIp:
        return "IP Address";
    case CUnitCollection::kFieldSysName:
        return "sysName";
    case CUnitCollection::kFieldFriendlyName:
        return "Friendly name";
    default:
        return "MAC Address";
    }
}

}  // namespace

// Created on the first call and shared by every find dialog of the process, so it outlives each of
// them.
CFindUnitState& FindUnitProcessState()
{
    static CFindUnitState state;
    return state;
}

// Ends the dialog before the host handles the exception. It covers the handler's own calls on the
// GUI thread; the search that OnFind starts runs on a worker, after the handler has left this try
// block.
template <class F>
void CFindUnitDlg::Guarded(F&& f)
{
    try {
        f();
    } catch (CCorbaException* e) {
        QApplication::restoreOverrideCursor();
        reject();
        m_view.GetHost().HandleCorbaException(e);
    }
}

CFindUnitDlg::CFindUnitDlg(CLeftView& view, CRecentSearches recent, const QString& vendorMacPrefix)
    : QDialog(&view), m_view(view), m_recent(std::move(recent)), m_vendorPrefix(vendorMacPrefix)
{
    setWindowTitle("Find Unit");
    auto* search = new QGroupBox("Search", this);
    auto* grid = new QGridLayout(search);
    m_search = new QComboBox(search);
    m_search->setEditable(true);
    m_search->setInsertPolicy(QComboBox::NoInsert);
    m_search->setMinimumWidth(220);
    grid->addWidget(new QLabel("Search for :", search), 0, 0);
    grid->addWidget(m_search, 0, 1, 1, 4);
    grid->addWidget(new QLabel("In :", search), 1, 0);
    const char* names[4] = {"MAC Address", "IP Address", "SNMP sysName", "Friendly name"};
    // The loop index is passed on as the field number, so the order of the names has to match the
    // CUnitCollection field values.
    for (int field = 0; field < 4; ++field) {
        m_fields[field] = new QRadioButton(names[field], search);
        grid->addWidget(m_fields[field], 1, field + 1);
        // `clicked` answers the user and not setChecked, so the setChecked inside ChooseField does
        // not call back into it.
        connect(m_fields[field], &QRadioButton::clicked, this, [this, field] { ChooseField(field); });
    }

    m_find = new QPushButton("Find", this);
    m_find->setDefault(true);
    m_newSearch = new QPushButton("New Search", this);
    m_close = new QPushButton("Close", this);
    m_goTo = new QPushButton("Go to", this);
    m_autoSelect = new QCheckBox("Automatic tree view selection", this);
    m_list = new CListCtrlEx(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({"", "View status"});
    m_list->setMinimumHeight(180);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(m_newSearch);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(search, 1);
    top->addLayout(buttons);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_autoSelect, 1);
    bottom->addWidget(m_goTo);
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    connect(m_find, &QPushButton::clicked, this, [this] { Guarded([this] { OnFind(); }); });
    connect(m_newSearch, &QPushButton::clicked, this, &CFindUnitDlg::OnNewSearch);
    connect(m_goTo, &QPushButton::clicked, this, [this] { Guarded([this] { OnGoTo(); }); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        SaveControls();
        accept();
    });
    connect(m_autoSelect, &QCheckBox::clicked, this, [this](bool on) { Guarded([this, on] { OnAutoSelectClicked(on); }); });
    connect(m_search, &QComboBox::editTextChanged, this, [this] { UpdateEnableState(); });
    connect(m_search, &QComboBox::activated, this, [this] { m_find->setEnabled(true); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        Guarded([this, &selected] { OnRowSelected(selected.isEmpty() ? nullptr : selected.first()); });
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_goTo->isEnabled()) {
            Guarded([this] { OnGoTo(); });
        }
    });

    // Opening: the remembered field and text, then the compact form.
    CFindUnitState& state = FindUnitProcessState();
    // First opening in this process: ChooseField also fills lastText, so it has to run before the
    // text is restored below.
    if (state.field < 0) {
        ChooseField(CUnitCollection::kFieldMac);
    }
    m_fields[state.field]->setChecked(true);
    m_autoSelect->setChecked(state.autoSelect);
    SetCompact(true);
    FillRecent();
    m_search->setEditText(state.lastText);
    UpdateEnableState();
}

CFindUnitDlg::~CFindUnitDlg() = default;

void CFindUnitDlg::ChooseField(int field)
{
    CFindUnitState& state = FindUnitProcessState();
    // Choosing the current field again keeps what the user typed. A real change stores the field
    // first, because setEditText triggers UpdateEnableState, which reads it. The length limit
    // comes before the text: leaving MAC lifts the limit of 12, and entering it puts in the prefix
    // and a star, seven characters for a six-digit prefix or just "*" for an empty one.
    if (field != state.field) {
        const bool mac = field == CUnitCollection::kFieldMac;
        state.field = field;
        m_search->lineEdit()->setMaxLength(mac ? kMacTextLimit : 32767);
        state.lastText = mac ? m_vendorPrefix + "*" : QString();
        m_search->setEditText(state.lastText);
    }
    m_fields[field]->setChecked(true);
    UpdateEnableState();
}

void CFindUnitDlg::SetCompact(bool compact)
{
    m_compact = compact;
    m_list->setVisible(!compact);
    m_autoSelect->setVisible(!compact);
    m_goTo->setVisible(!compact);
    // Unfolding starts without a selected row, so there is nothing to go to until OnRowSelected
    // says otherwise.
    if (!compact) {
        m_goTo->setEnabled(false);
    }
    adjustSize();
}

void CFindUnitDlg::FillRecent()
{
    // clear() also empties the edit field of an editable combo box, so the typed text is taken out
    // first and put back last.
    const QString text = m_search->currentText();
    m_search->clear();
    if (m_recent.get) {
        for (const QString& entry : m_recent.get()) {
            m_search->addItem(entry);
        }
    }
    m_search->setEditText(text);
}

void CFindUnitDlg::UpdateEnableState()
{
    const int field = FindUnitProcessState().field;
    m_search->lineEdit()->setMaxLength(field == CUnitCollection::kFieldMac ? kMacTextLimit : 32767);
    m_find->setEnabled(!m_search->currentText().isEmpty());
}

// Field and check box are stored as they change; the text is stored here, when a search starts or
// the dialog ends.
void CFindUnitDlg::SaveControls()
{
    FindUnitProcessState().lastText = m_search->currentText();
}

void CFindUnitDlg::OnFind()
{
    const int field = FindUnitProcessState().field;
    m_list->headerItem()->setText(0, FieldTitle(field));
    m_list->clear();
    // Negative widths mean that none have been stored yet by closeEvent.
    const bool first = FindUnitProcessState().columnWidths[0] < 0;
    SetCompact(false);
    // Measured after the list has been unfolded. A viewport of 400 gives columns of 200 and 196,
    // which leaves a few pixels spare.
    if (first) {
        const int half = m_list->viewport()->width() / 2;
        m_list->setColumnWidth(0, half);
        m_list->setColumnWidth(1, half - 4);
    } else {
        m_list->setColumnWidth(0, FindUnitProcessState().columnWidths[0]);
        m_list->setColumnWidth(1, FindUnitProcessState().columnWidths[1]);
    }

    SaveControls();
    const QString text = m_search->currentText();
    if (m_recent.add) {
        m_recent.add(text);
    }
    FillRecent();
    m_newSearch->setEnabled(true);
    UpdateEnableState();
    // A record the poll dropped is read again from the server: off the GUI
    // thread, the dialog held meanwhile.
    CUnitCollection* units = &m_view.GetDocument().GetUnitCollection();
    // The worker gets the field and pattern as copies and touches no widget. It also fetches the
    // field texts, which leaves ShowFound with filling rows and looking units up in the tree.
    fwwait::Read(
        m_view.Work(), fwwait::SWait{this, this, "Finding units", {}},
        [units, field, pattern = text.toStdString()] {
            std::vector<CUnitId> found;
            units->FindUnits(field, pattern.c_str(), found);
            std::vector<std::pair<CUnitId, std::string>> rows;
            for (const CUnitId& unit : found) {
                rows.emplace_back(unit, units->GetUnitFieldText(unit, field));
            }
            return rows;
        },
        [this](const std::vector<std::pair<CUnitId, std::string>>& found) { ShowFound(found); });
}

// Adds to the list without clearing it; OnFind has emptied it beforehand. Whether a unit is in
// view is decided now and stored in the row: unit 7 stores 7 when the tree shows it and -2 when it
// does not. A missing root counts as not in view.
void CFindUnitDlg::ShowFound(const std::vector<std::pair<CUnitId, std::string>>& found)
{
    CTreeItemTemplate* root = m_view.GetRootTemplate();
    for (const auto& [unit, text] : found) {
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, QString::fromStdString(text));
        const bool inView = root != nullptr && root->FindUnitItem(unit.m_unitNumber) != nullptr;
        row->setText(1, inView ? "In view" : "Not in view");
        row->setData(0, kUnitRole, inView ? unit.m_unitNumber : int(kNotInView));
    }
    // The placeholder row carries -1, so selecting it leaves "Go to" disabled.
    if (found.empty()) {
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, "No unit found");
        row->setData(0, kUnitRole, int(kNoUnit));
    }
    m_list->SortByColumn(0, true);
    // No row starts out current, so automatic selection waits for the user to pick one.
    m_list->setCurrentItem(nullptr);
}

void CFindUnitDlg::OnNewSearch()
{
    SetCompact(true);
    const int field = FindUnitProcessState().field;
    // ChooseField does nothing to the text when the field is unchanged. Setting -1 makes the same
    // field look new, which brings back its starting text.
    FindUnitProcessState().field = -1;
    ChooseField(field);
}

void CFindUnitDlg::OnRowSelected(QTreeWidgetItem* row)
{
    // No row counts as kNoUnit. Both special values are negative, so one test for zero or more
    // separates real unit numbers from them.
    const int unit = row != nullptr ? row->data(0, kUnitRole).toInt() : kNoUnit;
    const bool inView = unit >= 0;
    m_goTo->setEnabled(inView);
    if (inView && m_autoSelect->isChecked()) {
        m_view.SelectUnit(unit);
    }
}

void CFindUnitDlg::OnAutoSelectClicked(bool on)
{
    FindUnitProcessState().autoSelect = on;
    // Switching on applies at once to the row already selected; switching off leaves the tree's
    // selection as it is.
    if (on) {
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        OnRowSelected(selected.isEmpty() ? nullptr : selected.first());
    }
}

void CFindUnitDlg::OnGoTo()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int unit = selected.first()->data(0, kUnitRole).toInt();
    if (unit >= 0) {
        m_view.SelectUnit(unit);
    }
    SaveControls();
    accept();
}

void CFindUnitDlg::closeEvent(QCloseEvent* event)
{
    SaveControls();
    CFindUnitState& state = FindUnitProcessState();
    // Stored widths are no longer negative, so the next dialog's search uses them instead of
    // halving the viewport.
    state.columnWidths[0] = m_list->columnWidth(0);
    state.columnWidths[1] = m_list->columnWidth(1);
    QDialog::closeEvent(event);
}
