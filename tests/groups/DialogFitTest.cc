// The group editors and the prompter's boxes on a small screen, opened as
// the shell opens them: the whole dialog on the screen, OK and Cancel in
// sight, the part that does not fit scrolled.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include "client/shell/groups/FilterPropDlg.h"
#include "client/shell/groups/FiltersDlg.h"
#include "client/shell/groups/HierarchiesDlg.h"
#include "client/shell/groups/HierarchyPropDlg.h"
#include "client/shell/groups/VirtualGroupsDlg.h"
#include "common/qt/DialogRunner.h"
#include "common/qt/Prompter.h"
#include "tests/groups/GroupsWorld.h"

namespace {

// The buttons labelled `text` (mnemonics aside) of `dialog`.
std::vector<QPushButton*> ButtonsLabelled(QDialog& dialog, const QString& text)
{
    std::vector<QPushButton*> found;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        // text() returns a copy, so stripping the ampersand leaves the button's own label and
        // shortcut alone. Hidden buttons are passed over, so the caller's count is of what a user
        // could see.
        if (button->text().remove('&') == text && button->isVisible()) {
            found.push_back(button);
        }
    }
    return found;
}

// The widget's rectangle in global coordinates, the same ones the screen's available geometry
// uses, so the two can be compared directly.
QRect OnScreen(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

TEST(DialogFit, OnASmallScreenEveryDialogIsOnItWithOkAndCancelInSight)
{
    CGroupsFixture f;
    QScreen& screen = *QGuiApplication::primaryScreen();
    // Must come before `room` is read. The assert on the size then makes sure the checks run
    // against 1024x480 and not the platform's usual screen.
    const fwtest::CScreenSize small(screen, QRect(0, 0, 1024, 480));
    const QRect room = screen.availableGeometry();
    ASSERT_EQ(room.size(), QSize(1024, 480));
    struct Case {
        const char* name;
        // May return a dialog that is still hidden, which the loop opens, or one already on the
        // screen.
        std::function<QDialog*(QWidget* parent)> make;
        std::vector<QString> buttons;
        bool scrolls;
    };
    CMessageBoxPrompter boxes;
    const Case cases[] = {
        {"new filter",
         [&](QWidget* p) { return new CFilterPropDlg(f.doc, CFilterPropInput{}, f.prompter, f.Work(), p); },
         {"OK", "Cancel"},
         false},
        {"new hierarchy",
         [&](QWidget* p) { return new CHierarchyPropDlg(f.doc, CHierarchyPropInput{}, f.prompter, f.Work(), p); },
         {"OK", "Cancel"},
         false},
        {"filters",
         [&](QWidget* p) { return new CFiltersDlg(f.doc, CManagementInput{}, f.prompter, f.Work(), {}, p); },
         {"Close"},
         false},
        {"hierarchies",
         [&](QWidget* p) { return new CHierarchiesDlg(f.doc, CManagementInput{}, f.prompter, f.Work(), {}, p); },
         {"Close"},
         false},
        {"virtual groups",
         [&](QWidget* p) { return new CVirtualGroupsDlg(f.doc, 0, f.prompter, f.Work(), {}, p); },
         {"OK", "Cancel"},
         false},
        // A box that lists many units: its text scrolls.
        {"a long message",
         [&](QWidget* p) {
             QString text = "These units could not be written:\n";
             for (int i = 0; i < 60; ++i) {
                 // The counter becomes four upper-case hex digits: 10 gives 000A and so
                 // 02005EA1000A, and the last one, 59, gives 02005EA1003B.
                 text += QString("02005EA1%1 did not answer\n").arg(QString::number(i, 16).rightJustified(4, '0').toUpper());
             }
             boxes.Ask(p, text, "Apply", CPrompter::kWarning, CPrompter::kOkCancel, nullptr);
             // The box is not taken from Ask but found as the active modal widget, so Ask has to
             // come back with it open. With no such dialog the cast gives null and the loop's
             // assert stops the test.
             return qobject_cast<QDialog*>(QApplication::activeModalWidget());
         },
         {"OK", "Cancel"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QDialog> dialog = c.make(&f.frame);
        ASSERT_NE(dialog, nullptr);
        if (dialog->isHidden()) {
            fwdialog::Open(dialog, nullptr);
        }
        ASSERT_TRUE(fwtest::ServeUntil([&] { return dialog->isVisible(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(room.contains(dialog->frameGeometry())) << dialog->frameGeometry().y() << "+"
                                                            << dialog->frameGeometry().height();
        for (const QString& text : c.buttons) {
            const std::vector<QPushButton*> found = ButtonsLabelled(*dialog, text);
            ASSERT_EQ(found.size(), 1u) << text.toStdString();
            EXPECT_TRUE(room.contains(OnScreen(*found.front()))) << text.toStdString();
            // A button can lie within the screen's bounds and still be clipped away by a parent,
            // such as a scrolled area; its visible region is then empty.
            EXPECT_FALSE(found.front()->visibleRegion().isEmpty()) << text.toStdString();
        }
        // Checked both ways: the long message must have the scroll area, and the dialogs that fit
        // must not.
        EXPECT_EQ(dialog->findChild<QScrollArea*>("dialogScroll") != nullptr, c.scrolls);
        std::string shot = std::string("dialog_fit_") + c.name;
        std::replace(shot.begin(), shot.end(), ' ', '_');
        SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, shot.c_str());
        dialog->reject();
        // The QPointer turns null when the dialog is destroyed, so the next case starts without
        // this one on the screen.
        ASSERT_TRUE(fwtest::ServeUntil([&] { return dialog.isNull(); }));
    }
}

} // namespace
