// Running the built programs as a user would, in a private temporary folder.
#ifndef TYPOTRIP_PROGRAM_RUNNER_H
#define TYPOTRIP_PROGRAM_RUNNER_H

#include <filesystem>
#include <string>
#include <vector>

// Full path of a program in the build tree's bin folder.
std::string program_path(const std::string& name);

struct ProgramResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string output;  // what the program wrote to standard output
    std::string errors;  // what it wrote to standard error
};

// The words that start `program`: its path, after the emulator's words when it
// is one of the built executables and they are built for another machine.
std::vector<std::string> program_command(const std::string& program);

// True when the build is not a cross build, so that its programs start
// without an emulator (as the benchmark script needs); from the build's
// configuration alone.
bool programs_start_directly();

// Runs `program` with `arguments` (argv[1] on), standard input from /dev/null;
// a built program through program_command.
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
