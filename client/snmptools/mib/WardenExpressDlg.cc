/*
 * Runs the MIB browser of one unit as a modal dialog. LoadTree fetches on a worker what the
 * browser needs from the server, the constructor takes that result over, and Open builds the frame
 * and hands the dialog to the host's runner. A CORBA failure reported by the frame is parked in
 * m_pending and ends the dialog; the end handler then sends it to the failure sink instead of
 * calling `closed`. The candidates for Set targets are read later, when they are first asked for.
 */
#include "client/snmptools/mib/WardenExpressDlg.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "client/snmptools/mib/MibBrowserFrame.h"
#include "client/snmptools/mib/MibDataView.h"

namespace {

// Without a document the pair "none" and 0 names the folder, so a builder can be made all the
// same.
std::string CacheFolderOf(CFleetwardenClientDoc* document)
{
    if (document == nullptr) return CMibModuleCache::ServerFolder("none", 0);
    CFleetwarden& session = document->GetSession();
    return CMibModuleCache::ServerFolder(session.GetHost().GetText(), session.GetPort());
}

} // namespace

// Takes the builder out of `tree`, or makes an unbuilt one when there is none. Until others are
// chosen, the browsed unit is the only target.
CWardenExpressDlg::CWardenExpressDlg(ISnmpToolsHost& host, CFleetwardenClientDoc* document, const CUnitId& unit,
                                     SMibTreeLoad tree, QWidget* parent)
    : QDialog(parent), m_host(host), m_builder(std::move(tree.builder)),
      m_lastResultSupported(tree.lastResultSupported), m_query(tree.query), m_document(document), m_unit(unit),
      m_targets{unit}, m_mibVersionId(tree.mibVersion)
{
    if (m_builder == nullptr) m_builder = std::make_unique<CMibTreeBuilder>(CacheFolderOf(document));
    setWindowTitle("Edit SNMP");
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
}

CWardenExpressDlg::~CWardenExpressDlg()
{
    // The frame's views point into the builder's nodes: they go first,
    // out of sight so no focus moves among half-destroyed children.
    hide();
    // Members are destroyed before the QDialog base deletes its children, so without this line the
    // frame would outlive m_builder.
    delete m_frame;
}

SMibTreeLoad CWardenExpressDlg::LoadTree(CFleetwardenClientDoc* document, const CUnitId& unit)
{
    SMibTreeLoad tree;
    tree.builder = std::make_unique<CMibTreeBuilder>(CacheFolderOf(document));
    // With no document the caller gets an unbuilt builder, a nil query and `built` false.
    if (document == nullptr) return tree;
    VxCore::MibManager_var manager = document->GetSession().GetMibManager();
    tree.query = document->GetSession().GetSnmpQuery();
    tree.built = tree.builder->Build(manager.in(), unit.m_unitType, tree.mibVersion);
    tree.lastResultSupported = document->GetAbstractionInfoCollection().IsAbstractionSupported(
        unit.m_unitType, "IDL:VxCore/LastResult:1.0");
    return tree;
}

void CWardenExpressDlg::Create()
{
    if (m_frame != nullptr) return;
    m_frame = new CDlgFrame(m_host, this);
    m_frame->SetBuilder(m_builder.get());
    m_frame->SetLastResultSupported(m_lastResultSupported);
    m_frame->SetOnSet([this] { m_configurationChanged = true; });
    m_frame->SetOnTargetUnits([this] { OnSetTargetUnits(); });
    // Takes ownership of the exception. The handler is in place before AttachToUnit, so a failure
    // while attaching is kept too, even though the dialog is not open yet.
    m_frame->SetOnCorbaFailure([this](CCorbaException* e) {
        m_pending.reset(e);
        done(QDialog::Rejected);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->Create();
    m_frame->AttachToUnit(m_document, m_query.in(), m_unit);
}

void CWardenExpressDlg::Open(QWidget* window, std::function<void(bool configurationChanged)> closed)
{
    Create();
    const QPointer<QWidget> windowGuard(window);
    auto ended = [this, windowGuard, closed = std::move(closed)](int) {
        SaveLayout();
        if (std::unique_ptr<CCorbaException> lost = std::move(m_pending)) {
            fwwait::CFailure failure(std::make_exception_ptr(lost.release()));
            // Nobody is told once the window it came from went.
            if (windowGuard) m_host.Work().TakeFailure(failure, windowGuard.data());
            return;
        }
        if (closed) closed(m_configurationChanged);
    };
    // Create already met a failure: the dialog never reaches the runner, so it reports its own end
    // and is deleted once control is back in the event loop.
    if (m_pending) {
        ended(QDialog::Rejected);
        deleteLater();
        return;
    }
    m_host.OpenDialog(this, std::move(ended));
}

void CWardenExpressDlg::SaveLayout()
{
    // Both done and the end handler come here; the flag lets just the first of them save.
    if (m_frame != nullptr && !m_layoutSaved) {
        m_frame->SaveLayout();
        m_layoutSaved = true;
    }
}

void CWardenExpressDlg::done(int result)
{
    SaveLayout();
    QDialog::done(result);
}

void CWardenExpressDlg::OnSetTargetUnits()
{
    // Candidates once read are used again, while an empty answer is asked for anew at the next
    // press.
    if (!m_candidates.empty() || m_document == nullptr) {
        ChooseTargets();
        return;
    }
    // The document's model outlives the workers.
    CFleetwardenClientDoc* document = m_document;
    // Copied here so that the worker's lambda reads no member of the dialog.
    const long version = m_mibVersionId;
    fwwait::Read(
        m_host.Work(),
        fwwait::SWait{this, this, fwwait::UnitText("Finding the units of the MIB version of", m_unit.GetMacAddress()),
                      [this](fwwait::CFailure& failure) { m_frame->OnFailure(failure); }},
        [document, version] {
            std::vector<CUnitId> units;
            document->GetUnitCollection().GetUnitsOfMibModule(version, units);
            return units;
        },
        [this](std::vector<CUnitId> units) {
            m_candidates = std::move(units);
            ChooseTargets();
        });
}

void CWardenExpressDlg::ChooseTargets()
{
    // The target dialog is a child of this one: it answers only while this one is here.
    m_host.ChooseTargetUnits(this, m_unit, m_candidates, m_targets, [this](const std::vector<CUnitId>& targets) {
        m_targets = targets;
        m_frame->SetTargets(m_targets);
    });
}

void CWardenExpressDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape belong to the focused window (a cell editor), never
    // to the dialog; the caption's close button ends it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // QDialog itself would press the default button on Enter and reject on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
