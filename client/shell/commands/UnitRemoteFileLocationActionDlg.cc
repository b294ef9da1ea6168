/*
 * Moves a file server's address, port and path between optional settings groups and the dialog's
 * fields. The constructor loads the fields from the groups that fileKind selects, and accept()
 * writes them back into those same groups before the base class finishes. The small templates do
 * the copying for any holder type and skip a group that is absent. All edits land in the dialog's
 * own copy of the groups, which the caller reads after OK.
 */
#include "client/shell/commands/UnitRemoteFileLocationActionDlg.h"

#include <QCheckBox>

namespace {

template <class Holder>
void Fill(const std::optional<Holder>& holder, CFileServerFields& fields)
{
    // An absent group leaves the fields as they were, so defaults or values from an earlier Fill
    // survive.
    if (holder) {
        fields.address = QString::fromUtf8(holder->GetStruct().strAddress.in());
        fields.port = static_cast<unsigned>(holder->GetStruct().usPort);
    }
}

template <class Holder>
void FillPath(const std::optional<Holder>& holder, CFileServerFields& fields)
{
    if (holder) {
        Fill(holder, fields);
        fields.path = QString::fromUtf8(holder->GetStruct().strPath.in());
    }
}

template <class Holder>
void Write(std::optional<Holder>& holder, const CFileServerFields& fields)
{
    if (holder) {
        auto& s = holder->GetStruct();
        // The CORBA string member takes ownership of the duplicate and frees its old value; the
        // temporary UTF-8 buffer lives only until this statement ends, so the pointer must not be
        // stored directly.
        s.strAddress = CORBA::string_dup(fields.address.toUtf8().constData());
        // decltype lets one template serve structs whose port types may differ.
        s.usPort = static_cast<decltype(s.usPort)>(fields.port);
        s.lStatus = 0;
    }
}

template <class Holder>
void WritePath(std::optional<Holder>& holder, const CFileServerFields& fields)
{
    if (holder) {
        Write(holder, fields);
        holder->GetStruct().strPath = CORBA::string_dup(fields.path.toUtf8().constData());
    }
}

}  // namespace

CUnitRemoteFileLocationActionDlg::CUnitRemoteFileLocationActionDlg(
    const QString& title, const CUnitId& unit, const std::vector<CUnitId>& candidates, CLeftView& treeView,
    CDialogRunner runner, CPrompter& prompter, bool saveRunningOffered, bool moreTargetsAllowed,
    const CFileServerGroups& groups, QWidget* parent)
    : CUnitFileServerDlg(title, unit, candidates, treeView, std::move(runner), prompter, saveRunningOffered,
                         moreTargetsAllowed, QString(), parent),
      m_groups(groups)
{
    // The Digital form names the file too; where both are loaded its values win.
    CFileServerFields fields;
    // The order of the two fills decides the result: with port 69 in the Belvorix group and 1069
    // in the Digital one, the second fill overwrites the first and the field shows 1069.
    if (m_groups.fileKind == CFileServerGroups::kStartupConfiguration) {
        Fill(m_groups.startupBelvorix, fields);
        FillPath(m_groups.startupDigital, fields);
        // The Belvorix group alone decides the short form, even when the Digital group is loaded
        // as well.
        if (m_groups.startupBelvorix) SetShortForm();
    } else if (m_groups.fileKind == CFileServerGroups::kFirmware) {
        Fill(m_groups.firmwareBelvorix, fields);
        FillPath(m_groups.firmwareDigital, fields);
        if (m_groups.firmwareBelvorix) SetShortForm();
    }
    SetFields(fields);
    // Nothing readable to write the server into: the values would go nowhere.
    const bool loaded = m_groups.fileKind == CFileServerGroups::kStartupConfiguration
                            ? (m_groups.startupBelvorix || m_groups.startupDigital)
                            : (m_groups.firmwareBelvorix || m_groups.firmwareDigital);
    ApplyBox()->setEnabled(loaded);
}

void CUnitRemoteFileLocationActionDlg::accept()
{
    CFileServerFields fields;
    // When the fields cannot be read the dialog stays open and no group has been touched.
    if (!ReadFields(fields)) {
        return;
    }
    // Both forms receive the same server, so groups that differed when loaded agree on address and
    // port afterwards.
    if (m_groups.fileKind == CFileServerGroups::kStartupConfiguration) {
        Write(m_groups.startupBelvorix, fields);
        WritePath(m_groups.startupDigital, fields);
    } else if (m_groups.fileKind == CFileServerGroups::kFirmware) {
        Write(m_groups.firmwareBelvorix, fields);
        WritePath(m_groups.firmwareDigital, fields);
    }
    CUnitFileServerDlg::accept();
}
