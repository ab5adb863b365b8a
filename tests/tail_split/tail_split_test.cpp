// tail-split through the program: splits, sources without a block, the
// command line, refusals, failing copies and sources beyond 2 GiB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/trailed_block.h"
#include "tail_split.h"

namespace {

constexpr std::size_t BUFFER = TAIL_SPLIT_BUFFER_SIZE;

class TailSplit : public ::testing::Test {
protected:
    TempDir dir;
    std::string source = dir.file("source");
    std::string output = dir.file("output");

    // Runs tail-split; it never prints anything, on any path.
    int split(const std::vector<std::string>& arguments) {
        const ProgramResult result = run_program(program_path("tail-split"), arguments);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "");
        return result.status;
    }

    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct BlockCase {
    const char* what;
    std::string prefix;
    std::string payload;
};

TEST_F(TailSplit, MovesThePayloadOutAndCutsTheSourceBack) {
    const BlockCase cases[] = {
        {"empty payload (L = 0)", "prefix", ""},
        {"empty prefix (L = S - 4)", "", "the whole file"},
        {"only a length field", "", ""},
        {"ten bytes, length 3", "012", "345"},
        {"payload of one byte less than the buffer", "p", pattern(BUFFER - 1, 1)},
        {"payload of exactly the buffer", "pre", pattern(BUFFER, 2)},
        {"payload of the buffer and a byte", "pre", pattern(BUFFER + 1, 3)},
        {"payload of two buffers and a byte, long prefix", pattern(BUFFER + 5, 4), pattern(2 * BUFFER + 1, 5)},
        {"binary bytes, line ends untouched", std::string("\r\n\0", 3), std::string("\0\r\n\x1a\xff", 5)},
    };
    for (const BlockCase& c : cases) {
        write_file(source, c.prefix + c.payload + length_field(static_cast<std::uint32_t>(c.payload.size())));
        write_file(output, "old contents of the output");
        EXPECT_EQ(split({source, output, dir.file("extra"), dir.file("arguments")}), TAIL_SPLIT_STATUS_DONE) << c.what;
        EXPECT_EQ(read_file(output), c.payload) << c.what;
        EXPECT_EQ(read_file(source), c.prefix) << c.what;
    }
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"output", "source"}));
}

TEST_F(TailSplit, WithoutABlockTheOutputIsEmptyAndTheSourceUnchanged) {
    const std::string ten = "0123456789";
    const std::string six = ten.substr(0, 6);
    const std::string no_block_sources[] = {
        "",
        "a",
        "ab",
        std::string("\3\0\0", 3), // shorter than a length field
        six + length_field(7),    // one byte more than there is
        six + length_field(0x7FFFFFFD),
        six + length_field(0x80000000), // L + 4 beyond 32-bit signed
        six + length_field(0xFFFFFFFC),
        six + length_field(0xFFFFFFFF), // L + 4 beyond 32-bit unsigned
    };
    for (const std::string& contents : no_block_sources) {
        write_file(source, contents);
        write_file(output, "old contents of the output");
        EXPECT_EQ(split({source, output}), TAIL_SPLIT_STATUS_DONE) << contents.size();
        EXPECT_TRUE(file_exists(output));
        EXPECT_EQ(read_file(output), "");
        EXPECT_EQ(read_file(source), contents);
    }
}

TEST_F(TailSplit, MissingOrUnopenableFilesAreStatusOneAndChangeNothing) {
    const std::string contents = "prefix"
                                 "payload" +
                                 length_field(7);
    EXPECT_EQ(split({}), TAIL_SPLIT_STATUS_OPEN);
    EXPECT_EQ(split({source, output}), TAIL_SPLIT_STATUS_OPEN); // no such source
    EXPECT_FALSE(file_exists(output));

    write_file(source, contents);
    EXPECT_EQ(split({source}), TAIL_SPLIT_STATUS_OPEN);
    EXPECT_EQ(split({source, dir.file("no/such/folder/output")}), TAIL_SPLIT_STATUS_OPEN);
    EXPECT_EQ(split({source, dir.path().string()}), TAIL_SPLIT_STATUS_OPEN);
    EXPECT_EQ(split({dir.path().string(), output}), TAIL_SPLIT_STATUS_OPEN); // a folder is no source
    EXPECT_EQ(read_file(source), contents);
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"source"}));
}

TEST_F(TailSplit, AnOutputThatIsTheSourceIsRefused) {
    const std::string contents = "prefix"
                                 "payload" +
                                 length_field(7);
    write_file(source, contents);
    const std::string hard_link = dir.file("hard-link");
    const std::string symbolic_link = dir.file("symbolic-link");
    ASSERT_EQ(link(source.c_str(), hard_link.c_str()), 0);
    ASSERT_EQ(symlink(source.c_str(), symbolic_link.c_str()), 0);
    for (const std::string& same : {source, (dir.path() / "." / "source").string(), hard_link, symbolic_link}) {
        EXPECT_EQ(split({source, same}), TAIL_SPLIT_STATUS_OPEN) << same;
        EXPECT_EQ(read_file(source), contents) << same;
    }
}

TEST_F(TailSplit, AFailedCopyIsStatusTwoAndTheSourceKeepsItsFullSize) {
    // On a full disk the write fails at the final flush (small payload) or
    // in the middle of the copy (payload of several buffers).
    for (std::size_t size : {std::size_t{100}, 3 * BUFFER + 7}) {
        const std::string contents = "prefix" + pattern(size, 6) + length_field(static_cast<std::uint32_t>(size));
        write_file(source, contents);
        EXPECT_EQ(split({source, "/dev/full"}), TAIL_SPLIT_STATUS_COPY) << size;
        EXPECT_EQ(read_file(source), contents) << size;
    }
}

TEST_F(TailSplit, AnOutputThatCannotBeSyncedStillCounts) {
    // A device accepts the bytes but cannot be synced; that is no failure.
    write_file(source, "prefix"
                       "payload" +
                           length_field(7));
    EXPECT_EQ(split({source, "/dev/null"}), TAIL_SPLIT_STATUS_DONE);
    EXPECT_EQ(read_file(source), "prefix");
}

TEST_F(TailSplit, TheSourceIsCutOnlyOnceTheOutputIsSyncedAndClosed) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    const std::size_t size = 3 * BUFFER + 7;
    write_file(source, "prefix" + pattern(size, 8) + length_field(static_cast<std::uint32_t>(size)));
    std::string trace;
    const ProgramResult result = run_program_traced(program_path("tail-split"), {source, output},
                                                    {"-y", "-e", "trace=fsync,fdatasync,ftruncate,close"}, trace);
    ASSERT_EQ(result.status, TAIL_SPLIT_STATUS_DONE);

    // The calls on the two files, in order: strace -y names each file after
    // its descriptor, as "fsync(4</real/path/output>)".
    const std::string folder = std::filesystem::canonical(dir.path()).string() + "/";
    std::vector<std::string> calls;
    std::size_t line = 0;
    for (std::size_t end; (end = trace.find('\n', line)) != std::string::npos; line = end + 1) {
        const std::string call = trace.substr(line, end - line);
        const std::size_t open = call.find('(');
        const std::size_t path = call.find("<" + folder, open);
        if (open == std::string::npos || path == std::string::npos)
            continue;
        const std::size_t name = call.rfind(' ', open) + 1; // after the process id
        const std::size_t file = path + 1 + folder.size();
        std::string verb = call.substr(name, open - name);
        if (verb == "fdatasync")
            verb = "fsync";
        calls.push_back(verb + " " + call.substr(file, call.find('>', file) - file));
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"fsync output", "close output", "ftruncate source", "close source"}))
        << trace;
    EXPECT_EQ(read_file(source), "prefix");
}

// strace makes the cut fail, or the reads of the source from one on. Nothing
// is cut; the output holds the beginning of the payload, all of it when only
// the cut failed.
TEST_F(TailSplit, AFailedCutOrReadIsStatusTwoAndCutsNothing) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    const std::size_t size = 3 * BUFFER + 7;
    const std::string payload = pattern(size, 9);
    const std::string contents = "prefix" + payload + length_field(static_cast<std::uint32_t>(size));
    struct Injection {
        const char* call;
        const char* when;
        bool whole_payload;
    } const injections[] = {
        {"ftruncate", "1", true},
        // Every read from the first, from the one of the payload's first
        // buffer, or from one of its last (the C library's own first read,
        // when it seeks to the end, is retried by the library).
        {"read", "1+", false},
        {"read", "4+", false},
        {"read", "7+", false},
    };
    for (const Injection& injection : injections) {
        const std::string what = std::string(injection.call) + " " + injection.when;
        write_file(source, contents);
        write_file(output, "left from an earlier run");
        std::string trace;
        const std::string call = injection.call;
        const ProgramResult result = run_program_traced(
            program_path("tail-split"), {source, output},
            {"-P", source, "-e", "trace=" + call, "-e", "inject=" + call + ":error=EIO:when=" + injection.when}, trace);
        EXPECT_EQ(result.status, TAIL_SPLIT_STATUS_COPY) << what;
        EXPECT_NE(trace.find("EIO (Input/output error) (INJECTED)"), std::string::npos) << what << ":\n" << trace;
        EXPECT_TRUE(read_file(source) == contents) << what << ": the source changed";
        const std::string moved = read_file(output);
        if (injection.whole_payload)
            EXPECT_TRUE(moved == payload) << what << ": " << moved.size() << " bytes in the output";
        else
            EXPECT_TRUE(moved.size() < payload.size() && payload.starts_with(moved))
                << what << ": " << moved.size() << " bytes in the output";
        EXPECT_EQ(folder_entries(), (std::vector<std::string>{"output", "source"})) << what;
    }
}

TEST_F(TailSplit, AnUnseekableSourceIsStatusTwo) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(split({fifo, output}), TAIL_SPLIT_STATUS_COPY);
    EXPECT_EQ(read_file(output), "");
}

// A sparse source of `size` bytes whose last bytes are `marker`, `payload`
// and the length field `length`; the rest reads as zeros and takes no space.
bool make_sparse_source(const std::string& path, off_t size, const std::string& marker, const std::string& payload,
                        std::uint32_t length) {
    const std::string tail = marker + payload + length_field(length);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool made =
        ftruncate(fd, size) == 0 && pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())) ==
                                        static_cast<ssize_t>(tail.size());
    return close(fd) == 0 && made;
}

off_t file_size(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// The last `count` bytes of a file.
std::string file_tail(const std::string& path, std::size_t count) {
    std::string bytes(count, '\0');
    const int fd = open(path.c_str(), O_RDONLY);
    const ssize_t got = pread(fd, bytes.data(), count, file_size(path) - static_cast<off_t>(count));
    close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

TEST_F(TailSplit, SourcesOfTwoGibibytesAndMoreSplitLikeAnyOther) {
    static_assert(sizeof(off_t) >= 8);
    constexpr off_t GIB = off_t{1} << 30;
    const std::string marker = "end of prefix";
    struct {
        off_t size;
        std::size_t payload;
    } const cases[] = {
        {2 * GIB + 1000, 70000},    // the payload straddles 2 GiB
        {6 * GIB + 17, BUFFER + 1}, // everything beyond 32-bit positions
    };
    for (const auto& c : cases) {
        const std::string payload = pattern(c.payload, 7);
        if (!make_sparse_source(source, c.size, marker, payload, static_cast<std::uint32_t>(c.payload)))
            GTEST_SKIP() << "the temporary folder cannot hold a sparse file of " << c.size << " bytes";
        EXPECT_EQ(split({source, output}), TAIL_SPLIT_STATUS_DONE) << c.size;
        EXPECT_EQ(read_file(output), payload) << c.size;
        const off_t kept = c.size - TAIL_SPLIT_LENGTH_BYTES - static_cast<off_t>(c.payload);
        EXPECT_EQ(file_size(source), kept) << c.size;
        EXPECT_EQ(file_tail(source, marker.size()), marker) << c.size;
    }

    // A length field that is larger than such a source is still no block.
    ASSERT_TRUE(make_sparse_source(source, 2 * GIB + 8, marker, "", 0xFFFFFFFF));
    write_file(output, "old contents of the output");
    EXPECT_EQ(split({source, output}), TAIL_SPLIT_STATUS_DONE);
    EXPECT_EQ(read_file(output), "");
    EXPECT_EQ(file_size(source), 2 * GIB + 8);
    EXPECT_EQ(file_tail(source, 4), length_field(0xFFFFFFFF));
}

} // namespace
