#pragma once

#include <QSplitter>

#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

// A logged-in document with its unit tree and right-hand views in a
// connection window's splitter; `Host` is the window around them.
template <class Host>
struct CTreeWindow : CWithApplication, CClientDocument {
    Host host;
    CScriptedPrompter prompter;
    QSplitter frame;
    CLeftView* tree;
    CRightViewContainer* views;

    CTreeWindow()
    {
        PreloadRecords();
        tree = new CLeftView(doc, host, prompter, &frame);
        views = new CRightViewContainer(&frame);
        views->SetTreeView(tree);
        tree->SetViewContainer(views);
        frame.resize(900, 520);
        frame.setSizes({300, 600});
    }
    ~CTreeWindow()
    {
        // As a closing document does: a unit type's read started by a
        // selection or a menu may still be under way on the document.
        host.Work().Workers().WaitForWorkers();
    }
    // Shown, with the tree placed and the reads its first selection started
    // in.
    fwwait::CWorkOwner& Work() { return host.Work(); }
    void Show()
    {
        frame.show();
        tree->OnInitialUpdate();
        EXPECT_TRUE(fwtest::ServeUntil([this] { return !tree->IsFilling() && host.Work().Pending() == 0; }));
    }
};
