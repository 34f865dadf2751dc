// A small pool of threads that draw parts of the same frame together, made once and kept. A job is
// run by every worker that wakes while it is open (and by the caller, with Run); it shares its work
// out itself (an atomic counter of parts), so a worker that the machine is slow to wake costs
// nothing: the others take its parts. Run returns when the job is done, so a draw is complete when
// it returns; Start and Join leave the caller free in between, to make more work for the job.
// Workers wait for a job blocked on a condition, never spinning.
//
// On a busy machine a worker may wait long for a processor, and the frame waits for the part it
// took: fewer threads can then draw a frame sooner than all of them. The pool keeps the time per
// unit of work of the frames drawn with each width (all threads, half, a quarter... one), draws with
// the width that was quickest, and now and then tries a neighbouring width again, since the load
// changes. So the frame on all threads is not slower than on one for long.
// The workers also run a little below the priority of the thread that made the pool: on a busy
// machine the caller, which makes the draws, keeps its processor before they do.
#pragma once
#include <atomic>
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

    // How many threads (the caller's included) draw the next frame; with one, the caller draws
    // alone, without bands.
    int Width() const { return width_.load(std::memory_order_relaxed); }
    // A frame drawn with the given width took seconds for work (any measure proportional to its
    // pixels and triangles); picks the width of the next frame.
    void Measured(int width, double seconds, double work);
    // Keeps the width from now on (tests); 0 lets the pool choose again.
    void FixWidth(int width);

    // Calls fn() on the caller and on the workers that join in time; returns when every call has
    // returned. fn takes parts of the work until none is left.
    template <class Fn>
    void Run(Fn& fn)
    {
        RunJob([](void* context) { (*static_cast<Fn*>(context))(); }, &fn);
    }

    // Opens fn() to the workers alone and returns at once; Join closes it and returns when every
    // call has returned. fn must keep until then, and find its end by itself (a worker that wakes
    // after the last part was taken finds nothing to do). One job at a time.
    template <class Fn>
    void Start(Fn& fn)
    {
        Open([](void* context) { (*static_cast<Fn*>(context))(); }, &fn);
    }
    void Join();

private:
    using Job = void (*)(void* context);
    void RunJob(Job job, void* context);
    void Open(Job job, void* context);
    void Work();

    int count_;
    // The widths tried: all threads, then about half as many each, down to one.
    std::vector<int> widths_;
    std::vector<double> rates_;  // seconds per unit of work, a running mean per width (0: not yet)
    std::atomic<int> width_;
    int fixedWidth_ = 0;
    uint64_t frames_ = 0;
    int joined_ = 0; // workers in the current job, at most width - 1
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    Job job_ = nullptr;
    void* context_ = nullptr;
    uint64_t generation_ = 0;
    bool open_ = false; // workers may still join the current job
    int active_ = 0;    // workers inside the current job
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
