// Dialogs and questions open without a loop of their own: what follows the
// answer runs from the event loop while the dialog is still there to read;
// a dialog deleted with its window runs nothing and touches nothing freed;
// a close request to a window a dialog blocks is carried out when it ends,
// and the dialog a gesture opens next keeps it waiting.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "client/async/WindowHold.h"
#include "client/async/WorkOwner.h"
#include "common/qt/DialogRunner.h"
#include "common/qt/Prompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

namespace {

void DialogRuleApplication()
{
    static int argc = 1;
    static char name[] = "dialog_rule_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    // Close requests are watched as the application watches them, for an
    // owner that lives as long as the test program's application.
    static const std::shared_ptr<fwwait::CWorkOwner> work = fwwait::CWorkOwner::Make(fwwait::CSynchronizer::Make());
    fwwait::WatchCloseRequests(*work);
}

struct CWindow {
    CWindow()
    {
        DialogRuleApplication();
        window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(400, 300);
        window->show();
        QApplication::setActiveWindow(window);
    }
    ~CWindow()
    {
        delete window.data();
        EXPECT_TRUE(fwtest::ServeUntil([] { return fwdialog::OpenCount() == 0; }));
    }
    QPointer<QWidget> window;
};

// A dialog with an edit and OK, on the heap over `parent`.
QDialog* MakeDialog(QWidget* parent, QLineEdit** edit = nullptr)
{
    auto* dialog = new QDialog(parent);
    auto* layout = new QVBoxLayout(dialog);
    auto* line = new QLineEdit(dialog);
    line->setObjectName("value");
    auto* ok = new QPushButton("OK", dialog);
    ok->setObjectName("ok");
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(line);
    layout->addWidget(ok);
    if (edit) *edit = line;
    return dialog;
}

QWidget* ModalShown()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->isVisible() ? modal : nullptr;
}

TEST(DialogRule, TheAnswerFollowsFromTheEventLoopWithTheDialogStillThereThenItGoes)
{
    CWindow w;
    QLineEdit* edit = nullptr;
    QPointer<QDialog> dialog = MakeDialog(w.window, &edit);
    std::vector<std::string> answers;
    fwdialog::Open(dialog, [&answers, edit](int result) {
        answers.push_back(std::to_string(result) + ":" + edit->text().toStdString());
    });
    // Open returned with the dialog up and the window blocked.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(1, fwdialog::OpenCount());
    ASSERT_TRUE(fwtest::ServeUntil([] { return ModalShown() != nullptr; }));
    fwtest::QueueKey(*edit, Qt::Key_A, "a");
    fwtest::QueueClick(*dialog->findChild<QPushButton*>("ok"));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(std::vector<std::string>{"1:a"}, answers);
    EXPECT_EQ(0, fwdialog::OpenCount());
}

// What follows an answer, in the order of the event loop: not under the
// dialog's own accept(), but in the loop's next turn; and nothing at all
// when the dialog's window went in the same turn as the answer.
TEST(DialogRule, TheAnswerFollowsInTheLoopsNextTurnAndNotAfterItsWindowWent)
{
    struct Case {
        const char* name;
        bool windowDeleted; // right after accept(), in the same turn
        bool runs;
    };
    const Case cases[] = {{"answered", false, true}, {"answered, then the window deleted", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWindow w;
        QPointer<QDialog> dialog = MakeDialog(w.window);
        int runs = 0;
        fwdialog::Open(dialog, [&runs](int) { ++runs; });
        ASSERT_TRUE(fwtest::ServeUntil([] { return ModalShown() != nullptr; }));
        dialog->accept();
        EXPECT_EQ(runs, 0) << "ran under accept()";
        if (c.windowDeleted) {
            delete w.window.data();
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(runs, c.runs ? 1 : 0);
        ASSERT_TRUE(fwtest::ServeUntil([&] { return dialog.isNull(); }));
        EXPECT_EQ(runs, c.runs ? 1 : 0);
    }
}

TEST(DialogRule, AnAnswerThatClosesTheWindowUnderTheDialogTouchesNothingFreed)
{
    CWindow w;
    QPointer<QDialog> dialog = MakeDialog(w.window);
    bool ran = false;
    fwdialog::Open(dialog, [&ran, window = w.window](int) {
        ran = true;
        // The dialog is the window's child: deleted with it, here.
        delete window.data();
    });
    ASSERT_TRUE(fwtest::ServeUntil([] { return ModalShown() != nullptr; }));
    fwtest::QueueClick(*dialog->findChild<QPushButton*>("ok"));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return ran && w.window.isNull() && dialog.isNull(); }));
}

TEST(DialogRule, ADialogDeletedWithItsWindowRunsNothing)
{
    CWindow w;
    QPointer<QDialog> dialog = MakeDialog(w.window);
    bool ran = false;
    fwdialog::Open(dialog, [&ran](int) { ran = true; });
    ASSERT_TRUE(fwtest::ServeUntil([] { return ModalShown() != nullptr; }));
    // A lost session closes the document's window with the dialog up.
    delete w.window.data();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(0, fwdialog::OpenCount());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(DialogRule, ACloseRequestToAWindowADialogBlocksIsCarriedOutWhenItEnds)
{
    CWindow w;
    QPointer<QDialog> dialog = MakeDialog(w.window);
    fwdialog::Open(dialog, nullptr);
    ASSERT_TRUE(fwtest::ServeUntil([] { return ModalShown() != nullptr; }));
    fwtest::QueueCloseRequest(*w.window);
    fwtest::FlushWindowSystemInput();
    // Kept, not carried out under the dialog, and not dropped; the dialog
    // says so.
    EXPECT_FALSE(w.window.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->windowTitle().endsWith(" \u2014 its window closes when this ends")) << dialog->windowTitle().toStdString();
    fwtest::QueueClick(*dialog->findChild<QPushButton*>("ok"));
    EXPECT_TRUE(fwtest::ServeUntil([&] { return w.window.isNull(); }));
}

// A dialog is up over its window until its answer's continuation ran, so
// the next dialog of one gesture, opened by that answer, keeps whatever
// waits for the window's dialogs (a kept close) waiting; a window with no
// dialog over it is free at once.
TEST(DialogRule, TheNextDialogAnAnswerOpensKeepsTheWaitForTheWindowsDialogs)
{
    CWindow w;
    CWindow other;
    QPointer<QDialog> first = MakeDialog(w.window);
    QPointer<QDialog> next;
    std::vector<std::string> order;
    fwdialog::Open(first, [&](int) {
        next = MakeDialog(w.window);
        fwdialog::Open(next, nullptr);
        order.push_back("next opened");
    });
    ASSERT_TRUE(fwtest::ServeUntil([] { return ModalShown() != nullptr; }));
    fwdialog::AfterDialogsOver(other.window, other.window, [&] { order.push_back("other window free"); });
    fwdialog::AfterDialogsOver(w.window, w.window, [&] { order.push_back("window free"); });
    EXPECT_TRUE(order.empty()) << "ran inside the call";
    fwtest::QueueClick(*first->findChild<QPushButton*>("ok"));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return first.isNull() && next && ModalShown() == next; }));
    EXPECT_EQ(order, (std::vector<std::string>{"other window free", "next opened"}));
    fwtest::QueueClick(*next->findChild<QPushButton*>("ok"));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order.back(), "window free");
}

// The real prompter: a question is window-modal and answered by input.
TEST(DialogRule, TheRealPrompterAsksWithoutALoopAndItsAnswerFollows)
{
    struct SCase {
        const char* name;
        CPrompter::EButtons buttons;
        int key;
        CPrompter::EAnswer expected;
    };
    const SCase cases[] = {
        {"Enter on Yes/No", CPrompter::kYesNo, Qt::Key_Return, CPrompter::kAnswerYes},
        {"Enter on Yes/No default No", CPrompter::kYesNoDefaultNo, Qt::Key_Return, CPrompter::kAnswerNo},
        {"Escape on Yes/No", CPrompter::kYesNo, Qt::Key_Escape, CPrompter::kAnswerNo},
        {"Enter on OK/Cancel", CPrompter::kOkCancel, Qt::Key_Return, CPrompter::kAnswerOk},
        {"Escape on OK/Cancel", CPrompter::kOkCancel, Qt::Key_Escape, CPrompter::kAnswerNo},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWindow w;
        CMessageBoxPrompter prompter;
        std::vector<CPrompter::EAnswer> answers;
        prompter.Ask(w.window, "Delete it?", "Question", CPrompter::kQuestion, c.buttons,
                     [&answers](CPrompter::EAnswer a) { answers.push_back(a); });
        EXPECT_TRUE(answers.empty());
        ASSERT_TRUE(fwtest::ServeUntil([] { return qobject_cast<QMessageBox*>(ModalShown()) != nullptr; }));
        QWidget* box = ModalShown();
        fwtest::QueueKey(*box, c.key, c.key == Qt::Key_Return ? "\r" : "\x1b");
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !answers.empty(); }));
        EXPECT_EQ(std::vector<CPrompter::EAnswer>{c.expected}, answers);
    }
}

TEST(DialogRule, AQuestionWhoseWindowWentIsNeverAnswered)
{
    CWindow w;
    CMessageBoxPrompter prompter;
    bool answered = false;
    prompter.Ask(w.window, "Reconnect?", "Error", CPrompter::kQuestion, CPrompter::kYesNo,
                 [&answered](CPrompter::EAnswer) { answered = true; });
    ASSERT_TRUE(fwtest::ServeUntil([] { return ModalShown() != nullptr; }));
    delete w.window.data();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
