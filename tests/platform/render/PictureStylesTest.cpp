// The picture table: which drawn style a picture without a file takes.
#include <gmock/gmock.h>

#include "platform/render/PictureStyles.h"

using namespace engine;
using testing::ElementsAre;
using testing::HasSubstr;

// A lookup tries the whole name first and then the prefixes. btn_big_close fits both prefixes and
// has a name entry, which wins; btn_big_map has no such entry and takes the longer prefix, so it
// is a panel and not a button.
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
    struct Case {
        const char* picture;
        bool found;
        PictureStyle::Kind kind;
        const char* label;
    };
    // An entry without a label gets one made from the picture's name, in capitals and with spaces
    // for underscores. btn_big_map reads BIG MAP, so the whole matched prefix btn_big_ is not what
    // gets cut off.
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
        ASSERT_EQ(st != nullptr, c.found);
        if (!st) continue;
        EXPECT_EQ(st->kind, c.kind);
        EXPECT_EQ(st->labelFor(c.picture), c.label);
        // Compares addresses: a second lookup returns the same stored style, not an equal copy.
        EXPECT_EQ(t.find(c.picture), st);  // the same answer when asked again
    }
    // Colours the entry leaves out are the style's own.
    EXPECT_EQ(t.find("btn_x")->fill, PictureStyle::defaults(PictureStyle::Kind::Button).fill);
    // The last two digits are the alpha: 80 in hex is 128 of 255. A colour of three numbers, like
    // the knob's below, gets an alpha of 1.
    EXPECT_EQ(t.find("btn_big_map")->fill, (Color{1, 0, 0, 128 / 255.0f}));
    EXPECT_EQ(t.find("btn_big_map")->line, PictureStyle::defaults(PictureStyle::Kind::Panel).line);
    EXPECT_EQ(t.find("knob")->fill, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(t.find("btn_big_close")->inner, 0.5f);
}

// Each broken entry costs only itself: parsing goes on and adds one message for it, in the order
// of the entries. The numbers in the messages count from 0, so "picture 1" is the second entry,
// the star.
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
    // Of the ten entries only the first ring stays. The second ring, at index 6, is refused as a
    // duplicate and does not replace it, and an unknown key such as the tag's "size" is enough to
    // drop an entry.
    EXPECT_EQ(t.size(), 1u);
    EXPECT_NE(t.find("ring"), nullptr);
    EXPECT_EQ(t.find("star"), nullptr);
    EXPECT_THAT(errors, ElementsAre(HasSubstr("picture 1 (\"star\"): \"style\" must be one of rect, disc"),
                                    HasSubstr("picture 2: needs either a \"name\" or a \"prefix\""),
                                    HasSubstr("picture 3 (\"bar\"), \"fill\": expected a colour"),
                                    HasSubstr("picture 4 (\"halo\"), \"inner\": expected a number from 0 up to 1"),
                                    HasSubstr("picture 5 (\"tag\"), \"size\": unknown key"),
                                    HasSubstr("picture 6 (\"ring\"): the name is already in the table"),
                                    HasSubstr("picture 7: \"prefix\" must be a text that is not empty"),
                                    HasSubstr("picture 8: expected an object"),
                                    HasSubstr("picture 9 (\"card\"), \"card\": expected true or false")));
    // Emptied so that the next check sees only the message about the missing array.
    errors.clear();
    PictureStyles::parse(nlohmann::json::parse(R"({"styles": []})"), "pictures.json", errors);
    // A plain string here means an exact match, unlike the HasSubstr checks above.
    EXPECT_THAT(errors, ElementsAre("pictures.json: expected an object with a \"pictures\" array"));
}
