// Linked into every test binary: a script step the program never took fails the running test
// at the place the step was added (the script host itself knows nothing of GoogleTest).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/script/script_host.h"

namespace {

void fail_test(const pc::SourceLocation& where, const std::string& message) {
    if (::testing::UnitTest::GetInstance()->current_test_info() == nullptr) {
        // Outside a test a failure would not change the result: stop the binary instead.
        std::fprintf(stderr, "%s:%u: %s\n", where.file_name(), static_cast<unsigned>(where.line()),
                     message.c_str());
        std::abort();
    }
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << message;
}

const pc::UnusedStepHandler installed = pc::set_unused_step_handler(fail_test);

}  // namespace
