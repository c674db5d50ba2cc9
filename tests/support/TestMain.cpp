// Test main shared by every test program: refuses to run where a network
// interface other than loopback exists, so that no test can reach a real
// network. Run the suite through scripts/netns-run.sh.
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string foreign_interfaces() {
  std::string names;
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) return names;
  for (auto* i = list; i->if_index != 0; ++i) {
    if (std::strcmp(i->if_name, "lo") != 0) names += std::string(names.empty() ? "" : ", ") + i->if_name;
  }
  if_freenameindex(list);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!testing::GTEST_FLAG(list_tests)) {
    const std::string foreign = foreign_interfaces();
    if (!foreign.empty()) {
      std::fprintf(stderr,
                   "refusing to run: network interfaces other than loopback are present (%s).\n"
                   "Run tests inside a private network namespace: scripts/netns-run.sh <command>\n",
                   foreign.c_str());
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
