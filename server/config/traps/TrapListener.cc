/*
 * Ties the trap threads' lifetimes together. Start brings up the dispatcher and log writer, opens
 * the port and then runs the receive loop on this object's own thread. Stop goes through the
 * processor, dispatcher, writer and receive loop in that order, and the destructor also joins the
 * thread before the members go.
 */
#include "server/config/traps/TrapListener.h"

#include "server/config/traps/TrapDispatcher.h"
#include "server/config/traps/TrapLogWriter.h"
#include "server/config/traps/TrapProcessor.h"

CTrapListener::CTrapListener(const std::string& logFolder, uint16_t trapPort, const CTrapQueueLimits& limits)
    : CThread(0),
      m_processor(std::make_unique<CTrapProcessor>()),
      m_dispatcher(std::make_unique<CTrapDispatcher>(*m_processor, limits)),
      m_logWriter(std::make_unique<CTrapLogWriter>(logFolder)),
      m_trapPort(trapPort)
{
    SetName("CTrapListener");
}

CTrapListener::~CTrapListener()
{
    Stop();
    Join();
}

void CTrapListener::SetServices(const CTrapServices& services)
{
    CTrapServices withLog = services;
    // Whatever log the caller set is replaced by the writer owned here.
    withLog.log = m_logWriter.get();
    m_processor->SetServices(withLog);
}

void CTrapListener::SetWaitLimit(std::chrono::milliseconds limit)
{
    m_dispatcher->SetWaitLimit(limit);
}

bool CTrapListener::Start(CSemaphoreObject* endSemaphore)
{
    // The consumers run before the port opens, so the first trap finds them.
    const bool dispatcher = m_dispatcher->CMessageThread::Start(&m_dispatcherEnd);
    const bool writer = m_logWriter->Start(&m_writerEnd);
    // One started consumer is enough for Stop to have work, even when Start fails.
    m_consumersStarted = dispatcher || writer;
    if (!dispatcher || !writer)
        return false;
    m_listening = m_dispatcher->OpenTrapPort(m_trapPort);
    if (!m_listening)
        return false;
    if (!CThread::Start(endSemaphore)) {
        m_dispatcher->Close();
        // Cleared so that Stop does not try to end a receive loop that never ran.
        m_listening = false;
        return false;
    }
    return true;
}

int CTrapListener::Run()
{
    m_dispatcher->StartTrapListener();
    return 0;
}

void CTrapListener::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // A handler waiting for the server's objects must not hold the stop up.
    m_processor->Shutdown();
    if (m_consumersStarted) {
        // A consumer that never started would not signal its semaphore, and the wait would not
        // end.
        if (!m_dispatcher->CMessageThread::IsNotStarted()) {
            m_dispatcher->Abort();
            m_dispatcherEnd.Wait();
        }
        // The writer ends after the dispatcher, so it is still there for lines logged by the last
        // trap handled.
        if (!m_logWriter->IsNotStarted()) {
            m_logWriter->Abort();
            m_writerEnd.Wait();
        }
    }
    if (m_listening)
        m_dispatcher->StopListening();
}
