#include "support/program_runner.h"

#include "support/child_deadline.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

std::string program_path(const std::string& name) { return std::string(TYPOTRIP_BIN_DIR) + "/" + name; }

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments) {
    TempDir capture;
    const std::string out_path = capture.file("stdout");
    const std::string err_path = capture.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // In a process group of its own, which a deadline ends as a whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);

    const int wait_status = wait_child(pid, program);
    ProgramResult result;
    result.status = exit_status_of(wait_status);
    result.output = read_file(out_path);
    result.errors = read_file(err_path);
    return result;
}

bool strace_available() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

ProgramResult run_program_traced(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& options, std::string& trace) {
    TempDir scratch;
    const std::string trace_file = scratch.file("trace");
    // In a sanitizer build the traced program goes without LeakSanitizer,
    // which cannot work under a tracer; other builds ignore the variable.
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    const std::string traced_options =
        std::string("ASAN_OPTIONS=") + (asan_options ? asan_options : "") + ":detect_leaks=0";
    std::vector<std::string> words = {traced_options, "strace", "-f", "-qq", "-o", trace_file};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    const ProgramResult result = run_program("/usr/bin/env", words);
    trace = read_file(trace_file);
    return result;
}

ProgramResult run_program_counting_writes(const std::string& program, const std::vector<std::string>& arguments,
                                          std::vector<std::string>& write_results) {
    std::string calls;
    const ProgramResult result = run_program_traced(program, arguments, {"-e", "trace=write"}, calls);
    write_results.clear();
    for (std::size_t at = 0; (at = calls.find(") = ", at)) != std::string::npos; at += 4)
        write_results.push_back(calls.substr(at + 4, calls.find('\n', at) - at - 4));
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "typotrip-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }
