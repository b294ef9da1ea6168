/*
 * Edits the file server settings for a startup configuration upload, working on its own copy of
 * the caller's group. The constructor shows the group's values, and accept() writes the fields
 * back before the base class finishes. Each closing of the target chooser re-evaluates whether the
 * file name can be edited.
 */
#include "client/shell/commands/UnitUploadStartupConfigDlg.h"

#include <QCheckBox>
#include <QLineEdit>

CUnitUploadStartupConfigDlg::CUnitUploadStartupConfigDlg(const QString& title, const CUnitId& unit,
                                                         const std::vector<CUnitId>& candidates, CLeftView& treeView,
                                                         CDialogRunner runner, CPrompter& prompter,
                                                         bool saveRunningOffered, bool moreTargetsAllowed,
                                                         const CStartupConfigurationUploadDigital& upload,
                                                         QWidget* parent)
    : CUnitFileServerDlg(title, unit, candidates, treeView, std::move(runner), prompter, saveRunningOffered,
                         moreTargetsAllowed,
                         "NOTE: if multiple target units are selected, the file name and path specified here will be "
                         "ignored. Each unit will be sent a file name of the form %MAC%.cfg instead.",
                         parent),
      m_upload(upload)
{
    const auto& s = m_upload.GetStruct();
    SetFields({QString::fromUtf8(s.strAddress.in()), static_cast<unsigned>(s.usPort), QString::fromUtf8(s.strPath.in())});
    // A virtual call made while the base constructor runs cannot reach this class's override, so
    // the file name rule is applied here.
    UpdateParameterControls();
}

void CUnitUploadStartupConfigDlg::TargetsChosen()
{
    UpdateParameterControls();
}

void CUnitUploadStartupConfigDlg::UpdateParameterControls()
{
    // The base class goes first so that the file name rule below has the last word.
    CUnitFileServerDlg::UpdateParameterControls();
    // With the apply box ticked, one target leaves the path editable, while three targets disable
    // it.
    PathEdit()->setEnabled(ApplyBox()->isChecked() && Targets().size() <= 1);
}

void CUnitUploadStartupConfigDlg::accept()
{
    CFileServerFields fields;
    // Unreadable fields keep the dialog open and the stored group unchanged.
    if (!ReadFields(fields)) {
        return;
    }
    auto& s = m_upload.GetStruct();
    // The string members adopt the duplicated buffers and release their previous ones.
    s.strAddress = CORBA::string_dup(fields.address.toUtf8().constData());
    s.usPort = static_cast<CORBA::UShort>(fields.port);
    s.strPath = CORBA::string_dup(fields.path.toUtf8().constData());
    s.lStatus = 0;
    CUnitFileServerDlg::accept();
}
