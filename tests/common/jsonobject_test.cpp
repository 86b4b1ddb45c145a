/*
 * Tests the JSONObject wrapper: converting each member type to int, int64, double, string and
 * bool, number handling under a comma locale, lookups on the wrong type, handle lifetime, lenient
 * versus strict parsing, and the writer. fixture parses one document with a member for each
 * conversion case. A parameterised suite then reads one member per table row and checks all five
 * conversions at once, and the table's own comments mark where json-c limits show. The remaining
 * tests build small documents of their own or reuse fixture for lookups.
 */
#include "common/jsonobject.h"
#include "common/jsonstrict.h"
#include "tests/support/commalocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// One JSON document holding a member of every type the conversions care about.
JSONObject fixture() {
    // Infinity and NaN are not standard JSON; the lenient parser accepts them here, which the
    // "inf" row relies on.
    return JSONObject::parse(R"({"int": 7, "neg": -12, "dbl": 3.9, "half": 2.5, "t": true, "f": false,
        "s42": "42", "s42x": " 42abc", "letters": "abc", "sneg": "-5", "sdbl": "2.75e1", "huge": "99999999999",
        "big": 5000000000, "sfalse": "FaLsE", "s0": "0", "sempty": "", "syes": "yes", "nul": null,
        "obj": {"a": 1, "b": 2}, "arr": [10, 20, 30], "dhuge": 1e20, "dnhuge": -1e20, "inf": Infinity,
        "dbig": 3e9, "dmax": 1.7976931348623157e308})");
}

} // namespace

// One table row: the member to read and the result expected from each of the five conversions.
struct ConversionCase {
    const char* member;
    int asInt;
    int64_t asInt64;
    double asDouble;
    const char* asString;
    bool asBool;
};

// Lets gtest print only the member name for a failing case instead of the struct's raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.member;
}

class JSONObjectConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(JSONObjectConversionTest, NeverFailsAndFollowsTheTable) {
    const ConversionCase& c = GetParam();
    // A fresh document is parsed for each case. get on an absent member, the "missing" row, yields
    // a value whose conversions give 0, "" and false.
    const JSONObject v = fixture().get(c.member);
    EXPECT_EQ(v.asInt(), c.asInt);
    EXPECT_EQ(v.asInt64(), c.asInt64);
    EXPECT_DOUBLE_EQ(v.asDouble(), c.asDouble);
    EXPECT_EQ(v.asString(), c.asString);
    EXPECT_EQ(v.asBool(), c.asBool);
}

// String rows show how reading works. " 42abc" gives 42, so leading spaces are skipped and
// trailing text is ignored. "2.75e1" gives 2 as an integer but 27.5 as a double, because integer
// reads stop at the dot. Among strings, only "FaLsE" (case ignored) and "0" are false, while ""
// and "yes" are true. Doubles print with six decimals, as "3.900000".
INSTANTIATE_TEST_SUITE_P(
    Members, JSONObjectConversionTest,
    testing::Values(
        // member,   asInt,     asInt64,         asDouble,     asString,           asBool
        ConversionCase{"missing", 0, 0, 0, "", false}, ConversionCase{"int", 7, 7, 7, "7", true},
        ConversionCase{"neg", -12, -12, -12, "-12", true}, ConversionCase{"dbl", 3, 3, 3.9, "3.900000", true},
        ConversionCase{"half", 2, 2, 2.5, "2.500000", true}, ConversionCase{"t", 1, 1, 1, "true", true},
        ConversionCase{"f", 0, 0, 0, "false", false}, ConversionCase{"s42", 42, 42, 42, "42", true},
        ConversionCase{"s42x", 42, 42, 42, " 42abc", true}, ConversionCase{"letters", 0, 0, 0, "abc", true},
        ConversionCase{"sneg", -5, -5, -5, "-5", true}, ConversionCase{"sdbl", 2, 2, 27.5, "2.75e1", true},
        // Does not fit 32 bits: 0 for asInt, the value for asInt64.
        ConversionCase{"huge", 0, 99999999999LL, 99999999999.0, "99999999999", true},
        // json-c clamps a large integer to 32 bits for the int reads, and asDouble widens that.
        ConversionCase{"big", INT_MAX, 5000000000LL, INT_MAX, "2147483647", true},
        ConversionCase{"sfalse", 0, 0, 0, "FaLsE", false}, ConversionCase{"s0", 0, 0, 0, "0", false},
        ConversionCase{"sempty", 0, 0, 0, "", true}, ConversionCase{"syes", 0, 0, 0, "yes", true},
        ConversionCase{"nul", 0, 0, 0, "", false}, ConversionCase{"obj", 0, 0, 0, "", false},
        ConversionCase{"arr", 0, 0, 0, "", false},
        // Doubles beyond the integer ranges fall back to 0 instead of an undefined cast.
        ConversionCase{"dhuge", 0, 0, 1e20, "100000000000000000000.000000", true},
        ConversionCase{"dnhuge", 0, 0, -1e20, "-100000000000000000000.000000", true},
        ConversionCase{"inf", 0, 0, std::numeric_limits<double>::infinity(), "inf", true},
        ConversionCase{"dbig", 0, 3000000000LL, 3e9, "3000000000.000000", true},
        // The largest double needs 316 characters.
        ConversionCase{
            "dmax", 0, 0, 1.7976931348623157e308,
            "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766"
            "878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328"
            "944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881"
            "250404026184124858368.000000",
            true}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.member); });

// NaN gives 0 from both integer reads rather than an undefined cast, and prints as "nan".
TEST(JSONObjectTest, NotANumberConvertsToZeroAndPrintsAsNan) {
    const JSONObject v = JSONObject::parse(R"({"n": NaN})").get("n");
    EXPECT_EQ(v.asInt(), 0);
    EXPECT_EQ(v.asInt64(), 0);
    EXPECT_TRUE(std::isnan(v.asDouble()));
    EXPECT_EQ(v.asString(), "nan");
}

// Reading and writing numbers must not follow a locale whose decimal separator is a comma.
TEST(JSONObjectTest, NumbersIgnoreTheLocale) {
    const CommaLocale comma;
    // The probe proves that printf-style formatting uses the comma on this thread, so the checks
    // below show the JSON code ignores it in both directions.
    ASSERT_TRUE(comma.active()) << "de_DE.UTF-8 is missing: run scripts/setup";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5"); // the locale is in force for this thread

    const JSONObject doc = JSONObject::parse(R"({"text": "2.5", "number": 2.5, "speed": " 0.75x"})");
    EXPECT_DOUBLE_EQ(doc.get("text").asDouble(), 2.5);
    EXPECT_DOUBLE_EQ(doc.get("number").asDouble(), 2.5);
    EXPECT_DOUBLE_EQ(doc.get("speed").asDouble(), 0.75);
    // Even under the comma locale, a double prints with a dot and six decimals.
    EXPECT_EQ(doc.get("number").asString(), "2.500000");

    JSONObject built = JSONObject::newObject();
    built.set("srate", 1.25);
    // The writer prints the shortest form, 1.25 rather than 1.250000, and that text parses back to
    // the same value.
    EXPECT_EQ(built.toString(), R"({ "srate": 1.25 })");
    EXPECT_DOUBLE_EQ(JSONObject::parse(built.toString()).get("srate").asDouble(), 1.25);
}

TEST(JSONObjectTest, AccessOnTheWrongTypeIsAbsent) {
    const JSONObject doc = fixture();
    EXPECT_TRUE(doc.get("arr").get("x").isNull());
    EXPECT_TRUE(doc.get("s42").get("x").isNull());
    EXPECT_TRUE(doc.get("obj").at(0).isNull());
    // Index 3 is one past the end of the three-element array, and -1 is refused too; both give an
    // absent value rather than a failure.
    EXPECT_TRUE(doc.get("arr").at(3).isNull());
    EXPECT_TRUE(doc.get("arr").at(-1).isNull());
    EXPECT_EQ(doc.get("arr").at(1).asInt(), 20);
    EXPECT_EQ(doc.get("obj").get("b").asInt(), 2);
}

TEST(JSONObjectTest, SizeCountsMembersAndElementsOnly) {
    const JSONObject doc = fixture();
    EXPECT_EQ(doc.get("obj").size(), 2);
    EXPECT_EQ(doc.get("arr").size(), 3);
    EXPECT_EQ(doc.get("int").size(), 0);
    EXPECT_EQ(doc.get("missing").size(), 0);
}

TEST(JSONObjectTest, AsMapListsObjectMembersOnly) {
    const JSONObject doc = fixture();
    const auto map = doc.get("obj").asMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("a").asInt(), 1);
    EXPECT_TRUE(doc.get("arr").asMap().empty());
    EXPECT_TRUE(doc.get("nul").asMap().empty());
}

TEST(JSONObjectTest, HandlesKeepTheValueAliveOnTheirOwn) {
    JSONObject member;
    {
        const JSONObject doc = JSONObject::parse(R"({"name": "kept"})");
        // doc is destroyed at the closing brace, so reading member afterwards works only because
        // each handle holds its own reference to the value.
        member = doc.get("name");
    }
    const JSONObject copy = member;
    EXPECT_EQ(copy.asString(), "kept");
    EXPECT_EQ(member.asString(), "kept");
}

TEST(JSONObjectTest, InvalidTextParsesToAbsent) {
    EXPECT_TRUE(JSONObject::parse("{not json").isNull());
    EXPECT_TRUE(JSONObject::parseFile("/nonexistent/file.json").isNull());
}

// Messages between processes are read strictly; files keep the lenient reading, so what a user
// already has still opens.
TEST(JSONObjectTest, StrictParseRefusesAnythingBesideOneValue) {
    const struct {
        std::string text;
        bool strict;
        bool lenient;
    } cases[] = {
        {"{\"a\": 1}", true, true},
        {" {\"a\": [1, \"x\"]}\n", true, true},
        {"{\"a\": 1} junk", false, true},
        {"{\"a\": 1}{\"b\": 2}", false, true},
        {std::string("{\"a\": 1}\0junk", 14), false, true},
        {std::string("{\"a\": \"x\0y\"}", 13), false, false},
        {"{\"a\": 1,}", false, true},
        {"{\"a\": 1", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!parseJsonStrict(c.text).isNull(), c.strict) << c.text;
        EXPECT_EQ(!JSONObject::parse(c.text).isNull(), c.lenient) << c.text;
    }
    EXPECT_EQ(parseJsonStrict("{\"a\": [1, \"x\"]}").get("a").at(1).asString(), "x");
}

TEST(JSONObjectTest, WriterKeepsInsertionOrderAndReplacesInPlace) {
    JSONObject obj = JSONObject::newObject();
    // Setting "n" again replaces the value where it stands, so the key stays second, and the
    // replacement is a 64-bit integer.
    obj.set("name", "A \"q\"").set("n", 1).set("on", true).set("n", int64_t{5000000000LL});
    // An empty JSONObject is written as null; chained append calls build the array in order.
    obj.set("none", JSONObject()).set("list", JSONObject::newArray().append("x").append(2));
    EXPECT_EQ(obj.toString(),
              R"({ "name": "A \"q\"", "n": 5000000000, "on": true, "none": null, "list": [ "x", 2 ] })");
    EXPECT_EQ(obj.keys(), (std::vector<std::string>{"name", "n", "on", "none", "list"}));

    JSONObject arr = JSONObject::newArray();
    arr.set("ignored", 1); // members are only added to objects, items only to arrays
    JSONObject text = JSONObject::parse("\"s\"");
    text.append(1);
    EXPECT_EQ(arr.toString(), "[ ]");
    EXPECT_EQ(text.toString(), "\"s\"");
    // An empty handle prints as an empty string, not as null.
    EXPECT_EQ(JSONObject().toString(), "");
}
