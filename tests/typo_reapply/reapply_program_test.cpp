// typo-reapply as a user runs it: files, pipes and standard streams, the
// statuses of every failure with the destination left as it was, the one
// line on standard error past the script's limit, and the man page's round
// trip through sed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/texts.h"
#include "typo_reapply/reapply_oracle.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

class ReapplyProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(tmp);
        const char* old = std::getenv("TMPDIR");
        had_tmpdir = old != nullptr;
        if (had_tmpdir)
            old_tmpdir = old;
        setenv("TMPDIR", tmp.c_str(), 1);
        write_file(text, original);
        write_file(packed, packed_file(original));
        write_file(edited, edited_ascii);
    }
    void TearDown() override {
        EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary file was left in TMPDIR";
        if (had_tmpdir)
            setenv("TMPDIR", old_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // A shell in the test's folder; $REAPPLY starts the program, `traced`
    // runs a command under strace (without LeakSanitizer, which cannot work
    // under a tracer).
    ProgramResult shell(const std::string& script) {
        const std::string line =
            "cd " + quoted(dir.path().string()) + " || exit 99\nREAPPLY=" + quoted(program_path("typo-reapply")) +
            " PACK=" + quoted(program_path("typo-pack")) + " ASCII=" + quoted(program_path("typo-ascii")) +
            "\ntraced() { ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -f -qq \"$@\"; }\n" + script;
        return run_program("/bin/sh", {"-c", line});
    }
    ProgramResult reapply_program(const std::vector<std::string>& arguments) {
        return run_program(program_path("typo-reapply"), arguments);
    }
    std::string expected() { return reapply_text(typo_reapply::fast_match, original, edited_ascii).text; }

    TempDir dir;
    const std::string tmp = dir.file("tmp");
    const std::string text = dir.file("text");
    const std::string packed = dir.file("packed");
    const std::string edited = dir.file("edited");
    const std::string out = dir.file("out");
    const std::string original = prose_text(3, 150000);
    const std::string edited_ascii = [this] {
        std::string e = render_directly(original).ascii;
        e.insert(e.size() / 3, " a new sentence with <\"quotes\"> -- and more. ");
        e.erase(e.size() / 2, 300);
        return e;
    }();
    bool had_tmpdir = false;
    std::string old_tmpdir;
};

TEST_F(ReapplyProgram, WritesWhatTheMatchingGivesFromFilesPipesAndStandardStreams) {
    const std::string want = expected();
    const char* const scripts[] = {
        "$REAPPLY packed edited out",
        "cat packed | $REAPPLY - edited out",
        "cat edited | $REAPPLY packed - out",
        "$REAPPLY packed edited - > out",
        "$REAPPLY -- packed edited out",
        // Standard input read from where it stands.
        "(printf 'junk!' && cat packed) > pre && { dd bs=5 count=1 of=/dev/null 2>/dev/null; $REAPPLY - edited out; } "
        "< pre; "
        "s=$?; rm -f pre; exit $s",
        "(printf 'junk!' && cat edited) > pre && { dd bs=5 count=1 of=/dev/null 2>/dev/null; $REAPPLY packed - out; } "
        "< pre; "
        "s=$?; rm -f pre; exit $s",
        // In place: the edited copy replaced by the text.
        "cp edited out && $REAPPLY packed out out",
        "rm -f fifo && mkfifo fifo && (cat edited > fifo &) && $REAPPLY packed fifo out; s=$?; rm -f fifo; exit $s",
    };
    for (const char* script : scripts) {
        fs::remove(out);
        const ProgramResult r = shell(script);
        EXPECT_EQ(r.status, 0) << script << ": " << r.errors;
        EXPECT_EQ(r.errors, "") << script;
        EXPECT_TRUE(read_file(out) == want) << script;
    }
    // The rendering itself gives the original; new digraphs kept.
    write_file(edited, render_directly(original).ascii);
    EXPECT_EQ(reapply_program({packed, edited, out}).status, 0);
    EXPECT_TRUE(read_file(out) == original);
    // A run with no equal run in the original is new.
    write_file(packed, packed_file("a\xE2\x80\x94"
                                   "b"));
    write_file(edited, "x -- y");
    EXPECT_EQ(reapply_program({"--keep-new-digraphs", packed, edited, out}).status, 0);
    EXPECT_EQ(read_file(out), "x -- y");
    EXPECT_EQ(reapply_program({packed, edited, out}).status, 0);
    EXPECT_EQ(read_file(out), "x \xE2\x80\x93 y");
}

// EDITED as a FIFO is opened once, after the check: opening it just to
// look at it would take its writer's reader, and the writer its bytes.
TEST_F(ReapplyProgram, AFifoIsOpenedOnce) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    const ProgramResult r = shell("rm -f fifo && mkfifo fifo && (cat edited > fifo &) && "
                                  "traced -o trace -e trace=open,openat $REAPPLY packed fifo out; s=$?; "
                                  "n=$(grep -c '\"fifo\"' trace); rm -f fifo trace; [ $s -eq 0 ] && echo $n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "1\n") << r.errors;
    EXPECT_TRUE(read_file(out) == expected());
}

// The sed round trip of the manual page, on a whole text.
TEST_F(ReapplyProgram, ASedEditOfTheRenderingKeepsTheTypography) {
    const ProgramResult r =
        shell("$ASCII text ascii && sed 's/the /THE /g' ascii > edited2 && "
              "$REAPPLY packed edited2 out && sed 's/the /THE /g' text | cmp - out && rm ascii edited2");
    EXPECT_EQ(r.status, 0) << r.errors << r.output;
}

TEST_F(ReapplyProgram, StatusesOfEveryFailureLeaveTheDestinationAsItWas) {
    fs::create_directory(dir.file("folder"));
    write_file(dir.file("plain"), "just text");
    // A length field that fits, but no entry for the rendering's digraph:
    // refused before EDITED is looked at, whether it can be read or not.
    write_file(dir.file("countless"), std::string("x -- y") + std::string(4, '\0'));
    struct Failure {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const Failure failures[] = {
        {{}, 1, "usage: typo-reapply"},
        {{packed, edited}, 1, "usage: typo-reapply"},
        {{packed, edited, out, out}, 1, "usage: typo-reapply"},
        {{"--keep", packed, edited, out}, 1, "unknown option --keep"},
        {{"-", "-", out}, 1, "standard input: cannot be both PACKED and EDITED"},
        {{dir.file("missing"), edited, out}, 2, "missing: No such file or directory"},
        {{packed, dir.file("missing"), out}, 2, "missing: No such file or directory"},
        {{packed, dir.file("folder"), out}, 2, "Is a directory"},
        {{packed, edited, dir.file("no/such/folder")}, 3, "No such file or directory"},
        {{dir.file("plain"), edited, out}, 5, "plain is not a packed file"},
        {{dir.file("countless"), edited, out}, 5, "countless is not a packed file: its choice log has 0 entries"},
        {{dir.file("countless"), dir.file("missing"), out}, 5, "countless is not a packed file"},
    };
    for (const Failure& f : failures) {
        write_file(out, "the old file");
        const ProgramResult r = reapply_program(f.arguments);
        EXPECT_EQ(r.status, f.status) << f.message << ": " << r.errors;
        EXPECT_NE(r.errors.find(f.message), std::string::npos) << r.errors;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(read_file(out), "the old file") << f.message;
    }
    // Nothing is written for a file that is not packed, standard output included.
    const ProgramResult r = shell("$REAPPLY plain edited - > printed; echo $?");
    EXPECT_EQ(r.output, "5\n");
    EXPECT_EQ(read_file(dir.file("printed")), "");
    fs::remove(dir.file("printed"));

    const ProgramResult help = reapply_program({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: typo-reapply [--keep-new-digraphs] PACKED EDITED TEXT\n", 0), 0u);
    const ProgramResult version = reapply_program({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("typo-reapply (typotrip) ", 0), 0u);
}

TEST_F(ReapplyProgram, PastTheScriptsLimitOneLineOnStandardErrorAndStatusZero) {
    std::string many, other;
    for (int r = 0; r < 1200; ++r) {
        many += "w" + std::to_string(r) + " \xE2\x80\x93 ";
        other += "v" + std::to_string(r) + " == ";
    }
    write_file(text, many);
    write_file(packed, packed_file(many));
    write_file(edited, other);
    const ProgramResult r = reapply_program({packed, edited, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_NE(r.errors.find("in more than 2000 places"), std::string::npos) << r.errors;
    EXPECT_TRUE(read_file(out) == reapply_text(typo_reapply::fast_match, many, other).text);
}

TEST_F(ReapplyProgram, InjectedFailuresEndWithStatusFourAndNoHalfFile) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    struct Injection {
        const char* what;
        const char* run;
        const char* message;
    };
    const Injection injections[] = {
        {"mapping an input", "traced -o /dev/null -P packed -e inject=mmap:error=ENOMEM $REAPPLY packed edited out",
         "Cannot allocate memory"},
        {"reading EDITED", "traced -o /dev/null -e inject=pread64:error=EIO -P edited $REAPPLY packed edited out",
         "Input/output error"},
        // Past the length field, the first read of PACKED is of its rendering,
        // for its runs: a failed one is no count of its digraphs.
        {"reading PACKED's runs",
         "traced -o /dev/null -e inject=pread64:error=EIO:when=2 -P packed $REAPPLY packed edited out",
         "packed: Input/output error"},
        {"reading PACKED's runs, EDITED piped",
         "cat edited | traced -o /dev/null -e inject=pread64:error=EIO:when=2 -P packed $REAPPLY packed - out",
         "packed: Input/output error"},
        // The first write of a run is the first piece of TEXT, or of the copy.
        {"writing TEXT", "traced -o /dev/null -e inject=write:error=ENOSPC:when=1 $REAPPLY packed edited out",
         "out: No space left on device"},
        {"copying a piped EDITED",
         "cat edited | traced -o /dev/null -e inject=write:error=ENOSPC:when=1 $REAPPLY packed - out",
         "temporary file: No space left on device"},
    };
    for (const Injection& injection : injections) {
        write_file(out, "the old file");
        const ProgramResult r = shell(injection.run);
        EXPECT_EQ(r.status, 4) << injection.what << ": " << r.errors;
        EXPECT_NE(r.errors.find(injection.message), std::string::npos) << injection.what << ": " << r.errors;
        EXPECT_EQ(read_file(out), "the old file") << injection.what;
    }
}

// The tables' pages asked for ahead of their pushes are a speed-up only:
// refused, each page faults when it is first written, and TEXT is the same.
// (Under an emulator the requests never reach the system: TEXT is checked.)
TEST_F(ReapplyProgram, PagesAskedForAheadAndRefusedChangeNothing) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    const ProgramResult r = shell("traced -o calls -e trace=madvise -e inject=madvise:error=EINVAL $REAPPLY packed "
                                  "edited out; s=$?; grep -c MADV_POPULATE_WRITE calls; rm -f calls; exit $s");
    EXPECT_EQ(r.status, 0) << r.errors;
#ifndef TYPOTRIP_EMULATED
    EXPECT_GT(std::atoi(r.output.c_str()), 0) << "no page was asked for ahead: " << r.output;
#endif
    EXPECT_TRUE(read_file(out) == expected());
}

// Where EDITED is the rendering byte for byte over whole pieces, the text is
// rebuilt from the rendering's bytes there: a long text edited near its
// start, in its middle and at its end, shifted either way against the
// rendering, PACKED as a file, a pipe or standard input past its start, and
// failed reads in the rebuild of either file. The last read
// of PACKED is the rebuild's; so is the last read of EDITED where its end
// differs from the rendering's.
TEST_F(ReapplyProgram, TheRebuildReadsTheRenderingWhereEditedIsTheSame) {
    const std::string novel = prose_text(11, 1 << 20);
    const std::string rendering = render_directly(novel).ascii;
    write_file(text, novel);
    write_file(packed, packed_file(novel));
    auto edited_by = [&](std::size_t at, std::size_t erased, const std::string& inserted) {
        std::string e = rendering;
        e.replace(at, erased, inserted);
        return e;
    };
    const std::size_t n = rendering.size();
    // Edits a few KiB to a few hundred KiB apart, of every kind, which shift
    // the pieces that follow against the rendering's by all sorts of amounts.
    std::string scattered = rendering;
    std::mt19937_64 generator(7);
    const auto random = [&generator] { return static_cast<std::size_t>(generator()); };
    for (std::size_t at = 900; at + 1000 < scattered.size(); at += 2000 + random() % 300000) {
        switch (random() % 3) {
        case 0:
            scattered.erase(at, 1 + random() % 600);
            break;
        case 1:
            scattered.insert(at, std::string(1 + random() % 600, 'k') + "--");
            break;
        default:
            scattered[at] = scattered[at] == '-' ? 'x' : '-';
        }
    }
    const std::string editions[] = {
        scattered,
        rendering,
        edited_by(1000, 500, ""),
        edited_by(5000, 0, std::string(777, 'z') + " -- "),
        edited_by(n / 2, 3, "<\"x\">"),
        edited_by(n - 20, 20, " the end -- and ``more''.\n"),
        edited_by(3, 0, "--") + std::string(300000, 'q'),
    };
    // PACKED as a file, piped (its copy then read), and read from where
    // standard input stands.
    const char* const scripts[] = {
        "$REAPPLY packed edited out",
        "cat packed | $REAPPLY - edited out",
        ("(printf 'junk!' && cat packed) > pre && { dd bs=5 count=1 of=/dev/null 2>/dev/null; $REAPPLY - edited out; } "
         "< pre; s=$?; rm -f pre; exit $s"),
    };
    for (const std::string& e : editions) {
        write_file(edited, e);
        const std::string want = reapply_text(typo_reapply::fast_match, novel, e).text;
        for (const char* script : scripts) {
            write_file(out, "the old file");
            const ProgramResult r = shell(script);
            EXPECT_EQ(r.status, 0) << script << ": " << r.errors;
            EXPECT_TRUE(read_file(out) == want) << script << ", " << e.size();
        }
    }
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    struct Failure {
        const char* file;
        std::string edited;
    };
    const Failure failures[] = {
        {"packed", edited_by(n / 2, 3, "<\"x\">")},
        {"edited", edited_by(n - 20, 20, " the end -- and ``more''.\n")},
    };
    for (const Failure& f : failures) {
        write_file(edited, f.edited);
        write_file(out, "the old file");
        const std::string file = f.file;
        const ProgramResult r = shell("n=$(traced -o trace -e trace=pread64 -P " + file +
                                      " $REAPPLY packed edited - > /dev/null && grep -c pread64 trace); rm -f trace; "
                                      "traced -o /dev/null -e inject=pread64:error=EIO:when=$n -P " +
                                      file + " $REAPPLY packed edited out");
        EXPECT_EQ(r.status, 4) << file << ": " << r.errors;
        EXPECT_NE(r.errors.find(file + ": Input/output error"), std::string::npos) << r.errors;
        EXPECT_EQ(read_file(out), "the old file") << file;
    }
}

// A file the address space cannot hold, PACKED or EDITED, is what a table
// that cannot grow is: status 4, nothing written. Only 32-bit builds have
// such files at a few GiB; here a sparse one just past 4 GiB.
TEST_F(ReapplyProgram, AFilePastTheAddressSpaceIsStatusFourNeverAShortenedMapping) {
    if (sizeof(std::size_t) >= sizeof(std::uint64_t))
        GTEST_SKIP() << "a 64-bit build maps files of any size";
    const std::string big = dir.file("big");
    write_file(big, "");
    ASSERT_EQ(truncate(big.c_str(), (off_t{1} << 32) + 4096), 0);
    const std::vector<std::string> runs[] = {{big, edited, out}, {packed, big, out}};
    for (const std::vector<std::string>& arguments : runs) {
        write_file(out, "the old file");
        const ProgramResult r = reapply_program(arguments);
        EXPECT_EQ(r.status, 4) << r.errors;
        EXPECT_NE(r.errors.find("typo-reapply: memory: "), std::string::npos) << r.errors;
        EXPECT_TRUE(read_file(out) == "the old file");
    }
    fs::remove(big);
}

TEST_F(ReapplyProgram, ASmallHardStackLimitIsStatusSix) {
    write_file(out, "the old file");
    const ProgramResult r = shell("(ulimit -s 256 && exec $REAPPLY packed edited out)");
    EXPECT_EQ(r.status, 6) << r.errors;
    EXPECT_NE(r.errors.find("stack size limit"), std::string::npos);
    EXPECT_EQ(read_file(out), "the old file");
}

TEST_F(ReapplyProgram, KeepsLinksAndModes) {
    write_file(dir.file("target"), "old");
    chmod(dir.file("target").c_str(), 0640);
    fs::create_symlink("target", out);
    ASSERT_EQ(reapply_program({packed, edited, out}).status, 0);
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_TRUE(read_file(dir.file("target")) == expected());
    EXPECT_EQ(fs::status(dir.file("target")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

} // namespace
