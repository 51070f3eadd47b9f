// The one reader of JSON from outside the program: its limits on size,
// nesting and numbers, and that it never throws.
#include <gmock/gmock.h>

#include <string>

#include "TestSupport.h"
#include "platform/JsonFile.h"

using engine::parseJsonText;
using engine::readJsonFile;
using engine::readTextFile;
using nlohmann::json;
using testing::HasSubstr;

namespace {

// nested(2) is "[[]]". depth must not be negative, as the cast would turn it into a huge length.
std::string nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

struct TextCase {
    const char* name;
    std::string text;
    const char* error;  // empty: the text is read
    // gtest prints the case on failure; the name alone keeps hundreds of brackets out of the
    // report.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class JsonText : public testing::TestWithParam<TextCase> {};

TEST_P(JsonText, IsReadOrRefusedWithThePlace) {
    const TextCase& c = GetParam();
    json out;
    std::string err;
    const bool ok = parseJsonText(c.text, "data.json", out, &err);
    if (std::string(c.error).empty()) {
        EXPECT_TRUE(ok) << err;
    } else {
        EXPECT_FALSE(ok);
        EXPECT_THAT(err, HasSubstr("data.json: not valid JSON at "));
        EXPECT_THAT(err, HasSubstr(c.error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, JsonText,
    testing::Values(
        TextCase{"NestingAtTheLimit", nested(engine::kMaxJsonDepth), ""},
        TextCase{"NestingBeyondTheLimit", "{\"a\":\n" + nested(engine::kMaxJsonDepth),
                 "line 2, column 128: arrays and objects nested more than 128 deep"},
        TextCase{"BracketsInTextsDoNotCount", "[\"" + std::string(300, '[') + "\\\"[\"]", ""},
        TextCase{"NumberBeyondADouble", "{\"x\": [1, 1e400]}", "line 1, column 11: the number 1e400 is out of the range"},
        TextCase{"NegativeNumberBeyondADouble", "[-2.5E+999]", "the number -2.5E+999 is out of the range"},
        TextCase{"IntegerOfFourHundredDigits", "[1" + std::string(400, '0') + "]", "is out of the range"},
        TextCase{"TinyNumberIsZero", "[1e-400, 123456789012345678901234567890]", ""},
        TextCase{"SyntaxError", "{\"a\": 1,\n \"b\": }", "line 2, column 7"}),
    [](const testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(JsonFile, ReadsOnlyFilesWithinTheLimit) {
    testing_support::TempDir dir;
    dir.write("small.json", "{\"a\": [1, 2]}");
    // Valid JSON of 2000 spaces and two brackets, 2002 bytes, so only its size can get it refused.
    dir.write("big.json", "[" + std::string(2000, ' ') + "]");
    json out;
    std::string err;
    ASSERT_TRUE(readJsonFile(dir.path() + "/small.json", out, &err, 100)) << err;
    EXPECT_EQ(out["a"][1], 2);

    EXPECT_FALSE(readJsonFile(dir.path() + "/big.json", out, &err, 1000));
    EXPECT_THAT(err, HasSubstr("big.json: the file is 2002 bytes, more than the limit of 1000 bytes"));
    EXPECT_FALSE(readJsonFile(dir.path(), out, &err));
    EXPECT_THAT(err, HasSubstr(dir.path() + ": it is a folder, not a file"));
    EXPECT_FALSE(readJsonFile(dir.path() + "/missing.json", out, &err));
    EXPECT_THAT(err, HasSubstr("missing.json: cannot open file (No such file or directory)"));

    // A device without end is read up to the limit, not until memory runs out.
    std::string text;
    // 64u << 10 is 65536 bytes, which the message gives as 64 KB. A refused read must leave no
    // partial content in text.
    EXPECT_FALSE(readTextFile("/dev/zero", text, 64u << 10, &err));
    EXPECT_THAT(err, HasSubstr("/dev/zero: it holds more than the limit of 64 KB"));
    EXPECT_TRUE(text.empty());
}

}  // namespace
