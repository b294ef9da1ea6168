/*
 * Builds and runs the MIB browser window: Create makes the toolbar, status bar and views, restores
 * the saved layout and loads the tree, and AttachToUnit then binds the request helper to a unit
 * and selects a node. The command slots check the connection flags and pass the work to the data
 * or tree view. SetBuilder and SetLastResultSupported must come before Create, which uses both
 * values. Changes of the connection go through SetConnectionState to UpdateCommands, which sets
 * the state of the shared actions. LoadLayout fills the program-wide options, and SaveLayout
 * writes them back with the window's geometry.
 */
#include "client/snmptools/mib/MibBrowserFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "client/session/CorbaException.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "client/snmptools/mib/FindNodeDlg.h"
#include "client/snmptools/mib/LogView.h"
#include "client/snmptools/mib/MibDataView.h"
#include "client/snmptools/mib/MibDetailView.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/MibTreeBuilder.h"
#include "client/snmptools/mib/MibTreeView.h"
#include "common/qt/DialogFit.h"
#include "common/qt/Prompter.h"

namespace {

// Show commands kept in FWEShowCmd.
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;

// Index i names the entry for m_sizes[i], in loading and saving alike; ApplyLayout and SaveLayout
// rely on this order when they pair indexes with splitter panes.
const char* const kSizeNames[6] = {"FWELogHeight", "FWEMiddleHeight", "FWETreeWidth",
                                   "FWETopWidth",  "FWEDataHeight",   "FWEDetailHeight"};

} // namespace

CDlgFrame::CDlgFrame(ISnmpToolsHost& host, QWidget* window) : QMainWindow(window), m_host(host), m_window(window)
{
    // QMainWindow makes itself a top-level window; plain widget flags let it sit inside the
    // dialog.
    setWindowFlags(Qt::Widget);
}

CDlgFrame::~CDlgFrame()
{
    // Runs before the child views and m_helper are destroyed, which happens only after this body.
    // The frame does not own the builder, so it must still exist here.
    if (m_builder != nullptr) m_builder->Clear();
}

// The prompt holds two lines: the first becomes the status tip, the second the tool tip. For the
// Connect command these are "Connects to a remote unit" and "Connect". The id is what Action later
// finds the command by.
QAction* CDlgFrame::AddAction(int id, const QString& text, const QString& prompt)
{
    auto* action = new QAction(text, this);
    action->setStatusTip(prompt.section('\n', 0, 0));
    action->setToolTip(prompt.section('\n', 1, 1));
    m_actions.emplace_back(id, action);
    return action;
}

// Returns nullptr for an id that AddAction never got. The callers here use the result unchecked,
// so each id they ask for must be registered in CreateToolBar.
QAction* CDlgFrame::Action(int id) const
{
    for (const auto& a : m_actions) {
        if (a.first == id) return a.second;
    }
    return nullptr;
}

void CDlgFrame::OnFailure(fwwait::CFailure& failure)
{
    // TakeCorbaException hands the exception over, so it must be passed to the dialog or deleted
    // here.
    if (CCorbaException* e = failure.TakeCorbaException()) {
        if (m_onCorbaFailure) {
            m_onCorbaFailure(e);
        } else {
            e->Delete();
        }
        return;
    }
    m_logView->AppendMarkup("<r>" + failure.Text() + "<n>\r\n");
}

fwwait::CWorkOwner& CDlgFrame::Work()
{
    return m_host.Work();
}

bool CDlgFrame::RefuseSecondWrite()
{
    // Looks only at the browsed unit's address, the same one CMibDataView::Write gives when it
    // starts a write.
    const std::string mac = m_helper.GetUnit().GetMacAddress();
    if (!m_host.Work().WriteUnderWay(mac)) return false;
    m_host.Prompter().MessageBox(this, fwwait::WriteUnderWayText(mac), QString(), CPrompter::kInformation,
                                 CPrompter::kOk);
    return true;
}

void CDlgFrame::CreateToolBar()
{
    QToolBar* bar = addToolBar("MIB browser");
    bar->setMovable(false);
    bar->setIconSize(QSize(17, 16));
    auto* label = new QLabel("Remote unit", bar);
    label->setMinimumWidth(85);
    label->setAlignment(Qt::AlignCenter);
    bar->addWidget(label);
    m_unitList = new QComboBox(bar);
    m_unitList->setMinimumWidth(130);
    m_unitList->setToolTip("Unit MAC Address");
    bar->addWidget(m_unitList);
    bar->addSeparator();
    QAction* connectAction = AddAction(kIdConnect, "Connect", "Connects to a remote unit\nConnect");
    connectAction->setCheckable(true);
    bar->addAction(connectAction);
    bar->addSeparator();
    m_autoBox = new QCheckBox("Automatic GET", bar);
    m_autoBox->setToolTip("Automatic get");
    bar->addWidget(m_autoBox);
    const struct {
        int id;
        const char* text;
        const char* prompt;
    } commands[] = {
        {kIdGet, "&Get", "Gets the selected leaf's value(s)\nGet"},
        {kIdSet, "&Set", "Sets the selected leaf's value(s)\nSet"},
        {kIdGetWalk, "Get&Walk", "Walks the selected leaf's children\nGetWalk"},
    };
    for (const auto& c : commands) bar->addAction(AddAction(c.id, c.text, c.prompt));
    // Two pictures without a command, shown disabled.
    for (int i = 0; i < 2; ++i) bar->addAction(QIcon(), "")->setEnabled(false);
    bar->addAction(AddAction(kIdClearLog, "Clear log", "Clears the log text\nClear log"));
    bar->addSeparator();
    m_lastResultBox = new QCheckBox("Enable LastResult", bar);
    m_lastResultBox->setToolTip("disable Last Result");
    QAction* lastResult = bar->addWidget(m_lastResultBox);
    // A widget in a toolbar is shown and hidden through the action addWidget returned, not through
    // the widget itself.
    lastResult->setVisible(m_lastResultSupported);
    m_lastResultBox->setEnabled(m_lastResultSupported);
    m_targetButton = new QPushButton("Set target units...", bar);
    // Never the dialog's default button: Enter belongs to the cell editor.
    m_targetButton->setAutoDefault(false);
    m_targetButton->setEnabled(m_host.CanChooseTargetUnits());
    bar->addWidget(m_targetButton);

    AddAction(kIdFind, "&Find...", "Find a node name\nFind");
    AddAction(kIdFindNext, "Find &Next", "Find Next\nFind Next");
    AddAction(kIdExpand, "&Expand", "Expand all nodes\nExpand");
    AddAction(kIdCollapse, "Co&llapse", "Collapse all nodes\nCollapse");

    connect(Action(kIdGet), &QAction::triggered, this, &CDlgFrame::OnGet);
    connect(Action(kIdSet), &QAction::triggered, this, &CDlgFrame::OnSet);
    connect(Action(kIdGetWalk), &QAction::triggered, this, &CDlgFrame::OnGetWalk);
    connect(Action(kIdFind), &QAction::triggered, this, &CDlgFrame::OnFind);
    connect(Action(kIdFindNext), &QAction::triggered, this, &CDlgFrame::OnFindNext);
    connect(Action(kIdExpand), &QAction::triggered, this, [this] { m_treeView->ExpandAll(); });
    connect(Action(kIdCollapse), &QAction::triggered, this, [this] { m_treeView->CollapseAll(); });
    connect(Action(kIdClearLog), &QAction::triggered, this, [this] { m_logView->DeleteContents(); });
    // The click has already flipped the check mark; UpdateCommands, reached from here, sets it
    // back to m_connected, which the click leaves alone.
    connect(connectAction, &QAction::triggered, this, [this] { SetConnectionState(m_getAllowed, m_setAllowed); });
    connect(m_autoBox, &QCheckBox::toggled, this, [this](bool on) {
        // Stored first, so IsAutomaticGet already answers true while OnSelChanged runs.
        MibBrowserOptions().automaticGet = on;
        if (on) m_treeView->OnSelChanged();
    });
    connect(m_lastResultBox, &QCheckBox::toggled, this, [this](bool on) {
        MibBrowserOptions().enableLastResult = on;
        if (on) m_treeView->OnSelChanged();
    });
    // A change of the current entry counts as a loss of the connection, so code that fills the
    // list must block its signals, as AttachToUnit does.
    connect(m_unitList, &QComboBox::currentIndexChanged, this, [this] {
        m_connected = false;
        SetConnectionState(m_getAllowed, m_setAllowed);
    });
    connect(m_targetButton, &QPushButton::clicked, this, [this] {
        if (m_onTargetUnits) m_onTargetUnits();
    });
}

void CDlgFrame::Create()
{
    CreateToolBar();
    {
        // The toggled handlers use m_treeView, which is still null at this point, so checking the
        // boxes must not emit.
        const QSignalBlocker a(m_autoBox), b(m_lastResultBox);
        m_autoBox->setChecked(MibBrowserOptions().automaticGet);
        m_lastResultBox->setChecked(MibBrowserOptions().enableLastResult);
    }
    for (int i = 0; i < 3; ++i) {
        m_statusPanes[i] = new QLabel(statusBar());
        m_statusPanes[i]->setMinimumWidth(i == 1 ? 60 : 200);
        statusBar()->addWidget(m_statusPanes[i], i == 0 ? 1 : 0);
    }
    m_statusPanes[0]->setText("Ready");

    m_main = new QSplitter(Qt::Vertical, this);
    m_upper = new QSplitter(Qt::Horizontal, m_main);
    m_treeView = new CMibTreeView(m_upper);
    m_right = new QSplitter(Qt::Vertical, m_upper);
    m_dataView = new CMibDataView(m_host.Prompter(), m_right);
    m_detailView = new CMibDetailView(m_right);
    m_logView = new CLogView(m_main);
    for (QSplitter* s : {m_main, m_upper, m_right}) s->setChildrenCollapsible(false);
    setCentralWidget(m_main);

    LoadLayout();
    ApplyLayout();

    m_treeView->SetTreeBuilder(m_builder);
    m_treeView->SetDataView(m_dataView);
    m_treeView->SetDetailView(m_detailView);
    m_treeView->SetLogView(m_logView);
    m_treeView->SetFrame(this);
    m_dataView->SetLogView(m_logView);
    m_dataView->SetDetailView(m_detailView);
    m_dataView->SetFrame(this);
    m_dataView->SetGridLines(m_host.IsGridLinesOn());
    // ShowNode reads this setting, so it comes before the first one.
    m_dataView->SetIndexColumn(m_host.IsGridIndexColumnOn());
    m_dataView->ShowNode(nullptr);
    m_detailView->ShowNode(nullptr);
    m_treeView->LoadTree();
    m_connected = m_treeLoaded = m_getAllowed = m_setAllowed = true;
    SetConnectionState(true, true);
}

// Needs Create first, for the unit list and the tree. The node is picked with the tree's signals
// blocked and then shown once by ShowSelected.
void CDlgFrame::AttachToUnit(CFleetwardenClientDoc* document, VxCore::SnmpQuery_ptr query, const CUnitId& unit)
{
    m_helper.SetUnit(document, query, unit);
    m_helper.SetTreeBuilder(m_builder);
    m_unitText = unit.GetMacAddress();
    {
        // The first entry added to an empty list becomes current at once; the signal for it would
        // clear m_connected.
        const QSignalBlocker block(m_unitList);
        m_unitList->addItem(QString::fromStdString(m_unitText));
        m_unitList->setCurrentIndex(0);
    }
    SetConnectionState(m_getAllowed, m_setAllowed);
    {
        // A neutral standard node when nothing was saved.
        const QSignalBlocker quiet(m_treeView);
        if (m_savedSelection.isEmpty() || !m_treeView->SelectNodeByLabel(m_savedSelection.toStdString())) {
            m_treeView->SelectNodeByLabel("system");
        }
    }
    m_treeView->ShowSelected();
    // Its Automatic GET comes from the event loop, once the browser runs as
    // a modal window: a read held before would not hold it.
    QMetaObject::invokeMethod(m_treeView, &CMibTreeView::AutomaticGet, Qt::QueuedConnection);
}

void CDlgFrame::SetConnectionState(bool getAllowed, bool setAllowed)
{
    m_getAllowed = getAllowed;
    m_setAllowed = setAllowed;
    // The panes exist only after Create; an earlier call just keeps the flags.
    if (m_statusPanes[2] != nullptr) {
        m_statusPanes[2]->setText(m_connected ? "Connected to " + QString::fromStdString(m_unitText)
                                              : QString("Not connected"));
        m_statusPanes[1]->setText(m_connected ? QString::fromUtf8("\u25CF") : QString::fromUtf8("\u25CB"));
        m_statusPanes[1]->setStyleSheet(m_connected ? "color: rgb(0,128,0)" : "color: rgb(255,0,0)");
    }
    UpdateCommands();
}

void CDlgFrame::UpdateCommands()
{
    if (m_actions.empty()) return;
    Action(kIdGet)->setEnabled(m_connected && m_getAllowed);
    Action(kIdSet)->setEnabled(m_connected && m_setAllowed);
    // A walk depends on the connection alone, in OnGetWalk as here; m_getAllowed governs only Get.
    Action(kIdGetWalk)->setEnabled(m_connected);
    Action(kIdFindNext)->setEnabled(!MibBrowserOptions().findText.isEmpty());
    Action(kIdConnect)->setChecked(m_connected);
}

QString CDlgFrame::StatusText() const
{
    return m_statusPanes[2] != nullptr ? m_statusPanes[2]->text() : QString();
}

// The menu shows the toolbar's own action objects, so both share one enabled state, refreshed here
// before the menu opens. The parent owns the menu, but not the actions.
QMenu* CDlgFrame::CreateContextMenu(QWidget* parent)
{
    UpdateCommands();
    auto* menu = new QMenu(parent);
    menu->addAction(Action(kIdGet));
    menu->addAction(Action(kIdSet));
    menu->addAction(Action(kIdGetWalk));
    menu->addSeparator();
    menu->addAction(Action(kIdFind));
    menu->addAction(Action(kIdFindNext));
    menu->addSeparator();
    menu->addAction(Action(kIdExpand));
    menu->addAction(Action(kIdCollapse));
    return menu;
}

void CDlgFrame::OnGet()
{
    if (!m_connected || !m_getAllowed) return;
    m_dataView->GetValues();
}

void CDlgFrame::OnSet()
{
    if (!m_connected || !m_setAllowed || RefuseSecondWrite()) return;
    // Text still in an open cell editor has to reach the model first, since SetValues reads only
    // the model.
    m_dataView->CommitEdit();
    // A write that started may reach the unit whatever its wait says.
    m_dataView->SetValues([self = QPointer<CDlgFrame>(this)] {
        if (self && self->m_onSet) self->m_onSet();
    });
}

// One target, or none, goes to OnSet without a question; with 3 target units the operator is asked
// first. OnSet repeats the checks made here, because the connection may have gone or another write
// may have begun while the question was open.
void CDlgFrame::OnSetFromEditor()
{
    if (!m_connected || !m_setAllowed || RefuseSecondWrite()) return;
    const size_t targets = m_helper.GetTargetUnits().size();
    if (targets <= 1) {
        OnSet();
        return;
    }
    m_host.Prompter().Ask(this, QString("The value will be set on %1 units. Do you want to continue?").arg(targets),
                          QString(), CPrompter::kQuestion, CPrompter::kYesNo,
                          [self = QPointer<CDlgFrame>(this)](CPrompter::EAnswer answer) {
                              if (answer == CPrompter::kAnswerYes && self) self->OnSet();
                          });
}

void CDlgFrame::OnGetWalk()
{
    if (!m_connected) return;
    m_dataView->GetWalk();
}

void CDlgFrame::Search(bool fromRoot, bool skipStart)
{
    const CMibBrowserOptions& o = MibBrowserOptions();
    if (!m_treeView->FindNode(o.findText, !o.wholeWord, o.matchCase, skipStart, fromRoot)) {
        m_host.Prompter().MessageBox(this, QString("< %1 > not found.").arg(o.findText), QString(),
                                     CPrompter::kInformation, CPrompter::kOk);
    }
    UpdateCommands();
}

void CDlgFrame::OnFind()
{
    auto* dialog = new CFindNodeDlg(MibBrowserOptions(), this);
    // A child of this frame: its answer comes only while the frame is here.
    m_host.OpenDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted) return;
        // Stored before the search, which takes its terms from the shared options, and kept there
        // for Find Next and SaveLayout.
        MibBrowserOptions() = dialog->Values();
        Search(MibBrowserOptions().fromRoot, true);
    });
}

void CDlgFrame::OnFindNext()
{
    if (MibBrowserOptions().findText.isEmpty()) return;
    Search(false, true);
}

void CDlgFrame::LoadLayout()
{
    const int left = static_cast<int>(m_host.GetDword("FWELeft"));
    const int top = static_cast<int>(m_host.GetDword("FWETop"));
    const int right = static_cast<int>(m_host.GetDword("FWERight"));
    const int bottom = static_cast<int>(m_host.GetDword("FWEBottom"));
    // Right and bottom are stored one past the edge, while QRect's two corners are inclusive: left
    // 100 and right 900 give a corner at 899 and a width of 800. An empty or reversed rectangle,
    // or a negative left or top, is refused, and ApplyLayout then goes by the primary screen.
    m_rectValid = left >= 0 && left < right && top >= 0 && top < bottom;
    m_rect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    m_showCommand = static_cast<int>(m_host.GetDword("FWEShowCmd"));
    m_sizesValid = false;
    // Sizes count only with a valid rectangle, and one entry that is not positive discards all
    // six, so ApplyLayout never mixes saved and default sizes.
    if (m_rectValid) {
        m_sizesValid = true;
        for (int i = 0; i < 6; ++i) {
            m_sizes[i] = static_cast<int>(m_host.GetDword(kSizeNames[i]));
            m_sizesValid = m_sizesValid && m_sizes[i] > 0;
        }
    }
    m_savedSelection = m_host.GetString("FWESelItem");
    // These are the program-wide options, so loading a layout also changes what other open
    // browsers see.
    CMibBrowserOptions& o = MibBrowserOptions();
    o.automaticGet = m_host.GetDword("FWEAuto") != 0;
    o.enableLastResult = m_host.GetDword("FWEEnableLastResult") != 0;
    o.findText = m_host.GetString("FWEName");
    o.wholeWord = m_host.GetDword("FWEWhole ") != 0;
    o.matchCase = m_host.GetDword("FWECase") != 0;
    o.fromRoot = m_host.GetDword("FWERoot") != 0;
}

void CDlgFrame::ApplyLayout()
{
    {
        // The options already hold what the boxes should show; blocking keeps the toggled handlers
        // from calling OnSelChanged on a tree that Create has not loaded yet.
        const QSignalBlocker a(m_autoBox), b(m_lastResultBox);
        m_autoBox->setChecked(MibBrowserOptions().automaticGet);
        m_lastResultBox->setChecked(MibBrowserOptions().enableLastResult);
    }
    // Fitted to the screen it opens on: the settings may come from a
    // larger one, or one that is gone.
    if (m_rectValid) {
        fwdialog::RestoreFitted(*m_window, m_rect);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        fwdialog::RestoreFitted(*m_window, screen->availableGeometry().adjusted(50, 50, -50, -50));
    }
    if (m_showCommand == kShowMaximized) m_window->setWindowState(Qt::WindowMaximized);
    if (m_sizesValid) {
        // The upper pane comes first in the splitter, but its height is entry 1 and the log's is
        // entry 0.
        fwdialog::RestoreSplitterSizes(*m_main, {m_sizes[1], m_sizes[0]});
        fwdialog::RestoreSplitterSizes(*m_upper, {m_sizes[2], m_sizes[3]});
        fwdialog::RestoreSplitterSizes(*m_right, {m_sizes[4], m_sizes[5]});
    } else {
        const int w = m_window->width(), h = m_window->height();
        // A window 1200 wide and 800 high gives 600 to the upper part and 200 to the log, 400 to
        // the tree and 800 to the views beside it, and 240 and 360 to data and detail.
        const int middle = 3 * h / 4;
        m_main->setSizes({middle, h / 4});
        m_upper->setSizes({w / 3, 2 * w / 3});
        m_right->setSizes({2 * middle / 5, 3 * middle / 5});
    }
    // An explicit minimum replaces the views' own size hints, so a pane can be dragged down to 10
    // pixels, and no further because Create made the panes not collapsible.
    for (QSplitter* s : {m_main, m_upper, m_right}) {
        for (int i = 0; i < s->count(); ++i) s->widget(i)->setMinimumSize(10, 10);
    }
}

void CDlgFrame::SaveLayout()
{
    // A minimized window leaves the stored geometry and pane sizes as they were; the selection and
    // the options below are saved regardless.
    if (!(m_window->windowState() & Qt::WindowMinimized)) {
        const QList<int> main = m_main->sizes(), upper = m_upper->sizes(), right = m_right->sizes();
        const int sizes[6] = {main.value(1), main.value(0), upper.value(0), upper.value(1), right.value(0),
                              right.value(1)};
        for (int i = 0; i < 6; ++i) m_host.SetDword(kSizeNames[i], static_cast<uint32_t>(sizes[i]));
        const QRect r = m_window->geometry();
        m_host.SetDword("FWETop", static_cast<uint32_t>(r.top()));
        // One past the edge, the form LoadLayout expects: top 100 and height 600 make bottom()
        // 699, stored as 700.
        m_host.SetDword("FWEBottom", static_cast<uint32_t>(r.bottom() + 1));
        m_host.SetDword("FWELeft", static_cast<uint32_t>(r.left()));
        m_host.SetDword("FWERight", static_cast<uint32_t>(r.right() + 1));
        m_host.SetDword("FWEShowCmd", m_window->windowState() & Qt::WindowMaximized ? kShowMaximized : kShowNormal);
    }
    const CMibBrowserOptions& o = MibBrowserOptions();
    m_host.SetString("FWESelItem", m_treeView->GetSelectedLabel());
    m_host.SetDword("FWEAuto", o.automaticGet);
    m_host.SetDword("FWEEnableLastResult", o.enableLastResult);
    m_host.SetString("FWEName", o.findText);
    m_host.SetDword("FWEWhole ", o.wholeWord);
    m_host.SetDword("FWECase", o.matchCase);
    m_host.SetDword("FWERoot", o.fromRoot);
}
