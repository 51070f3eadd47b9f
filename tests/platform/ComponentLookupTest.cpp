// getComponent and friends: the answers stay right when asked again and
// again (they are remembered per class), through interfaces that sit at an
// offset inside the component, and for classes that are not what is asked.
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace engine;

namespace {

struct Hurtable {
    virtual ~Hurtable() = default;
    virtual int hurt() = 0;
    int padding[3] = {0, 0, 0};
};

class LookupPlain : public Behaviour {
    VT_COMPONENT(LookupPlain)
};
class LookupCrate : public Behaviour, public Hurtable {
    VT_COMPONENT(LookupCrate)
public:
    int hurt() override { return 7; }
};
class LookupBigCrate : public LookupCrate {
    VT_COMPONENT(LookupBigCrate)
public:
    int hurt() override { return 9; }
};
VT_REGISTER(LookupPlain, 0) {}
VT_REGISTER(LookupCrate, 0) {}
VT_REGISTER(LookupBigCrate, 0) { c.base<LookupCrate>(); }

class ComponentLookup : public testing_support::EngineTest {
protected:
    void SetUp() override { startEngine(); }
};

}  // namespace

TEST_F(ComponentLookup, AnswersHoldWhenAskedAgainAndThroughInterfaces) {
    GameObject* a = eng().createObject("A");
    LookupPlain* plain = a->addComponent<LookupPlain>();
    LookupCrate* crate = a->addComponent<LookupCrate>();
    GameObject* b = eng().createObject("B");
    LookupBigCrate* big = b->addComponent<LookupBigCrate>();
    GameObject* c = eng().createObject("C");
    c->addComponent<LookupPlain>();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(a->getComponent<LookupPlain>(), plain);
        EXPECT_EQ(a->getComponent<LookupCrate>(), crate);
        Hurtable* h = a->getComponent<Hurtable>();
        ASSERT_EQ(h, static_cast<Hurtable*>(crate));
        EXPECT_EQ(h->hurt(), 7);
        EXPECT_EQ(b->getComponent<LookupCrate>(), big);
        ASSERT_EQ(b->getComponent<Hurtable>(), static_cast<Hurtable*>(big));
        EXPECT_EQ(b->getComponent<Hurtable>()->hurt(), 9);
        EXPECT_EQ(b->getComponent<LookupPlain>(), nullptr);
        EXPECT_EQ(c->getComponent<Hurtable>(), nullptr);
        EXPECT_EQ(c->getComponent<LookupCrate>(), nullptr);
        EXPECT_EQ(a->getComponents<Behaviour>().size(), 2u);
        EXPECT_EQ(a->getComponents<Hurtable>().size(), 1u);
    }
}
