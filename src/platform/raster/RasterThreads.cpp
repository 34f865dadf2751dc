#include "platform/raster/RasterThreads.h"

#include <algorithm>
#include <cerrno>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Every this many frames a neighbour of the quickest width is tried, wider and narrower in turn.
constexpr uint64_t kTrialFrames = 8;

// How much lower than the thread that made it a worker runs. The caller makes the frame's draws while
// the workers draw the batches it has handed over, and nothing can draw what is not made yet: when the
// machine has fewer processors free than threads want one, the caller keeps its processor and the
// workers take what is left.
constexpr int kWorkerNiceness = 4;

void LowerThisThread()
{
#if defined(__linux__)
    // Each thread has its own nice value under Linux, set through its thread id.
    const auto self = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        setpriority(PRIO_PROCESS, self, now + kWorkerNiceness);
#endif
}

} // namespace

RasterThreads::RasterThreads(int count)
    : count_(std::max(1, count)), width_(std::max(1, count))
{
    for (int w = count_; w > 1; w = (w + 1) / 2)
        widths_.push_back(w);
    widths_.push_back(1);
    rates_.assign(widths_.size(), 0.0);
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

void RasterThreads::Measured(int width, double seconds, double work)
{
    if (fixedWidth_ > 0 || !(work > 0.0) || !(seconds >= 0.0))
        return;
    const auto at = std::find(widths_.begin(), widths_.end(), width);
    if (at == widths_.end())
        return;
    const size_t level = static_cast<size_t>(at - widths_.begin());
    const double rate = seconds / work;
    const auto quickest = [this] {
        size_t best = 0;
        for (size_t k = 0; k < rates_.size(); ++k)
            if (rates_[k] > 0.0 && (rates_[best] <= 0.0 || rates_[k] < rates_[best]))
                best = k;
        return best;
    };
    // The width drawn frame after frame keeps a running mean; a trial of another replaces what was
    // known of it, which may be old: the load changes.
    if (level == quickest() && rates_[level] > 0.0)
        rates_[level] = 0.5 * rates_[level] + 0.5 * rate;
    else
        rates_[level] = rate;
    ++frames_;
    const size_t best = quickest();
    size_t next = best;
    if (frames_ % kTrialFrames == 0) {
        const bool wider = (frames_ / kTrialFrames) % 2 == 0;
        if (wider && best > 0)
            next = best - 1;
        else if (!wider && best + 1 < widths_.size())
            next = best + 1;
    }
    width_.store(widths_[next], std::memory_order_relaxed);
}

void RasterThreads::FixWidth(int width)
{
    fixedWidth_ = std::clamp(width, 0, count_);
    if (fixedWidth_ > 0)
        width_.store(fixedWidth_, std::memory_order_relaxed);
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
        joined_ = 0;
    }
    const int wanted = Width() - 1;
    if (wanted >= count_ - 1) {
        start_.notify_all();
    } else {
        for (int i = 0; i < wanted; ++i)
            start_.notify_one();
    }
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
    LowerThisThread();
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
            // A narrower frame leaves the rest of the workers asleep.
            if (joined_ >= Width() - 1)
                continue;
            ++joined_;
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
