/*
 * Runs handed-off work on one of two Qt thread pools owned by the Threads object in force, and
 * lets the caller take back work no thread has begun. Threads::start wraps each task in a Runner
 * queued on the pool and records the Job in the owner's set. The Runner moves the job from Queued
 * to Running, or to Dropped once the owner is ending. Job::ended records the final state, wakes
 * waiters and removes the job from that set. Job::wait and Job::cancel either pull the Runner back
 * out of the queue or block until the state is final.
 */
#include "workers.h"
#include "logging.h"
#include "remote.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace mapcontrol::workers {

namespace {
// Recursive because current() holds it while constructing a Threads whose own constructor locks it
// again.
std::recursive_mutex g_currentMutex; // current() makes one under it
Threads *g_current = nullptr;
// Set only when current() had to make an owner; that owner's destructor clears it, so the post
// routine then deletes nothing.
Threads *g_madeOnFirstUse = nullptr;
} // namespace

// A job in its pool's queue; deleted by the pool once it ran, or by whoever took it back.
class Runner : public QRunnable {
public:
    explicit Runner(std::shared_ptr<Job> job) : m_job(std::move(job)) {}

    void run() override
    {
        Job &job = *m_job;
        std::function<void(const std::atomic<bool> &)> task;
        {
            const std::lock_guard lock(job.m_mutex);
            if (job.m_state != Job::State::Queued)
                return;
            // With m_runner cleared, takeBack() refuses, so wait() and cancel() fall through to
            // waiting on m_ended.
            job.m_runner = nullptr;
            if (job.m_owner->m_ending) {
                job.m_state = Job::State::Dropped;
                job.m_task = nullptr;
            } else {
                job.m_state = Job::State::Running;
                task = std::move(job.m_task);
            }
        }
        // ended() is called outside the lock because it takes m_mutex itself.
        if (!task) {
            job.ended(Job::State::Dropped);
            return;
        }
        bool ok = true;
        try {
            // The test fault goes through the same catch path as a real failure, so the job ends
            // Failed and wait() returns false.
            if (job.m_owner->m_options.fault == Fault::TaskThrows)
                throw std::runtime_error("injected failure");
            task(job.m_cancel);
        } catch (const std::exception &e) {
            ok = false;
            qCWarning(lcMapControl, "work failed on its worker thread (%s): the calling thread does it again",
                      e.what());
        } catch (...) {
            ok = false;
            qCWarning(lcMapControl, "work failed on its worker thread: the calling thread does it again");
        }
        task = nullptr; // what it holds goes now, not with the last handle
        job.ended(ok ? Job::State::Done : Job::State::Failed);
    }

private:
    std::shared_ptr<Job> m_job;
};

Threads::Threads(Options options)
    : m_options(options), m_workers(std::make_unique<QThreadPool>()), m_waiting(std::make_unique<QThreadPool>())
{
    // Hardware threads clamped to 2..4: 8 cores give 4 workers, 1 core gives 2; idle waiting
    // threads are let go after 30 s.
    m_workers->setMaxThreadCount(int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)));
    m_waiting->setMaxThreadCount(4);
    m_waiting->setExpiryTimeout(30000);
    const std::lock_guard lock(g_currentMutex);
    // The new owner becomes current and remembers the previous one for its destructor.
    m_before = g_current;
    g_current = this;
}

Threads::~Threads()
{
    {
        const std::lock_guard lock(g_currentMutex);
        if (g_current == this)
            g_current = m_before;
        if (g_madeOnFirstUse == this)
            g_madeOnFirstUse = nullptr;
    }
    // Set before the cancel flags, so a Runner picked up from now on drops its task instead of
    // starting it; queued runners still run during waitForDone() but end at once as Dropped.
    m_ending = true;
    {
        const std::lock_guard lock(m_mutex);
        for (Job *job : m_jobs)
            job->m_cancel = true;
    }
    // Waits with no time limit for every worker task; running tasks see the cancel flag set just
    // above.
    m_workers->waitForDone();
    // A read that hangs on a server holds its thread until GDAL's time-out; the program does
    // not wait for that but cuts the connections, and the read ends as with a lost network.
    if (!m_waiting->waitForDone(m_options.patienceMs)) {
        qCInfo(lcMapControl, "network reads still under way at the end: their connections are cut");
        // Connections are cut again after each 200 ms wait, for at most 30 s in all.
        const QDeadlineTimer deadline(30000);
        do
            remote::cutAll();
        while (!m_waiting->waitForDone(200) && !deadline.hasExpired());
        if (!m_waiting->waitForDone(0)) {
            // Its threads stay; deleting the pool would wait for them.
            qCWarning(lcMapControl, "work on the waiting threads did not end");
            (void)m_waiting.release();
        }
    }
}

// Returns the owner in force, or makes one that becomes current through its own constructor; only
// when an application object exists is a post routine added to delete it as the application ends.
Threads &Threads::current()
{
    const std::lock_guard lock(g_currentMutex);
    if (g_current)
        return *g_current;
    auto *made = new Threads;
    g_madeOnFirstUse = made;
    if (QCoreApplication::instance()) {
        qAddPostRoutine([] {
            Threads *t = nullptr;
            {
                const std::lock_guard held(g_currentMutex);
                t = g_madeOnFirstUse;
            }
            delete t;
        });
    }
    return *made;
}

std::shared_ptr<Job> Threads::start(std::function<void(const std::atomic<bool> &)> task, QThreadPool &pool)
{
    if (m_ending)
        return nullptr;
    if (m_options.fault == Fault::StartFails) { // as if no thread were left
        qCWarning(lcMapControl, "no worker thread could be started (%s): the work runs on the calling thread",
                  "injected failure");
        return nullptr;
    }
    // The job goes into m_jobs before pool.start(), so the destructor's cancel loop cannot miss a
    // job whose runner is already on a thread.
    auto job = std::make_shared<Job>(std::move(task));
    job->m_owner = this;
    job->m_pool = &pool;
    auto *runner = new Runner(job);
    job->m_runner = runner;
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.insert(job.get());
    }
    pool.start(runner);
    return job;
}

void Threads::forget(Job *job)
{
    const std::lock_guard lock(m_mutex);
    m_jobs.erase(job);
}

bool Job::takeBack()
{
    // Called with m_mutex held; tryTake() succeeds only while the runner is still in the queue, so
    // a runner a thread has picked up is never taken back.
    if (m_state != State::Queued || !m_runner || !m_pool->tryTake(m_runner))
        return false;
    // Taken out of the queue, the runner is ours: it goes once the lock is let go.
    return true;
}

void Job::ended(State state)
{
    Threads *owner = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        m_state = state;
        // Exchanging m_owner to null makes a second call skip forget(); the job's lock is let go
        // before forget() takes the owner's m_mutex.
        owner = std::exchange(m_owner, nullptr);
    }
    m_ended.notify_all();
    if (owner)
        owner->forget(this);
}

bool Job::wait()
{
    std::unique_lock lock(m_mutex);
    // Not yet taken by a thread: the caller runs the task here with the same cancel flag; a throw
    // ends the job Failed and reaches the caller.
    if (takeBack()) {
        QRunnable *runner = std::exchange(m_runner, nullptr);
        std::function<void(const std::atomic<bool> &)> task = std::move(m_task);
        m_state = State::Running;
        lock.unlock();
        delete runner;
        try {
            task(m_cancel); // the caller's own work now: its failures are the caller's
        } catch (...) {
            ended(State::Failed);
            throw;
        }
        ended(State::Done);
        return true;
    }
    // Otherwise block until a final state; Failed and Dropped both give false.
    m_ended.wait(lock, [this] { return m_state != State::Running && m_state != State::Queued; });
    return m_state == State::Done;
}

void Job::cancel()
{
    // Set before taking the lock so a task already running can see it while this call waits.
    m_cancel = true;
    std::unique_lock lock(m_mutex);
    if (takeBack()) {
        QRunnable *runner = std::exchange(m_runner, nullptr);
        m_task = nullptr;
        lock.unlock();
        delete runner;
        ended(State::Dropped);
        return;
    }
    m_ended.wait(lock, [this] { return m_state != State::Running && m_state != State::Queued; });
}

std::shared_ptr<Job> start(std::function<void()> task)
{
    Threads &threads = Threads::current();
    // The wrapped task ignores the cancel flag; it goes to the worker pool of the owner in force,
    // which current() makes if there is none.
    return threads.start([task = std::move(task)](const std::atomic<bool> &) { task(); }, threads.workers());
}

QThreadPool &waitingThreads()
{
    return Threads::current().waiting();
}

} // namespace mapcontrol::workers
