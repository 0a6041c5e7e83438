// Keeping a thread to its share of the CPUs the program may run on.
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

#include "platform/host/host_wait.h"

namespace {

std::vector<int> allowed_cpus() {
    cpu_set_t s;
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof s, &s) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &s)) cpus.push_back(c);
    return cpus;
}

// Every n-th of them from the k-th, so that n threads never share one; with fewer CPUs than
// threads nothing changes.
TEST(CpuShare, EachOfNThreadsKeepsToEveryNthCpuFromItsOwn) {
    std::vector<int> all = allowed_cpus();
    ASSERT_FALSE(all.empty());
    for (int n : {2, 3})
        for (int k = 0; k < n; k++) {
            bool took = false;
            std::vector<int> got;
            std::thread([&] {
                took = platform::host::keep_to_cpu_share(k, n);
                got = allowed_cpus();
            }).join();
            if (int(all.size()) < n) {
                EXPECT_FALSE(took);
                EXPECT_EQ(got, all);
                continue;
            }
            ASSERT_TRUE(took);
            std::vector<int> want;
            for (size_t i = size_t(k); i < all.size(); i += size_t(n)) want.push_back(all[i]);
            EXPECT_EQ(got, want) << "share " << k << " of " << n;
        }
    EXPECT_EQ(allowed_cpus(), all) << "the calling thread alone is kept";
}

}  // namespace
