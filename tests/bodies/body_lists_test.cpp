// Every program's list of bodies holds the reference and then the fast body
// in each vector form this processor runs, as stated here from the machine
// itself: a list that lost a form would leave that form untested everywhere.
#include <sys/auxv.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bodies/body_list.h"
#include "digraph_log/digraph_log.h"
#include "log_project/log_project.h"
#include "typo_ascii/typo_ascii.h"
#include "typo_origins/typo_origins.h"
#include "typo_pack/typo_pack.h"
#include "typo_restore/typo_restore.h"
#include "typo_unpack/typo_unpack.h"

namespace {

// The forms this processor runs, narrowest first; a new architecture adds
// its row.
std::vector<std::string> expected_names() {
#if defined(__x86_64__)
    std::vector<std::string> names = {"reference", "portable", "sse2"};
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2"))
        names.push_back("avx2");
    return names;
#elif defined(__i386__)
    std::vector<std::string> names = {"reference", "portable"};
    if (__builtin_cpu_supports("sse2"))
        names.push_back("sse2");
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        names.push_back("avx2");
    return names;
#elif defined(__aarch64__)
    return {"reference", "portable", "neon"};
#elif defined(__arm__) && !defined(__SOFTFP__)
    std::vector<std::string> names = {"reference", "portable"};
    if ((getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0)
        names.push_back("neon");
    return names;
#elif defined(__riscv) || defined(__powerpc64__) || defined(__s390x__) || defined(__mips__) || defined(__arm__)
    return {"reference", "portable"};
#else
#error "state the vector forms of this architecture"
#endif
}

TEST(BodyLists, EveryProgramListsTheReferenceThenEveryFormThisProcessorRuns) {
    struct Program {
        const char* name;
        std::span<const body_lists::NamedBody> (*bodies)();
    } const programs[] = {
        {"digraph-log", digraph_log::bodies},   {"log-project", log_project::bodies},
        {"typo-ascii", typo_ascii::bodies},     {"typo-origins", typo_origins::bodies},
        {"typo-restore", typo_restore::bodies}, {"typo-pack", typo_pack::bodies},
        {"typo-unpack", typo_unpack::bodies},
    };
    for (const Program& program : programs) {
        std::vector<std::string> names;
        std::set<StreamBody> distinct;
        for (const body_lists::NamedBody& body : program.bodies()) {
            names.emplace_back(body.name);
            distinct.insert(body.body);
        }
        EXPECT_EQ(names, expected_names()) << program.name;
        EXPECT_EQ(distinct.size(), names.size()) << program.name << ": two entries run the same body";
    }
}

} // namespace
