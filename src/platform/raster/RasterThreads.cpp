#include "platform/raster/RasterThreads.h"

#include <algorithm>

RasterThreads::RasterThreads(int count)
    : count_(std::max(1, count))
{
    threads_.reserve(static_cast<size_t>(count_ - 1));
    for (int i = 1; i < count_; ++i)
        threads_.emplace_back([this] { Work(); });
}

RasterThreads::~RasterThreads()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void RasterThreads::RunJob(Job job, void* context)
{
    if (count_ == 1) {
        job(context);
        return;
    }
    Open(job, context);
    job(context);
    Join();
}

void RasterThreads::Open(Job job, void* context)
{
    if (count_ == 1)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        ++generation_;
        open_ = true;
    }
    start_.notify_all();
}

void RasterThreads::Join()
{
    if (count_ == 1)
        return;
    // All parts are taken; workers that have not joined yet must not reach the job any more.
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    done_.wait(lock, [this] { return active_ == 0; });
}

void RasterThreads::Work()
{
    uint64_t seen = 0;
    for (;;) {
        Job job;
        void* context;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || (open_ && generation_ != seen); });
            if (stopping_)
                return;
            seen = generation_;
            ++active_;
            job = job_;
            context = context_;
        }
        job(context);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--active_ == 0 && !open_)
            done_.notify_one();
    }
}
