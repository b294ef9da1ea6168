// The fleet views' pieces that need no server: page drawing, unit labels,
// pictures and menus, folder order, the view container.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <map>
#include <stdexcept>
#include <thread>

#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "client/session/CorbaException.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/PageDrawing.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fleetview/RecordingDevice.h"
#include "tests/fleetview/UnitRecords.h"

namespace {

// The separator goes in only once text has accumulated, so {"a", "", "b"} gives "a||b" while {"",
// "a"} gives plain "a".
std::string Joined(const std::vector<std::string>& cells)
{
    std::string all;
    for (const std::string& c : cells) {
        all += (all.empty() ? "" : "|") + c;
    }
    return all;
}

// A page of 50 units is 500 pixels wide, ten pixels a unit. The expected left edge is half the
// spare width in whole pixels, held at zero: (700 - 500) / 2 = 100, (501 - 500) / 2 = 0, and a
// 300-pixel window starts at 0 instead of -100.
TEST(PageDrawing, HeaderCentresThePageAndRowsStackTwentyFourPixelsApart)
{
    TestApplication();
    const struct {
        int clientWidth;
        int expectedLeft;
    } cases[] = {{700, 100}, {501, 0}, {300, 0}};
    for (const auto& c : cases) {
        CRecordingDevice device(c.clientWidth, 600);
        QPainter painter(&device);
        QRect row;
        const QFont before = painter.font();
        // The header returns the font the painter had before the call, so that a caller can put it
        // back after drawing, and sets row to the position of the first line.
        const QFont previous = DrawPageHeader(painter, QRect(0, 0, c.clientWidth, 600), "Overview", row, 50);
        EXPECT_EQ(previous, before);
        EXPECT_EQ(row.left(), c.expectedLeft) << c.clientWidth;
        EXPECT_EQ(row.width(), 500);
        EXPECT_EQ(row.height(), 24);
        // The header decides how far down the first row lies, so the later positions are checked
        // relative to this one.
        const int top = row.top();
        DrawTextLine(painter, "Description", 0, row);
        // A text line takes two row heights, 2 * 24 = 48. The table row after it adds one more,
        // which makes 72 in total.
        EXPECT_EQ(row.top(), top + 48);
        DrawTableRow(painter, "MAC Address", row, "02005EA1E001", 20);
        EXPECT_EQ(row.top(), top + 72);
        EXPECT_EQ(row.height(), 24);
    }
}

// A page of given rows, drawn the way the page views are.
class CRowsPage : public CPageView {
public:
    // The callback holds what the page draws, so each test can supply its own rows without
    // deriving another view.
    CRowsPage(int widthUnits, std::function<void(QPainter&, QRect&)> rows)
        : CPageView(nullptr), m_widthUnits(widthUnits), m_rows(std::move(rows))
    {
    }
    // The steps depend on their order. The header places row, the callback moves it down past each
    // drawn row, and only then does row tell how tall the page became, which the scroll sizes are
    // taken from. The painter's font is restored last.
    void OnDraw(QPainter& painter, const QRect& client) override
    {
        QRect row;
        const QFont previous = DrawPageHeader(painter, client, "T", row, m_widthUnits);
        m_rows(painter, row);
        SetPageScrollSizes(row, *this, m_widthUnits);
        painter.setFont(previous);
    }

private:
    int m_widthUnits;
    // The tests pass lambdas that capture their locals by reference, so a page must not be drawn
    // after those locals are gone.
    std::function<void(QPainter&, QRect&)> m_rows;
};

// The x of each drawn line of the page's cells, by cell text.
std::map<std::string, std::vector<double>> CellStarts(const CRecordingDevice& device)
{
    // The key is the text as drawn, so a wrapped cell is found under each of its lines, not under
    // its full text. Equal texts collect in drawing order, and front() is the first one drawn.
    std::map<std::string, std::vector<double>> starts;
    for (const auto& t : device.Texts()) {
        starts[t.text].push_back(t.x);
    }
    return starts;
}

// Looks a cell up by its full text and returns the lines it was broken into. The first match wins,
// and a text that was not drawn gives an empty list, which fails a comparison with expected lines.
std::vector<std::string> DrawnLines(const CRecordingDevice& device, const std::string& text)
{
    for (const auto& cells : device.PageRows()) {
        for (const auto& cell : cells) {
            if (cell.text == text) {
                return cell.drawn;
            }
        }
    }
    return {};
}

TEST(PageDrawing, LinesBreakOnlyBetweenWordsAndNothingBecomesDots)
{
    // Qt's font database and metrics need an application object, so this call has to come before
    // them.
    TestApplication();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    // Exactly the width of two words: a line that just fits must stay on one line, and the third
    // word must move to the next.
    const int pair = metrics.horizontalAdvance("alpha beta");
    // Widths are measured from the font in use, so the cases do not depend on which system font is
    // installed. In the last case the double space and the newline both count as plain word gaps:
    // the text comes out as "alpha beta" and "gamma", broken by width and not at the newline.
    const struct {
        const char* text;
        int width;
        QStringList lines;
    } cases[] = {
        {"alpha beta gamma", pair, {"alpha beta", "gamma"}},
        {"alpha beta gamma", 100000, {"alpha beta gamma"}},
        // Wider than the cell, and a cell narrower than one character: the
        // word stays whole.
        {"Username", metrics.horizontalAdvance("Usern"), {"Username"}},
        {"5090", 1, {"5090"}},
        {"alpha  beta\ngamma", pair, {"alpha beta", "gamma"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapCellText(metrics, c.text, c.width), c.lines) << c.text << " in " << c.width;
    }
}

TEST(PageDrawing, ColumnsWidenForTheirTextsAndThePageGrows)
{
    TestApplication();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The advances compared below are meaningful only if they are measured in the font the page
    // draws with, hence the fixed pixel size.
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    const auto advance = [&](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); };
    const std::string label = "Allow Call Forward digits";
    // Column 1 to 2 has no room for any word, "Username" needs more than
    // its 6 units.
    CRowsPage page(20, [&](QPainter& painter, QRect& row) {
        // At ten pixels a unit the label has 10 pixels before the second column at 20, and
        // "Username" has 60 before the third at 80.
        DrawTableRow(painter, label.c_str(), row, "Username", 2, "5090", 8);
        // The short texts would fit the unwidened columns. They show that a column widened for one
        // row moves on the other row too.
        DrawTableRow(painter, "x", row, "y", 2, "z", 8);
    });
    // A window wide enough for the label on one line, and one narrower than
    // the page.
    std::vector<int> heights;
    // The page is 20 units, or 200 pixels, so 150 is narrower than the page itself.
    for (const int clientWidth : {4000, 150}) {
        CRecordingDevice device(clientWidth, 600);
        QPainter painter(&device);
        page.DrawPage(painter, QRect(0, 0, clientWidth, 600));
        // Painting ends before the recorded texts are read back.
        painter.end();
        // Each draw sets the scroll sizes anew, so the height is kept before the next pass
        // replaces it.
        heights.push_back(page.GetScrollSizes().height());

        const auto starts = CellStarts(device);
        const std::vector<std::string> labelLines = DrawnLines(device, label);
        // Compares two truths: exactly one line in the wide window, and anything but one line in
        // the narrow one.
        EXPECT_EQ(labelLines.size() == 1, clientWidth == 4000) << clientWidth;
        std::string joined;
        for (const std::string& line : labelLines) {
            joined += (joined.empty() ? "" : " ") + line;
            // The right edge of each label line must stay short of the second column, so the texts
            // cannot overlap. at() throws if a line was not drawn at all, which also fails the
            // test.
            EXPECT_LT(starts.at(line).front() + advance(line), starts.at("Username").front()) << line;
        }
        // Joining the lines with single spaces must give back the whole label, which proves that
        // no word was lost, split or shortened.
        EXPECT_EQ(joined, label);
        // Words stay whole; each column starts past the widest word of the
        // one before, at the same place on every row.
        EXPECT_EQ(DrawnLines(device, "Username"), std::vector<std::string>{"Username"});
        EXPECT_EQ(starts.at("y").front(), starts.at("Username").front());
        EXPECT_EQ(starts.at("z").front(), starts.at("5090").front());
        EXPECT_GE(starts.at("5090").front() - starts.at("Username").front(), advance("Username"));
    }
    // The wrapped label made the page taller.
    EXPECT_GT(heights[1], heights[0]);

    // A word wider than the page at the right edge: drawn whole, the page
    // widens to it.
    const std::string longWord(80, 'W');
    // Eighty letters without a space leave no place to break.
    CRowsPage wide(20, [&](QPainter& painter, QRect& row) { DrawTableRow(painter, "Value", row, longWord.c_str(), 2); });
    CRecordingDevice device(150, 600);
    QPainter painter(&device);
    wide.DrawPage(painter, QRect(0, 0, 150, 600));
    painter.end();
    EXPECT_EQ(DrawnLines(device, longWord), std::vector<std::string>{longWord});
    // The 20 is where a column at tab 2 nominally starts, in pixels. "Value" may push the column
    // further right, so this is only a lower bound.
    EXPECT_GE(wide.GetScrollSizes().width(), advance(longWord) + 20);
}

TEST(PageDrawing, NullCellsStayEmptyAndCellsFollowTheTabs)
{
    TestApplication();
    CRecordingDevice device(600, 400);
    QPainter painter(&device);
    // The row is set by hand with its left edge at 0, so the x positions are the tabs times ten:
    // the first cell at unit 1 gives 10, and tab 30 gives 300. The null cell at tab 10 must record
    // no text.
    QRect row(0, 0, 500, 24);
    DrawTableRow(painter, "one", row, nullptr, 10, "three", 30);
    painter.end();
    std::vector<std::pair<double, std::string>> cells;
    for (const auto& t : device.Texts()) {
        cells.emplace_back(t.x, t.text);
    }
    // Stops the test here on a wrong count, because the lines below index both cells.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].second, "one");
    EXPECT_EQ(cells[0].first, 10);
    EXPECT_EQ(cells[1].second, "three");
    EXPECT_EQ(cells[1].first, 300);
}

// Four parts separated by colons are read as days, hours, minutes and seconds. The seconds are
// dropped and leading zeros go, so "03" becomes 3. A text with only three parts, or an empty one,
// comes back unchanged.
TEST(UnitOverview, UpTimeTexts)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"12:03:45:10.00", "12 day(s), 3 hour(s), 45 minute(s)"},
        {"0:0:1:2", "0 day(s), 0 hour(s), 1 minute(s)"},
        {"3:45:10.00", "3:45:10.00"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatUpTime(c.in), c.out) << c.in;
    }
}

// With loaded false the text arguments are ignored and the record stays as constructed, which
// stands for a unit whose data has not arrived.
CUnitInfo Record(bool loaded, const char* ip, const char* friendly, const char* sysName)
{
    CUnitInfo record;
    if (loaded) {
        record.CopyFrom(UnitRecord(true, ip, friendly, sysName));
    }
    return record;
}

// Option 0 shows the MAC address, 1 the friendly name, 2 the IP address and 3 the system name. An
// empty name falls back to the MAC address, but an empty IP address shows as question marks. A
// record that is not loaded gives the MAC address under options 1 and 2, and the unknown option 7
// gives an empty label.
TEST(UnitItem, LabelsByViewOption)
{
    const CUnitId unit("02005EA1E001", 1, 3, true);
    const struct {
        int option;
        bool loaded;
        const char* ip;
        const char* friendly;
        const char* sysName;
        const char* label;
    } cases[] = {
        {0, true, "10.0.0.1", "desk", "gw", "02005EA1E001"},
        {1, true, "10.0.0.1", "desk", "gw", "desk"},
        {1, true, "10.0.0.1", "", "gw", "02005EA1E001"},
        {2, true, "10.0.0.1", "desk", "gw", "10.0.0.1"},
        {2, true, "", "desk", "gw", "?.?.?.?"},
        {3, true, "10.0.0.1", "desk", "gw", "gw"},
        {3, true, "10.0.0.1", "desk", "", "02005EA1E001"},
        {1, false, "", "", "", "02005EA1E001"},
        {2, false, "", "", "", "02005EA1E001"},
        {7, true, "10.0.0.1", "desk", "gw", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildUnitLabel(unit, Record(c.loaded, c.ip, c.friendly, c.sysName), c.option), c.label)
            << c.option << " " << c.loaded;
    }
}

// The expected numbers follow base + 2 * family + 1 for version 3. The base is 21 for online state
// 0, 31 for state 6, 1 for the other online states and 11 for offline, where the state does not
// matter. So online, state 6, version 3, family 2 gives 31 + 4 + 1 = 36.
TEST(UnitItem, PicturesByStateFamilyAndSnmpVersion)
{
    const struct {
        bool online;
        long configState;
        long snmpVersion;
        int family;
        int image;
    } cases[] = {
        {true, 0, 1, 0, 21},  {true, 0, 3, 0, 22},  {true, 6, 1, 0, 31}, {true, 6, 3, 2, 36},
        {true, 2, 0, 0, 1},   {true, -1, 3, 1, 4},  {false, 0, 1, 0, 11}, {false, 6, 3, 0, 12},
        {false, 0, 1, 4, 19}, {true, 0, 3, 4, 30}, {true, 8, 1, 3, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnitImageIndex(c.online, c.configState, c.snmpVersion, c.family), c.image)
            << c.online << " " << c.configState << " " << c.snmpVersion << " " << c.family;
    }
    // By that pattern the highest index for families 0 to 4 is 31 + 8 + 1 = 40, so the list must
    // be longer than that.
    EXPECT_EQ(TreeImages().size(), 44u);
}

// Offline must not rest on colour alone: its symbol has another outline
// (alpha mask) than the same unit online, in every family.
TEST(UnitItem, OfflinePicturesDifferInShapeNotOnlyColour)
{
    TestApplication();
    // Converting to an alpha-only format discards the colours, so two pictures that differ only in
    // colour compare equal.
    const auto shape = [](int index) {
        return TreeImages()[static_cast<size_t>(index)].pixmap(24, 16).toImage().convertToFormat(QImage::Format_Alpha8);
    };
    for (int family = 0; family < 5; ++family) {
        for (long version : {1L, 3L}) {
            SCOPED_TRACE(std::to_string(family) + " v" + std::to_string(version));
            const int offline = UnitImageIndex(false, 0, version, family);
            // States 0, 6 and 2 stand for the three online picture groups, so the offline shape is
            // compared with each of them.
            for (long state : {0L, 6L, 2L}) {
                EXPECT_NE(shape(offline), shape(UnitImageIndex(true, state, version, family)));
            }
        }
    }
}

// The configuration file actions are taken out of the list and reported through the three flags,
// while the remaining actions keep their order. The flags start as true so that the false expected
// for script proves the call writes it.
TEST(UnitItem, ConfigurationFileActionsLeaveTheActionList)
{
    bool transfer = true;
    bool xml = true;
    bool script = true;
    EXPECT_EQ(SplitUnitActions({"Reboot", "DownloadConfig", "SaveConfigWithSnmpSpecific", "SaveConfig", "Reset"}, false,
                               transfer, xml, script),
              (std::vector<std::string>{"Reboot", "Reset"}));
    EXPECT_TRUE(transfer);
    EXPECT_TRUE(xml);
    EXPECT_FALSE(script);
    // The flags still hold the first call's results, and all three must flip. The lower-case "save
    // config. file" is not recognised, so it stays in the list and sets no flag.
    EXPECT_EQ(SplitUnitActions({"Save TGX Config. Script", "Reboot", "save config. file"}, true, transfer, xml, script),
              (std::vector<std::string>{"Reboot", "save config. file"}));
    EXPECT_FALSE(transfer);
    EXPECT_FALSE(xml);
    EXPECT_TRUE(script);
}

// The menu as lines: "text" with "(off)" when grayed, ">" before entries of
// a submenu, "-" for separators.
std::vector<std::string> MenuLines(QMenu& menu, const std::string& indent = "")
{
    // A submenu's own entry comes first and its contents follow through recursion, one more ">"
    // for each level. An empty submenu therefore shows as its entry alone.
    std::vector<std::string> lines;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            lines.push_back(indent + "-");
            continue;
        }
        lines.push_back(indent + a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
        if (a->menu() != nullptr) {
            for (const std::string& l : MenuLines(*a->menu(), indent + ">")) {
                lines.push_back(l);
            }
        }
    }
    return lines;
}

TEST(UnitItem, MenusByState)
{
    TestApplication();
    CUnitMenuState v3;
    v3.actions = {{"DownloadFirmwareDigital", "Download firmware"}, {"Reboot", "Reboot unit"}, {"Reset", "Reset unit"}};
    v3.canTransferToUnit = true;
    v3.canSaveScript = true;
    v3.loaded = true;
    v3.online = true;
    v3.snmpVersion = 3;
    v3.telnet = true;
    // The copy keeps canTransferToUnit and canSaveScript set, which shows that excluding the
    // configuration file menu removes it whatever those flags say. With no actions the Action
    // entry stays, but has nothing under it.
    CUnitMenuState excluded = v3;
    excluded.actions.clear();
    excluded.excludeConfigurationFile = true;
    excluded.excludeSnmpV3Menu = true;
    excluded.telnet = false;
    excluded.browser = true;
    CUnitMenuState v2 = v3;
    // A version other than 3 grays the SNMPv3 settings entry, and excludeUploadConfig grays only
    // the transfer from the unit.
    v2.snmpVersion = 1;
    v2.excludeUploadConfig = true;
    v2.actions.clear();
    // Twelve actions, "Act a" to "Act l", are two more than the submenu shows: the expected lines
    // stop at the tenth, "Act j".
    for (int i = 0; i < 12; ++i) {
        v2.actions.emplace_back("A" + std::to_string(i), "Act " + std::string(1, static_cast<char>('a' + i)));
    }
    // The state member is a reference, so the cases use the three objects above directly and these
    // must outlive the loop.
    const struct {
        const char* name;
        const CUnitMenuState& state;
        std::vector<std::string> lines;
    } cases[] = {
        {"SNMPv3 unit with two actions and a file-server download", v3,
         {"&Edit SNMP...", "Open SSH/Telnet Session...", "Open Internet Browser... (off)", "&Delete...", "-", "&Action",
          ">Download firmware...", ">Reboot unit...", ">Reset unit...", "Co&nfiguration File", ">&Transfer from unit...",
          ">&Transfer to unit...", ">&Save to XML... (off)", ">&Save to TGX config script...", "-",
          "SNMPv3 &Unit settings...", "SNMP Pre&ferences...", "-", "&Properties...", "-", "&Refresh       F5"}},
        {"type excluding the file menu and the SNMPv3 entry", excluded,
         {"&Edit SNMP...", "Open SSH/Telnet Session... (off)", "Open Internet Browser...", "&Delete...", "-", "&Action",
          "-", "SNMPv3 &Unit settings... (off)", "SNMP Pre&ferences...", "-", "&Properties...", "-",
          "&Refresh       F5"}},
        {"SNMPv2c unit with twelve actions", v2,
         {"&Edit SNMP...", "Open SSH/Telnet Session...", "Open Internet Browser... (off)", "&Delete...", "-", "&Action",
          ">Act a...", ">Act b...", ">Act c...", ">Act d...", ">Act e...", ">Act f...", ">Act g...", ">Act h...",
          ">Act i...", ">Act j...", "Co&nfiguration File", ">&Transfer from unit... (off)", ">&Transfer to unit...",
          ">&Save to XML... (off)", ">&Save to TGX config script...", "-", "SNMPv3 &Unit settings... (off)",
          "SNMP Pre&ferences...", "-", "&Properties...", "-", "&Refresh       F5"}},
    };
    for (const auto& c : cases) {
        // Adjusting changes the menu in place, so each case starts from a freshly loaded one.
        std::unique_ptr<QMenu> menu = LoadTreeMenu(kMenuUnitOnline);
        AdjustUnitMenu(*menu, c.state);
        EXPECT_EQ(MenuLines(*menu), c.lines) << c.name;
    }
    std::unique_ptr<QMenu> offline = LoadTreeMenu(kMenuUnitOffline);
    EXPECT_EQ(MenuLines(*offline),
              (std::vector<std::string>{"&Delete...", "-", "SNMP Pre&ferences...", "-", "&Refresh       F5"}));
    std::unique_ptr<QMenu> folder = LoadTreeMenu(kMenuFolder);
    EXPECT_EQ(Joined(MenuLines(*folder)),
              "&Autodetect...|&Delete...|&Synchronize...|-|&Expand|Co&llapse|-|&Refresh       F5");
    std::unique_ptr<QMenu> root = LoadTreeMenu(kMenuRoot);
    EXPECT_EQ(Joined(MenuLines(*root)), "&Autodetect...|&Delete...|&Synchronize...|-|&Expand|Co&llapse|-|"
                                        "&Properties...|-|&Refresh       F5|Refresh &tree");
}

// The parts compare as numbers from left to right. As text "10.0.10" would sort before "10.0.2";
// as numbers 2 comes before 10. In "127.255.10" against "127.0.3" the second part already decides.
TEST(Folders, SubnetFoldersSortByNumberAndUnknownFoldersLast)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } subnets[] = {
        {"10.0.2.0", "10.0.10.0", -1},
        {"10.0.2", "10.0.10", -1},
        {"127.255.10", "127.0.3", 1},
        {"10.0.10.0", "10.0.2.0", 1},
        {"9.200.0.0", "10.0.0.0", -1},
        {"10.0.2.0", "10.0.2.0", 0},
        {"????", "10.0.2.0", 1},
        {"10.0.2.0", "????", -1},
    };
    // Only the sign of a comparison result counts, so the test does not tie the comparison to
    // particular values.
    const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const auto& c : subnets) {
        CStaticGroupFolderTemplate a(c.a, -13);
        CStaticGroupFolderTemplate b(c.b, -13);
        EXPECT_EQ(sign(CStaticGroupFolderTemplate::CompareSubnets(&a, &b)), c.sign) << c.a << " " << c.b;
    }
    CStaticGroupFolderTemplate type("VX-410", -10);
    // A folder made with -10 offers no comparison of its own, unlike the subnet folders made with
    // -13 above.
    EXPECT_EQ(type.GetSortCallback(), nullptr);

    // Without a document a named instance has no name: only the unknown
    // folder's place is checked here.
    CVirtualGroupFolderTemplate unknown(4, -1);
    CVirtualGroupFolderTemplate named(4, 7);
    EXPECT_EQ(unknown.GetLabel(), "<Unknown>");
    // Both argument orders are checked, because a sort needs the comparison to reverse when its
    // arguments do.
    EXPECT_GT(CVirtualGroupFolderTemplate::CompareFolders(&unknown, &named), 0);
    EXPECT_LT(CVirtualGroupFolderTemplate::CompareFolders(&named, &unknown), 0);
}

TEST(ViewContainer, ShowsOneViewAtATime)
{
    TestApplication();
    CRightViewContainer container(nullptr);
    container.resize(400, 300);
    container.show();
    EXPECT_EQ(container.GetCurrentView(), nullptr);
    QWidget* list = container.ShowView(kViewUnitList);
    ASSERT_NE(dynamic_cast<CUnitListView*>(list), nullptr);
    // A new view fills the container at once, without waiting for a later resize.
    EXPECT_EQ(list->size(), QSize(400, 300));
    // Asking again for the same view returns the existing widget instead of building a second one.
    EXPECT_EQ(container.ShowView(kViewUnitList), list);
    QWidget* unit = container.ShowView(kViewUnit);
    ASSERT_NE(dynamic_cast<CUnitView*>(unit), nullptr);
    // Switching hides the earlier view but does not destroy it, so the list pointer is still
    // usable here.
    EXPECT_TRUE(list->isHidden());
    EXPECT_FALSE(unit->isHidden());
    // An id with no view behind it returns null and must leave the current view in place.
    EXPECT_EQ(container.ShowView(3), nullptr);
    EXPECT_EQ(container.GetCurrentView(), unit);
    // A further view class is refused with -1 instead of getting an id.
    EXPECT_EQ(container.AddViewClass([](QWidget* p) { return new QWidget(p); }), -1);
    container.resize(500, 200);
    // The shown view follows the container's size.
    EXPECT_EQ(unit->size(), QSize(500, 200));
}

TEST(ViewContainer, AnEmptyFleetSaysSoInTheList)
{
    TestApplication();
    CRightViewContainer container(nullptr);
    container.resize(600, 300);
    // A widget counts as visible only when its parents are shown too, so the label check below
    // depends on this call.
    container.show();
    auto* list = dynamic_cast<CUnitListView*>(container.ShowView(kViewUnitList));
    ASSERT_NE(list, nullptr);
    CWardenTemplate root;
    // The message must appear in both modes. The same list is filled twice, so the second fill
    // must also leave the label showing.
    for (const bool showUnits : {true, false}) {
        list->Fill(&root, showUnits);
        EXPECT_EQ(list->GetEmptyText(), "No units yet");
        // The label is found by its object name, so renaming that object breaks this test even if
        // the screen looks the same.
        auto* label = list->findChild<QLabel*>("emptyState");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), "No units yet");
    }
    // Taken after the loop, so the picture shows the list as filled with showUnits false.
    SaveScreenshot(container, FW_SCREENSHOT_DIR, "unit_list_empty");
}

} // namespace
