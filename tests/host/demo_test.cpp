// A small program for trying the front ends by hand:
//   HOST_DEMO_ARGS="--scale 1 --record /tmp/demo.gif" build/tests/host_tests
//     --gtest_also_run_disabled_tests --gtest_filter=Demo.DISABLED_Run
// It sets mode 12h, fades DAC entry 0 through a few colours for three
// seconds and writes a line in Shift_JIS to the console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host_test_util.h"

namespace {

int demo_main(int, char**) {
    hosttest::set_mode_12h();
    const char hello[] = "demo: \x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\r\n";
    pc::Machine::current().console().write(1, reinterpret_cast<const uint8_t*>(hello), sizeof hello - 1);
    for (int i = 0; i < 180; ++i) {  // 3 s at 60 steps a second
        int phase = i % 60;
        hosttest::set_dac(0, uint8_t(phase), uint8_t(63 - phase), uint8_t(i / 3));
        dos::delay(16);
    }
    return 0;
}

TEST(Demo, DISABLED_Run) {
    std::vector<std::string> args;
    std::istringstream in(std::getenv("HOST_DEMO_ARGS") ? std::getenv("HOST_DEMO_ARGS") : "");
    for (std::string a; in >> a;) args.push_back(a);
    EXPECT_EQ(hosttest::run_host(args, demo_main), 0);
}

}  // namespace
