// The tree view itself: made, torn down, its handlers guarded, and a lost
// connection handed on to the window.
#include "client/shell/fleetview/LeftView.h"

#include <memory>
#include <utility>

#include "client/async/BackgroundCall.h"
#include "client/session/CorbaException.h"
#include "client/shell/fleetview/FillSlices.h"
#include "client/shell/fleetview/FleetViewHost.h"

CLeftView::CLeftView(CFleetwardenClientDoc& doc, IFleetViewHost& host, CPrompter& prompter, QWidget* parent)
    : QTreeWidget(parent), m_doc(doc), m_host(host), m_prompter(prompter)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(24, 16));
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(false);
    // Every row is one picture high: the view need not measure 100,000.
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] {
        DropLateSelection();
        OnSelectionChanged();
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanding(item); });
}

fwwait::CWorkOwner& CLeftView::Work()
{
    return *m_host.WorkOwner();
}

CLeftView::~CLeftView()
{
    // A fill under way goes first: none of its slices runs on what follows.
    delete m_fill.data();
    // Holds that outlive the view (an operation dropped with the view's
    // children, after these members went) release nothing of it.
    DropChildItemHolds();
    // Items (and their objects) go before the view's references do.
    blockSignals(true);
    clear();
}

void CLeftView::Guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (CCorbaException* e) {
        m_host.HandleCorbaException(e);
    }
}

void CLeftView::OnInitialUpdate()
{
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    Guarded([this] { InsertRootItem(); });
}

bool CLeftView::IsShowUnitsOn()
{
    return m_host.IsShowUnitsOn();
}

void HandOnLostConnection(CLeftView* tree, fwwait::CFailure& failure)
{
    // Owned here until handed over: a report that never runs frees it.
    struct SLost {
        CCorbaException* exception = nullptr;
        ~SLost()
        {
            if (exception != nullptr) {
                exception->Delete();
            }
        }
    };
    auto lost = std::make_shared<SLost>();
    lost->exception = failure.TakeCorbaException();
    if (lost->exception == nullptr) {
        return;
    }
    if (tree == nullptr) {
        // No window is left to offer a reconnection.
        return;
    }
    const QPointer<CLeftView> view(tree);
    tree->Work().AfterWaits([view, lost] {
        if (view) {
            // The host owns it from here.
            view->GetHost().HandleCorbaException(std::exchange(lost->exception, nullptr));
        }
    });
}
