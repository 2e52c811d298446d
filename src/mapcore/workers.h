#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class QRunnable;
class QThreadPool;

// The program's threads, owned in one place: a few workers take the work that loading and
// drawing hand off (the second half of a large file's records, coarser copies of dense lines,
// half of a dense frame), and apart from them threads that wait rather than compute (a remote
// file opened, a layer drawn from the network, a large file read whole), so that waiting never
// holds up a draw. When no worker can be had, or the work fails on its worker, the caller does
// the work itself.
namespace mapcontrol::workers {

class Job;

// What can go wrong with a worker, for tests: starting one fails, or every task fails on it.
enum class Fault { None, StartFails, TaskThrows };

// Owns both pools. The program makes one in main(), ended before the application object so that
// work still under way finds the application it reports to; without one, the first use makes
// one that ends with the application object. The owner made last is the one in force.
class Threads {
public:
    struct Options {
        Fault fault = Fault::None;
        // How long the end waits for the waiting threads before it cuts their network reads.
        int patienceMs = 1500;
    };

    explicit Threads(Options options);
    Threads() : Threads(Options()) {}
    // Cancels the jobs, drops those not yet begun and waits for the rest (see remote::cutAll()
    // for reads that hang on a server).
    ~Threads();
    Threads(const Threads &) = delete;
    Threads &operator=(const Threads &) = delete;

    static Threads &current();

    QThreadPool &workers() { return *m_workers; }
    QThreadPool &waiting() { return *m_waiting; }

    // Hands `task` to a thread of `pool`; it gets the job's cancel flag, which cancel() and the
    // owner's end turn true. Null when no thread can be had: the caller then does the work.
    std::shared_ptr<Job> start(std::function<void(const std::atomic<bool> &cancel)> task, QThreadPool &pool);

private:
    friend class Job;
    friend class Runner;

    void forget(Job *job);

    Options m_options;
    Threads *m_before = nullptr; // in force again when this one ends
    std::unique_ptr<QThreadPool> m_workers;
    std::unique_ptr<QThreadPool> m_waiting;
    std::mutex m_mutex;
    std::set<Job *> m_jobs; // begun and not yet ended
    std::atomic<bool> m_ending{false};
};

class Job {
public:
    // Returns once the task has run: on its thread, or here if no thread has taken it up yet.
    // False when it failed on its thread (an exception) or was dropped at the end: the caller
    // then does the work again itself.
    bool wait();
    // Makes sure the task is not running any more: its cancel flag turns true, one not yet taken
    // up never runs, a running one is waited for. For owners of the data the task works on,
    // before they go.
    void cancel();

    explicit Job(std::function<void(const std::atomic<bool> &)> task) : m_task(std::move(task)) {}

private:
    friend class Threads;
    friend class Runner;
    enum class State { Queued, Running, Done, Failed, Dropped };

    // Under m_mutex: takes the task out of its pool's queue when no thread has it yet.
    bool takeBack();
    void ended(State state); // m_mutex not held

    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::function<void(const std::atomic<bool> &)> m_task;
    State m_state = State::Queued;
    std::atomic<bool> m_cancel{false};
    Threads *m_owner = nullptr;
    QThreadPool *m_pool = nullptr;
    QRunnable *m_runner = nullptr; // in m_pool's queue or running while Queued
};

// The owner's pools and a job on its worker pool (the older form of start()).
std::shared_ptr<Job> start(std::function<void()> task);
QThreadPool &waitingThreads();

} // namespace mapcontrol::workers
