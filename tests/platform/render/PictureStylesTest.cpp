// The picture table: which drawn style a picture without a file takes.
#include <gmock/gmock.h>

#include "platform/render/PictureStyles.h"

using namespace engine;
using testing::ElementsAre;
using testing::HasSubstr;

// Four entries overlap on purpose: "btn_big_close" fits both prefixes and a name entry, and the
// name wins. "btn_big_map" fits both prefixes and takes the panel of "btn_big_", the longer one,
// although "btn_" stands first in the table.
TEST(PictureStyles, ANameBeatsPrefixesAndTheLongestPrefixWins) {
    std::vector<std::string> errors;
    PictureStyles t = PictureStyles::parse(nlohmann::json::parse(R"({"pictures": [
        {"prefix": "btn_", "style": "button"},
        {"prefix": "btn_big_", "style": "panel", "fill": "#ff000080"},
        {"name": "btn_big_close", "style": "button", "label": "X", "inner": 0.5},
        {"name": "knob", "style": "disc", "fill": [0.5, 0.5, 0.5]}
    ]})"), "pictures.json", errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(t.size(), 4u);
    // One lookup and what it must give. A label written in the entry is used as it is ("X").
    // Otherwise the label is made from the picture's name: "btn_next_level" gives "NEXT LEVEL".
    // "btn_big_map" keeps its BIG, so the matched prefix is not simply what gets cut off.
    struct Case {
        const char* picture;
        bool found;
        PictureStyle::Kind kind;
        const char* label;
    };
    const Case cases[] = {
        {"btn_next_level", true, PictureStyle::Kind::Button, "NEXT LEVEL"},
        {"btn_big_map", true, PictureStyle::Kind::Panel, "BIG MAP"},
        {"btn_big_close", true, PictureStyle::Kind::Button, "X"},
        {"knob", true, PictureStyle::Kind::Disc, "KNOB"},
        {"knob_small", false, {}, ""},  // a name entry is not a prefix
        {"btn", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const PictureStyle* st = t.find(c.picture);
        // Null is the answer for a picture without an entry. A wrong answer ends the test here,
        // before the pointer is used below.
        ASSERT_EQ(st != nullptr, c.found);
        if (!st) continue;
        EXPECT_EQ(st->kind, c.kind);
        EXPECT_EQ(st->labelFor(c.picture), c.label);
        // Compares addresses, not contents: both calls must return the very same style object.
        EXPECT_EQ(t.find(c.picture), st);  // the same answer when asked again
    }
    // Colours the entry leaves out are the style's own.
    EXPECT_EQ(t.find("btn_x")->fill, PictureStyle::defaults(PictureStyle::Kind::Button).fill);
    // Hex 80 is 128, so the alpha is 128/255, about 0.5.
    EXPECT_EQ(t.find("btn_big_map")->fill, (Color{1, 0, 0, 128 / 255.0f}));
    // The outline colour comes from the panel's defaults, not the button's: a picture takes one
    // entry whole, and the shorter prefix that also matches adds nothing to it.
    EXPECT_EQ(t.find("btn_big_map")->line, PictureStyle::defaults(PictureStyle::Kind::Panel).line);
    // A list of three numbers leaves out the alpha, which then is 1.
    EXPECT_EQ(t.find("knob")->fill, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(t.find("btn_big_close")->inner, 0.5f);
}

// Ten entries, of which only the first is sound. Each of the other nine has one fault of its own,
// so a message can be traced to a single rule.
TEST(PictureStyles, BrokenEntriesAreNamedAndLeftOutTheRestIsKept) {
    std::vector<std::string> errors;
    PictureStyles t = PictureStyles::parse(nlohmann::json::parse(R"({"pictures": [
        {"name": "ring", "style": "ring", "line": [1, 1, 1, 1]},
        {"name": "star", "style": "sparkle"},
        {"name": "dot", "prefix": "dot_", "style": "disc"},
        {"name": "bar", "style": "rect", "fill": [1, 2]},
        {"name": "halo", "style": "ring", "inner": 1.5},
        {"name": "tag", "style": "label", "size": 3},
        {"name": "ring", "style": "disc"},
        {"prefix": "", "style": "rect"},
        7,
        {"name": "card", "style": "button", "card": "yes"}
    ]})"), "pictures.json", errors);
    // Entry 6 repeats the name "ring", so it is dropped and the earlier entry stays.
    EXPECT_EQ(t.size(), 1u);
    EXPECT_NE(t.find("ring"), nullptr);
    EXPECT_EQ(t.find("star"), nullptr);
    // The list is exact: one message for each broken entry, in table order, with positions counted
    // from 0. An entry with a usable name is also quoted by it; those at 2, 7 and 8 are known by
    // position alone.
    EXPECT_THAT(errors, ElementsAre(HasSubstr("picture 1 (\"star\"): \"style\" must be one of rect, disc"),
                                    HasSubstr("picture 2: needs either a \"name\" or a \"prefix\""),
                                    HasSubstr("picture 3 (\"bar\"), \"fill\": expected a colour"),
                                    HasSubstr("picture 4 (\"halo\"), \"inner\": expected a number from 0 up to 1"),
                                    HasSubstr("picture 5 (\"tag\"), \"size\": unknown key"),
                                    HasSubstr("picture 6 (\"ring\"): the name is already in the table"),
                                    HasSubstr("picture 7: \"prefix\" must be a text that is not empty"),
                                    HasSubstr("picture 8: expected an object"),
                                    HasSubstr("picture 9 (\"card\"), \"card\": expected true or false")));
    // The list is used again, so it is emptied before the next exact comparison.
    errors.clear();
    PictureStyles::parse(nlohmann::json::parse(R"({"styles": []})"), "pictures.json", errors);
    // Without a "pictures" array there is no entry to number, so a single message speaks for the
    // whole file. It is compared in full here, not by a part of it.
    EXPECT_THAT(errors, ElementsAre("pictures.json: expected an object with a \"pictures\" array"));
}

// The colour-blind palette's swaps: a kind colour is drawn in its swap
// (near enough counts: the same colour written as a list or in hex), the
// tint's alpha is kept, other colours stay; broken swaps are named.
TEST(PictureStyles, TheColourBlindSwapsReplaceTheirColoursAndKeepTheAlpha) {
    std::vector<std::string> errors;
    PictureStyles t = PictureStyles::parse(nlohmann::json::parse(R"({"pictures": [], "colourBlind": [
        {"from": "#d03030", "to": "#d55e00"},
        {"from": [0.75, 0.22, 0.17], "to": [0, 0.45, 0.7]},
        {"from": "red"},
        {"from": [1, 2], "to": "#ffffff"},
        {"from": "#ffffff", "to": "#000000", "also": 1}
    ]})"), "pictures.json", errors);
    // Swaps 0 and 1 are kept. The others lack "to", give a colour of two numbers, or carry an
    // extra key. As the last is refused, white stays white in the cases below.
    ASSERT_EQ(t.swaps().size(), 2u);
    struct Case {
        Color in, out;
    };
    // The alpha is the 0.5 of the colour passed in, not the 1 that "#d55e00" would have by itself.
    const Color vermillion{0xd5 / 255.0f, 0x5e / 255.0f, 0, 0.5f};
    // The red of "#d03030" is 208/255, about 0.816. Adding 0.015 still matches, while 0.86 is
    // 0.044 away and does not, so the limit lies between the two. Hex c0392b is about (0.753,
    // 0.224, 0.169), within 0.004 of the swap written as a list.
    const Case cases[] = {
        {{0xd0 / 255.0f, 0x30 / 255.0f, 0x30 / 255.0f, 0.5f}, vermillion},
        {{0xd0 / 255.0f + 0.015f, 0x30 / 255.0f, 0x30 / 255.0f, 0.5f}, vermillion},      // near enough
        {{0xc0 / 255.0f, 0x39 / 255.0f, 0x2b / 255.0f, 1}, {0, 0.45f, 0.7f, 1}},        // written in hex
        {{0.86f, 0.19f, 0.19f, 1}, {0.86f, 0.19f, 0.19f, 1}},                           // too far: kept
        {{1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Color got = t.swapped(c.in);
        EXPECT_NEAR(got.r, c.out.r, 1e-3);
        EXPECT_NEAR(got.g, c.out.g, 1e-3);
        EXPECT_NEAR(got.b, c.out.b, 1e-3);
        EXPECT_FLOAT_EQ(got.a, c.out.a);
    }
    // Swaps have their own count from 0, apart from the pictures' count.
    EXPECT_THAT(errors, ElementsAre(HasSubstr("colour-blind swap 2: expected {\"from\": colour, \"to\": colour}"),
                                    HasSubstr("colour-blind swap 3, \"from\": expected a colour"),
                                    HasSubstr("colour-blind swap 4: expected {\"from\": colour, \"to\": colour}")));
    errors.clear();
    // Even an empty object is refused: the type is checked, not whether there is anything in it.
    PictureStyles::parse(nlohmann::json::parse(R"({"pictures": [], "colourBlind": {}})"), "pictures.json", errors);
    EXPECT_THAT(errors, ElementsAre(HasSubstr("\"colourBlind\" must be a list of swaps")));
}

// Outlines of either turn, concave ones included, are cut into triangles that
// cover exactly the outline's area; one that crosses itself gives none.
TEST(PictureStyles, PolygonsAreCutIntoTrianglesThatCoverThem) {
    // Adds up half the cross product of each three points. The absolute value makes the turn of a
    // triangle irrelevant. Gaps make the sum too small and overlaps make it too large, so it is
    // compared with the outline's own area.
    auto area = [](const std::vector<Vec2>& tris) {
        float a = 0;
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            const Vec2 p = tris[i], q = tris[i + 1], r = tris[i + 2];
            a += std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) * 0.5f;
        }
        return a;
    };
    // Areas worked by hand: the arrow is a shaft of 0.2 x 0.5 = 0.1 and a head of 0.6 x 0.5 / 2 =
    // 0.15. The L is 1 x 0.5 plus 0.5 x 0.5 = 0.75, and its point (0.5, 0) lies in the middle of a
    // straight edge.
    struct Case {
        const char* name;
        std::vector<Vec2> outline;
        float area;  // 0: not drawn
    } cases[] = {
        {"a square, counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1},
        {"a square, clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1},
        {"an arrow (concave)", {{0.4f, 1}, {0.6f, 1}, {0.6f, 0.5f}, {0.8f, 0.5f}, {0.5f, 0}, {0.2f, 0.5f}, {0.4f, 0.5f}},
         0.1f + 0.15f},
        {"an L with a straight corner", {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}}, 0.75f},
        {"a bow tie (crossing)", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 0},
        {"two points", {{0, 0}, {1, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec2> tris = PictureStyle::triangulate(c.outline);
        EXPECT_EQ(tris.size() % 3, 0u);
        EXPECT_NEAR(area(tris), c.area, 1e-4f);
        // Flat triangles would also add up to 0, so an outline that is not drawn must give no
        // points at all.
        if (c.area == 0) {
            EXPECT_TRUE(tris.empty());
        }
    }
}

// One picture uses all four kinds of shape and another borrows it as an icon; the seven after them
// are each refused for one fault.
TEST(PictureStyles, ShapesAreReadAndTheirFaultsNamed) {
    std::vector<std::string> errors;
    PictureStyles t = PictureStyles::parse(nlohmann::json::parse(R"({"pictures": [
        {"name": "tick", "style": "shape", "shapes": [
            {"line": [[0.2, 0.5], [0.4, 0.3], [0.8, 0.75]], "width": 0.12},
            {"polygon": [[0, 0], [1, 0], [0.5, 1]], "fill": "#ff0000"},
            {"circle": [0.5, 0.5, 0.4], "inner": 0.8},
            {"box": [0.1, 0.1, 0.9, 0.3], "radius": 0.05}]},
        {"name": "btn_go", "style": "button", "icon": "tick"},
        {"name": "bow", "style": "shape", "shapes": [{"polygon": [[0, 0], [1, 1], [1, 0], [0, 1]]}]},
        {"name": "dot", "style": "shape", "shapes": [{"circle": [0.5, 0.5, 0]}]},
        {"name": "two", "style": "shape", "shapes": [{"circle": [0.5, 0.5, 0.2], "box": [0, 0, 1, 1]}]},
        {"name": "flat", "style": "shape", "shapes": [{"box": [0, 0.5, 1, 0.5]}]},
        {"name": "odd", "style": "shape", "shapes": [{"line": [[0, 0], [1, 1]], "colour": "#fff"}]},
        {"name": "disc", "style": "disc", "shapes": []},
        {"name": "btn_x", "style": "button", "icon": 3}
    ]})"), "pictures.json", errors);
    // Only "tick" and "btn_go" remain: a faulty shape or icon drops its whole picture.
    ASSERT_EQ(t.size(), 2u);
    const PictureStyle* tick = t.find("tick");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->kind, PictureStyle::Kind::Shape);
    ASSERT_EQ(tick->shapes.size(), 4u);
    // Shapes keep their written order, so 1 is the polygon. It is already cut up when read: three
    // corners make one triangle, three points.
    EXPECT_EQ(tick->shapes[1].triangles.size(), 3u);
    EXPECT_FLOAT_EQ(tick->shapes[1].fill.g, 0);
    EXPECT_FLOAT_EQ(tick->shapes[2].inner, 0.8f);
    EXPECT_FLOAT_EQ(tick->shapes[3].radius, 0.05f);
    // The icon is held as the name of another picture.
    EXPECT_EQ(t.find("btn_go")->icon, "tick");
    // Messages give the picture's position and then the shape's position within it. The "box" of
    // "flat" has bottom and top both at 0.5, so it has no height. For "disc" the key itself is
    // refused, although its list is empty.
    EXPECT_THAT(errors, ElementsAre(HasSubstr("picture 2 (\"bow\"), \"shapes\": shape 0: \"polygon\" crosses itself"),
                                    HasSubstr("picture 3 (\"dot\"), \"shapes\": shape 0: \"circle\" must be [x, y, radius] with a radius above 0"),
                                    HasSubstr("picture 4 (\"two\"), \"shapes\": shape 0: needs one of polygon, circle, line or box"),
                                    HasSubstr("picture 5 (\"flat\"), \"shapes\": shape 0: \"box\" must be [left, bottom, right, top]"),
                                    HasSubstr("picture 6 (\"odd\"), \"shapes\": shape 0: unknown key \"colour\""),
                                    HasSubstr("picture 7 (\"disc\"), \"shapes\": only a picture of the shape style has shapes"),
                                    HasSubstr("picture 8 (\"btn_x\"), \"icon\": expected the name of a picture")));
}
