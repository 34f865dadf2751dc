// A small pool of threads that draw parts of the same frame together: made once and kept, each job
// runs on every thread of the pool at once (the caller's own thread is one of them), and the call
// returns when all have finished, so a draw call is complete when it returns.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class RasterThreads {
public:
    // count threads in all, the caller's included; at least one.
    explicit RasterThreads(int count);
    ~RasterThreads();
    RasterThreads(const RasterThreads&) = delete;
    RasterThreads& operator=(const RasterThreads&) = delete;

    int Count() const { return count_; }

    // Calls fn(i) once for every i in 0..Count()-1, each on its own thread; the caller runs 0.
    template <class Fn>
    void Run(Fn& fn)
    {
        RunJob([](void* context, int index) { (*static_cast<Fn*>(context))(index); }, &fn);
    }

    // Lists of triangle numbers, one per thread, kept between draws so that binning allocates nothing.
    std::vector<std::vector<uint32_t>> bins;

private:
    using Job = void (*)(void* context, int index);
    void RunJob(Job job, void* context);
    void Work(int index);

    int count_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    Job job_ = nullptr;
    void* context_ = nullptr;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
