// A detection scan asks the owner of the background work between its calls:
// once the owner closes (the client ends), the address under way is the last.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>

#include "client/async/WorkOwner.h"
#include "client/shell/commands/UnitDetection.h"

TEST(UnitDetectionStop, AScanStopsBeforeTheNextAddressOnceTheOwnerCloses)
{
    // QCoreApplication keeps a reference to argc and holds on to argv, so both have static storage
    // and last as long as the application object, which is made only if the process has none yet.
    static int argc = 1;
    static char name[] = "unit_detection_stop";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    const auto owner = fwwait::CWorkOwner::Make(fwwait::CSynchronizer::Make());
    std::promise<void> entered;
    std::promise<void> go;
    const std::shared_future<void> goes = go.get_future().share();
    std::atomic<int> tried{0};
    // The first call reports that it is under way and then blocks, so the owner can be closed in
    // the middle of an address. The one-minute cap keeps a failing run from hanging.
    CUnitDetectionScan scan(owner->Workers(), [&](const QString&, const CScanPreferences&, CDetectedUnit&) {
        if (tried++ == 0) {
            entered.set_value();
            goes.wait_for(std::chrono::minutes(1));
        }
        return false;
    });
    int completed = 0;
    int finished = 0;
    QObject::connect(&scan, &CUnitDetectionScan::Completed, [&] { ++completed; });
    QObject::connect(&scan, &CUnitDetectionScan::Finished, [&](const QString&) { ++finished; });
    const int subnet[3] = {127, 0, 0};
    scan.Start(subnet, 1, 5, CScanPreferences::TimeoutOnly(-1, -1));
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    // Closing must come before the release: freed first, the scan could go on to the second of its
    // five addresses before the owner closes.
    owner->Close();
    go.set_value();
    ASSERT_TRUE(owner->Workers().WaitForWorkers(std::chrono::minutes(1)));
    // The counts are read only once the workers have ended and this thread's pending events have
    // run, so a late Completed would still be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(tried.load(), 1);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(finished, 1);
}
