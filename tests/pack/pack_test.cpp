// typo-pack and typo-unpack end to end, from the build tree's bin folder.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "dense_text.h"
#include "program_runner.h"

namespace {

class Pack : public ::testing::Test {
protected:
    TempDir dir;
    std::string text = dir.file("text");
    std::string packed = dir.file("packed");
    std::string restored = dir.file("restored");

    ProgramResult pack(const std::vector<std::string>& arguments) {
        return run_program(program_path("typo-pack"), arguments);
    }
    ProgramResult unpack(const std::vector<std::string>& arguments) {
        return run_program(program_path("typo-unpack"), arguments);
    }
    // Only the files the test made are in the folder: no temporary left over.
    std::size_t files_in_folder() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++count;
        return count;
    }
};

std::uint32_t trailer_length(const std::string& bytes) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= std::uint32_t(static_cast<unsigned char>(bytes[bytes.size() - 4 + i])) << (8 * i);
    return length;
}

TEST_F(Pack, RoundTripsTextsByteForByte) {
    const std::string texts[] = {
        "",
        "plain ASCII -- with digraphs \"typed\" <\"literally\"> but nothing typographic\n",
        "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 and a dash\xE2\x80\x93<\"> ---",
        dense_text(7, 5000),
        dense_text(8, 3 * 65536 + 11),
    };
    for (const std::string& original : texts) {
        write_file(text, original);
        ASSERT_EQ(pack({text, packed}).status, 0);
        const std::string packed_bytes = read_file(packed);
        ASSERT_GE(packed_bytes.size(), 4u);
        const std::uint32_t length = trailer_length(packed_bytes);
        // The ASCII part never holds a byte of the six characters' sequences.
        EXPECT_EQ(packed_bytes.substr(0, packed_bytes.size() - 4 - length).find("\xE2\x80\x93"), std::string::npos);

        const ProgramResult result = unpack({packed, restored});
        ASSERT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(read_file(restored), original);
        EXPECT_EQ(read_file(packed), packed_bytes) << "typo-unpack must leave its input alone";
        EXPECT_EQ(files_in_folder(), 3u);
    }
}

TEST_F(Pack, TextWithoutTheSixCharactersPacksToItselfAndItsLog) {
    write_file(text, "a--b");
    ASSERT_EQ(pack({text, packed}).status, 0);
    EXPECT_EQ(read_file(packed), std::string("a--b0\x01\0\0\0", 9));
}

TEST_F(Pack, FailuresSayWhyAndLeaveNothingBehind) {
    const ProgramResult usage = pack({text});
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.errors, "");
    EXPECT_EQ(unpack({}).status, 1);

    const ProgramResult missing = pack({text, packed});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("typo-pack"), std::string::npos);
    EXPECT_FALSE(file_exists(packed));

    write_file(packed, "not a packed file");
    const ProgramResult not_packed = unpack({packed, restored});
    EXPECT_EQ(not_packed.status, 2);
    EXPECT_NE(not_packed.errors, "");
    EXPECT_FALSE(file_exists(restored));
    EXPECT_EQ(read_file(packed), "not a packed file");

    // A trailer that fits the file but a choice log that does not fit the text.
    write_file(packed, std::string("a--b01\x02\0\0\0", 10));
    EXPECT_EQ(unpack({packed, restored}).status, 2);
    EXPECT_FALSE(file_exists(restored));

    write_file(text, "x\xE2\x80\x93y");
    EXPECT_EQ(pack({text, "/dev/full"}).status, 2);
    EXPECT_EQ(pack({text, dir.file("no/such/folder/packed")}).status, 2);
    EXPECT_EQ(files_in_folder(), 2u);
}

TEST_F(Pack, OutputGetsTheModeOfANewFile) {
    write_file(text, "x\xE2\x80\x93y");
    ASSERT_EQ(pack({text, packed}).status, 0);
    ASSERT_EQ(unpack({packed, restored}).status, 0);
    const mode_t mask = umask(0);
    umask(mask);
    for (const std::string& path : {packed, restored}) {
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << path;
    }
}

} // namespace
