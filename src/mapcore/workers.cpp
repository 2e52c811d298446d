#include "workers.h"
#include "logging.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace mapcontrol::workers {

namespace {
std::atomic<Fault> injected{Fault::None};
} // namespace

struct Pool {
    std::mutex mutex;
    std::condition_variable wake; // workers: a job was queued, or the pool ends
    std::condition_variable done; // waiters: a job ended
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::thread> threads;
    int idle = 0;
    bool stopping = false;
    const int maxThreads = int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));

    ~Pool()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            for (const std::shared_ptr<Job> &job : queue)
                job->m_state = Job::State::Dropped;
            queue.clear();
        }
        wake.notify_all();
        done.notify_all();
        for (std::thread &t : threads)
            t.join();
    }

    std::shared_ptr<Job> start(std::function<void()> task)
    {
        auto job = std::make_shared<Job>(std::move(task));
        std::unique_lock lock(mutex);
        if (stopping)
            return nullptr;
        const bool injectedFailure = injected.load() == Fault::StartFails; // as if no thread were left
        if (injectedFailure || (idle == 0 && int(threads.size()) < maxThreads)) {
            try {
                if (injectedFailure)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                threads.emplace_back([this] { work(); });
            } catch (const std::system_error &e) {
                qCWarning(lcMapControl,
                          "no worker thread could be started (%s): the work runs on the calling thread",
                          e.what());
                // Threads started earlier take the job up in time, or its waiter runs it.
                if (threads.empty() || injectedFailure)
                    return nullptr;
            }
        }
        queue.push_back(job);
        lock.unlock();
        wake.notify_one();
        return job;
    }

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            --idle;
            if (stopping)
                return;
            std::shared_ptr<Job> job = std::move(queue.front());
            queue.pop_front();
            job->m_state = Job::State::Running;
            lock.unlock();
            bool ok = true;
            try {
                if (injected.load() == Fault::TaskThrows)
                    throw std::runtime_error("injected failure");
                job->m_task();
            } catch (const std::exception &e) {
                ok = false;
                qCWarning(lcMapControl,
                          "work failed on its worker thread (%s): the calling thread does it again",
                          e.what());
            } catch (...) {
                ok = false;
                qCWarning(lcMapControl, "work failed on its worker thread: the calling thread does it again");
            }
            lock.lock();
            job->m_state = ok ? Job::State::Done : Job::State::Failed;
            job->m_task = nullptr; // what it holds goes now, not with the last handle
            done.notify_all();
        }
    }

    // Takes `job` out of the queue if no worker has it yet.
    bool takeBack(Job *job)
    {
        const auto it =
            std::find_if(queue.begin(), queue.end(), [job](const auto &j) { return j.get() == job; });
        if (it == queue.end())
            return false;
        queue.erase(it);
        return true;
    }
};

namespace {
Pool &pool()
{
    static Pool p;
    return p;
}
} // namespace

std::shared_ptr<Job> start(std::function<void()> task)
{
    return pool().start(std::move(task));
}

bool Job::wait()
{
    Pool &p = pool();
    std::unique_lock lock(p.mutex);
    if (m_state == State::Queued && p.takeBack(this)) {
        m_state = State::Running;
        lock.unlock();
        std::function<void()> task = std::move(m_task);
        const auto finish = [&](State state) {
            lock.lock();
            m_state = state;
            p.done.notify_all();
        };
        try {
            task(); // the caller's own work now: its failures are the caller's
        } catch (...) {
            finish(State::Failed);
            throw;
        }
        finish(State::Done);
        return true;
    }
    p.done.wait(lock, [this] { return m_state != State::Running && m_state != State::Queued; });
    return m_state == State::Done;
}

void Job::cancel()
{
    Pool &p = pool();
    std::unique_lock lock(p.mutex);
    if (m_state == State::Queued && p.takeBack(this)) {
        m_state = State::Dropped;
        m_task = nullptr;
        return;
    }
    p.done.wait(lock, [this] { return m_state != State::Running && m_state != State::Queued; });
}

void injectFault(Fault fault)
{
    injected.store(fault);
}

QThreadPool &waitingThreads()
{
    // Never deleted: tasks may still run while the program ends.
    static QThreadPool *threads = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *threads;
}

} // namespace mapcontrol::workers
