// Windows restored from settings saved on a larger screen (1280x1024), on
// the smaller one this test runs on (1024x480, its offscreen screen): each
// opens wholly on screen, its title bar included, and a place on a screen
// that is gone becomes a centred one.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/pages/PageCatalog.h"
#include "client/shell/ClientApp.h"
#include "client/shell/MainFrame.h"
#include "client/shell/fleetview/PageRegistry.h"
#include "client/snmptools/mib/MibBrowserFrame.h"
#include "common/qt/DialogFit.h"
#include "common/qt/DialogRunner.h"
#include "idl/OrbInit.h"
#include "tests/fixtures/db/TempRoot.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace {

const bool kPagesPlugged = (SetPageRegistration(&RegisterConfigurationPages), true);

// A window placed once it shows is placed within a few turns of the event
// loop; one off the screen stays so.
constexpr std::chrono::seconds kBound(30);

QRect Screen()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The room a window's title bar needs above it, as the window system draws it.
int TitleBar(const QWidget& window)
{
    return window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
}

// The whole window on the screen, its frame and the title bar above it
// (which the offscreen platform's frame leaves out) included.
::testing::AssertionResult WhollyOnScreen(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    if (Screen().contains(frame) && window.geometry().top() - TitleBar(window) >= Screen().top()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                         << frame.height() << ", window at " << window.geometry().y()
                                         << ", off the screen " << Screen().width() << "x" << Screen().height();
}

// What the operator sees: the screen with every window shown on it.
void SaveScreen(const char* name)
{
    QImage screen(Screen().size(), QImage::Format_RGB32);
    screen.fill(QColor(0, 90, 110));
    QPainter painter(&screen);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->testAttribute(Qt::WA_DontShowOnScreen)) continue;
        const QRect frame = window->frameGeometry();
        const int title = TitleBar(*window);
        painter.fillRect(QRect(frame.left(), frame.top() - title, frame.width(), title), QColor(60, 60, 150));
        painter.setPen(Qt::white);
        painter.drawText(QRect(frame.left() + 4, frame.top() - title, frame.width() - 8, title), Qt::AlignVCenter,
                         window->windowTitle());
        painter.drawPixmap(window->geometry().topLeft(), window->grab());
    }
    painter.end();
    screen.save(QString(FW_SCREENSHOT_DIR) + "/" + name + ".png");
}

TEST(WindowFit, TheTestsScreenIsTheSmallOne)
{
    TestApplication();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 480));
}

// The rule on a plain window, for what the settings of a larger screen or
// of a screen that is gone hold.
TEST(WindowFit, ASavedSizeAndPlaceAreFittedToTheScreenTheWindowOpensOn)
{
    TestApplication();
    enum class EAt { kKept, kOnScreen, kCentred };
    const struct {
        const char* name;
        QRect saved;
        EAt at;
        bool sizeKept;
    } cases[] = {
        {"larger than the screen", QRect(50, 50, 1180, 924), EAt::kOnScreen, false},
        {"past the right and bottom edges", QRect(900, 400, 600, 300), EAt::kOnScreen, true},
        {"the title bar above the top", QRect(100, 2, 500, 300), EAt::kOnScreen, true},
        {"on a screen that is gone", QRect(1500, 200, 400, 300), EAt::kCentred, true},
        {"on the screen already", QRect(100, 100, 400, 300), EAt::kKept, true},
        {"none saved: its own size", QRect(), EAt::kCentred, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow window;
        window.setWindowTitle(c.name);
        window.resize(1100, 720);
        fwdialog::RestoreFitted(window, c.saved);
        window.show();
        EXPECT_TRUE(fwtest::ServeUntil([&] { return window.isVisible() && WhollyOnScreen(window); }, kBound))
            << WhollyOnScreen(window).message();
        if (c.sizeKept) {
            EXPECT_EQ(window.size(), c.saved.size());
        }
        if (c.at == EAt::kKept) {
            EXPECT_EQ(window.geometry(), c.saved);
        }
        if (c.at == EAt::kCentred) {
            const QPoint off = window.geometry().center() - Screen().center();
            EXPECT_LE(std::abs(off.x()), 1);
            EXPECT_LE(std::abs(off.y()), TitleBar(window));
        }
        if (&c == &cases[0]) SaveScreen("fit_plain_window_larger_than_the_screen");
    }
}

// A connection window's splitter as a run on the larger screen left it: the
// tree 1200 px wide, the pages beside it taking what the window grows by.
// On the smaller screen the pages keep the room they ask for beside the
// tree, not their least, and the tree keeps the rest.
TEST(WindowFit, ASplitterPaneSavedWiderThanTheScreenLeavesTheOtherPanesRoom)
{
    TestApplication();
    QMainWindow window;
    auto* splitter = new QSplitter(Qt::Horizontal, &window);
    auto* tree = new QTreeWidget(splitter);
    auto* pages = new QTreeWidget(splitter);
    tree->setMinimumWidth(60);
    pages->setMinimumWidth(60);
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(1, 1);
    window.setCentralWidget(splitter);
    splitter->setSizes({220, 600});
    fwdialog::RestoreSplitterSizes(*splitter, {1200, 600});
    fwdialog::RestoreFitted(window, QRect(20, 20, 1260, 980));
    window.show();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return window.isVisible() && WhollyOnScreen(window); }, kBound));
    // What the window's own frame takes from the screen is all it lacks.
    EXPECT_GE(pages->width(), pages->sizeHint().width() - 20)
        << "tree " << tree->width() << ", pages " << pages->width();
    EXPECT_GE(tree->width(), splitter->width() / 2) << "tree " << tree->width() << ", pages " << pages->width();
    SaveScreen("fit_splitter_from_a_larger_screen");
}

// The main window, from a settings file its last run on the docked
// 1280x1024 screen saved (1100x900 at 150,60), and from one that names a
// place on a second screen that is gone.
TEST(WindowFit, TheMainWindowFromALargerScreensSettingsOpensWhollyOnTheSmallOne)
{
    TestApplication();
    COrb& orb = Orb();
    const struct {
        const char* name;
        QRect saved;
    } cases[] = {
        {"saved on the larger screen", QRect(150, 60, 1100, 900)},
        {"saved on a second screen that is gone", QRect(1400, 100, 900, 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fw::test::CTempRoot root;
        const QString file = QString::fromStdString(root.Path()) + "/client.ini";
        {
            CClientRegistry saved(file);
            saved.SetDword("MainMax", 0);
            saved.SetDword("MainX", static_cast<uint32_t>(c.saved.x()));
            saved.SetDword("MainY", static_cast<uint32_t>(c.saved.y()));
            saved.SetDword("MainCx", static_cast<uint32_t>(c.saved.width()));
            saved.SetDword("MainCy", static_cast<uint32_t>(c.saved.height()));
        }
        CClientRegistry registry(file);
        CShellPrompter prompter;
        CDialogScript script;
        auto app = std::make_unique<CFleetwardenClientApp>(prompter, registry);
        app->SetDialogRunner([&script](QDialog& d) { return script.Run(d); });
        CFleetwardenClientApp::Options options;
        options.orb = orb.orb.in();
        options.poa = orb.poa.in();
        options.automation = true;
        ASSERT_TRUE(app->InitInstance({"fleetwarden-client"}, options));
        CMainFrame* main = app->GetMainFrame();
        EXPECT_TRUE(fwtest::ServeUntil([&] { return main->isVisible() && WhollyOnScreen(*main); }, kBound))
            << WhollyOnScreen(*main).message();
        if (&c == &cases[0]) SaveScreen("fit_main_window_from_a_larger_screen");
    }
}

// The MIB browser's Edit SNMP window as its last run on the larger screen
// left it (1022x454 at 50,50 inside a 1280x1024 screen, its panes sized for
// it), opened through the dialog runner: wholly on screen, every pane in
// it and at least its least size.
TEST(WindowFit, TheMibBrowserFromALargerScreensSettingsOpensWhollyOnTheSmallOne)
{
    TestApplication();
    const struct {
        const char* name;
        QRect saved;
    } cases[] = {
        {"1022x454 at 50,50", QRect(50, 50, 1022, 454)},
        {"the whole larger screen", QRect(0, 0, 1280, 994)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestHost host;
        host.dwords["FWELeft"] = static_cast<uint32_t>(c.saved.left());
        host.dwords["FWETop"] = static_cast<uint32_t>(c.saved.top());
        host.dwords["FWERight"] = static_cast<uint32_t>(c.saved.right() + 1);
        host.dwords["FWEBottom"] = static_cast<uint32_t>(c.saved.bottom() + 1);
        // The log, the tree, the data and detail views: the tree as wide as
        // the larger screen left room for.
        const uint32_t sizes[] = {120, 800, 1150, 100, 300, 480};
        const char* const names[] = {"FWELogHeight", "FWEMiddleHeight", "FWETreeWidth",
                                     "FWETopWidth", "FWEDataHeight", "FWEDetailHeight"};
        for (int i = 0; i < 6; ++i) host.dwords[names[i]] = sizes[i];
        QMainWindow main;
        main.setWindowTitle("Fleetwarden Network");
        fwdialog::RestoreFitted(main, QRect());
        main.show();
        auto* dialog = new QDialog(&main);
        dialog->setWindowTitle("Edit SNMP");
        auto* frame = new CDlgFrame(host, dialog);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        frame->Create();
        QPointer<QDialog> shown(dialog);
        fwdialog::Open(dialog, nullptr);
        EXPECT_TRUE(fwtest::ServeUntil([&] { return dialog->isVisible() && WhollyOnScreen(*dialog); }, kBound))
            << WhollyOnScreen(*dialog).message();
        for (QSplitter* splitter : frame->findChildren<QSplitter*>()) {
            for (int i = 0; i < splitter->count(); ++i) {
                QWidget* pane = splitter->widget(i);
                EXPECT_TRUE(dialog->rect().contains(QRect(pane->mapTo(dialog, QPoint(0, 0)), pane->size())));
                EXPECT_GE(splitter->orientation() == Qt::Horizontal ? pane->width() : pane->height(), 40)
                    << "pane " << i << " of a splitter";
            }
        }
        if (&c == &cases[0]) SaveScreen("fit_mib_browser_from_a_larger_screen");
        dialog->reject();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return shown.isNull(); }));
    }
}

} // namespace
