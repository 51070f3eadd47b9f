// Every input a fuzzer once broke the program with (fuzz/regressions/<target>/),
// run again through its target: each must now be read, or refused with the
// error its file `<input>.expect` holds a part of (an empty .expect: the
// input is read without an error).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FuzzTargets.h"
#include "platform/Log.h"

namespace {
namespace fs = std::filesystem;

// target points into the list that fuzz::targets() gives, so that list must live until the tests
// have run.
struct Input {
    const fuzz::Target* target;
    fs::path file;
    // GoogleTest finds this by argument lookup and prints the file's path for a failed case
    // instead of the struct's raw bytes.
    friend void PrintTo(const Input& in, std::ostream* os) { *os << in.file.string(); }
};

// Binary mode keeps the input's bytes unchanged; a file that cannot be opened reads as an empty
// string.
std::string readAll(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

std::vector<Input> inputs() {
    std::vector<Input> out;
    const fs::path root = VT_SOURCE_DIR "/fuzz/regressions";
    for (const auto& t : fuzz::targets()) {
        // With an error code, a target that has no regressions folder yields no entries instead of
        // throwing.
        std::error_code ec;
        for (auto& e : fs::directory_iterator(root / t.name, ec))
            if (e.is_regular_file() && e.path().extension() != ".expect") out.push_back({&t, e.path()});
    }
    // Directory order is unspecified; sorting by path keeps the order of the tests the same
    // between runs.
    std::sort(out.begin(), out.end(), [](const Input& a, const Input& b) { return a.file < b.file; });
    return out;
}

class FuzzRegression : public testing::TestWithParam<Input> {};

TEST_P(FuzzRegression, InputIsReadOrRefusedWithItsError) {
    const Input& in = GetParam();
    fs::path expectFile = in.file;
    // Appends to the whole name, so a.bin is paired with a.bin.expect.
    expectFile += ".expect";
    ASSERT_TRUE(fs::exists(expectFile)) << "every input says what must come of it: " << expectFile;
    std::string expected = readAll(expectFile);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    // A refusal is an expected result here, so its error is kept off stderr during the run.
    engine::Log::setErrorsToStderr(false);
    const std::string error = in.target->run(readAll(in.file));
    engine::Log::setErrorsToStderr(true);
    // Every string contains the empty one, so HasSubstr would accept any error here; an empty
    // expectation needs the exact comparison.
    if (expected.empty()) EXPECT_EQ(error, "");
    else EXPECT_THAT(error, testing::HasSubstr(expected));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, testing::ValuesIn(inputs()),
                         [](const testing::TestParamInfo<Input>& i) {
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique: a-1.bin and a_1.bin of one target would both end in a_1.
                             std::string name = std::string(i.param.target->name) + "_" + i.param.file.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
// Without this, GoogleTest reports a failure when there are no input files at all.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

}  // namespace
