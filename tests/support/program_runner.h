// Running the built programs as a user would, in a private temporary folder.
#ifndef TYPOTRIP_PROGRAM_RUNNER_H
#define TYPOTRIP_PROGRAM_RUNNER_H

#include <filesystem>
#include <string>
#include <vector>

// Full path of a program in the folder the tests start the built programs
// from: the build tree's bin folder, or in a cross build the folder of
// wrappers beside it that start each program through the emulator (and
// holds copies of the scripts, which then start the wrappers).
std::string program_path(const std::string& name);

struct ProgramResult {
    int status = -1;    // exit status, or 128 + signal number
    std::string output; // what the program wrote to standard output
    std::string errors; // what it wrote to standard error
};

// Runs `program` with `arguments` (argv[1] on), standard input from /dev/null,
// in a process group of its own; throws when it has not ended within
// CHILD_DEADLINE_SECONDS (child_deadline.h), after killing that group.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments);

// True when strace is installed, for the tests that watch system calls.
bool strace_available();

// Runs a built program like run_program, under strace -f -qq with `options`
// (the calls to trace, -P, -y, -e inject=...), and gives what strace wrote
// of the calls it traced, one line a call, in order.
ProgramResult run_program_traced(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& options, std::string& trace);

// Runs a built program like run_program, under strace, and gives the results
// of its write calls in order: the sizes of the pieces it wrote.
ProgramResult run_program_counting_writes(const std::string& program, const std::vector<std::string>& arguments,
                                          std::vector<std::string>& write_results);

// A folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

#endif
