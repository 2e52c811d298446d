#pragma once

#include <functional>
#include <memory>

class QThreadPool;

// The map control's worker threads, started in one place: a few threads kept for the
// program's life take the work that loading and drawing hand off (the second half of a
// large file's records, coarser copies of dense lines, half of a dense frame). When no
// thread can be had, or the work fails on its thread, the caller does the work itself.
namespace mapcontrol::workers {

class Job;

// Hands `task` to a worker thread. Null when none could be started: the caller then runs the
// work on its own thread.
std::shared_ptr<Job> start(std::function<void()> task);

class Job {
public:
    // Returns once the task has run: on its worker, or here if no worker has taken it up yet.
    // False when it failed on the worker (an exception): the caller does the work again itself.
    bool wait();
    // Makes sure the task is not running any more: one not yet taken up never runs, a running
    // one is waited for. For owners of the data the task works on, before they go.
    void cancel();

    Job(std::function<void()> task) : m_task(std::move(task)) {}

private:
    friend struct Pool;
    enum class State { Queued, Running, Done, Failed, Dropped };
    std::function<void()> m_task;
    State m_state = State::Queued;
};

// Threads for work that waits rather than computes (a remote file opened, a layer drawn from
// the network), kept apart from the workers above so that waiting never holds up a draw.
// Nothing on the user-interface thread waits for work handed here: a busy pool only queues it.
QThreadPool &waitingThreads();

// For tests: make starting a worker thread fail, or every task fail on its worker.
enum class Fault { None, StartFails, TaskThrows };
void injectFault(Fault fault);

} // namespace mapcontrol::workers
