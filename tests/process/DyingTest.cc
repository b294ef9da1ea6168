// A test process that dies: it starts a child through the process fixture,
// says "started" once the child is in the fixture's hands (named to it, for
// a child in a session of its own) and waits to be killed. The child starts
// one of its own and says both pids on the output it shares with the test
// process ("held CHILD GRANDCHILD"), then waits too. The two lines come in
// either order.
//
//   process_fixture_dying main|thread [session]
//     main: the child is started on the main thread; thread: on a thread
//     that has ended before the kill. session: the child leaves for a
//     session of its own and is named to the fixture.
//   process_fixture_dying hold [session]   (the child)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tests/fixtures/process/ChildProcess.h"

namespace {

int Hold(bool session)
{
    if (session)
        setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
        for (;;)
            pause();
    }
    std::printf("held %d %d\n", static_cast<int>(getpid()), static_cast<int>(grandchild));
    std::fflush(stdout);
    for (;;)
        pause();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    const bool session = argc > 2 && std::string(argv[2]) == "session";
    if (mode == "hold")
        return Hold(session);
    // A crash here leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::vector<std::string> child{argv[0], "hold"};
    if (session)
        child.push_back("session");
    pid_t pid = -1;
    auto start = [&] { pid = fwtest::Spawn(child); };
    if (mode == "thread")
        std::thread(start).join();
    else
        start();
    if (pid < 0 || (session && !fwtest::EndWithTest(pid)))
        return 3;
    std::printf("started\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
