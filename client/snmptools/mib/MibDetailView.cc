/*
 * Builds a read-only form for one MIB node and fills it anew on each ShowNode call. The node's
 * texts are copied into the widgets at that moment, so a later change to the node shows only after
 * another call. The getters read the widgets back and so return what is on screen, not what the
 * node holds now.
 */
#include "client/snmptools/mib/MibDetailView.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/ToolText.h"

CMibDetailView::CMibDetailView(QWidget* parent) : QWidget(parent)
{
    auto* group = new QGroupBox("Details", this);
    auto* form = new QFormLayout(group);
    // The group box is the parent of each field, so Qt deletes them together with the view.
    const auto line = [group] {
        auto* e = new QLineEdit(group);
        e->setReadOnly(true);
        return e;
    };
    m_description = new QPlainTextEdit(group);
    m_description->setReadOnly(true);
    m_oid = line();
    m_status = line();
    m_type = line();
    m_access = line();
    m_default = line();
    m_values = new QPlainTextEdit(group);
    m_values->setReadOnly(true);
    // Kept as a member, unlike the other captions, because ShowNode renames it to match the kind
    // of list it shows.
    m_valueLabel = new QLabel("Values", group);
    form->addRow("OID", m_oid);
    form->addRow("Type", m_type);
    form->addRow("Access", m_access);
    form->addRow("Status", m_status);
    form->addRow("Default value", m_default);
    form->addRow("Description", m_description);
    form->addRow(m_valueLabel, m_values);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(group);
}

void CMibDetailView::ShowNode(CMibNodeWrapper* node)
{
    m_node = node;
    if (node == nullptr) {
        for (QLineEdit* e : {m_oid, m_status, m_type, m_access, m_default}) e->clear();
        m_description->clear();
        m_values->clear();
        return;
    }
    m_oid->setText(Q(node->GetOid()));
    m_status->setText(Q(node->GetStatusText()));
    m_type->setText(Q(node->GetTypeText()));
    m_access->setText(Q(node->GetAccessText()));
    m_default->setText(Q(node->GetDefaultValue()));
    m_description->setPlainText(Q(node->GetDescriptionText()).remove('\r'));
    std::string lines;
    // The first match decides: a node with enumerations shows them even if it also has ranges, and
    // an entry without enumerations shows its index names. Any other node gets the range list,
    // which stays empty when it has no ranges.
    if (node->HasEnumerations()) {
        m_valueLabel->setText("Enum");
        // The var bind's OID field carries the enumeration's label here, so label "up" with value
        // "1" gives the line "1: up".
        for (const CSnmpVarBind& e : node->GetEnumerations()) lines += e.GetValue() + ": " + e.GetOid() + "\n";
    } else if (node->GetImage() == CMibNodeWrapper::kImageEntry) {
        m_valueLabel->setText("Index");
        for (const std::string& index : node->CopyIndexNames()) lines += index + "\n";
    } else {
        m_valueLabel->setText("Range");
        for (const CMibNode::CRange& r : node->CopyRanges()) lines += "(" + r.m_lower + ".." + r.m_upper + ")\n";
    }
    m_values->setPlainText(Q(lines));
}

QString CMibDetailView::Description() const { return m_description->toPlainText(); }
QString CMibDetailView::Oid() const { return m_oid->text(); }
QString CMibDetailView::Status() const { return m_status->text(); }
QString CMibDetailView::Type() const { return m_type->text(); }
QString CMibDetailView::Access() const { return m_access->text(); }
QString CMibDetailView::DefaultValue() const { return m_default->text(); }
QString CMibDetailView::ValueList() const { return m_values->toPlainText(); }
QString CMibDetailView::ValueLabel() const { return m_valueLabel->text(); }
