// The login callback let go by the client while the server's call on it is
// still finishing, as a Login does when the server's answer overtakes the
// end of that call: whichever side lets go last deletes it, once, and in an
// order the thread sanitizer can follow (this suite runs under it).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/session/Fleetwarden.h"

namespace {

std::atomic<int> g_deleted{0};

// Holds the caller's call until the test lets it finish.
class HeldChallenge : public CFleetwarden::CorbaChallenge {
public:
    HeldChallenge() : CorbaChallenge("operator", "pw") {}
    ~HeldChallenge() override { ++g_deleted; }

    void Challenge(CORBA::Long challenge, CORBA::String_out user, CORBA::Long& kind,
                   VxCore::ChallengeDigest_out digest) override
    {
        entered.set_value();
        finish.wait();
        CorbaChallenge::Challenge(challenge, user, kind, digest);
    }

    std::promise<void> entered;
    std::promise<void> letFinish;
    std::shared_future<void> finish = letFinish.get_future().share();
};

// The caller, in a process of its own as the server is: reads one
// reference from the pipe, calls Challenge on it and ends.
[[noreturn]] void CallOnce(int fd)
{
    std::string ior;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        ior.append(buf, static_cast<size_t>(n));
    }
    int argc = 1;
    char name[] = "caller";
    char* argv[] = {name, nullptr};
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    int code = 1;
    try {
        CORBA::Object_var obj = orb->string_to_object(ior.c_str());
        VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_narrow(obj);
        CORBA::String_var user;
        CORBA::Long kind = 0;
        VxCore::ChallengeDigest_var digest;
        callback->Challenge(42, user.out(), kind, digest.out());
        code = 0;
    } catch (...) {
    }
    orb->destroy();
    _exit(code);
}

TEST(CallbackRelease, ACallbackLetGoWhileItsCallFinishesIsDeletedOnce)
{
    // Callers first: after the ORB starts its threads this process must not fork.
    constexpr int kRounds = 4;
    std::vector<pid_t> callers;
    std::vector<int> pipes;
    for (int i = 0; i < kRounds; ++i) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Only the parent may hold a write end, or a caller never sees its pipe end.
            for (int w : pipes) {
                close(w);
            }
            close(p[1]);
            CallOnce(p[0]);
        }
        close(p[0]);
        callers.push_back(pid);
        pipes.push_back(p[1]);
    }

    int argc = 1;
    char name[] = "callback_release_tests";
    char* argv[] = {name, nullptr};
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    manager->activate();

    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE(i);
        PortableServer::Servant_var<HeldChallenge> servant = new HeldChallenge;
        std::future<void> entered = servant->entered.get_future();
        PortableServer::ObjectId_var id = poa->activate_object(servant);
        CORBA::Object_var ref = poa->id_to_reference(id);
        CORBA::String_var ior = orb->object_to_string(ref);
        ASSERT_EQ(write(pipes[i], ior.in(), std::strlen(ior.in())), static_cast<ssize_t>(std::strlen(ior.in())));
        close(pipes[i]);
        ASSERT_EQ(entered.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        poa->deactivate_object(id);
        servant->letFinish.set_value();
        servant = nullptr;
        int status = 0;
        ASSERT_EQ(waitpid(callers[i], &status, 0), callers[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    orb->destroy();
    EXPECT_EQ(g_deleted.load(), kRounds);
}

}  // namespace
