/*
 * Manages the right pane's views and the parts its lists share. CRightViewContainer collects
 * factories until Create runs them all, then ShowView brings one view to the front and hides the
 * one before; the index AddViewClass returned is the one ShowView takes. CReservedTopListView
 * paints a title band and keeps its list below it, and FormatUpTime words an up time for display.
 */
#include "client/shell/fleetview/RightViews.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

#include "client/session/FleetwardenClientDoc.h"
#include "client/model/IdlText.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"

CRightViewContainer::CRightViewContainer(QWidget* parent) : QWidget(parent)
{
    // The order of these three calls has to match ERightView, whose values are used as indexes.
    AddViewClass([](QWidget* p) { return new QWidget(p); });
    // The tree is read when the factory runs, so SetTreeView has to be called before the views are
    // made; a later call does not reach them.
    AddViewClass([this](QWidget* p) {
        auto* view = new CUnitListView(p);
        view->SetTreeView(m_tree);
        return view;
    });
    AddViewClass([this](QWidget* p) {
        auto* view = new CUnitView(p);
        view->SetTreeView(m_tree);
        return view;
    });
}

int CRightViewContainer::AddViewClass(ViewFactory factory)
{
    if (m_created) {
        return -1;
    }
    m_factories.push_back(std::move(factory));
    return static_cast<int>(m_factories.size()) - 1;
}

bool CRightViewContainer::Create()
{
    if (m_created) {
        return true;
    }
    if (m_factories.empty()) {
        return false;
    }
    // Set before the factories run, so that one calling back into Create or AddViewClass neither
    // starts over nor changes the vector being walked.
    m_created = true;
    for (const ViewFactory& factory : m_factories) {
        QWidget* view = factory ? factory(this) : nullptr;
        if (view == nullptr) {
            // Skipping a missing view would shift the indexes of those after it, so the loop ends
            // here. The views already made stay usable, and ShowView gives null for the rest.
            break;
        }
        view->setGeometry(0, 0, 10, 10);
        view->hide();
        m_views.push_back(view);
    }
    return true;
}

QWidget* CRightViewContainer::ShowView(int index)
{
    Create();
    if (index == m_current && index >= 0) {
        return GetCurrentView();
    }
    if (index < 0 || index >= static_cast<int>(m_views.size())) {
        return nullptr;
    }
    QWidget* previous = GetCurrentView();
    m_current = index;
    QWidget* view = m_views[index];
    view->setGeometry(rect());
    view->raise();
    view->show();
    // Hidden only once the new view covers the pane, so the pane is not bare in between.
    if (previous != nullptr) {
        previous->hide();
    }
    return view;
}

// Only the view on show is told; a hidden list or unit page is not updated here.
void CRightViewContainer::OnUnitChanged(int unitNumber)
{
    QWidget* view = GetCurrentView();
    if (auto* list = dynamic_cast<CUnitListView*>(view)) {
        list->UpdateUnit(unitNumber);
    } else if (auto* unit = dynamic_cast<CUnitView*>(view)) {
        unit->UpdateUnit(unitNumber);
    }
}

QWidget* CRightViewContainer::GetCurrentView() const
{
    return m_current >= 0 && m_current < static_cast<int>(m_views.size()) ? m_views[m_current] : nullptr;
}

void CRightViewContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (QWidget* view = GetCurrentView(); view != nullptr && !isMinimized()) {
        view->setGeometry(rect());
    }
}

CReservedTopListView::CReservedTopListView(QWidget* parent, int extraBandHeight)
    : QWidget(parent), m_list(new QTreeWidget(this)), m_bandHeight(48 + extraBandHeight)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_titleFont = PageTitleFont();
    m_list->setObjectName("list");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(24, 16));
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionsMovable(true);
    m_list->setGeometry(0, m_bandHeight, 10, 10);
}

void CReservedTopListView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_titleFont);
    painter.drawText(QRect(0, 0, width(), m_bandHeight), Qt::AlignCenter, GetTitle());
}

void CReservedTopListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_list->setGeometry(0, m_bandHeight, width(), std::max(0, height() - m_bandHeight));
}

std::string FormatUpTime(const std::string& sysUpTime)
{
    // Three colons mean the text starts with days; "3:45:10.00" has two and comes back as it is.
    // Fields that sscanf cannot read stay 0.
    if (std::count(sysUpTime.begin(), sysUpTime.end(), ':') < 3) {
        return sysUpTime;
    }
    int days = 0;
    int hours = 0;
    int minutes = 0;
    std::sscanf(sysUpTime.c_str(), "%d:%d:%d", &days, &hours, &minutes);
    char text[96];
    std::snprintf(text, sizeof text, "%d day(s), %d hour(s), %d minute(s)", days, hours, minutes);
    return text;
}
