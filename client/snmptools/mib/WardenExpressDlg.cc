#include "client/snmptools/mib/WardenExpressDlg.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "client/snmptools/mib/MibBrowserFrame.h"
#include "client/snmptools/mib/MibDataView.h"

namespace {

std::string CacheFolderOf(CFleetwardenClientDoc* document)
{
    if (document == nullptr) return CMibModuleCache::ServerFolder("none", 0);
    CFleetwarden& session = document->GetSession();
    return CMibModuleCache::ServerFolder(session.GetHost().GetText(), session.GetPort());
}

} // namespace

CWardenExpressDlg::CWardenExpressDlg(ISnmpToolsHost& host, CFleetwardenClientDoc* document, const CUnitId& unit,
                                     QWidget* parent)
    : QDialog(parent), m_host(host), m_builder(CacheFolderOf(document)), m_document(document), m_unit(unit),
      m_targets{unit}
{
    setWindowTitle("Edit SNMP");
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
}

CWardenExpressDlg::~CWardenExpressDlg()
{
    // The frame's views point into the builder's nodes: they go first,
    // out of sight so no focus moves among half-destroyed children.
    hide();
    delete m_frame;
}

bool CWardenExpressDlg::BuildMibTree(long& mibVersionId)
{
    if (m_document == nullptr) return false;
    VxCore::MibManager_var manager = m_document->GetSession().GetMibManager();
    const bool built = m_builder.Build(manager.in(), m_unit.m_unitType, m_mibVersionId);
    mibVersionId = m_mibVersionId;
    return built;
}

void CWardenExpressDlg::Create()
{
    if (m_frame != nullptr) return;
    m_frame = new CDlgFrame(m_host, this);
    m_frame->SetBuilder(&m_builder);
    m_frame->SetLastResultSupported(m_document, m_unit);
    m_frame->SetOnSet([this] { m_configurationChanged = true; });
    m_frame->SetOnTargetUnits([this] { OnSetTargetUnits(); });
    m_frame->SetOnCorbaFailure([this](CCorbaException* e) {
        m_pending.reset(e);
        done(QDialog::Rejected);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->Create();
    m_frame->AttachToUnit(m_document, m_unit);
    connect(m_frame->GetDataView(), &CMibDataView::WriteEnded, this, [this] {
        if (m_closeAfterWrite) done(*m_closeAfterWrite);
    });
}

int CWardenExpressDlg::DoModal()
{
    Create();
    const int result = m_pending ? QDialog::Rejected : m_host.RunDialog(*this);
    if (!m_layoutSaved) done(result);
    if (m_pending) throw m_pending.release();
    return result;
}

void CWardenExpressDlg::done(int result)
{
    // A Set still runs: the dialog ends when it is over, so that its log
    // says what the unit took.
    if (m_frame != nullptr && m_frame->GetDataView() != nullptr && m_frame->GetDataView()->IsWriting()) {
        m_closeAfterWrite = result;
        return;
    }
    m_closeAfterWrite.reset();
    if (m_frame != nullptr && !m_layoutSaved) {
        m_frame->SaveLayout();
        m_layoutSaved = true;
    }
    QDialog::done(result);
}

void CWardenExpressDlg::OnSetTargetUnits()
{
    if (m_candidates.empty() && m_document != nullptr) {
        m_document->GetUnitCollection().GetUnitsOfMibModule(m_mibVersionId, m_candidates);
    }
    std::vector<CUnitId> targets = m_targets;
    if (!m_host.ChooseTargetUnits(this, m_unit, m_candidates, targets)) return;
    m_targets = targets;
    m_frame->SetTargets(m_targets);
}

void CWardenExpressDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape belong to the focused window (a cell editor), never
    // to the dialog; the caption's close button ends it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
