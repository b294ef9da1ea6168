// An Edit that changes one field changes that one value on the unit and no
// other: walked on the agent before and after, on the demo units as they
// are and with every enumerated value the client could change set outside
// the codes the client knows.
#include "tests/pages/PagesE2eFixture.h"

#include <functional>
#include <map>
#include <sstream>

#include "client/pages/AdministrationDlg.h"
#include "client/pages/Administration_gen5Dlg.h"
#include "client/pages/CallFwdDlg.h"
#include "client/pages/CodecActivationDlg.h"
#include "client/pages/ConfigFileFetchingDlg.h"
#include "client/pages/CorNetDlg.h"
#include "client/pages/CorNetFaultManagementDlg.h"
#include "client/pages/CorNetServicesDlg.h"
#include "client/pages/DialMapDlg.h"
#include "client/pages/FxoGatewayDlg.h"
#include "client/pages/H323DirectGatewayCallDlg.h"
#include "client/pages/H323Dlg.h"
#include "client/pages/ServicesDlg.h"
#include "client/pages/SipAuthenticationDlg.h"
#include "client/pages/SipDlg.h"
#include "client/pages/Sip_gen5Dlg.h"
#include "client/pages/SoftwareDownloadConfigDlg.h"
#include "client/pages/SoftwareDownloadConfig_gen5Dlg.h"
#include "client/pages/StunDlg.h"
#include "client/pages/TelephonyAttributesDlg.h"
#include "client/pages/UnitPortDlg.h"
#include "client/controls/TableEditCtrl.h"
#include "tests/fixtures/demo/DemoMib.h"
#include "tests/pages/AgentWalk.h"

using namespace fwpages;

namespace {

// Sets every writable enumerated member of the unit that the client holds
// as a number (not as a truth value) to a code outside its enumeration, and
// puts the unit back as it was afterwards.
struct COutsideCodes {
    std::string unit;
    // The values as served before the overwrite, one for each instance touched. The destructor
    // writes back just these, so a value the Edit changed elsewhere has to be restored by the
    // caller.
    Served kept;
    // The walk passed in must show the unit as it is now, because the values kept for the restore
    // are copied from it and not read from the agent again.
    COutsideCodes(const std::string& unit_, const Served& served) : unit(unit_)
    {
        Served outside;
        const fwtest::CDemoMib mib = fwtest::CDemoMib::Shipped(FW_SOURCE_DIR);
        for (const fwtest::SDemoMibMember& m : mib.Members()) {
            // Truth values are told by the member's name alone, a lower-case b followed by a
            // capital: bActive is skipped here, while busy counts as a number and is set.
            const bool truthValue = m.member.size() > 1 && m.member[0] == 'b' && std::isupper(m.member[1]);
            if (m.codes.empty() || !m.writable || truthValue) {
                continue;
            }
            // The last code plus 7, so codes 1, 2 and 3 give 10. This relies on the codes being
            // held in ascending order, which makes the last one the largest.
            const long code = *m.codes.rbegin() + 7;
            // The dot after the member's OID limits the scan to its own instances: .1.2. takes in
            // .1.2.1 but not .1.20.1. Entries sharing that prefix lie together in the ordered map,
            // so the loop can end at the first one without it.
            for (auto v = served.lower_bound(m.oid + "."); v != served.end() && v->first.rfind(m.oid + ".", 0) == 0;
                 ++v) {
                kept[v->first] = v->second;
                outside[v->first] = {'i', std::to_string(code)};
            }
        }
        // A unit on which hardly anything was set outside its codes would let the test pass
        // without having tested them.
        EXPECT_GT(outside.size(), 10u);
        Set(unit, outside);
    }
    ~COutsideCodes() { Set(unit, kept); }
};

// Always answers a number other than the one shown: 3478 gives 3479, and 60000 wraps round to 1.
// Empty or non-numeric text reads as 0 and gives 1.
QString Next(const QLineEdit* edit)
{
    return QString::number(edit->text().toInt() % 60000 + 1);
}

// Another of the cell's choices than the one it shows.
void PickOther(CTableEditModel& grid, int row, int column)
{
    const QString shown = grid.GetCellText(row, column);
    // The choices are read from the cell itself, so a shown text that is not among them, as may
    // happen with an unknown code, simply leads to the first choice.
    for (const QString& choice : grid.data(grid.index(row, column), CTableEditModel::kChoicesRole).toStringList()) {
        if (choice != shown) {
            grid.CommitEdit(row, column, choice);
            return;
        }
    }
    // Reached when the cell offers no choices or just the one it shows. Nothing has been edited
    // then, so the failure names the cell instead of leaving only a wrong count of changes.
    ADD_FAILURE() << "no other choice in " << row << "," << column;
}

// Index 0 moves to 1 and any other index to 0, including -1 for a combo with nothing selected. A
// combo showing its first entry therefore needs at least a second one.
void PickOther(QComboBox* combo)
{
    combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
}

// One field changed in the dialog a script is given (nested ones included).
using Change = std::function<void(QDialog&)>;

struct SOneField {
    const char* unit;
    const char* group; // "parent/child" for an item below another
    // Called once for each dialog the Edit runs. A case with a nested dialog gets the outer one
    // first and the nested one in a second call, and tells them apart by type.
    Change change;
    // Values the unit is given first, put back afterwards.
    Served prepared = {};
};

// The classic SIP user agents' credentials: user agent 1 holds a text in
// their format (the demo's texts are not).
const std::string kUaV2Realm1 = ".1.3.6.1.4.1.4935.20.1.2.58.1.1.3.1";

// The table is built on the first call and shared by both passes of CheckOneValueChanges. The
// reference casts double as checks: if a unit opens another dialog type than the case expects,
// std::bad_cast is thrown. Several cases share a unit, which works because each case's change is
// undone before the next one starts.
const std::vector<SOneField>& Cases()
{
    static const std::vector<SOneField> cases = {
        {"classic", "Configuration File Fetching",
         [](QDialog& d) {
             auto& dlg = dynamic_cast<CConfigFileFetchingDlg&>(d);
             Type(dlg.PortEdit(), Next(dlg.PortEdit()));
         }},
        {"classic", "Administration",
         [](QDialog& d) { Type(dynamic_cast<CAdministrationDlg&>(d).SecondaryDnsEdit(), "192.0.2.201"); }},
        {"classic", "STUN",
         [](QDialog& d) {
             auto& dlg = dynamic_cast<CStunDlg&>(d);
             Type(dlg.PortEdit(), Next(dlg.PortEdit()));
         }},
        {"classic", "Software Download",
         [](QDialog& d) { Type(dynamic_cast<CSoftwareDownloadConfigDlg&>(d).UsernameEdit(), "operator9"); }},
        {"classic", "Fault Management",
         [](QDialog& d) { Type(dynamic_cast<CCorNetFaultManagementDlg&>(d).HostEdit(), "192.0.2.202"); }},
        {"classic", "CorNet-IP",
         [](QDialog& d) {
             // On the outer dialog the script only presses the button. The click runs the nested
             // dialog, for which this same function is called again and falls through to the code
             // below.
             if (auto* cornet = dynamic_cast<CCorNetDlg*>(&d)) {
                 QTest::mouseClick(cornet->ServicesButton(), Qt::LeftButton);
                 return;
             }
             auto& services = dynamic_cast<CCorNetServicesDlg&>(d);
             // A disabled field takes no typed text, so the timeout is changed instead when the
             // unit's settings leave the end key disabled. Either way exactly one field is edited.
             if (services.EndKeyEdit()->isEnabled()) {
                 Type(services.EndKeyEdit(), "#9");
             } else {
                 Type(services.TimeoutEdit(), Next(services.TimeoutEdit()));
             }
         }},
        {"classic", "Sip",
         [](QDialog& d) { Type(dynamic_cast<CSip_gen5Dlg&>(d).FirstRouteHostEdit(), "route.test.invalid"); }},
        {"classic", "Gateway", [](QDialog& d) { Type(dynamic_cast<CFxoGatewayDlg&>(d).GeneralDialPrefixEdit(), "77"); }},
        {"classic", "Subscriber Services",
         [](QDialog& d) { Type(dynamic_cast<CServicesDlg&>(d).DigitMapEdit(), "x9"); }},
        // The type without SIP ALG opens the classic dialogs.
        {"classic-sip", "Sip", [](QDialog& d) { Type(dynamic_cast<CSipDlg&>(d).AreaCodeEdit(), "89"); }},
        {"classic-sip", "Sip",
         [](QDialog& d) { PickOther(dynamic_cast<CSipDlg&>(d).Grid()->Model(), 1, 1); }}, // prefix
        {"classic-sip", "Sip",
         [](QDialog& d) { dynamic_cast<CSipDlg&>(d).Grid()->Model().CommitEdit(2, 3, "Desk 3"); }},
        {"classic-sip", "Sip",
         [](QDialog& d) {
             if (auto* sip = dynamic_cast<CSipDlg*>(&d)) {
                 // Row 0 is user agent 1, whose credential text this case prepares on the unit. It
                 // is selected before the button is pressed so that the nested dialog works on
                 // that user agent.
                 sip->Grid()->SelectCell(0, 2, false);
                 QTest::mouseClick(sip->AuthenticationButton(), Qt::LeftButton);
                 return;
             }
             // The realm of the first credential.
             dynamic_cast<CSipAuthenticationDlg&>(d).Grid()->Model().CommitEdit(0, 0, "office");
         },
         {{kUaV2Realm1, {'s', R"("home"="alice":"pw")"}}}},
        {"gen5", "Administration",
         [](QDialog& d) { Type(dynamic_cast<CAdministration_gen5Dlg&>(d).DomainNameEdit(), "domain.test.invalid"); }},
        {"gen5", "Software Download",
         [](QDialog& d) { Type(dynamic_cast<CSoftwareDownloadConfig_gen5Dlg&>(d).UsernameEdit(), "operator9"); }},
        {"gen5", "STUN",
         [](QDialog& d) {
             auto& dlg = dynamic_cast<CStunDlg&>(d);
             Type(dlg.PortEdit(), Next(dlg.PortEdit()));
         }},
        {"gen5", "Sip", [](QDialog& d) { Type(dynamic_cast<CSip_gen5Dlg&>(d).RegistrarEdit(), "registrar.test.invalid"); }},
        {"gen5", "Sip",
         [](QDialog& d) {
             // Two calls again, the outer dialog first. Unlike in the classic case no row is
             // selected beforehand, and the realm sits in column 3 of the nested grid instead of
             // column 0.
             if (auto* sip = dynamic_cast<CSip_gen5Dlg*>(&d)) {
                 QTest::mouseClick(sip->AuthenticationButton(), Qt::LeftButton);
                 return;
             }
             // The realm of the first credential.
             dynamic_cast<CSipAuthenticationDlg&>(d).Grid()->Model().CommitEdit(0, 3, "realm.test.invalid");
         }},
        {"classic", "Port",
         [](QDialog& d) {
             CTableEditModel& grid = dynamic_cast<CUnitPortDlg&>(d).Grid(CUnitPortDlg::kPort_v2)->Model();
             // The new value depends on the one shown, so the commit is a real change even on a
             // port that already stands at -3.5.
             grid.CommitEdit(1, 4, grid.GetCellText(1, 4) == "-3.5" ? "-2.5" : "-3.5");
         }},
        {"classic", "Port",
         [](QDialog& d) {
             PickOther(dynamic_cast<CUnitPortDlg&>(d).Grid(CUnitPortDlg::kPort)->Model(), 2, 4); // T38
         }},
        {"classic", "Port",
         [](QDialog& d) {
             // The state to change to.
             PickOther(dynamic_cast<CUnitPortDlg&>(d).Grid(CUnitPortDlg::kPortWithoutT38)->Model(), 1, 2);
         }},
        {"classic", "Port",
         [](QDialog& d) { PickOther(dynamic_cast<CUnitPortDlg&>(d).CountryCombo()); }},
        {"classic", "Port/Codec Activation",
         [](QDialog& d) { PickOther(dynamic_cast<CCodecActivationDlg&>(d).Grid()->Model(), 0, 2); }},
        // A G.726 cell of a port that has no G.711 row.
        {"classic", "Port/Codec Activation",
         [](QDialog& d) { PickOther(dynamic_cast<CCodecActivationDlg&>(d).Grid()->Model(), 2, 8); }},
        {"gen5", "Port",
         [](QDialog& d) { PickOther(dynamic_cast<CUnitPortDlg&>(d).CountryCombo()); }},
        {"gen5", "Port/Codec Activation",
         [](QDialog& d) { PickOther(dynamic_cast<CCodecActivationDlg&>(d).Grid()->Model(), 1, 2); }},
        {"classic", "Subscriber Services/Call Forwarding Unconditional",
         [](QDialog& d) {
             Type(dynamic_cast<CCallFwdDlg<SCallFwdUnconditional>&>(d).DisableDigitsEdit(), "*73");
         }},
        {"classic", "Subscriber Services/Call Forwarding On Busy",
         [](QDialog& d) {
             using Dlg = CCallFwdDlg<SCallFwdOnBusy>;
             dynamic_cast<Dlg&>(d).Grid()->Model().CommitEdit(0, Dlg::Column(Dlg::kAddress), "sip:busy@192.0.2.51");
         }},
        {"classic", "Subscriber Services/Call Forwarding On No Answer",
         [](QDialog& d) {
             using Dlg = CCallFwdDlg<SCallFwdOnNoAnswer>;
             PickOther(dynamic_cast<Dlg&>(d).Grid()->Model(), 1, Dlg::Column(Dlg::kStatus));
         }},
        {"classic", "Telephony Attributes",
         [](QDialog& d) {
             auto& dlg = dynamic_cast<CTelephonyAttributesDlg&>(d);
             PickOther(dlg.Grid()->Model(), 0, dlg.CallDirectionColumn());
         }},
        {"classic", "DialMap",
         [](QDialog& d) {
             dynamic_cast<CDialMapDlg&>(d).AllowedGrid()->Model().CommitEdit(0, CDialMapDlg::kDialMap, "(9xx)");
         }},
        {"classic", "DialMap",
         [](QDialog& d) {
             dynamic_cast<CDialMapDlg&>(d).RefusedGrid()->Model().CommitEdit(0, CDialMapDlg::kDialMap, "(8xx)");
         }},
        {"classic", "H.323",
         [](QDialog& d) {
             PickOther(dynamic_cast<CH323Dlg&>(d).RegistrationCombo());
         }},
        {"classic", "H.323",
         [](QDialog& d) {
             dynamic_cast<CH323Dlg&>(d).GatekeeperGrid()->Model().SetCellText(0, 1, "gk.test.invalid");
         }},
        {"classic", "H.323",
         [](QDialog& d) {
             auto& dlg = dynamic_cast<CH323Dlg&>(d);
             dlg.AliasGrid()->Model().SetCellText(0, dlg.AliasColumn() + 1, "gw-9");
         }},
        {"classic", "H.323",
         [](QDialog& d) {
             // The outer dialog only opens the nested one, and the second call edits the nested
             // grid. That dialog is not reached through CGroupDialog in OkOf but has a branch of
             // its own there.
             if (auto* h323 = dynamic_cast<CH323Dlg*>(&d)) {
                 QTest::mouseClick(h323->DirectGatewayCallButton(), Qt::LeftButton);
                 return;
             }
             dynamic_cast<CH323DirectGatewayCallDlg&>(d).Grid()->Model().SetCellText(1, 2, "gw.test.invalid");
         }},
    };
    return cases;
}

// The OK button has no common accessor across the dialogs, so each family is tried in turn. A case
// that opens a dialog of a further type needs a branch here, otherwise null comes back and
// EditOneField rejects the dialog with a failure.
QPushButton* OkOf(QDialog& dialog)
{
    if (auto* group = dynamic_cast<CGroupDialog*>(&dialog)) {
        return group->OkButton();
    }
    if (auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&dialog)) {
        return auth->OkButton();
    }
    if (auto* calls = dynamic_cast<CH323DirectGatewayCallDlg*>(&dialog)) {
        return calls->OkButton();
    }
    return nullptr;
}

// Resolves the group path of a case to its tree item. "Port/Codec Activation" is cut at the slash
// into the parent "Port" and the child text "Codec Activation", while a name without a slash is
// looked up directly. Answers null when either part is not found.
CGroupItem* Item(CPagesFixture& f, const std::string& unit, const std::string& group)
{
    const size_t slash = group.find('/');
    if (slash == std::string::npos) {
        return f.GroupItem(unit, group);
    }
    CGroupItem* parent = f.GroupItem(unit, group.substr(0, slash));
    if (parent == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem* owner = parent->GetTreeItem();
    // The parent is expanded before the search, which sees only the child items present at that
    // moment.
    f.tree->expandItem(owner);
    for (int i = 0; i < owner->childCount(); ++i) {
        if (owner->child(i)->text(0).toStdString() == group.substr(slash + 1)) {
            return dynamic_cast<CGroupItem*>(CLeftView::TemplateOf(owner->child(i)));
        }
    }
    return nullptr;
}

// Runs the case's Edit and answers what it changed on the unit.
Served EditOneField(const SOneField& c, const Served& before)
{
    // Each Edit gets a fresh client, so no page or copy of settings is carried over from the case
    // before.
    CPagesFixture f;
    CGroupItem* item = Item(f, c.unit, c.group);
    EXPECT_NE(item, nullptr) << c.unit << " " << c.group;
    if (item == nullptr) {
        // An empty result also fails the caller's check for exactly one change, and leaves it
        // nothing to restore.
        return {};
    }
    // Makes the group's page the current one before the Edit is started, as an operator would have
    // it.
    f.tree->setCurrentItem(item->GetTreeItem());
    // The script holds references to the fixture, the case and the locals here, so it may only run
    // while this function does. For a nested dialog it is entered again from within the outer
    // dialog's change.
    f.script = [&](QDialog& dialog) {
        dialog.show();
        c.change(dialog);
        QPushButton* ok = OkOf(dialog);
        EXPECT_NE(ok, nullptr);
        if (ok == nullptr) {
            // The cast gives this return the same type as dialog.result(), which the lambda's
            // deduced return type requires.
            return static_cast<int>(QDialog::Rejected);
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        // OK alone does not prove that the dialog closed: one that refuses its input is not
        // Accepted. The number of prompter texts in the message hints at whether the client
        // complained.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.unit << " " << c.group << ": " << f.prompter.texts.size();
        return dialog.result();
    };
    item->OnCommand(kCmdProperties);
    // The client's work has to be finished before the unit is walked, or the walk could miss
    // values still being written.
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_GE(f.dialogsRun, 1) << c.unit << " " << c.group;
    return Changed(before, Walk(c.unit));
}

// For each case the unit is prepared, walked, edited and walked again, and the two walks may
// differ in one value only. With outside set, the enumerated values are first moved off their
// known codes.
void CheckOneValueChanges(bool outside)
{
    for (const SOneField& c : Cases()) {
        // Declared before codes and therefore destroyed after it. The outside codes are taken back
        // first, to values that include the prepared ones, and only then are the prepared values
        // undone.
        const CPrepared prepared(c.unit, c.prepared);
        const Served demo = Walk(c.unit);
        // Guards against a unit that answers little or nothing. A failure returns from this
        // function, so the remaining cases are not run.
        ASSERT_GT(demo.size(), 100u) << c.unit;
        std::unique_ptr<COutsideCodes> codes;
        if (outside) {
            codes = std::make_unique<COutsideCodes>(c.unit, demo);
        }
        // The baseline must already contain the outside codes, otherwise each of them would count
        // as a change made by the Edit.
        const Served before = outside ? Walk(c.unit) : demo;
        const Served changed = EditOneField(c, before);
        std::string list;
        for (const auto& [oid, v] : changed) {
            // Lists old and new value for the failure message. The lookup throws if an OID is
            // reported that the first walk did not have.
            list += "\n  " + oid + " " + before.at(oid).value + " -> " + v.value;
        }
        EXPECT_EQ(changed.size(), 1u) << c.unit << " " << c.group << list;
        Served back;
        for (const auto& [oid, v] : changed) {
            back[oid] = before.at(oid);
        }
        // Puts the edited value back before codes is destroyed, since that restores only the
        // members it had overwritten itself.
        Set(c.unit, back);
    }
}

TEST(OneFieldEdit, ChangesThatOneValueOnTheDemoUnits)
{
    CheckOneValueChanges(false);
}

// An Edit that wrote a whole structure back with an unknown code turned into a known one would
// show up here as a second changed value.
TEST(OneFieldEdit, KeepsValuesOutsideTheClientsCodes)
{
    CheckOneValueChanges(true);
}


// A value changed on the unit after its page was drawn, while no dialog was
// open: set straight on the agent between a cancelled Edit and the next one.
struct SChangedMeanwhile {
    const char* unit;
    const char* group;
    std::string oid;
    // Type letter and value as the agent serves them. It must differ from what the unit holds,
    // which the test asserts before using it.
    SServed theirs;
    Change change; // the operator's field in the second Edit
};

const std::string kClassicStunKeepAlive = ".1.3.6.1.4.1.4935.20.1.2.95.4.0";
const std::string kGen5StunKeepAlive = ".1.3.6.1.4.1.4935.20.1.3.23.4.0";
// The friendly name of the classic SIP user agent of index 2 (grid row 1).
const std::string kUaV2FriendlyName2 = ".1.3.6.1.4.1.4935.20.1.2.58.1.1.2.2";

// The client holds old copies from drawing the page and from a cancelled Edit when the value
// changes behind its back. If the second Edit wrote those copies, the other operator's value would
// be lost. Finding both changes in the last walk shows that it did not.
TEST(OneFieldEdit, KeepsWhatTheUnitWasGivenSinceItsPageWasDrawn)
{
    const std::vector<SChangedMeanwhile> cases = {
        // The same structure as the operator's field.
        {"classic", "STUN", kClassicStunKeepAlive, {'i', "47"},
         [](QDialog& d) {
             auto& dlg = dynamic_cast<CStunDlg&>(d);
             Type(dlg.QueryTimeoutEdit(), Next(dlg.QueryTimeoutEdit()));
         }},
        // Another structure of the group, written with it.
        {"classic-sip", "STUN", kClassicStunKeepAlive, {'i', "55"},
         [](QDialog& d) {
             auto& dlg = dynamic_cast<CStunDlg&>(d);
             Type(dlg.PortEdit(), Next(dlg.PortEdit()));
         }},
        {"gen5", "STUN", kGen5StunKeepAlive, {'i', "47"},
         [](QDialog& d) {
             auto& dlg = dynamic_cast<CStunDlg&>(d);
             Type(dlg.PortEdit(), Next(dlg.PortEdit()));
         }},
        // A table row, written whole with the rest of the group.
        {"classic-sip", "Sip", kUaV2FriendlyName2, {'s', "Lobby 7"},
         [](QDialog& d) { Type(dynamic_cast<CSipDlg&>(d).AreaCodeEdit(), "89"); }},
    };
    for (const SChangedMeanwhile& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + c.group);
        const Served before = Walk(c.unit);
        ASSERT_EQ(before.count(c.oid), 1u);
        // If the unit already held this value, setting it would change nothing and the final count
        // of two could not be reached.
        ASSERT_FALSE(before.at(c.oid) == c.theirs);
        // Lives outside the block so that the fixture, and with it the client, is gone before the
        // unit is restored.
        Served after;
        {
            CPagesFixture f;
            CGroupItem* item = Item(f, c.unit, c.group);
            ASSERT_NE(item, nullptr);
            DrawPageAndCancelAnEdit(f, *item);
            ASSERT_EQ(f.dialogsRun, 1);

            // Goes straight to the agent, past the client, and has to come after the cancelled
            // Edit so that the client has seen only the old value.
            Set(c.unit, {{c.oid, c.theirs}});

            f.script = [&](QDialog& dialog) {
                dialog.show();
                c.change(dialog);
                const std::string shot = std::string("pages_edit_after_change_") + c.unit + "_" + c.group;
                SaveScreenshot(dialog, FW_SCREENSHOT_DIR, shot.c_str());
                QTest::mouseClick(dynamic_cast<CGroupDialog&>(dialog).OkButton(), Qt::LeftButton);
                EXPECT_EQ(dialog.result(), QDialog::Accepted) << f.prompter.texts.size();
                return dialog.result();
            };
            item->OnCommand(kCmdProperties);
            EXPECT_TRUE(Settle(f.Work()));
            // One dialog from the cancelled Edit and one from this Edit.
            EXPECT_EQ(f.dialogsRun, 2);
            after = Walk(c.unit);
        }
        EXPECT_EQ(after.at(c.oid).value, c.theirs.value);
        // The other operator's value and the operator's own field, nothing
        // else.
        const Served changed = Changed(before, after);
        EXPECT_EQ(changed.size(), 2u);
        Served back;
        for (const auto& [oid, v] : changed) {
            back[oid] = before.at(oid);
        }
        // Restores both the operator's field and the value set on the agent, so later cases and
        // tests find the demo values.
        Set(c.unit, back);
    }
}


// A unit that stops answering after its page was drawn: the Edit says its
// settings could not be read and opens no dialog from the page's copies.
TEST(OneFieldEdit, OpensNoDialogOnAUnitThatNoLongerAnswers)
{
    const std::pair<const char*, const char*> cases[] = {{"classic-sip-2", "STUN"}, {"classic", "DialMap"}};
    for (const auto& [unit, group] : cases) {
        SCOPED_TRACE(std::string(unit) + " " + group);
        CPagesFixture f;
        CGroupItem* item = Item(f, unit, group);
        ASSERT_NE(item, nullptr);
        // The item is selected while the unit still answers; suspending it first would leave the
        // page without the copies this test is about.
        f.tree->setCurrentItem(item->GetTreeItem());
        ASSERT_TRUE(World().Unit(unit).Suspend());
        item->OnCommand(kCmdProperties);
        // Only an EXPECT, so that a failure here still goes on to resume the unit.
        EXPECT_TRUE(Settle(f.Work()));
        ASSERT_TRUE(World().Unit(unit).Resume());
        // The time-out left the unit offline on the server too; a live read
        // brings it back for the cases that follow.
        EXPECT_TRUE(f.doc.GetUnitCollection().GetUnitInfo(f.Unit(Mac(unit)).m_unitNumber, true, true).IsOnline());
        EXPECT_EQ(f.dialogsRun, 0);
        // Comparing the whole list also proves that the operator is told once and not several
        // times.
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"The " + std::string(group) + " settings of unit " +
                                                             Mac(unit) + " could not be read; they cannot be edited."});
        EXPECT_TRUE(f.host.logs.empty());
    }
}

} // namespace
