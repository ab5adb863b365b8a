// typo-pack and typo-unpack end to end, as a user runs them: files, pipes,
// FIFOs and standard streams, packed files that are not, failures at every
// step, signals; the destination and TMPDIR are checked each time.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/packing_oracle.h"
#include "support/program_runner.h"
#include "support/texts.h"
#include "support/unprivileged_runner.h"

namespace {

namespace fs = std::filesystem;

// The sanitizer runtime reads files of /proc before main a number of times
// that varies from run to run (33 or 39 reads before typo-unpack's first), so
// there the index of a read found in one run names another read in the next.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TYPOTRIP_READS_BEFORE_MAIN_VARY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TYPOTRIP_READS_BEFORE_MAIN_VARY)
#define TYPOTRIP_READS_BEFORE_MAIN_VARY 1
#endif
#ifdef TYPOTRIP_READS_BEFORE_MAIN_VARY
constexpr bool READ_INDICES_VARY = true;
#else
constexpr bool READ_INDICES_VARY = false;
#endif

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// The command that starts a program, for a shell variable that is expanded
// unquoted: the build tree's paths hold no blanks.
std::string command_line(const std::string& program) { return program_path(program); }

class Packing : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(tmp);
        const char* old = std::getenv("TMPDIR");
        had_tmpdir = old != nullptr;
        if (had_tmpdir)
            old_tmpdir = old;
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary file was left in TMPDIR";
        if (had_tmpdir)
            setenv("TMPDIR", old_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    TempDir dir;
    const std::string tmp = dir.file("tmp");
    const std::string text = dir.file("text");
    const std::string packed = dir.file("packed");
    const std::string restored = dir.file("restored");
    bool had_tmpdir = false;
    std::string old_tmpdir;

    ProgramResult pack(const std::vector<std::string>& arguments) {
        return run_program(program_path("typo-pack"), arguments);
    }
    ProgramResult unpack(const std::vector<std::string>& arguments) {
        return run_program(program_path("typo-unpack"), arguments);
    }
    // A shell command line in the test's folder; $PACK and $UNPACK start the
    // programs, `traced ARGS COMMAND` runs COMMAND under strace -f -qq ARGS
    // (in a sanitizer build without LeakSanitizer, which cannot work under a
    // tracer; other builds ignore the variable).
    ProgramResult shell(const std::string& script) {
        const std::string line =
            "cd " + quoted(dir.path().string()) + " || exit 99\nPACK=" + quoted(command_line("typo-pack")) +
            " UNPACK=" + quoted(command_line("typo-unpack")) +
            "\ntraced() { ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -f -qq \"$@\"; }\n" + script;
        return run_program("/bin/sh", {"-c", line});
    }
    // Which call of `call` (counted from 1, as strace's when= counts) is made
    // on the destination (the last one on a file in the test's folder outside
    // TMPDIR) or on the temporary file (the first one on a file in TMPDIR)
    // when `run` runs in the test's folder without faults.
    enum class On { destination, temporary };
    int call_number(const std::string& run, const std::string& call, On on, bool fifo = false) {
        const std::string trace = dir.file("calls");
        const std::string traced = under_strace(run, "-y -e trace=" + call + " -o " + quoted(trace));
        const ProgramResult result = shell(fifo ? through_fifo(traced) : traced);
        EXPECT_EQ(result.status, 0) << run << ": " << result.errors;
        const std::string calls = read_file(trace);
        fs::remove(trace);
        int count = 0;
        int found = 0;
        for (std::size_t at = 0; (at = calls.find(call + "(", at)) != std::string::npos; ++at) {
            ++count;
            const std::string line = calls.substr(at, calls.find('\n', at) - at);
            const bool in_tmp = line.find("<" + tmp + "/") != std::string::npos;
            const bool in_dir = line.find("<" + dir.path().string() + "/") != std::string::npos;
            if (on == On::temporary ? in_tmp && found == 0 : in_dir && !in_tmp)
                found = count;
        }
        EXPECT_NE(found, 0) << "no " << call << " on the " << (on == On::temporary ? "temporary file" : "destination")
                            << ":\n"
                            << calls;
        return found;
    }
    // Which call of `call` (counted from 1, as strace's when= counts) is the
    // nth (0: the last) whose line under strace -y holds `needle`, when `run`
    // runs without faults.
    int call_index(const std::string& run, const std::string& call, const std::string& needle, int nth) {
        const std::string trace = dir.file("calls");
        const ProgramResult result = shell(under_strace(run, "-y -e trace=" + call + " -o " + quoted(trace)));
        EXPECT_EQ(result.status, 0) << run << ": " << result.errors;
        const std::string calls = read_file(trace);
        fs::remove(trace);
        int count = 0;
        int seen = 0;
        int found = 0;
        for (std::size_t at = 0; (at = calls.find(call + "(", at)) != std::string::npos; ++at) {
            if (at != 0 && calls[at - 1] != '\n' && calls[at - 1] != ' ')
                continue; // the end of another call's name
            ++count;
            const std::string line = calls.substr(at, calls.find('\n', at) - at);
            if (line.find(needle) != std::string::npos && (nth == 0 || ++seen == nth))
                found = count;
        }
        EXPECT_NE(found, 0) << "no " << call << " on " << needle << ":\n" << calls;
        return found;
    }
    // `run` with the program (the command after a pipe's bar, if any) under
    // strace with `options`.
    static std::string under_strace(const std::string& run, const std::string& options) {
        const std::size_t bar = run.find("| ");
        const std::size_t at = bar == std::string::npos ? 0 : bar + 2;
        return run.substr(0, at) + "traced " + options + " " + run.substr(at);
    }
    // `command` writing to the FIFO "fifo", drained meanwhile and removed after.
    static std::string through_fifo(const std::string& command) {
        return "mkfifo fifo && { cat fifo >/dev/null & } && " + command + "; status=$?; wait; rm fifo; exit $status";
    }

    // After a failure: the destination as it was (the old file when it
    // existed, else none), and nothing left in the folder or in TMPDIR.
    void expect_untouched(const std::string& destination, bool existing, const std::string& what) {
        if (existing)
            EXPECT_EQ(read_file(destination), "the old file") << what;
        else
            EXPECT_FALSE(file_exists(destination)) << what;
        expect_nothing_left(what);
    }
    void expect_nothing_left(const std::string& what) {
        std::set<std::string> left = names();
        left.erase("text");
        left.erase("packed");
        left.erase("restored");
        EXPECT_TRUE(left.empty()) << what << ": " << *left.begin();
        EXPECT_TRUE(fs::is_empty(tmp)) << what << ": a temporary file was left in TMPDIR";
    }

    // The names in the test's folder besides TMPDIR: nothing else may be left.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename() != "tmp")
                found.insert(entry.path().filename().string());
        return found;
    }
};

using Names = std::set<std::string>;

int signal_number(const std::string& name) {
    return name == "KILL" ? SIGKILL : name == "TERM" ? SIGTERM : name == "INT" ? SIGINT : SIGHUP;
}

// Texts that reach every part of the format: nothing, one byte, the six
// characters among typed digraphs and overlaps, binary bytes, several
// windows, and a choice log that outgrows its buffer.
std::vector<std::string> round_trip_texts() {
    std::string binary;
    for (int i = 0; i < 3 * 256; ++i)
        binary.push_back(static_cast<char>(i * 37));
    return {
        "",
        "x",
        "\xE2",
        "plain ASCII -- with digraphs \"typed\" <\"literally\"> but nothing typographic\n",
        "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 and a dash\xE2\x80\x93<\"> --- -\xE2\x80\x93\xE2\x80\x93-",
        binary,
        dense_text(8, 3 * 65536 + 11),
        std::string(3 << 20, '-'), // 3 MiB of entries: the log spills into a temporary file
    };
}

TEST_F(Packing, PacksWhatTheChainPacksAndUnpacksItAgain) {
    for (const std::string& original : round_trip_texts()) {
        const std::string what = std::to_string(original.size()) + " bytes";
        write_file(text, original);
        const ProgramResult packing = pack({text, packed});
        ASSERT_EQ(packing.status, 0) << what << ": " << packing.errors;
        EXPECT_EQ(packing.output + packing.errors, "");
        const std::string packed_bytes = read_file(packed);
        ASSERT_TRUE(packed_bytes == packed_file(original)) << what;

        const ProgramResult unpacking = unpack({packed, restored});
        ASSERT_EQ(unpacking.status, 0) << what << ": " << unpacking.errors;
        EXPECT_EQ(unpacking.output + unpacking.errors, "");
        ASSERT_TRUE(read_file(restored) == original) << what;
        EXPECT_TRUE(read_file(packed) == packed_bytes) << "typo-unpack must leave its input alone";
        EXPECT_EQ(names(), (Names{"text", "packed", "restored"}));
    }
}

// Inputs that can be read only once, and outputs that are written directly.
TEST_F(Packing, ReadsAndWritesPipesFifosAndStandardStreams) {
    const std::string original = dense_text(3, 200000);
    write_file(text, original);
    write_file(dir.file("expected"), packed_file(original));
    const char* packings[] = {
        "cat text | $PACK - packed",
        "cat text | $PACK /dev/stdin packed",
        "$PACK /dev/stdin packed < text",
        "mkfifo fifo && { cat text > fifo & } && $PACK fifo packed; status=$?; rm fifo; exit $status",
        "$PACK text - > packed",
        "$PACK text /dev/stdout > packed",
        "$PACK text /dev/stdout | cat > packed",
        "$PACK text /dev/fd/1 | cat > packed",
        "cat text | $PACK - - | cat > packed",
    };
    for (const char* script : packings) {
        const ProgramResult result = shell(script);
        ASSERT_EQ(result.status, 0) << script << ": " << result.errors;
        EXPECT_TRUE(read_file(packed) == read_file(dir.file("expected"))) << script;
        EXPECT_EQ(names(), (Names{"text", "packed", "expected"})) << script;
        fs::remove(packed);
    }
    write_file(packed, packed_file(original));
    const char* unpackings[] = {
        "cat packed | $UNPACK - restored",
        "$UNPACK /dev/stdin restored < packed",
        "mkfifo fifo && { cat packed > fifo & } && $UNPACK fifo restored; status=$?; rm fifo; exit $status",
        "$UNPACK packed - > restored",
        "$UNPACK packed /dev/stdout > restored",
        "$UNPACK packed /dev/stdout | cat > restored",
        "cat packed | $UNPACK - - | cat > restored",
        "cat text | $PACK - - | $UNPACK - - > restored",
    };
    for (const char* script : unpackings) {
        const ProgramResult result = shell(script);
        ASSERT_EQ(result.status, 0) << script << ": " << result.errors;
        EXPECT_TRUE(read_file(restored) == original) << script;
        EXPECT_EQ(names(), (Names{"text", "packed", "expected", "restored"})) << script;
        fs::remove(restored);
    }
}

struct NotPacked {
    const char* what;
    std::string bytes;
    const char* reason;
};

// Status 5 and not a byte written, whatever the destination, also when the
// file comes through a pipe.
TEST_F(Packing, RefusesFilesThatAreNotPackedBeforeWritingAnything) {
    const NotPacked cases[] = {
        {"empty", "", "shorter than the 4-byte length field"},
        {"three bytes", "abc", "shorter than the 4-byte length field"},
        {"length past the start", "ab" + length_field(3), "length field counts 3 choice entries in 2 bytes"},
        {"plain text", "just text", "length field counts"},
        {"entry not 0 or 1", "a--b2" + length_field(1), "byte other than 0 and 1"},
        {"entry of another kind", std::string("a--b\0", 5) + length_field(1), "byte other than 0 and 1"},
        {"an entry too many", "a--b01" + length_field(2), "2 entries for 1 digraph"},
        {"an entry too few", "---1" + length_field(1), "1 entry for 2 digraphs"},
        {"no log for a digraph", "a--" + length_field(0), "0 entries for 1 digraph"},
        // The field's own bytes form digraphs with the text and each other:
        // they are not part of the rendering.
        {"digraph bytes in the field", "-" + std::string("--\0\0", 4), "length field counts 11565"},
    };
    write_file(dir.file("old"), "the old text");
    for (const NotPacked& c : cases) {
        write_file(packed, c.bytes);
        const std::string expected = "typo-unpack: " + packed + " is not a packed file: ";
        for (const std::string& destination : {restored, dir.file("old")}) {
            const ProgramResult result = unpack({packed, destination});
            EXPECT_EQ(result.status, 5) << c.what;
            EXPECT_EQ(result.errors.rfind(expected, 0), 0u) << c.what << ": " << result.errors;
            EXPECT_NE(result.errors.find(c.reason), std::string::npos) << c.what << ": " << result.errors;
            EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << "one line";
            EXPECT_EQ(result.output, "");
        }
        EXPECT_FALSE(file_exists(restored)) << c.what;
        EXPECT_EQ(read_file(dir.file("old")), "the old text") << c.what;
        const ProgramResult piped = shell("cat packed | $UNPACK - - | wc -c; exit 0");
        EXPECT_EQ(piped.output, "0\n") << c.what << ": nothing may reach a pipe";
        EXPECT_NE(piped.errors.find("typo-unpack: standard input is not a packed file: "), std::string::npos)
            << c.what << ": " << piped.errors;
        EXPECT_EQ(names(), (Names{"packed", "old"})) << c.what;
    }
    write_file(packed, "---01" + length_field(2));
    EXPECT_EQ(unpack({packed, restored}).status, 0) << "the same bytes, packed";
    // 11565 entries: the field's bytes "--\0\0" form a digraph of their own,
    // which is no digraph of the rendering, also when the file comes
    // through a pipe and is counted as it is copied.
    write_file(packed, std::string(11566, '-') + std::string(11565, '0') + length_field(11565));
    EXPECT_EQ(shell("cat packed | $UNPACK - restored").status, 0);
    EXPECT_EQ(read_file(restored), std::string(11566, '-'));
}

// A byte other than '0' and '1' anywhere in a longer choice log, whatever
// its bits (the check looks at the entries several at a time).
TEST_F(Packing, RefusesAChoiceLogWithAnyOtherByteAtAnyPlace) {
    const std::string rendering(201, '-'); // 200 digraphs, more than a block of entries
    const char others[] = {'2', '3', 'q', '\x00', '\xB1', '\x11', '!'};
    for (std::size_t place = 0; place < 200; place += place < 70 ? 1 : 13) {
        std::string log(200, '0');
        for (std::size_t i = 0; i < log.size(); i += 3)
            log[i] = '1';
        log[place] = others[place % std::size(others)];
        write_file(packed, rendering + log + length_field(200));
        const ProgramResult result = unpack({packed, restored});
        EXPECT_EQ(result.status, 5) << "place " << place;
        EXPECT_NE(result.errors.find("byte other than 0 and 1"), std::string::npos) << place << ": " << result.errors;
        EXPECT_FALSE(file_exists(restored)) << "place " << place;
    }
}

struct Failure {
    const char* what;
    std::string script;
    int status;
    const char* message; // what the one line on standard error holds
};

// Every failure: its status and message, the old destination whole, and no
// temporary file anywhere.
TEST_F(Packing, FailuresLeaveTheOldDestinationAndNoTemporaryFile) {
    const std::string original = dense_text(4, 300000);
    const Failure cases[] = {
        {"usage", "$PACK text", 1, "usage: typo-pack TEXT PACKED"},
        {"usage", "$UNPACK a b c", 1, "usage: typo-unpack PACKED TEXT"},
        {"unknown option", "$PACK --fast text old", 1, "typo-pack: unknown option --fast"},
        {"missing text", "$PACK missing old", 2, "typo-pack: missing: No such file or directory"},
        {"folder as text", "$PACK folder old", 2, "typo-pack: folder: Is a directory"},
        {"folder as packed", "$UNPACK folder old", 2, "typo-unpack: folder: Is a directory"},
        {"missing folder", "$PACK text no/such/packed", 3, "typo-pack: no/such/packed: No such file or directory"},
        {"folder as destination", "$PACK text folder", 3, "typo-pack: folder: Is a directory"},
        {"full device", "$PACK text /dev/full", 4, "typo-pack: /dev/full: No space left on device"},
        {"full device", "$UNPACK packed /dev/full", 4, "typo-unpack: /dev/full: No space left on device"},
        // A file size limit stands for a full disk: the destination, and the
        // temporary files of a long choice log and of a packed pipe.
        {"full disk", "ulimit -f 64; trap '' XFSZ; exec $PACK text old", 4, "typo-pack: old: File too large"},
        {"full disk", "ulimit -f 64; trap '' XFSZ; exec $UNPACK packed old", 4, "typo-unpack: old: File too large"},
        {"full temporary folder", "ulimit -f 64; trap '' XFSZ; exec $PACK dashes /dev/null", 4,
         "typo-pack: temporary file: File too large"},
        {"full temporary folder", "ulimit -f 64; trap '' XFSZ; cat packed | $UNPACK - old", 4,
         "typo-unpack: temporary file: File too large"},
    };
    write_file(text, original);
    write_file(dir.file("dashes"), std::string(2 << 20, '-'));
    write_file(packed, packed_file(original));
    fs::create_directory(dir.file("folder"));
    write_file(dir.file("old"), "the old text");
    for (const Failure& c : cases) {
        const ProgramResult result = shell(c.script);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << c.script;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.what << ": " << result.errors;
        EXPECT_EQ(read_file(dir.file("old")), "the old text") << c.what;
        EXPECT_EQ(names(), (Names{"text", "dashes", "packed", "folder", "old"})) << c.what;
        EXPECT_TRUE(fs::is_empty(tmp)) << c.what;
    }
}

TEST_F(Packing, ReplacesOnlyWhatItMayWriteAndKeepsLinksAndModes) {
    write_file(text, "x\xE2\x80\x93y");
    const std::string expected = packed_file("x\xE2\x80\x93y");

    // A new file: 0666 less the umask. A replaced one: its own mode.
    ASSERT_EQ(shell("umask 027 && $PACK text packed").status, 0);
    EXPECT_EQ(fs::status(packed).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    chmod(packed.c_str(), 0604);
    ASSERT_EQ(unpack({packed, restored}).status, 0);
    chmod(restored.c_str(), 0600);
    ASSERT_EQ(pack({text, packed}).status, 0);
    ASSERT_EQ(unpack({packed, restored}).status, 0);
    struct stat info;
    ASSERT_EQ(stat(packed.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    ASSERT_EQ(stat(restored.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A symbolic link, also a relative one to a file not there yet, stays a
    // link; its target gets the bytes.
    fs::create_directory(dir.file("sub"));
    fs::create_symlink("sub/target", dir.file("link"));
    ASSERT_EQ(pack({text, dir.file("link")}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(read_file(dir.file("sub/target")), expected);
    fs::create_symlink("../link", dir.file("sub/chain"));
    ASSERT_EQ(unpack({dir.file("sub/target"), dir.file("sub/chain")}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir.file("sub/chain")) && fs::is_symlink(dir.file("link")));
    EXPECT_EQ(read_file(dir.file("sub/target")), "x\xE2\x80\x93y");

    // In place, by the same name, through ./ and through a hard link.
    ASSERT_EQ(shell("cp text f && $PACK f f && $UNPACK ./f f && cmp text f").status, 0);
    ASSERT_EQ(shell("cp text g && ln g h && $PACK g h && $UNPACK h g && cmp text g").status, 0);
    EXPECT_EQ(read_file(dir.file("h")), expected);
}

TEST_F(Packing, DoesNotReplaceAFileThatMayNotBeWritten) {
    const UnprivilegedRunner user;
    if (!user.available())
        GTEST_SKIP() << user.why_not();
    if (!user.can_reach(program_path("typo-pack")))
        GTEST_SKIP() << "the unprivileged user cannot reach " << program_path("typo-pack");
    // A folder that the user can reach whatever TMPDIR is, removed at the end.
    char pattern[] = "/tmp/typotrip-theirs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    struct Remove {
        std::string path;
        ~Remove() { fs::remove_all(path); }
    } remove{folder};
    user.give(folder);
    write_file(folder + "/text", "x\xE2\x80\x93y");
    write_file(folder + "/packed", "read-only");
    user.give(folder + "/text");
    user.give(folder + "/packed");
    chmod((folder + "/packed").c_str(), 0444);
    const ProgramResult result = user.run(program_path("typo-pack"), {folder + "/text", folder + "/packed"});
    EXPECT_EQ(result.status, 3) << result.errors;
    EXPECT_NE(result.errors.find("Permission denied"), std::string::npos) << result.errors;
    EXPECT_EQ(read_file(folder + "/packed"), "read-only");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

// Ended by a signal while the text still arrives through a pipe, after the
// choice log has spilled: the old destination stays, nothing is left.
TEST_F(Packing, ASignalLeavesTheOldDestinationAndNoTemporaryFile) {
    write_file(dir.file("dashes"), std::string(2 << 20, '-'));
    write_file(packed, "the old packed file");
    for (const char* signal : {"KILL", "TERM", "INT", "HUP"}) {
        // A job started with & ignores SIGINT unless it is given back. The
        // spill file is unnamed, so nothing shows it: the program has read the
        // first two MiB well before the signal comes.
        const std::string run = "mkfifo fifo; { cat dashes; exec sleep 10; } > fifo & feeder=$!\n"
                                "env --default-signal=INT $PACK fifo packed & pid=$!\n"
                                "sleep 0.5; kill -" +
                                std::string(signal) +
                                " $pid; wait $pid; echo $?\n"
                                "kill $feeder; rm fifo";
        const ProgramResult result = shell(run);
        EXPECT_EQ(result.output, std::to_string(128 + signal_number(signal)) + "\n") << signal;
        EXPECT_EQ(read_file(packed), "the old packed file") << signal;
        EXPECT_EQ(names(), (Names{"dashes", "packed"})) << signal;
        EXPECT_TRUE(fs::is_empty(tmp)) << signal;
    }
}

// The system calls that can fail on the way, each made to fail once: the
// old destination stays whole (or, where the new file was complete already,
// the new one is there whole), and nothing is left anywhere. In a cross
// build strace watches the emulator, which makes each of these calls for the
// program and hands it the injected failure.
TEST_F(Packing, InjectedFailuresOfEachStepLeaveNoHalfFile) {
    // Enough entries that typo-pack's choice log spills into its temporary file.
    const std::string original = dense_text(6, 200000) + std::string(1 << 20, '-');
    write_file(text, original);
    const std::string packed_bytes = packed_file(original);
    // Where the failure ends the program: always, only when a file is
    // replaced (a new one needs no rename), or never (the file is in place
    // and synced before anything is closed, so a failed close changes nothing).
    enum class Fails { always, when_replacing, never };
    struct Injection {
        const char* what;
        const char* fault; // ending in "when=": the call on `on` is counted first
        On on;
        const char* message;
        Fails fails;
        bool piped; // the input comes through a pipe: typo-unpack then copies it into a temporary file
    };
    const Injection injections[] = {
        {"a write", "write:error=ENOSPC:when=2", On::destination, "No space left on device", Fails::always, false},
        {"a write to the temporary file", "write:error=ENOSPC:when=", On::temporary,
         "temporary file: No space left on device", Fails::always, true},
        {"a read of the temporary file", "pread64:error=EIO:when=", On::temporary, "Input/output error", Fails::always,
         true},
        {"the sync", "fsync:error=EIO", On::destination, "Input/output error", Fails::always, false},
        {"the link", "linkat:error=EIO", On::destination, "Input/output error", Fails::always, false},
        {"the rename", "rename,renameat,renameat2:error=EIO", On::destination, "Input/output error",
         Fails::when_replacing, false},
        {"the destination's close", "close:error=EIO:when=", On::destination, "", Fails::never, false},
    };
    for (const Injection& injection : injections) {
        for (const bool pack_it : {true, false}) {
            const std::string destination = pack_it ? packed : restored;
            const std::string input = pack_it ? text : packed;
            const std::string expected = pack_it ? packed_bytes : original;
            write_file(packed, packed_bytes);
            for (const bool existing : {true, false}) {
                const auto set_destination = [&] {
                    if (existing)
                        write_file(destination, "the old file");
                    else
                        fs::remove(destination);
                };
                set_destination();
                const std::string what = std::string(injection.what) + (pack_it ? ", typo-pack" : ", typo-unpack") +
                                         (existing ? ", replacing" : ", new");
                const std::string program = pack_it ? "$PACK " : "$UNPACK ";
                const std::string run = injection.piped ? "cat " + input + " | " + program + "- " + destination
                                                        : program + input + " " + destination;
                std::string fault = injection.fault;
                if (fault.ends_with("when=")) {
                    const std::string call = fault.substr(0, fault.find(':'));
                    fault += std::to_string(call_number(run, call, injection.on));
                    set_destination();
                }
                const ProgramResult result = shell(under_strace(run, "-o /dev/null -e inject=" + fault));
                if (injection.fails == Fails::never || (injection.fails == Fails::when_replacing && !existing)) {
                    EXPECT_EQ(result.status, 0) << what << ": " << result.errors;
                    EXPECT_EQ(result.errors, "") << what;
                    EXPECT_TRUE(read_file(destination) == expected) << what;
                } else {
                    EXPECT_EQ(result.status, 4) << what << ": " << result.errors;
                    EXPECT_NE(result.errors.find(injection.message), std::string::npos) << what << result.errors;
                    expect_untouched(destination, existing, what);
                }
                expect_nothing_left(what);
            }
        }
    }
    // A destination written directly, here a FIFO, is complete only once it
    // is closed: a failed close is status 4.
    for (const bool pack_it : {true, false}) {
        const std::string what = pack_it ? "typo-pack" : "typo-unpack";
        const std::string run = std::string(pack_it ? "$PACK text" : "$UNPACK packed") + " fifo";
        const std::string when = std::to_string(call_number(run, "close", On::destination, true));
        const ProgramResult result =
            shell(through_fifo(under_strace(run, "-o /dev/null -e inject=close:error=EIO:when=" + when)));
        EXPECT_EQ(result.status, 4) << what << ": " << result.errors;
        EXPECT_NE(result.errors.find("fifo: Input/output error"), std::string::npos) << what << result.errors;
    }
    // The data reaches the disk before its name does.
    fs::remove(packed);
    const ProgramResult traced = shell("traced -o trace -e trace=fsync,linkat,renameat,renameat2 $PACK text packed");
    ASSERT_EQ(traced.status, 0) << traced.errors;
    const std::string calls = read_file(dir.file("trace"));
    fs::remove(dir.file("trace"));
    EXPECT_LT(calls.find("fsync("), calls.find("linkat(")) << calls;
}

// The rename reaches the disk with its folder: the folder is synced after
// the rename, for a new file and for a replaced one. When that sync fails,
// the new file is in place and whole, and the program says so with status 4.
TEST_F(Packing, TheFolderIsSyncedAfterTheRename) {
    write_file(text, "a\xE2\x80\x93");
    const std::string packed_bytes = packed_file("a\xE2\x80\x93");
    const std::string folder = "<" + dir.path().string() + ">";
    for (const bool existing : {false, true}) {
        const std::string what = existing ? "replacing" : "new";
        if (existing)
            write_file(packed, "the old file");
        else
            fs::remove(packed);
        const ProgramResult traced =
            shell("traced -y -o trace -e trace=fsync,syncfs,linkat,renameat,renameat2 $PACK text packed");
        ASSERT_EQ(traced.status, 0) << what << ": " << traced.errors;
        const std::string calls = read_file(dir.file("trace"));
        fs::remove(dir.file("trace"));
        const std::size_t named = calls.find(existing ? "rename" : "linkat(");
        ASSERT_NE(named, std::string::npos) << what << ": " << calls;
        const std::size_t folder_sync = calls.find("fsync(", named);
        ASSERT_NE(folder_sync, std::string::npos) << what << ": no sync after the rename:\n" << calls;
        EXPECT_NE(calls.substr(folder_sync, calls.find('\n', folder_sync) - folder_sync).find(folder),
                  std::string::npos)
            << what << ": " << calls;
        EXPECT_EQ(calls.find("= -1", named), std::string::npos) << what << ": " << calls;

        if (existing)
            write_file(packed, "the old file");
        else
            fs::remove(packed);
        const ProgramResult failed = shell("traced -o /dev/null -e inject=fsync:error=EIO:when=2 $PACK text packed");
        EXPECT_EQ(failed.status, 4) << what;
        EXPECT_EQ(failed.errors, "typo-pack: packed: in place, but its folder could not be synced: "
                                 "Input/output error\n")
            << what;
        EXPECT_TRUE(read_file(packed) == packed_bytes) << what;
        expect_nothing_left(what);
    }
}

// A destination written directly that is the same open regular file as the
// input would be read as it is written: refused before anything is read,
// status 3, the file unchanged. A device is no such file, nor is a
// destination given by name, which is replaced.
TEST_F(Packing, AnOutputThatIsTheInputsOpenFileIsRefused) {
    write_file(text, "x\xE2\x80\x93y -- z");
    const std::string packed_bytes = packed_file("x\xE2\x80\x93y -- z");
    const struct {
        const char* script;
        const char* file; // the one that is both
    } cases[] = {
        {"$UNPACK packed /dev/fd/7 7<>packed", "packed"},
        {"$UNPACK packed - 1<>packed", "packed"},
        {"$UNPACK packed /dev/stdout >> packed", "packed"},
        {"$UNPACK - /proc/self/fd/1 < packed 1<>packed", "standard input"},
        {"$PACK text - >> text", "text"},
        {"$PACK text /dev/stdout >> text", "text"},
        {"$PACK text /dev/fd/3 3>>text", "text"},
        {"$PACK - - < text >> text", "standard input"},
    };
    for (const auto& c : cases) {
        write_file(packed, packed_bytes);
        write_file(text, "x\xE2\x80\x93y -- z");
        const ProgramResult result = shell(c.script);
        EXPECT_EQ(result.status, 3) << c.script << ": " << result.errors;
        EXPECT_EQ(result.errors.rfind(std::string(c.script).find("$PACK") == 0 ? "typo-pack: " : "typo-unpack: ", 0),
                  0u)
            << c.script << ": " << result.errors;
        EXPECT_NE(result.errors.find(std::string(": ") + c.file + ": input file is output file\n"), std::string::npos)
            << c.script << ": " << result.errors;
        EXPECT_TRUE(read_file(packed) == packed_bytes) << c.script;
        EXPECT_EQ(read_file(text), "x\xE2\x80\x93y -- z") << c.script;
        expect_nothing_left(c.script);
    }
    // A device as both is no file that grows: it works as it always did.
    EXPECT_EQ(pack({"/dev/null", "/dev/null"}).status, 0);
    const ProgramResult device = shell("$UNPACK /dev/null /dev/null");
    EXPECT_EQ(device.status, 5) << device.errors;
    EXPECT_EQ(device.errors,
              "typo-unpack: /dev/null is not a packed file: it is shorter than the 4-byte length field\n");
    // Another open file of the same name, or the name itself, is replaced.
    EXPECT_EQ(shell("$PACK text text 3<text && $UNPACK text /dev/fd/1 > packed").status, 0);
    EXPECT_EQ(read_file(packed), "x\xE2\x80\x93y -- z");
}

// "-" reads standard input from where it stands, as cat does: what came
// before was someone else's.
TEST_F(Packing, StandardInputIsReadFromItsOffset) {
    const std::string original = dense_text(5, 100000);
    write_file(dir.file("framed"), "a header line\n" + packed_file(original));
    write_file(dir.file("framed-text"), "a header line\n" + original);
    const ProgramResult unpacking = shell("{ read -r header; $UNPACK - restored; } < framed");
    ASSERT_EQ(unpacking.status, 0) << unpacking.errors;
    EXPECT_TRUE(read_file(restored) == original);
    const ProgramResult packing = shell("{ read -r header; $PACK - packed; } < framed-text");
    ASSERT_EQ(packing.status, 0) << packing.errors;
    EXPECT_TRUE(read_file(packed) == packed_file(original));
    // Standard input past its end holds nothing, which is no packed file.
    const ProgramResult past = shell("{ cat >/dev/null; $UNPACK - restored; } < framed");
    EXPECT_EQ(past.status, 5) << past.errors;
}

// A read error of every input, in every pass: status 4, and the old
// destination whole. In typo-unpack's writing pass the file holds exactly
// what the check counted; an end before that (the file cut short since) is a
// read error too.
TEST_F(Packing, AReadErrorOfEveryInputIsStatusFourWithTheDestinationUntouched) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    const std::string original = dense_text(7, 3 * 65536 + 5) + std::string(2 << 20, '-');
    write_file(text, original);
    const std::string packed_bytes = packed_file(original);
    write_file(packed, packed_bytes);
    const std::string on_text = "<" + text + ">";
    const std::string on_packed = "<" + packed + ">";
    const struct {
        const char* what;
        std::string run;
        std::string call;   // the call made to fail
        std::string needle; // on the input: a piece of its line under strace -y
        int nth;            // which such call (0: the last)
        const char* fault;
        const char* message;
    } cases[] = {
        {"typo-pack's text", "$PACK text restored", "read", on_text, 2, "error=EIO",
         "typo-pack: text: Input/output error"},
        {"typo-pack's text from a pipe", "cat text | $PACK - restored", "read", "read(0<pipe:", 2, "error=EIO",
         "typo-pack: standard input: Input/output error"},
        {"typo-unpack's check", "$UNPACK packed restored", "pread64", on_packed, 2, "error=EIO",
         "typo-unpack: packed: Input/output error"},
        {"typo-unpack's writing pass", "$UNPACK packed restored", "pread64", on_packed, 0, "error=EIO",
         "typo-unpack: packed: Input/output error"},
        {"a short read in typo-unpack's writing pass", "$UNPACK packed restored", "pread64", on_packed, 0, "retval=0",
         "typo-unpack: packed: Input/output error"},
        {"typo-unpack's pipe", "cat packed | $UNPACK - restored", "read", "read(0<pipe:", 2, "error=EIO",
         "typo-unpack: standard input: Input/output error"},
        {"typo-unpack's copy of a pipe, in its writing pass", "cat packed | $UNPACK - restored", "pread64",
         "<" + tmp + "/", 0, "error=EIO", "typo-unpack: standard input: Input/output error"},
    };
    for (const auto& c : cases) {
        if (READ_INDICES_VARY && c.call == "read")
            continue; // the read cases run in the builds without a sanitizer
        write_file(restored, "the old file");
        const int when = call_index(c.run, c.call, c.needle, c.nth);
        write_file(restored, "the old file");
        const ProgramResult result = shell(
            under_strace(c.run, "-o /dev/null -e inject=" + c.call + ":" + c.fault + ":when=" + std::to_string(when)));
        EXPECT_EQ(result.status, 4) << c.what << ": " << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.what << ": " << result.errors;
        expect_untouched(restored, true, c.what);
    }
}

// Where a folder has no unnamed files, a named temporary file takes their
// place: beside the destination, or in TMPDIR. The open of the unnamed file
// is made to fail as such a file system fails it. On success, on failure and
// on a signal, nothing is left, and the old destination is whole or replaced.
TEST_F(Packing, TheNamedTemporaryFilesLeaveNothingBehind) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    const std::string original = dense_text(9, 100000) + std::string(3 << 20, '-'); // the log spills
    write_file(text, original);
    const std::string packed_bytes = packed_file(original);
    // The opens made to fail, as strace shows them.
    const std::string beside = "<" + dir.path().string() + ">, \".\", O_WRONLY|O_CLOEXEC|O_TMPFILE";
    const std::string in_tmp = "\"" + tmp + "\", O_RDWR|O_EXCL|O_CLOEXEC|O_TMPFILE";
    const struct {
        const char* what;
        std::string run;
        std::string needle; // on the O_TMPFILE open made to fail
        std::string destination;
        std::string expected;
    } runs[] = {
        {"typo-pack, beside the destination", "$PACK text packed", beside, packed, packed_bytes},
        {"typo-pack, in TMPDIR", "$PACK text packed", in_tmp, packed, packed_bytes},
        {"typo-unpack, beside the destination", "$UNPACK packed restored", beside, restored, original},
        {"typo-unpack, in TMPDIR", "cat packed | $UNPACK - restored", in_tmp, restored, original},
    };
    // What else happens in the run: nothing, a failed write of the new file
    // (or of the copy in TMPDIR), or SIGTERM at the sync of the new file.
    const struct {
        const char* what;
        const char* fault;
        int status;
    } endings[] = {
        {"success", "", 0},
        {"a failed write", " -e inject=write:error=ENOSPC:when=3", 4},
        {"a signal", " -e inject=fsync:signal=TERM:when=1", 128 + SIGTERM},
    };
    for (const auto& r : runs)
        for (const auto& ending : endings)
            for (const bool existing : {true, false}) {
                const std::string what =
                    std::string(r.what) + ", " + ending.what + (existing ? ", replacing" : ", new");
                write_file(packed, packed_bytes);
                const auto set_destination = [&] {
                    if (existing)
                        write_file(r.destination, "the old file");
                    else
                        fs::remove(r.destination);
                };
                set_destination();
                const int when = call_index(r.run, "openat", r.needle, 1);
                set_destination();
                const ProgramResult result = shell(
                    under_strace(r.run, "-o /dev/null -e inject=openat:error=EOPNOTSUPP:when=" + std::to_string(when) +
                                            ending.fault));
                EXPECT_EQ(result.status, ending.status) << what << ": " << result.errors;
                if (ending.status == 0)
                    EXPECT_TRUE(read_file(r.destination) == r.expected) << what;
                else
                    expect_untouched(r.destination, existing, what);
                expect_nothing_left(what);
            }
}

// Destinations written directly, as they are open: a closed descriptor
// cannot be, and one opened for appending gets the whole packed file after
// what it held, also when the choice log went through its temporary file.
TEST_F(Packing, DescriptorsAsDestinations) {
    const std::string original = std::string(3 << 20, '-') + "\xE2\x80\x93"; // the log spills
    write_file(text, original);
    const std::string packed_bytes = packed_file(original);
    for (const char* script : {"$PACK text /dev/fd/9", "$UNPACK packed /proc/self/fd/9"}) {
        write_file(packed, packed_bytes);
        const ProgramResult result = shell(std::string(script) + " 9<&-");
        EXPECT_EQ(result.status, 3) << script << ": " << result.errors;
        EXPECT_NE(result.errors.find("/fd/9: Bad file descriptor\n"), std::string::npos) << script << result.errors;
        expect_nothing_left(script);
    }
    for (const char* script : {"$PACK text - >> packed", "$PACK text /dev/fd/3 3>> packed"}) {
        write_file(packed, "before\n");
        const ProgramResult result = shell(script);
        ASSERT_EQ(result.status, 0) << script << ": " << result.errors;
        EXPECT_TRUE(read_file(packed) == "before\n" + packed_bytes) << script;
        expect_nothing_left(script);
    }
}

// TMPDIR set but empty is taken as unset: the temporary file goes to /tmp.
TEST_F(Packing, AnEmptyTmpdirIsTakenAsUnset) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    write_file(text, std::string(2 << 20, '-'));
    const ProgramResult result = shell("TMPDIR= traced -o trace -e trace=openat,open $PACK text /dev/null");
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string calls = read_file(dir.file("trace"));
    fs::remove(dir.file("trace"));
    EXPECT_NE(calls.find("\"/tmp\", O_RDWR|O_EXCL|O_CLOEXEC|O_TMPFILE"), std::string::npos) << calls;
    // A TMPDIR that is not there is named as TMPDIR.
    const ProgramResult missing = shell("TMPDIR=no/such $PACK text /dev/null");
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.errors, "typo-pack: TMPDIR=no/such: No such file or directory\n");
}

// A folder that may be written but not listed (mode 0300): the destination
// is made and replaced there, and the rename put on the disk by a sync of
// its file system, since such a folder cannot be opened to be synced.
TEST_F(Packing, AFolderThatMayBeWrittenButNotListed) {
    const UnprivilegedRunner user;
    if (!user.available())
        GTEST_SKIP() << user.why_not();
    if (!user.can_reach(program_path("typo-pack")))
        GTEST_SKIP() << "the unprivileged user cannot reach " << program_path("typo-pack");
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    char pattern[] = "/tmp/typotrip-theirs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    struct Remove {
        std::string path;
        ~Remove() { fs::remove_all(path); }
    } remove{folder};
    user.give(folder);
    fs::create_directory(folder + "/closed");
    user.give(folder + "/closed");
    write_file(folder + "/text", "x\xE2\x80\x93y");
    user.give(folder + "/text");
    chmod((folder + "/closed").c_str(), 0300);
    const std::string destination = folder + "/closed/packed";
    // LeakSanitizer cannot work under a tracer; other builds ignore the variable.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    for (const char* what : {"new", "replacing"}) {
        const std::string trace = folder + "/trace";
        const ProgramResult result =
            user.run("/usr/bin/env", {asan_options, "strace", "-f", "-qq", "-o", trace, "-e", "trace=fsync,syncfs",
                                      program_path("typo-pack"), folder + "/text", destination});
        EXPECT_EQ(result.status, 0) << what << ": " << result.errors;
        EXPECT_EQ(read_file(destination), packed_file("x\xE2\x80\x93y")) << what;
        const std::string calls = read_file(trace);
        fs::remove(trace);
        EXPECT_NE(calls.find("syncfs("), std::string::npos) << what << ": " << calls;
        EXPECT_EQ(calls.find("= -1"), std::string::npos) << what << ": " << calls;
    }
    chmod((folder + "/closed").c_str(), 0700);
    fs::remove(destination);
    EXPECT_TRUE(fs::is_empty(folder + "/closed")) << "a temporary file was left";
}

// A replaced file keeps its owner and group, as far as the process may give
// them, and then its whole mode, the set-user-ID, set-group-ID and sticky
// bits included. It is a new file: a hard link to the old one keeps the old
// contents.
TEST_F(Packing, AReplacedFileKeepsItsOwnerGroupAndSpecialBits) {
    write_file(text, "x\xE2\x80\x93y");
    for (const mode_t mode : {04755u, 02750u, 01644u, 06711u}) {
        write_file(packed, "the old file");
        ASSERT_EQ(chmod(packed.c_str(), mode), 0);
        fs::create_hard_link(packed, dir.file("link"));
        ASSERT_EQ(pack({text, packed}).status, 0);
        struct stat info;
        ASSERT_EQ(stat(packed.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(read_file(dir.file("link")), "the old file");
        fs::remove(dir.file("link"));
    }
    // Only root may give a file to another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "the owner of a replaced file is kept as root only";
    const uid_t nobody = 65534;
    write_file(packed, "the old file");
    ASSERT_EQ(chown(packed.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(packed.c_str(), 06755), 0);
    ASSERT_EQ(pack({text, packed}).status, 0);
    struct stat info;
    ASSERT_EQ(stat(packed.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody);
    EXPECT_EQ(info.st_gid, nobody);
    EXPECT_EQ(info.st_mode & 07777, 06755u);
}

// An append-only or immutable file, or a file in an append-only folder,
// cannot be replaced: refused before anything is written, status 3. Only
// root can set these attributes, with chattr.
TEST_F(Packing, AnAppendOnlyOrImmutableDestinationIsRefusedUpFront) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file append-only or immutable";
    if (std::system("command -v chattr >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chattr (e2fsprogs) is not installed";
    write_file(text, "x\xE2\x80\x93y");
    fs::create_directory(dir.file("folder"));
    write_file(dir.file("folder/packed"), "the old file");
    const struct {
        const char* attribute;
        std::string on;
        std::string destination;
        const char* reason;
    } cases[] = {
        {"+a", packed, packed, "it is append-only"},
        {"+i", packed, packed, "it is immutable"},
        {"+a", dir.file("folder"), dir.file("folder/packed"), "its folder is append-only"},
        {"+i", dir.file("folder"), dir.file("folder/new"), "its folder is immutable"},
    };
    for (const auto& c : cases) {
        write_file(packed, "the old file");
        const std::string what = std::string(c.attribute) + " on " + c.on;
        ASSERT_EQ(shell("chattr " + std::string(c.attribute) + " " + quoted(c.on)).status, 0) << what;
        const ProgramResult result = pack({text, c.destination});
        const ProgramResult unpacking = unpack({text, c.destination}); // not a packed file: refused first
        shell("chattr -a -i " + quoted(c.on));
        EXPECT_EQ(result.status, 3) << what << ": " << result.errors;
        EXPECT_EQ(result.errors, "typo-pack: " + c.destination + ": " + c.reason + "\n") << what;
        EXPECT_EQ(unpacking.status, 5) << what << ": " << unpacking.errors;
        EXPECT_EQ(read_file(dir.file("folder/packed")), "the old file") << what;
        EXPECT_EQ(read_file(packed), "the old file") << what;
        EXPECT_FALSE(file_exists(dir.file("folder/new"))) << what;
    }
    fs::remove_all(dir.file("folder"));
}

// SIGINT or SIGTERM during the commit (from the sync of the new file to its
// rename) waits until the file is in place, then ends the program as
// interrupted: status 128 + the signal, the new file whole, nothing left.
TEST_F(Packing, ASignalDuringTheCommitEndsTheProgramAfterIt) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    const std::string original = dense_text(10, 100000);
    write_file(text, original);
    const std::string packed_bytes = packed_file(original);
    for (const bool pack_it : {true, false})
        for (const char* signal : {"TERM", "INT", "HUP"})
            for (const bool existing : {true, false}) {
                const std::string destination = pack_it ? packed : restored;
                const std::string what = std::string(pack_it ? "typo-pack, " : "typo-unpack, ") + signal +
                                         (existing ? ", replacing" : ", new");
                write_file(packed, packed_bytes);
                if (existing)
                    write_file(destination, "the old file");
                else
                    fs::remove(destination);
                // At the link of a new file, or of a replacing one under its
                // passing name, before the rename over the old one.
                const ProgramResult result =
                    shell("env --default-signal=INT strace -f -qq -o /dev/null -e inject=linkat:signal=" +
                          std::string(signal) + (pack_it ? " $PACK text packed" : " $UNPACK packed restored"));
                EXPECT_EQ(result.status, 128 + signal_number(signal)) << what << ": " << result.errors;
                // The shell may tell of the signal; the program says nothing.
                EXPECT_EQ(result.errors.find("typo-"), std::string::npos) << what << ": " << result.errors;
                EXPECT_TRUE(read_file(destination) == (pack_it ? packed_bytes : original)) << what;
                expect_nothing_left(what);
            }
}

// Each wrong command line: one line that names what is wrong, then the usage.
TEST_F(Packing, AWrongCommandLineSaysWhatIsWrong) {
    write_file(text, "x");
    const struct {
        std::vector<std::string> arguments;
        std::string line;
        int status;
    } cases[] = {
        {{}, "missing operand", 1},
        {{"text"}, "missing operand after 'text'", 1},
        {{"--", "text"}, "missing operand after 'text'", 1},
        {{"a", "b", "c", "d"}, "extra operand 'c'", 1},
        {{"--help", "extra"}, "--help takes no file names", 1},
        {{"text", "out", "--help"}, "--help takes no file names", 1},
        {{"--version", "text"}, "--version takes no file names", 1},
        {{"text", "--fast", "out"}, "unknown option --fast", 1},
    };
    for (const char* program : {"typo-pack", "typo-unpack"}) {
        const bool packing = program == std::string("typo-pack");
        const std::string usage = std::string("usage: ") + program + (packing ? " TEXT PACKED\n" : " PACKED TEXT\n");
        for (const auto& c : cases) {
            const ProgramResult result = run_program(program_path(program), c.arguments);
            EXPECT_EQ(result.status, c.status) << program << " " << c.line;
            EXPECT_EQ(result.errors, program + std::string(": ") + c.line + "\n" + usage) << program;
            EXPECT_EQ(result.output, "");
        }
    }
    // An empty name is no file, and no folder either.
    const ProgramResult empty_output = pack({text, ""});
    EXPECT_EQ(empty_output.status, 3);
    EXPECT_EQ(empty_output.errors, "typo-pack: : No such file or directory\n");
    const ProgramResult empty_input = unpack({"", restored});
    EXPECT_EQ(empty_input.status, 2);
    EXPECT_EQ(empty_input.errors, "typo-unpack: : No such file or directory\n");
    // One entry, one byte: no plural.
    write_file(packed, "a" + length_field(2));
    EXPECT_EQ(unpack({packed, restored}).errors,
              "typo-unpack: " + packed + " is not a packed file: its length field counts 2 choice entries in 1 byte\n");
    write_file(packed, length_field(1));
    EXPECT_EQ(unpack({packed, restored}).errors,
              "typo-unpack: " + packed + " is not a packed file: its length field counts 1 choice entry in 0 bytes\n");
    EXPECT_EQ(names(), (Names{"text", "packed"}));
}

// A soft stack limit of 256 KiB is raised and the programs run as always; a
// hard one cannot be, and they stop with status 6 before either file is
// touched: the old destination stays, a new one is not made, TMPDIR is empty.
TEST_F(Packing, ASmallStackLimitIsRaisedOrStatusSixWithTheDestinationUntouched) {
    const std::string original = dense_text(6, 100000);
    write_file(text, original);
    const std::string packed_bytes = packed_file(original);
    struct Limit {
        const char* ulimit;
        int status;
    } const limits[] = {
        {"ulimit -S -s 256", 0},
        {"ulimit -s 256", 6},
    };
    for (const Limit& limit : limits)
        for (const bool pack_it : {true, false})
            for (const bool existing : {true, false}) {
                const std::string destination = pack_it ? packed : restored;
                write_file(packed, packed_bytes);
                if (existing)
                    write_file(destination, "the old file");
                else
                    fs::remove(destination);
                const std::string what = std::string(limit.ulimit) + (pack_it ? ", typo-pack" : ", typo-unpack") +
                                         (existing ? ", replacing" : ", new");
                const ProgramResult result = shell("(" + std::string(limit.ulimit) + " && exec " +
                                                   (pack_it ? "$PACK text packed)" : "$UNPACK packed restored)"));
                EXPECT_EQ(result.status, limit.status) << what << ": " << result.errors;
                if (limit.status == 0) {
                    EXPECT_EQ(result.errors, "") << what;
                    EXPECT_TRUE(read_file(destination) == (pack_it ? packed_bytes : original)) << what;
                } else {
                    EXPECT_NE(result.errors.find("stack size limit"), std::string::npos) << what << result.errors;
                    expect_untouched(destination, existing, what);
                }
                expect_nothing_left(what);
            }
}

TEST_F(Packing, HelpVersionAndTheEndOfOptions) {
    for (const char* program : {"typo-pack", "typo-unpack"}) {
        const ProgramResult help = run_program(program_path(program), {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.rfind(std::string("usage: ") + program + " ", 0), 0u) << help.output;
        EXPECT_EQ(help.errors, "");
        const ProgramResult version = run_program(program_path(program), {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.output.rfind(std::string(program) + " (typotrip) ", 0), 0u) << version.output;
    }
    write_file(dir.file("--text"), "a\xE2\x80\x94");
    ASSERT_EQ(shell("$PACK -- --text --packed && $UNPACK -- --packed --restored && cmp -- --text --restored").status,
              0);
}

} // namespace
