#pragma once
// A small pool of worker threads that renders one transition step in bands of rows at once.
//
// The pool is made once per show and lives as long as the render loop that uses it. Each step
// is cut into bands of whole rows (of whole units of rows where the effect works in units); the calling thread and the workers take bands in turn until
// none is left, each band written by exactly one thread, and the call returns when every band
// is done. Then the step's one change of state (the random dissolve's draws) is made, on the
// calling thread. The bytes are those of TransitionEffect::RenderStep, whatever the thread
// count and whichever thread draws which band.

#include <cstdint>
#include <memory>
#include <vector>

#include "player/engine/pool_threads.h"
#include "player/engine/render_loop.h"
#include "player/engine/transition_effect.h"

namespace slide {

// Independent parts of one piece of work, each run once by some thread of a StepPool.
class PoolTasks {
public:
    virtual ~PoolTasks() = default;
    // Runs part `index`; parts run at the same time on different threads.
    virtual void RunTask(int32_t index) = 0;
};

class StepPool final : public StepRenderer {
public:
    // The most threads a step is split over.
    static constexpr int kMaxThreads = 8;
    // The number of cores, at most kMaxThreads; 1 when the machine has one core or does not say.
    static int DefaultThreadCount();

    // threadCount - 1 workers are started (fewer if the system cannot start them all); 1 (or
    // less) renders every step on the calling thread.
    explicit StepPool(int threadCount = DefaultThreadCount());
    ~StepPool() override;
    StepPool(const StepPool&) = delete;
    StepPool& operator=(const StepPool&) = delete;

    int ThreadCount() const { return static_cast<int>(workers_.size()) + 1; }

    void RenderStep(const TransitionEffect& step, const uint8_t* oldFrame, const uint8_t* newFrame,
                    uint8_t* outFrame) override;

    // Runs parts 0..count-1 of `tasks`, the calling thread and the workers taking parts in
    // turn, and returns when every part is done (on the calling thread alone without workers).
    void RunTasks(int32_t count, PoolTasks& tasks);

    // The first row of band `index` when `rows` rows are cut into `bands` bands of whole units
    // of `unit` rows (unit counts differ by at most one, the larger bands first; the last unit
    // may be cut short by the end of the frame).
    static int32_t BandStart(int32_t rows, int32_t bands, int32_t index, int32_t unit = 1);
    // How many bands a step of `rows` rows in units of `unit` rows is cut into on `threads`
    // threads: a few per thread, at most one per unit.
    static int32_t BandCount(int32_t rows, int32_t unit, int threads);

private:
    // A step's bands, or (tasks set) the parts of RunTasks.
    struct Job {
        PoolTasks* tasks = nullptr;
        const TransitionEffect* step = nullptr;
        const uint8_t* oldFrame = nullptr;
        const uint8_t* newFrame = nullptr;
        uint8_t* outFrame = nullptr;
        int32_t bands = 0;
        int32_t unit = 1;  // rows per unit; bands hold whole units
    };
    void WorkerLoop();
    // Hands `job` to the workers, takes parts of it too and returns when all are done.
    void RunJob(const Job& job);
    // Does parts of job `generation` until none is left; returns how many it did.
    int32_t TakeBands(uint64_t generation);

    std::vector<std::unique_ptr<PoolThread>> workers_;
    PoolMutex mutex_;
    PoolSignal wake_;  // a new job, or the end
    PoolSignal done_;  // a worker has finished its part of the job
    Job job_;
    uint64_t generation_ = 0;  // counts jobs, so each worker joins each job once
    int32_t nextBand_ = 0;     // under mutex_
    int32_t bandsDone_ = 0;    // under mutex_
    bool stopping_ = false;
};

}  // namespace slide
