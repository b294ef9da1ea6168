/*
 * Joins a set of three group copies to the dialog that edits them. The copies are the data taken
 * in and given back, the value members stand between them and the widgets, and InitDialog and
 * SaveCopies move the data each way.
 */
#pragma once

#include <array>

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/session/AbstractionInfoCollection.h"

class QComboBox;

struct SSoftwareDownloadConfig_gen5Copies {
    TGroupCopy<CTransferConfig_gen5> transfer;
    TGroupCopy<CFirmwarePacksConfig_gen5> packsConfig;
    // The rows count as one group, read or not read as a whole, and their number need not be five.
    TGroupCopy<std::vector<CConfiguredFirmwarePacks_gen5>> configuredRows;
    // Ties references, so whoever walks the tuple works on the members themselves and not on
    // duplicates.
    auto Groups() { return std::tie(transfer, packsConfig, configuredRows); }
};

// "Software Download" for fifth-generation units: the transfer and the
// firmware packs.
class CSoftwareDownloadConfig_gen5Dlg : public TCopiesDialog<SSoftwareDownloadConfig_gen5Copies> {
    Q_OBJECT
public:
    // Sizes both arrays and drives the constructor's loop. The grid there holds six at most: a
    // seventh pack, i = 6, would land in row 2, column 2, on top of the fourth.
    static constexpr int kPacks = 5;

    CSoftwareDownloadConfig_gen5Dlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    bool SetTransferConfig(const CTransferConfig_gen5& value, const CUnitAbstractionInfo& info);
    bool SetFirmwarePacksConfig(const CFirmwarePacksConfig_gen5& value, const CUnitAbstractionInfo& info);

    QLineEdit* HostNameEdit() const { return m_hostName; }
    QComboBox* ProtocolCombo() const { return m_protocol; }
    QLineEdit* LocationEdit() const { return m_location; }
    QLineEdit* UsernameEdit() const { return m_username; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QComboBox* LanguageCombo() const { return m_language; }
    QLineEdit* VersionEdit() const { return m_version; }
    QCheckBox* AutomaticRestartCheck() const { return m_restart; }
    // Pack 1 to 5 as index 0 to 4.
    QLineEdit* PackEdit(int index) const { return m_packs.at(static_cast<size_t>(index)); }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    // Stored by the setters for the combo boxes; the rows have no combo box and so need no info.
    CUnitAbstractionInfo m_transferInfo;
    CUnitAbstractionInfo m_packsInfo;
    std::string m_hostNameValue;
    std::string m_locationValue;
    std::string m_usernameValue;
    std::string m_passwordValue;
    std::string m_versionValue;
    int m_restartValue = 0;
    std::array<std::string, kPacks> m_packValues;

    // Created in the constructor and owned by their Qt parents, so nothing here deletes them.
    QLineEdit* m_hostName;
    QComboBox* m_protocol;
    QLineEdit* m_location;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QComboBox* m_language;
    QLineEdit* m_version;
    QCheckBox* m_restart;
    std::array<QLineEdit*, kPacks> m_packs{};
};
