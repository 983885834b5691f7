// The main of the test programs that run as one long test under CTest (the
// window programs under xvfb-run): after the run, each failed assertion again
// in short, so that the end of the output, which a cut log keeps, says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class CFailureRecap : public ::testing::EmptyTestEventListener {
public:
    // The unit test's lock is held while a result is reported: its current
    // test cannot be asked for then.
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        current = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { current = "(outside a test)"; }

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed())
            return;
        std::string line = current + " at ";
        line += result.file_name() != nullptr ? result.file_name() : "?";
        line += ":" + std::to_string(result.line_number()) + ": ";
        std::string summary = result.summary();
        if (summary.size() > kSummaryLength)
            summary = summary.substr(0, kSummaryLength) + " ...";
        for (char& c : summary)
            c = c == '\n' ? ' ' : c;
        failures.push_back(line + summary);
    }

    void Print() const
    {
        if (failures.empty())
            return;
        std::printf("Failures again, in short (%zu):\n", failures.size());
        const size_t shown = failures.size() < kMostShown ? failures.size() : kMostShown;
        for (size_t i = 0; i < shown; ++i)
            std::printf("  %s\n", failures[i].c_str());
        std::fflush(stdout);
    }

private:
    static constexpr size_t kSummaryLength = 400;
    static constexpr size_t kMostShown = 8;
    std::string current = "(outside a test)";
    std::vector<std::string> failures;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto* recap = new CFailureRecap;  // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(recap);
    const int result = RUN_ALL_TESTS();
    recap->Print();
    return result;
}
