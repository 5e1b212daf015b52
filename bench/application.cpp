// The message loop's costs: posting and handling our own messages (beside a bare queue of
// callables, the least any loop must do), posting while X events are also being served, and the
// real period of the 1 ms timer. Needs an X display (run it under xvfb-run).

#include "platform/Application.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>

namespace {

using namespace vantor;

constexpr int kBatch = 1000;  // messages per iteration

bool DisplayAvailable(benchmark::State& state) {
    try {
        Application().Initialize();
        return true;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
}

void BM_PostedMessages(benchmark::State& state) {
    if (!DisplayAvailable(state)) return;
    int64_t handled = 0;
    TMessageWindow window([&](TMessage&) { ++handled; });
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) Application().PostMessage(window.Handle(), WM_USER, i);
        Application().ProcessMessages();
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostedMessages);

// One message at a time through the whole loop pass, as the cadencer's reposted tick does.
void BM_PostedMessageRoundTrip(benchmark::State& state) {
    if (!DisplayAvailable(state)) return;
    int64_t handled = 0;
    TMessageWindow window([&](TMessage&) { ++handled; });
    for (auto _ : state) {
        Application().PostMessage(window.Handle(), WM_USER);
        Application().ProcessMessages();
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostedMessageRoundTrip);

// Baseline: a deque of messages handed to a std::function, nothing else.
void BM_BareQueueBaseline(benchmark::State& state) {
    int64_t handled = 0;
    std::function<void(TMessage&)> handler = [&](TMessage&) { ++handled; };
    std::deque<TMessage> queue;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            TMessage m;
            m.Msg = WM_USER;
            m.WParam = i;
            m.Time = GetTickCount();
            queue.push_back(m);
        }
        while (!queue.empty()) {
            TMessage m = queue.front();
            queue.pop_front();
            handler(m);
        }
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareQueueBaseline);

// The real time between two WM_TIMER of a 1 ms timer while the loop waits in poll().
void BM_OneMillisecondTimer(benchmark::State& state) {
    if (!DisplayAvailable(state)) return;
    int ticks = 0;
    TMessageWindow window([&](TMessage& m) {
        if (m.Msg == WM_TIMER) ++ticks;
    });
    Application().SetTimer(window.Handle(), 1, 1);
    for (auto _ : state) {
        int target = ticks + 1;
        auto start = std::chrono::steady_clock::now();
        while (ticks < target) Application().HandleMessage();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    Application().KillTimer(window.Handle(), 1);
}
BENCHMARK(BM_OneMillisecondTimer)->UseManualTime()->Iterations(500);

} // namespace

BENCHMARK_MAIN();
