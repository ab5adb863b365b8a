// The main of every test program: GoogleTest's, run with TMPDIR naming a
// folder of its own. Whatever a test, or a program it starts, leaves in that
// folder fails the run, so that no test leaves files in the caller's TMPDIR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* outer = std::getenv("TMPDIR");
    std::string folder = std::string(outer != nullptr && outer[0] != '\0' ? outer : "/tmp") + "/typotrip-tests-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror(folder.c_str());
        return 1;
    }
    // Open to every user, as /tmp is: some tests run programs as another one.
    std::filesystem::permissions(folder, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    setenv("TMPDIR", folder.c_str(), 1);
    int status = RUN_ALL_TESTS();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::fprintf(stderr, "left in TMPDIR: %s\n", entry.path().filename().c_str());
        status = 1;
    }
    std::filesystem::remove_all(folder, error);
    return status;
}
