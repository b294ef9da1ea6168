// The configuration pages' framework without a server: how many steps an
// apply takes, the order and the stop of the writes, and the STUN and
// configuration-file dialogs' checks, which keep them open at the field.
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/ConfigFileFetchingDlg.h"
#include "client/pages/ConfigFileFetchingTemplate.h"
#include "client/controls/TableEditCtrl.h"
#include "client/pages/GroupEdit.h"
#include "client/pages/GroupGrid.h"
#include "client/pages/StunDlg.h"
#include "client/pages/StunTemplate.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

namespace {

// The number goes in as the third constructor argument, after a fixed 1. Units built here differ
// just in number and MAC, and the logs these tests compare name them by MAC.
CUnitId Unit(int number, const char* mac)
{
    return CUnitId(mac, 1, number, true);
}

// Writes that log "<write>:<target mac>".
std::vector<SGroupWrite> Writes(const std::vector<std::pair<bool, int>>& enabledAndRows)
{
    // A disabled entry still takes its index, so the logged number is the position in the input
    // list. For {true, false, true} the enabled writes log as 0 and 2, and a log with "1:" would
    // show that the disabled one had run.
    std::vector<SGroupWrite> writes;
    for (size_t i = 0; i < enabledAndRows.size(); ++i) {
        SGroupWrite w;
        w.enabled = enabledAndRows[i].first;
        w.rowsPerUnit = enabledAndRows[i].second;
        // The index is captured by value because the function runs long after the loop has ended;
        // a reference would point at a variable that no longer exists. The source unit is ignored,
        // so a log line tells the target alone.
        w.write = [i](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
            lines.push_back(std::to_string(i) + ":" + target.m_macAddress);
        };
        writes.push_back(std::move(w));
    }
    return writes;
}

// The expected count is the sum of rowsPerUnit over the enabled writes, multiplied by the number
// of targets. The table of four rows with one more single write gives (4 + 1) * 3 = 15, and
// excluding a part takes its rows out before the multiplication. No targets or no rows give 0, not
// a minimum of one step.
TEST(GroupEdit, StepsCountEnabledWritesTimesTargetsTimesRows)
{
    struct Case {
        const char* label;
        std::vector<std::pair<bool, int>> writes;
        size_t targets;
        int steps;
    } cases[] = {
        {"STUN, all three, no target", {{true, 1}, {true, 1}, {true, 1}}, 0, 0},
        {"STUN, all three, one target", {{true, 1}, {true, 1}, {true, 1}}, 1, 3},
        {"STUN, all three, three targets", {{true, 1}, {true, 1}, {true, 1}}, 3, 9},
        {"STUN without NAT binding", {{true, 1}, {true, 1}, {false, 1}}, 3, 6},
        {"a part excluded from many targets", {{true, 1}, {false, 1}}, 3, 3},
        {"the same part included", {{true, 1}, {true, 1}}, 3, 6},
        {"a table of four rows", {{true, 4}, {true, 1}}, 3, 15},
        {"a table with no rows", {{true, 0}}, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountGroupSteps(Writes(c.writes), c.targets), c.steps) << c.label;
    }
}

// The expected order has the targets on the outside and the writes on the inside: unit 1 gets
// writes 0 and 2 before unit 2 gets its first. A cancel therefore leaves units that are either
// fully written or untouched, and the closing line names the untouched ones in target order.
TEST(GroupEdit, ApplyWritesUnitByUnitAndACancelStopsBeforeTheNextUnit)
{
    const CUnitId source = Unit(1, "02005EA1B2C3");
    const std::vector<CUnitId> targets = {source, Unit(2, "02005EA1B2C4"), Unit(3, "02005EA1B2C5")};
    const auto writes = Writes({{true, 1}, {false, 1}, {true, 1}});
    struct Case {
        const char* label;
        std::vector<CUnitId> targets;
        // Compared with the number of units finished so far. 0 cancels at the first question,
        // before anything is written, and a negative value switches the cancel off.
        int cancelAfterUnits; // -1: never
        bool finished;
        std::vector<std::string> lines;
    } cases[] = {
        {"all units", targets, -1, true,
         {"0:02005EA1B2C3", "2:02005EA1B2C3", "0:02005EA1B2C4", "2:02005EA1B2C4", "0:02005EA1B2C5",
          "2:02005EA1B2C5"}},
        {"cancelled during the first unit", targets, 1, false,
         {"0:02005EA1B2C3", "2:02005EA1B2C3", "Cancelled: not applied to 02005EA1B2C4, 02005EA1B2C5"}},
        {"cancelled before any unit", targets, 0, false,
         {"Cancelled: not applied to 02005EA1B2C3, 02005EA1B2C4, 02005EA1B2C5"}},
        {"no target: nothing written", {}, -1, true, {}},
    };
    for (const Case& c : cases) {
        int done = 0;
        std::vector<std::string> lines;
        // The two lambdas share `done`: the last one raises it after a unit, the cancel question
        // reads it before the next. With cancelAfterUnits 1 the first question sees 0 and lets
        // unit 1 have both its writes, the second sees 1 and stops. The return value is false
        // then, while an empty target list counts as finished.
        const bool finished = ApplyGroupWrites(
            source, c.targets, writes, [&] { return c.cancelAfterUnits >= 0 && done >= c.cancelAfterUnits; },
            lines, [&] { ++done; });
        EXPECT_EQ(finished, c.finished) << c.label;
        EXPECT_EQ(lines, c.lines) << c.label;
    }
}

// A write marked sourceOnly runs for the edited unit whether or not that unit is among the
// targets. As a target it gets the write in its own turn, after the ordinary ones; otherwise the
// write follows the last target. A cancel drops it as well, without a line of its own.
TEST(GroupEdit, TheEditedUnitsOwnWriteGoesToItOnceWhateverTheTargets)
{
    const CUnitId source = Unit(1, "02005EA1B2C3");
    const CUnitId other = Unit(2, "02005EA1B2C4");
    // The second write has zero rows, so it adds nothing to the step count although it is enabled
    // and does run.
    std::vector<SGroupWrite> writes = Writes({{true, 1}, {true, 0}});
    // Set afterwards because the helper fills in just the enabled flag, the rows and the function.
    writes[1].sourceOnly = true;
    struct Case {
        const char* label;
        std::vector<CUnitId> targets;
        bool cancelled;
        std::vector<std::string> lines;
    } cases[] = {
        {"at its turn among the targets", {other, source}, false,
         {"0:02005EA1B2C4", "0:02005EA1B2C3", "1:02005EA1B2C3"}},
        {"not a target: after the last", {other}, false, {"0:02005EA1B2C4", "1:02005EA1B2C3"}},
        {"no target at all", {}, false, {"1:02005EA1B2C3"}},
        {"cancelled before it", {other, source}, true, {"Cancelled: not applied to 02005EA1B2C4, 02005EA1B2C3"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        // No callback for finished units is passed here; the argument can be left out.
        ApplyGroupWrites(source, c.targets, writes, [&] { return c.cancelled; }, lines);
        EXPECT_EQ(lines, c.lines) << c.label;
    }
    // One row for each of two targets is 2, and the source-only write adds 0. A progress range
    // built from this count is not stretched by that write.
    EXPECT_EQ(CountGroupSteps(writes, 2), 2);
}

TEST(GroupEdit, CancelDuringAnApplyWaitsForTheUnitUnderWay)
{
    // Qt cannot construct a widget without an application object, so this has to come before the
    // dialog.
    TestApplication();
    // The MACs are in writing order. The dialog picks the one it names by the number of units
    // done, so the list and the total of 3 must agree with what is applied.
    CApplyProgressDlg progress(3, nullptr, {"02005EA10001", "02005EA10002", "02005EA10003"});
    progress.show();
    EXPECT_FALSE(progress.IsCancelled());
    EXPECT_EQ(progress.Text(), "Writing the changes to unit 02005EA10001 (1 of 3)\u2026");
    // One unit is done, so the text moves on to the second MAC and "2 of 3". The stop message
    // further down names this same unit, the one still being written when Cancel is clicked.
    progress.OnUnitDone();
    EXPECT_EQ(progress.Text(), "Writing the changes to unit 02005EA10002 (2 of 3)\u2026");
    QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
    // The window stays until the worker has finished its unit and closes it;
    // it says the write under way is not broken off.
    EXPECT_TRUE(progress.IsCancelled());
    // Cancelling sets a flag and disables the button but does not close the window, unlike the
    // usual reject of a dialog. A second click can therefore do nothing while the unit is being
    // finished.
    EXPECT_TRUE(progress.isVisible());
    EXPECT_FALSE(progress.CancelButton()->isEnabled());
    EXPECT_EQ(progress.Text(), "Stopping after unit 02005EA10002: the units written keep the changes, the others "
                               "will not be written.");
    // Runs the event loop for a moment, so that repaints caused by the click are handled before
    // the picture is taken.
    QTest::qWait(20);
    SaveScreenshot(progress, FW_SCREENSHOT_DIR, "pages_apply_progress");
}

// An Edit's reads and writes keep it on workers: the one that lets it go
// last does so on its own thread, and the edit (its dialog, what its
// functions keep) is freed on the GUI thread all the same.
TEST(GroupEdit, AnEditLetGoLastByAWorkerIsFreedOnTheGuiThread)
{
    // The freeing is handed over through the event loop of this thread, so an application must
    // exist before the edit does.
    TestApplication();
    // Records the thread that frees the kept copy (moved-from copies record nothing).
    struct SProbe {
        // Null in a moved-from probe. It points at the test's local variable, which outlives the
        // probe because the test waits for the destructor before it ends.
        std::thread::id* freedOn;
        explicit SProbe(std::thread::id* on) : freedOn(on) {}
        // The source gives up its pointer. Without that, the temporary passed to Keep() would
        // record this thread as soon as it was destroyed, and the test could no longer tell when
        // the kept one went. Declaring this constructor also removes the copying ones, so one
        // probe at a time holds the pointer.
        SProbe(SProbe&& other) noexcept : freedOn(std::exchange(other.freedOn, nullptr)) {}
        ~SProbe()
        {
            if (freedOn != nullptr) *freedOn = std::this_thread::get_id();
        }
    };
    std::thread::id freedOn;
    std::shared_ptr<SGroupEdit> edit = NewGroupEdit();
    // The probe stands for anything an edit's functions keep alive; its destructor runs when the
    // edit itself is freed.
    edit->Keep(SProbe(&freedOn));
    // The pointer is moved, not copied, so the worker holds the last reference and its reset() is
    // what lets the edit go. The lambda is mutable because captured values are const otherwise and
    // could not be reset.
    std::thread worker([held = std::move(edit)]() mutable { held.reset(); });
    // Joining first makes sure that the reset has happened and that reading freedOn here does not
    // race with the worker.
    worker.join();
    // A default-constructed id stands for no thread, so equality means that the probe's destructor
    // has not run yet. The event loop has not been served since the reset, which is why the edit
    // must still be waiting.
    EXPECT_EQ(freedOn, std::thread::id()) << "freed on the worker";
    // Serves the event loop until the destructor has recorded a thread. It is an ASSERT because
    // the comparison after it says nothing if the edit was never freed.
    ASSERT_TRUE(fwtest::ServeUntil([&] { return freedOn != std::thread::id(); }));
    EXPECT_EQ(freedOn, std::this_thread::get_id());
}

// The widths are kept by the kind's name, not by the grid. The first grid computes them,
// KeepGroupGridWidths stores what the operator made of them, and a later grid of the same kind
// takes those even if it is wider.
TEST(GroupGrid, TheFirstGridOfAKindSharesItsWidthAndLaterOnesTakeTheWidthsLeft)
{
    TestApplication();
    CScriptedPrompter prompter;
    const std::vector<SGridColumn> columns = {SGridColumn::Number("#", 40), SGridColumn::Choice("Type", {"", "A"}),
                                              SGridColumn::Text("Alias")};
    std::unique_ptr<CTableEditCtrl> first(MakeGroupGrid(prompter, nullptr, 300, 100));
    SetUpGroupGrid(*first, "test-kind", 40, columns);
    // The frame lies inside the 300 pixels on both sides. With a frame of 1, for example, 298
    // remain; less 40 for the number column and 4 more that the grid leaves free, the other two
    // columns share 254 and get 127 each.
    const int client = 300 - 2 * first->frameWidth();
    EXPECT_EQ(first->columnWidth(0), 40);
    EXPECT_EQ(first->columnWidth(1), (client - 40 - 4) / 2);
    EXPECT_EQ(first->columnWidth(2), (client - 40 - 4) / 2);
    // The number column just labels the row: it can be neither edited nor selected, whereas the
    // choice column next to it accepts edits.
    EXPECT_TRUE(first->Model().IsColumnReadOnly(0));
    EXPECT_FALSE(first->Model().IsColumnSelectable(0));
    EXPECT_FALSE(first->Model().IsColumnReadOnly(1));
    EXPECT_TRUE(first->HasGridLines());
    // 77 is a width that the sharing would not produce for these grids, so finding it again later
    // proves that it was kept.
    first->setColumnWidth(2, 77);
    KeepGroupGridWidths(*first, "test-kind");

    std::unique_ptr<CTableEditCtrl> second(MakeGroupGrid(prompter, nullptr, 500, 100));
    SetUpGroupGrid(*second, "test-kind", 40, columns);
    // This grid is 500 wide and would compute well over 200 for the column, so the kept width
    // takes precedence over its own size.
    EXPECT_EQ(second->columnWidth(2), 77);
    // Another kind is computed afresh.
    std::unique_ptr<CTableEditCtrl> other(MakeGroupGrid(prompter, nullptr, 500, 100));
    SetUpGroupGrid(*other, "other-kind", 40, columns);
    EXPECT_EQ(other->columnWidth(2), (500 - 2 * other->frameWidth() - 40 - 4) / 2);
}

// A STUN dialog on a unit with the given abstractions present.
struct CStunDialogFixture : CWithApplication {
    // Members are built in the order of declaration, after the base class. The dialog is given the
    // item and the prompter, so both stand before it, and the application of the base exists
    // before any widget. Reordering these lines would hand the dialog unbuilt objects.
    CScriptedPrompter prompter;
    CStunTemplate item;
    CStunDlg dialog;

    // A false argument does two things: it clears the item's flag for that part and leaves out the
    // matching CopyIn below, so that both agree that the part is absent. The third flag stays true
    // in these tests.
    explicit CStunDialogFixture(bool stun = true, bool ipConfig = true, bool nat = true)
        : item(Unit(1, "02005EA1B2C3"), {stun, ipConfig, true, nat}), dialog(item, prompter, nullptr)
    {
        if (stun) {
            CStun value;
            value.SetFromStruct(VxCore::Stun{1, 60, 1000, 30});
            dialog.CopyIn(value);
        }
        if (ipConfig) {
            CStunIpConfig value;
            VxCore::StunIpConfig s;
            s.strHost = "stun.example.net";
            s.usPort = 3478;
            value.SetFromStruct(s);
            dialog.CopyIn(value);
        }
        if (nat) {
            CStunNatBinding value;
            value.SetFromStruct(VxCore::StunNatBinding{20});
            dialog.CopyIn(value);
        }
        // Comes after the last CopyIn. The tests read the filled fields right after construction,
        // before the dialog is shown.
        dialog.Prepare();
    }
    // Real key events are subject to whatever limits the field puts on typing. A field that cut
    // the text at 255 characters would turn the 256-character host into a valid one, and the
    // expected refusal would not come.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void Ok() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }
};

// The table tries the limits themselves and the values just past them, such as 500 and 499 for the
// time-out. Both ends count as valid. A text that is no integer gets the message without a range.
TEST(StunDialog, ValuesOutsideTheRangesKeepTheDialogOpenAtTheField)
{
    struct Case {
        const char* label;
        // A pointer to the accessor, so that a row can name its field before a dialog exists. It
        // is applied to the fresh dialog of each round.
        QLineEdit* (CStunDlg::*field)() const;
        QString text;
        const char* refusal; // null: accepted
    } cases[] = {
        {"port 0", &CStunDlg::PortEdit, "0", "Please enter an integer between 1 and 65535."},
        {"port 65536 (no wrap to 0)", &CStunDlg::PortEdit, "65536", "Please enter an integer between 1 and 65535."},
        {"port 1", &CStunDlg::PortEdit, "1", nullptr},
        {"port 65535", &CStunDlg::PortEdit, "65535", nullptr},
        {"port not a number", &CStunDlg::PortEdit, "50x", "Please enter an integer."},
        {"port empty", &CStunDlg::PortEdit, "", "Please enter an integer."},
        {"time-out 499", &CStunDlg::QueryTimeoutEdit, "499", "Please enter an integer between 500 and 10000."},
        {"time-out 10001", &CStunDlg::QueryTimeoutEdit, "10001", "Please enter an integer between 500 and 10000."},
        {"time-out 500", &CStunDlg::QueryTimeoutEdit, "500", nullptr},
        {"time-out 10000", &CStunDlg::QueryTimeoutEdit, "10000", nullptr},
        {"cache 3601", &CStunDlg::CacheDurationEdit, "3601", "Please enter an integer between 0 and 3600."},
        {"cache -1", &CStunDlg::CacheDurationEdit, "-1", "Please enter an integer between 0 and 3600."},
        {"cache 0", &CStunDlg::CacheDurationEdit, "0", nullptr},
        {"keep-alive 121", &CStunDlg::KeepAliveEdit, "121", "Please enter an integer between 0 and 120."},
        {"keep-alive 120", &CStunDlg::KeepAliveEdit, "120", nullptr},
        {"NAT interval 1", &CStunDlg::NatIntervalEdit, "1", "Please enter an integer between 2 and 600."},
        {"NAT interval 601", &CStunDlg::NatIntervalEdit, "601", "Please enter an integer between 2 and 600."},
        {"NAT interval 600", &CStunDlg::NatIntervalEdit, "600", nullptr},
        {"host of 256 characters", &CStunDlg::HostEdit, QString(256, 'h'),
         "Please enter no more than 255 characters."},
        {"host of 255 characters", &CStunDlg::HostEdit, QString(255, 'h'), nullptr},
    };
    for (const Case& c : cases) {
        CStunDialogFixture f;
        // Shown before the typing because the checks further down ask for visibility and for the
        // focused field.
        f.dialog.show();
        QLineEdit* edit = (f.dialog.*c.field)();
        f.Type(edit, c.text);
        f.Ok();
        if (c.refusal == nullptr) {
            EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
            // An accepted value must not have raised a message on the way either.
            EXPECT_TRUE(f.prompter.texts.empty()) << c.label;
            continue;
        }
        EXPECT_TRUE(f.dialog.isVisible()) << c.label;
        EXPECT_NE(f.dialog.result(), QDialog::Accepted) << c.label;
        // Comparing the whole list also proves that the refusal was given once and that no second
        // check spoke up.
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{c.refusal}) << c.label;
        EXPECT_EQ(f.dialog.focusWidget(), edit) << c.label;
        // Nothing of the refused OK reached the copies.
        EXPECT_EQ(f.dialog.Copies().ipConfig->GetStruct().usPort, 3478) << c.label;
        // 3478 and 1000 are the fixture's start values. OK has to check before it copies anything:
        // a bad time-out must not leave a half-updated set of copies behind.
        EXPECT_EQ(f.dialog.Copies().stun->GetStruct().lQueryTimeout, 1000) << c.label;
    }
}

TEST(StunDialog, OkCopiesTheFieldsBackAndAbsentPartsNeitherShowNorBlock)
{
    {
        CStunDialogFixture f;
        EXPECT_EQ(f.dialog.windowTitle(), "STUN");
        EXPECT_TRUE(f.dialog.EnableCheck()->isChecked());
        EXPECT_EQ(f.dialog.HostEdit()->text(), "stun.example.net");
        EXPECT_EQ(f.dialog.PortEdit()->text(), "3478");
        EXPECT_EQ(f.dialog.NatIntervalEdit()->text(), "20");
        f.dialog.show();
        // Space toggles the focused check, and the fixture starts with 1, so lEnable is expected
        // to be 0 below.
        QTest::keyClick(f.dialog.EnableCheck(), Qt::Key_Space);
        // The values typed from here on differ from the fixture's and from one another, so a field
        // copied into the wrong member would show.
        f.Type(f.dialog.HostEdit(), "192.0.2.77");
        f.Type(f.dialog.PortEdit(), "3479");
        f.Type(f.dialog.QueryTimeoutEdit(), "2500");
        f.Type(f.dialog.CacheDurationEdit(), "300");
        f.Type(f.dialog.KeepAliveEdit(), "45");
        f.Type(f.dialog.NatIntervalEdit(), "90");
        SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_stun_dialog");
        f.Ok();
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
        // A reference into the dialog, valid as long as the fixture of this block lives.
        const CStunDlg::SCopies& c = f.dialog.Copies();
        EXPECT_EQ(c.stun->GetStruct().lEnable, 0);
        EXPECT_EQ(c.stun->GetStruct().lQueryTimeout, 2500);
        EXPECT_EQ(c.stun->GetStruct().lQueryCacheDuration, 300);
        EXPECT_EQ(c.stun->GetStruct().lKeepAliveInterval, 45);
        // The cast to a C string makes the macro compare the characters.
        EXPECT_STREQ(static_cast<const char*>(c.ipConfig->GetStruct().strHost), "192.0.2.77");
        EXPECT_EQ(c.ipConfig->GetStruct().usPort, 3479);
        EXPECT_EQ(c.natBinding->GetStruct().lNatBindingQueryInterval, 90);
    }
    {
        // No NAT binding: field and label hidden, never checked.
        CStunDialogFixture f(true, true, false);
        f.dialog.show();
        EXPECT_TRUE(f.dialog.NatIntervalEdit()->isHidden());
        EXPECT_TRUE(f.dialog.NatIntervalLabel()->isHidden());
        // 1 is below the range of 2 to 600 and would be refused in a unit that has the part.
        // Accepting it here shows that the check is skipped, not that the field happened to be
        // valid.
        f.dialog.NatIntervalEdit()->setText("1");
        f.Ok();
        EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(f.prompter.texts.empty());
    }
    {
        // Neither Stun nor StunIpConfig: their fields hold nothing valid and
        // still cannot block OK.
        CStunDialogFixture f(false, false, true);
        f.dialog.show();
        // Absence looks different for these parts: the time-out stays in view and the port is
        // greyed out, while the NAT interval above disappears.
        EXPECT_FALSE(f.dialog.QueryTimeoutEdit()->isHidden());
        EXPECT_FALSE(f.dialog.PortEdit()->isEnabled());
        f.Ok();
        EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(f.prompter.texts.empty());
    }
}

TEST(StunDialog, TheTargetsStartWithTheEditedUnitAlone)
{
    // Nobody has opened the target choice, so the list holds the unit the dialog was built for and
    // an OK would write to that unit alone.
    CStunDialogFixture f(true, false, true);
    EXPECT_EQ(f.dialog.Targets().size(), 1u);
    EXPECT_EQ(f.dialog.Targets()[0].m_macAddress, "02005EA1B2C3");
}

} // namespace

namespace {

// A Configuration File Fetching dialog; without the unit type's
// enumerations its combo boxes stay empty.
struct CFetchingDialogFixture : CWithApplication {
    // Same order as in the STUN fixture, for the same reason: the dialog is built last, from the
    // two before it.
    CScriptedPrompter prompter;
    CConfigFileFetchingTemplate item;
    CConfigFileFetchingDlg dialog;

    // The time range reaches the dialog only when `ex` is true; without the group the argument has
    // no effect.
    CFetchingDialogFixture(long enable, bool ex, const char* timeRange = "")
        : item(Unit(1, "02005EA1B2C3"), {true, ex, true, true}), dialog(item, prompter, nullptr)
    {
        VxCore::ConfigFileFetching f{};
        f.lEnable = enable;
        f.strFileName = "generic.cfg";
        f.strSpecificFileName = "%mac%.cfg";
        f.strFileLocation = "/cfg";
        // With empty combo boxes there is no entry to stand for this 7 or for the 5 of the time of
        // day. The OK test relies on both to see that a value which cannot be shown survives.
        f.lProtocol = 7;
        f.strUsername = "fetcher";
        f.strPassword = "pw";
        f.lRestartEnable = 1;
        f.lTimeOfDay = 5;
        f.strGenericSecret = "00ff";
        f.strSpecificSecret = "ff00";
        CConfigFileFetching fetching;
        fetching.SetFromStruct(f);
        dialog.CopyIn(fetching, CUnitAbstractionInfo());
        if (ex) {
            CConfigFileFetchingEx value;
            VxCore::ConfigFileFetchingEx e;
            e.strTimeRange = timeRange;
            value.SetFromStruct(e);
            dialog.CopyIn(value);
        }
        CConfigFileFetchingIpConfig ip;
        VxCore::ConfigFileFetchingIpConfig i;
        i.lConfigSource = 0;
        i.strHost = "192.0.2.50";
        i.usPort = 69;
        ip.SetFromStruct(i);
        dialog.CopyIn(ip);
        dialog.Prepare();
        // Shown here, so the tests can click and check the focus straight away.
        dialog.show();
    }
    // setText() does not emit editingFinished, so the signal is sent by hand to stand for the
    // operator leaving the field. Without it the dialog would not look at the new range.
    void LeaveTimeRange(const QString& text)
    {
        dialog.TimeRangeEdit()->setFocus();
        dialog.TimeRangeEdit()->setText(text);
        emit dialog.TimeRangeEdit()->editingFinished();
    }
};

// The time of day can be used as long as no range is set. The deprecated label appears whenever
// the unit has the range group and is enabled together with the time of day; without the group it
// is hidden and the range field is greyed out.
TEST(FetchingDialog, TheTimeOfDayGivesWayToATimeRange)
{
    struct Case {
        const char* label;
        bool ex;
        const char* start;
        // Null and the empty text differ: null leaves the start value alone, while "" replaces it,
        // which is how the last row clears "08:00-09:00" and gets the time of day back.
        const char* typed; // null: nothing typed
        bool rangeEnabled;
        bool deprecatedShown;
        bool deprecatedEnabled;
        bool timeOfDayEnabled;
    } cases[] = {
        {"no time range group", false, "", nullptr, false, false, false, true},
        {"empty range", true, "", nullptr, true, true, true, true},
        {"a range from the unit", true, "08:00-09:00", nullptr, true, true, false, false},
        {"a range typed", true, "", "22:00-23:00", true, true, false, false},
        {"the range cleared", true, "08:00-09:00", "", true, true, true, true},
    };
    for (const Case& c : cases) {
        CFetchingDialogFixture f(3, c.ex, c.start);
        if (c.typed != nullptr) {
            f.LeaveTimeRange(c.typed);
        }
        EXPECT_EQ(f.dialog.TimeRangeEdit()->isEnabled(), c.rangeEnabled) << c.label;
        EXPECT_EQ(f.dialog.TimeRangeLabel()->isEnabled(), c.rangeEnabled) << c.label;
        // isHidden() tells the label's own state and does not depend on whether the parent is on
        // the screen.
        EXPECT_EQ(!f.dialog.DeprecatedLabel()->isHidden(), c.deprecatedShown) << c.label;
        EXPECT_EQ(f.dialog.DeprecatedLabel()->isEnabled(), c.deprecatedEnabled) << c.label;
        EXPECT_EQ(f.dialog.TimeOfDayCombo()->isEnabled(), c.timeOfDayEnabled) << c.label;
        EXPECT_EQ(f.dialog.TimeOfDayLabel()->isEnabled(), c.timeOfDayEnabled) << c.label;
    }
    // Leaving the range with a bad value elsewhere keeps the controls.
    CFetchingDialogFixture f(3, true);
    // Port 0 is out of range, so leaving the time range meets a refusal elsewhere in the dialog.
    // The message names the port's range, and the time of day stays enabled although a range has
    // been entered.
    f.dialog.PortEdit()->setText("0");
    f.LeaveTimeRange("22:00-23:00");
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter an integer between 1 and 65535."});
    EXPECT_TRUE(f.dialog.TimeOfDayCombo()->isEnabled());
}

// The Enable check maps 3 to checked and 0 to unchecked. Another number shows as partially checked
// with its value in the text, "Enable (Unknown (1))" for 1, and is written back unchanged unless
// the operator clicks, which turns it into 3.
TEST(FetchingDialog, OkWritesTheSwitchesAsTheUnitNumbersThemAndRefusesBadFields)
{
    struct Case {
        const char* label;
        long enable;
        Qt::CheckState check; // the Enable check as shown
        bool click;           // the operator clicks it once
        long written;
        QLineEdit* (CConfigFileFetchingDlg::*field)() const;
        QString text;
        const char* refusal;
    } cases[] = {
        {"enabled is 3", 3, Qt::Checked, false, 3, nullptr, "", nullptr},
        {"disabled is 0", 0, Qt::Unchecked, false, 0, nullptr, "", nullptr},
        {"1 is unknown and kept", 1, Qt::PartiallyChecked, false, 1, nullptr, "", nullptr},
        {"1 clicked on is 3", 1, Qt::PartiallyChecked, true, 3, nullptr, "", nullptr},
        {"3 clicked off is 0", 3, Qt::Checked, true, 0, nullptr, "", nullptr},
        {"port 0", 3, Qt::Checked, false, 3, &CConfigFileFetchingDlg::PortEdit, "0",
         "Please enter an integer between 1 and 65535."},
        {"port 65536", 3, Qt::Checked, false, 3, &CConfigFileFetchingDlg::PortEdit, "65536",
         "Please enter an integer between 1 and 65535."},
        {"range of 25", 3, Qt::Checked, false, 3, &CConfigFileFetchingDlg::TimeRangeEdit, QString(25, '1'),
         "Please enter no more than 24 characters."},
        {"range of 24", 3, Qt::Checked, false, 3, &CConfigFileFetchingDlg::TimeRangeEdit, QString(24, '1'), nullptr},
        {"user of 64", 3, Qt::Checked, false, 3, &CConfigFileFetchingDlg::UsernameEdit, QString(64, 'u'),
         "Please enter no more than 63 characters."},
        {"secret of 129", 3, Qt::Checked, false, 3, &CConfigFileFetchingDlg::GenericSecretEdit, QString(129, 'a'),
         "Please enter no more than 128 characters."},
    };
    for (const Case& c : cases) {
        CFetchingDialogFixture f(c.enable, true);
        EXPECT_EQ(f.dialog.EnableCheck()->checkState(), c.check) << c.label;
        EXPECT_EQ(f.dialog.EnableCheck()->text(),
                  c.check == Qt::PartiallyChecked ? QString("Enable (Unknown (%1))").arg(c.enable) : "Enable")
            << c.label;
        // The click comes after the check of the first display and before OK, so both the mapping
        // to the screen and the one back are covered.
        if (c.click) {
            f.dialog.EnableCheck()->click();
        }
        if (c.field != nullptr) {
            (f.dialog.*c.field)()->setText(c.text);
        }
        QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
        // Length is what is checked for the time range: 24 ones are accepted though they are no
        // time, and 25 are refused.
        if (c.refusal != nullptr) {
            EXPECT_NE(f.dialog.result(), QDialog::Accepted) << c.label;
            EXPECT_EQ(f.prompter.texts, std::vector<std::string>{c.refusal}) << c.label;
            EXPECT_EQ(f.dialog.focusWidget(), (f.dialog.*c.field)()) << c.label;
            continue;
        }
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        const auto& copies = f.dialog.Copies();
        EXPECT_EQ(copies.fetching->GetStruct().lEnable, c.written) << c.label;
        // Empty combo boxes keep the unit's values.
        EXPECT_EQ(copies.fetching->GetStruct().lProtocol, 7) << c.label;
        EXPECT_EQ(copies.fetching->GetStruct().lTimeOfDay, 5) << c.label;
        EXPECT_EQ(copies.ipConfig->GetStruct().lConfigSource, 0) << c.label;
    }
    CFetchingDialogFixture f(3, true);
    // A fresh dialog, since those of the loop are gone. The password and both secrets must not be
    // readable on the screen.
    for (QLineEdit* masked : {f.dialog.PasswordEdit(), f.dialog.GenericSecretEdit(), f.dialog.SpecificSecretEdit()}) {
        EXPECT_EQ(masked->echoMode(), QLineEdit::Password);
    }
    EXPECT_EQ(f.dialog.TargetButton()->text(), "Set Target Units...");
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_fetching_dialog");
}

} // namespace

// Works on the plain dialog grid, whose widths are settled before any layout has run.
TEST(DialogGrid, ASetUpGridTracksEditsSelectsRowsAndSharesItsWidthBeforeItIsShown)
{
    CWithApplication app;
    CScriptedPrompter prompter;
    QWidget dialog; // a grid inside a dialog, not yet laid out
    // The dialog owns the grid and deletes it. It is declared after the prompter and therefore
    // destroyed first, so the grid is gone before the prompter it was given.
    CTableEditCtrl& grid = *new CTableEditCtrl(prompter, &dialog);
    grid.setMinimumWidth(400);
    // With no layout yet, the minimum width of 400 is what there is to share, and 4 of it are left
    // free, which gives 396.
    EXPECT_EQ(SetUpDialogGrid(grid), 396);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    grid.InsertColumn("Name", nullptr, 100, false, ECellType::typeText);
    grid.Model().AddRow({"a"});
    // The edit follows the set-up and changes "a" to "b", so the cell has to count as modified.
    // The dialogs need this mark to tell changed cells from others.
    grid.Model().CommitEdit(0, 0, "b");
    EXPECT_TRUE(grid.Model().IsCellModified(0, 0));
}
