/*
 * Fits queued bounding spheres both on one worker thread and on the thread calling Finish. The job
 * list, the claim and done flags, the first failure and the stop flag are shared under one mutex,
 * and one condition variable is signalled after every change. Work claims jobs from the front and
 * Finish claims them from the back, so each job is fitted by exactly one thread. Finish then waits
 * for every job to be done, collects the results in Add order, clears the list and stops the
 * worker so a later Add starts a new one.
 */
#include "exporter/sphere_queue.h"

#include <system_error>
#include <utility>

SphereQueue::~SphereQueue() { StopWorker(); }

void SphereQueue::Add(std::vector<Float3> positions, std::uint64_t where)
{
    auto job = std::make_unique<Job>();
    job->positions = std::move(positions);
    job->fitted.where = where;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Jobs are held by unique_ptr, so a Job pointer from Claim stays valid while Fit runs
        // outside the lock and Add grows the vector.
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
    // After StopWorker joins, the thread is no longer joinable, so the next Add after a Finish
    // starts a fresh worker.
    if (worker_.joinable())
        return;
    try {
        worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: Finish fits every sphere on its own.
    }
}

SphereQueue::Job* SphereQueue::Claim(bool from_back)
{
    // next_unclaimed_ only moves forward. For example, with jobs 0 to 4, the worker holding 0 and
    // 1, and Finish holding 4, it stops at 2: the worker next takes 2 and Finish takes 3.
    while (next_unclaimed_ < jobs_.size() && jobs_[next_unclaimed_]->claimed)
        ++next_unclaimed_;
    if (next_unclaimed_ == jobs_.size())
        return nullptr;
    Job* job = nullptr;
    if (!from_back) {
        job = jobs_[next_unclaimed_].get();
    } else {
        for (std::size_t i = jobs_.size(); i > next_unclaimed_ && !job; --i)
            if (!jobs_[i - 1]->claimed)
                job = jobs_[i - 1].get();
    }
    job->claimed = true;
    return job;
}

void SphereQueue::Fit(Job& job)
{
    BoundingSphere sphere;
    std::exception_ptr failure;
    try {
        sphere = FitBoundingSphere(job.positions);
    } catch (...) {  // out of memory on the worker: Finish throws it on the export's thread
        failure = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The result and done are written under the lock that Finish's wait reads them with.
        // Positions are freed as soon as the job is done.
        job.fitted.sphere = sphere;
        if (failure && !failure_)
            failure_ = failure;
        job.done = true;
        job.positions = {};
    }
    changed_.notify_all();
}

void SphereQueue::Work()
{
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The claim happens inside the predicate, under the lock. Once stopping_ is set, Claim
            // is not called, so jobs still waiting are left unfitted.
            changed_.wait(lock, [&] { return stopping_ || (job = Claim(false)) != nullptr; });
            if (!job)
                return;  // stopping
        }
        Fit(*job);
    }
}

std::vector<SphereQueue::Fitted> SphereQueue::Finish()
{
    for (;;) {
        Job* job = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job = Claim(true);
        }
        if (!job)
            break;
        Fit(*job);
    }
    std::vector<Fitted> fitted;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Jobs the worker claimed but has not finished are waited for here. Each Fit notifies,
        // which wakes this check.
        changed_.wait(lock, [&] {
            for (const auto& job : jobs_)
                if (!job->done)
                    return false;
            return true;
        });
        fitted.reserve(jobs_.size());
        for (const auto& job : jobs_)
            fitted.push_back(job->fitted);
        jobs_.clear();
        next_unclaimed_ = 0;
    }
    // The list is already cleared, so the worker, woken by stopping_, finds nothing and returns.
    StopWorker();
    // exchange clears the stored failure, so a reused queue starts clean. The first failure is
    // rethrown only after the worker has stopped.
    if (std::exception_ptr failure = std::exchange(failure_, nullptr))
        std::rethrow_exception(failure);
    return fitted;
}

void SphereQueue::StopWorker()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
    const std::lock_guard<std::mutex> lock(mutex_);
    // stopping_ is reset so a later Add's worker does not exit at once. The destructor takes the
    // same path, which waits only for the job being fitted.
    stopping_ = false;
}
