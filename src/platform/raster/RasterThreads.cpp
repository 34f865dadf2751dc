#include "platform/raster/RasterThreads.h"

#include <algorithm>

RasterThreads::RasterThreads(int count)
    : bins(static_cast<size_t>(std::max(1, count))), count_(std::max(1, count))
{
    threads_.reserve(static_cast<size_t>(count_ - 1));
    for (int i = 1; i < count_; ++i)
        threads_.emplace_back([this, i] { Work(i); });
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
        job(context, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        pending_ = count_ - 1;
        ++generation_;
    }
    start_.notify_all();
    job(context, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void RasterThreads::Work(int index)
{
    uint64_t seen = 0;
    for (;;) {
        Job job;
        void* context;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            job = job_;
            context = context_;
        }
        job(context, index);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0)
            done_.notify_one();
    }
}
