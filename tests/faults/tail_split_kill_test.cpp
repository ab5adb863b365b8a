// tail-split killed at random moments while it moves a large payload, and at
// moments of the copy itself: after every kill the payload is still whole
// somewhere. Either the source has all of its bytes, or the output holds the
// whole payload and the source is cut exactly where the payload began.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_deadline.h"
#include "support/program_runner.h"
#include "support/trailed_block.h"
#include "tail_split.h"

extern char** environ;

namespace {

constexpr std::size_t PREFIX_SIZE = std::size_t{1} << 20;
constexpr std::size_t PAYLOAD_SIZE = std::size_t{40} << 20; // hundreds of buffers to copy
constexpr int TIMED_RUNS = 2;
constexpr int KILL_RUNS = 12;
constexpr std::uint32_t KILL_SEED = 20240707;
// Kill moments are drawn up to a little past the time an uninterrupted split
// takes, so that some runs die in the final sync and cut, and some finish.
constexpr double KILL_SPAN = 1.5;
// Further kills come once the output has grown past these parts of the
// payload, so that some kills certainly land in the middle of the copy.
constexpr double COPIED_PARTS[] = {0.25, 0.5, 0.75};

// Where two byte strings first differ, for a message that does not print them.
std::string difference(const std::string& got, const std::string& expected) {
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    if (at == got.size() && at == expected.size())
        return "identical";
    return "first difference at byte " + std::to_string(at) + " (" + std::to_string(got.size()) + " bytes, " +
           std::to_string(expected.size()) + " expected)";
}

pid_t start(const std::string& program, const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    std::vector<std::string> words = {program}; // program_path's wrapper starts it through the emulator where needed
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    return pid;
}

int wait_for(pid_t pid) { return exit_status_of(wait_child(pid, "tail-split")); }

// Kills the program once `file` holds at least `size` bytes, unless it has
// finished before; returns its status either way. A program that does
// neither within the deadline fails the test.
int kill_once_grown(pid_t pid, const std::string& file, std::uintmax_t size) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CHILD_DEADLINE_SECONDS);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return exit_status_of(status);
        std::error_code error;
        const std::uintmax_t grown = std::filesystem::file_size(file, error);
        if (!error && grown >= size)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            wait_for(pid);
            throw std::runtime_error("tail-split neither ended nor wrote " + std::to_string(size) + " bytes within " +
                                     std::to_string(CHILD_DEADLINE_SECONDS) + " s; killed");
        }
    }
    kill(pid, SIGKILL);
    return wait_for(pid);
}

TEST(TailSplitKill, TheKilledSplitNeverLosesThePayload) {
    TempDir dir;
    const std::string source = dir.file("source");
    const std::string output = dir.file("output");
    const std::string prefix = pattern(PREFIX_SIZE, 1);
    const std::string payload = pattern(PAYLOAD_SIZE, 2);
    const std::string whole = prefix + payload + length_field(static_cast<std::uint32_t>(PAYLOAD_SIZE));
    const std::string program = program_path("tail-split");

    const auto prepare = [&] {
        write_file(source, whole);
        write_file(output, "left from an earlier run");
    };
    // Splits without a kill: they work, and they show how long one takes in
    // the same conditions as the killed ones (syncing varies, so take the
    // longest).
    std::chrono::steady_clock::duration split_time{};
    for (int run = 0; run < TIMED_RUNS; ++run) {
        prepare();
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(wait_for(start(program, {source, output})), TAIL_SPLIT_STATUS_DONE);
        split_time = std::max(split_time, std::chrono::steady_clock::now() - begin);
        ASSERT_TRUE(read_file(source) == prefix) << difference(read_file(source), prefix);
        ASSERT_TRUE(read_file(output) == payload) << difference(read_file(output), payload);
    }

    int before_cut = 0;
    int mid_copy = 0; // killed before the cut with part of the payload in the output
    int after_cut = 0;
    const auto check = [&](int status) {
        const std::string kept = read_file(source);
        const std::string moved = read_file(output);
        if (kept.size() == whole.size()) {
            EXPECT_TRUE(kept == whole) << "the source changed: " << difference(kept, whole);
            EXPECT_NE(status, TAIL_SPLIT_STATUS_DONE) << "the split finished but the source was not cut";
            ++before_cut;
            mid_copy += moved.size() < payload.size() && payload.starts_with(moved) && !moved.empty();
        } else {
            EXPECT_TRUE(kept == prefix) << "the source is not cut exactly: " << difference(kept, prefix);
            EXPECT_TRUE(moved == payload)
                << "the source is cut but the output lacks the payload: " << difference(moved, payload);
            ++after_cut;
        }
    };

    std::mt19937 random(KILL_SEED);
    std::uniform_real_distribution<double> moment(0.0, KILL_SPAN);
    for (int run = 0; run < KILL_RUNS; ++run) {
        prepare();
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(split_time * moment(random));
        const pid_t pid = start(program, {source, output});
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        const int status = wait_for(pid);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(delay.count()) + " us, status " +
                     std::to_string(status));
        check(status);
    }
    for (const double part : COPIED_PARTS) {
        prepare();
        const auto size = static_cast<std::uintmax_t>(part * PAYLOAD_SIZE);
        const int status = kill_once_grown(start(program, {source, output}), output, size);
        SCOPED_TRACE("killed once the output held " + std::to_string(size) + " bytes, status " +
                     std::to_string(status));
        check(status);
    }
    EXPECT_GT(mid_copy, 0) << "no kill landed in the middle of the copy";
    RecordProperty("killed_before_the_cut", before_cut);
    RecordProperty("killed_in_the_copy", mid_copy);
    RecordProperty("cut_before_the_kill", after_cut);
}

} // namespace
