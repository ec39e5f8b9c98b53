// skymap-server on loopback: requests per second and latency percentiles of getStar for 1, 8 and
// 64 kept-alive clients, on SQLite and on PostgreSQL, alone and with 200 slow clients trickling
// request heads; the server's peak resident memory. Each case is one bounded run (2 s).
//   build/bench/server/bench_server [--benchmark_filter=Sqlite]
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server_harness.h"
#include "store.h"

namespace {

using namespace std::chrono_literals;
namespace t = skymap_server::testing;
using Clock = std::chrono::steady_clock;

constexpr auto kRun = 2s;
constexpr int kUsers = 500, kStarsPerUser = 10;  // 5000 stars: a reply holds 1000 others and 10 own

// A database filled once per backend.
std::string Fill(const std::string& where) {
    skymap_server::StoreStatus status;
    auto store = skymap_server::OpenStore(where, 1, status);
    if (!store) return {};
    for (int u = 0; u < kUsers; ++u)
        for (int s = 0; s < kStarsPerUser; ++s)
            store->AddStar({"user" + std::to_string(u), "星 " + std::to_string(u) + "-" + std::to_string(s),
                            "献给第 " + std::to_string(u) + " 位用户的星星", "Ori", 0.01 * (u % 2400), -80.0 + s * 16,
                            1 + s * 0.5});
    return where;
}

const std::string& Database(bool postgres) {
    static const std::string sqlite = Fill((t::Scratch("bench") / "stars.db").string());
    if (!postgres) return sqlite;
    static const std::string pg =
        t::PostgresCluster::Get().available() ? Fill(t::PostgresCluster::Get().NewDatabase()) : std::string();
    return pg;
}

double PeakMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_GetStar(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    const int clients = int(state.range(1)), slowClients = int(state.range(2));
    const std::string& db = Database(postgres);
    if (db.empty()) {
        state.SkipWithError(postgres ? "no PostgreSQL server binaries" : "cannot fill the database");
        return;
    }
    t::ServeProcess server({"--db", db, "--workers", "8", "--header-timeout", "30"});
    if (!server.running()) {
        state.SkipWithError("the server did not start");
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<int> slow;
        for (int i = 0; i < slowClients; ++i) {
            const int fd = t::Connect(server.port());
            if (fd >= 0 && t::SendAll(fd, "GET /star/getStar?uid=slow HTTP/1.1\r\n")) slow.push_back(fd);
        }
        std::thread trickle([&] {
            while (!stop.load()) {
                for (int fd : slow) t::SendAll(fd, "X: 1\r\n");
                std::this_thread::sleep_for(100ms);
            }
        });
        std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
        std::vector<int> failures(static_cast<size_t>(clients), 0);
        std::vector<std::thread> threads;
        const auto end = Clock::now() + kRun;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                const int fd = t::Connect(server.port());
                const std::string request =
                    "GET /star/getStar?uid=user" + std::to_string(c % kUsers) + " HTTP/1.1\r\nHost: bench\r\n\r\n";
                std::string rest;
                while (fd >= 0 && Clock::now() < end) {
                    const auto t0 = Clock::now();
                    if (!t::SendAll(fd, request) || t::ReadReply(fd, 10s, &rest).status != 200) {
                        ++failures[size_t(c)];
                        break;
                    }
                    latencies[size_t(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                }
                if (fd >= 0) ::close(fd);
            });
        }
        for (std::thread& th : threads) th.join();
        stop.store(true);
        trickle.join();
        for (int fd : slow) ::close(fd);
        std::vector<double> all;
        for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        const auto pct = [&](double p) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(p * all.size()))]; };
        int failed = 0;
        for (int f : failures) failed += f;
        state.counters["req_per_s"] = double(all.size()) / std::chrono::duration<double>(kRun).count();
        state.counters["p50_ms"] = pct(0.50);
        state.counters["p99_ms"] = pct(0.99);
        state.counters["failed"] = failed;
        state.counters["server_peak_MB"] = PeakMb(server.pid());
    }
}

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"pg", "clients", "slow"});
    for (int pg : {0, 1})
        for (int slow : {0, 200})
            for (int clients : {1, 8, 64}) b->Args({pg, clients, slow});
}
BENCHMARK(BM_GetStar)->Apply(Cases)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
