// The unit overview: what the document holds of the unit is drawn at once,
// what it lacks is read on a worker.
#include "client/shell/fleetview/RightViews.h"

#include <QMouseEvent>
#include <QPainter>

#include "client/session/FleetwardenClientDoc.h"
#include "client/model/IdlText.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/TreeItemTemplate.h"

// Shows one unit's overview page from a snapshot of what the document holds. SetUnit builds the
// snapshot and, if it is whole, Take copies it into the members that OnDraw paints; otherwise
// ReadMissing fetches the rest on a worker and passes a new snapshot to Take. m_readState decides
// whether OnDraw paints the table, the reading notice or the failure text. Each SetUnit raises
// m_readTicket, and an answer or failure carrying an older ticket is dropped.
struct CUnitView::SShown {
    CUnitInfo record;
    bool typeKnown = false;
    bool excludeConfigState = false;
    bool excludeHardwareVersion = false;
    bool excludeSystemInformation = false;
    bool productHeld = false;
    std::string typeText;

    // What `doc` holds of `unit`, never asked of the server; whole once the
    // record, the product and the type's descriptions are held.
    static SShown Held(CFleetwardenClientDoc& doc, const CUnitId& unit)
    {
        SShown shown;
        shown.record = doc.GetUnitCollection().GetHeldUnitInfo(unit.m_unitNumber);
        CAbstractionInfoCollection& info = doc.GetAbstractionInfoCollection();
        shown.typeKnown = info.IsTypeKnown(unit.m_unitType);
        // The known result is dropped because typeKnown already records it; Whole keeps SetUnit
        // from showing these answers at once for an unknown type.
        const auto supported = [&](const char* name) {
            bool known = false;
            return info.FindAbstractionInfo(unit.m_unitType, name, nullptr, known);
        };
        shown.excludeConfigState = supported("ExcludeConfigurationStateInOverview");
        shown.excludeHardwareVersion = supported("ExcludeHardwareVersionInOverview");
        shown.excludeSystemInformation = supported("ExcludeSystemInformation");
        VxCore::ProductInfo product;
        shown.productHeld = doc.GetUnitCollection().GetHeldProductInfo(unit, product);
        if (shown.productHeld) {
            shown.typeText = IdlText(product.strProductName);
        }
        return shown;
    }
    // If one of the three is missing, SetUnit starts a read instead of drawing at once.
    bool Whole() const { return record.GetLoadState() == CUnitData::kLoaded && typeKnown && productHeld; }
};

CUnitView::CUnitView(QWidget* parent) : CPageView(parent)
{
    SetInitialPageScrollSizes(*this);
}

void CUnitView::UpdateUnit(int unitNumber)
{
    if (m_doc != nullptr && unitNumber == m_unitId.m_unitNumber) {
        // The argument is m_unitId itself, passed by reference, so SetUnit assigns it to itself
        // and only the ticket and the shown data change.
        SetUnit(*m_doc, m_unitId);
    }
}

void CUnitView::SetUnit(CFleetwardenClientDoc& doc, const CUnitId& unit)
{
    m_doc = &doc;
    m_unitId = unit;
    // Raised even when no read follows. If unit A is being read under ticket 4 and B is then shown
    // from held data, the ticket is 5 and A's late answer cannot replace B's page.
    ++m_readTicket;
    const SShown held = SShown::Held(doc, unit);
    if (held.Whole()) {
        Take(held);
        return;
    }
    m_readState = kReading;
    m_readFailure.clear();
    viewport()->update();
    ReadMissing();
}

void CUnitView::Take(const SShown& shown)
{
    m_readState = kShown;
    m_record = shown.record;
    m_excludeConfigState = shown.excludeConfigState;
    m_excludeHardwareVersion = shown.excludeHardwareVersion;
    m_excludeSystemInformation = shown.excludeSystemInformation;
    m_typeText = shown.typeText;
    // Formatted once per snapshot, so a repaint shows the up time as it was read, not a running
    // clock.
    m_upTime = FormatUpTime(m_record.GetSysUpTime());
    viewport()->update();
}

void CUnitView::ReadMissing()
{
    // The model outlives the workers of a closing document; the page may
    // not, so the worker gets copies and the document alone.
    CFleetwardenClientDoc* doc = m_doc;
    const CUnitId unit = m_unitId;
    const std::uint64_t ticket = m_readTicket;
    fwwait::Background(
        m_tree->Work(),
        fwwait::SWait{this, nullptr, QString(),
                      [this, ticket](fwwait::CFailure& failure) {
                          // A failure of an older read must not put its text on the page of the
                          // unit shown now.
                          if (ticket != m_readTicket) {
                              return;
                          }
                          m_readState = kFailed;
                          m_readFailure = failure.Text();
                          viewport()->update();
                          HandOnLostConnection(m_tree, failure);
                      }},
        [doc, unit] {
            // The results of these calls are not used directly: Held gathers from the collections
            // what the reads left there.
            doc->GetUnitCollection().GetUnitInfo(unit.m_unitNumber, false, false);
            doc->GetAbstractionInfoCollection().LoadUnitType(unit.m_unitType);
            VxCore::ProductInfo product;
            doc->GetUnitCollection().GetUnitProductInfo(unit, product);
            return SShown::Held(*doc, unit);
        },
        [this, ticket](const SShown& shown) {
            // Another unit shown meanwhile: its own read is under way.
            if (ticket == m_readTicket) {
                // Taken without asking Whole again, so a read that left something out still ends
                // the reading state and does not start another.
                Take(shown);
            }
        });
}

void CUnitView::OnDraw(QPainter& painter, const QRect& client)
{
    const int width = 50;
    QRect row;
    // The header changes the painter's font, so both ways out of this method restore it.
    const QFont previous = DrawPageHeader(painter, client, "Overview", row, width);
    if (m_readState != kShown) {
        // Any state other than kReading is drawn as a failure here, so a new state needs its own
        // text.
        const std::string said = m_readState == kReading ? std::string("Reading\u2026") : "Not read: " + m_readFailure;
        DrawTextLine(painter, said.c_str(), 0, row);
        SetPageScrollSizes(row, *this, width);
        painter.setFont(previous);
        return;
    }
    // row passes from one draw call to the next, so the order of the calls is the order on the
    // page.
    const auto line = [&](const char* label, const std::string& value) {
        DrawTableRow(painter, label, row, value.c_str(), 20);
    };
    DrawTextLine(painter, "Description", 0, row);
    line("MAC Address", m_unitId.GetMacAddress());
    line("Friendly name", m_record.GetFriendlyName());
    // The same flag hides sysName here and sysLocation below; sysDescription and sysUpTime are
    // drawn regardless.
    if (!m_excludeSystemInformation) {
        line("SNMP sysName", m_record.GetSysName());
    }
    line("Type", m_typeText);
    line("Software version", m_record.GetSoftwareVersion());
    if (!m_excludeHardwareVersion) {
        line("Hardware version", m_record.GetHardwareVersion());
    }
    if (!m_excludeSystemInformation) {
        line("SNMP sysLocation", m_record.GetSysLocation());
    }
    line("SNMP sysDescription", m_record.GetSysDescr());
    line("SNMP sysUpTime", m_upTime);
    DrawTextLine(painter, "IP Configuration", 0, row);
    line("Local IP Address", m_record.GetIpAddress());
    DrawTextLine(painter, "Status", 0, row);
    line("Online", m_record.GetOnlineText());
    if (!m_excludeConfigState) {
        line("Configuration State", m_record.GetConfigurationStateText());
    }
    // Must follow the last line drawn, because the scroll size is taken from where row ended.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}

void CUnitView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_tree != nullptr) {
        // The menu is that of the item selected in the tree, wherever on the page the click fell;
        // with nothing selected, none opens.
        if (CTreeItemTemplate* selected = m_tree->GetSelectedTemplate()) {
            selected->TrackContextMenu(m_tree, event->globalPosition().toPoint());
        }
    }
    CPageView::mouseReleaseEvent(event);
}
