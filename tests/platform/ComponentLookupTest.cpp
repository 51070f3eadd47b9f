// getComponent and friends: the answers stay right when asked again and
// again (they are remembered per class), through interfaces that sit at an
// offset inside the component, and for classes that are not what is asked.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace engine;

namespace {

// As the second base of LookupCrate this part lies behind the Behaviour part, so a Hurtable
// pointer is not the component's own address. A look-up that handed back the bare component
// address as a Hurtable would be caught.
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
    // Differs from the 7 of LookupCrate, so the value shows which override an interface pointer
    // reaches.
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
    // Later rounds repeat the same questions, so an answer taken from memory has to equal the
    // first one, the null ones included.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(a->getComponent<LookupPlain>(), plain);
        EXPECT_EQ(a->getComponent<LookupCrate>(), crate);
        Hurtable* h = a->getComponent<Hurtable>();
        // static_cast shifts the pointer to the Hurtable part, which is the address the look-up
        // must give. ASSERT, since the next line calls through it.
        ASSERT_EQ(h, static_cast<Hurtable*>(crate));
        EXPECT_EQ(h->hurt(), 7);
        EXPECT_EQ(b->getComponent<LookupCrate>(), big);
        ASSERT_EQ(b->getComponent<Hurtable>(), static_cast<Hurtable*>(big));
        EXPECT_EQ(b->getComponent<Hurtable>()->hurt(), 9);
        EXPECT_EQ(b->getComponent<LookupPlain>(), nullptr);
        EXPECT_EQ(c->getComponent<Hurtable>(), nullptr);
        EXPECT_EQ(c->getComponent<LookupCrate>(), nullptr);
        // Two for plain and crate; only crate is also a Hurtable.
        EXPECT_EQ(a->getComponents<Behaviour>().size(), 2u);
        EXPECT_EQ(a->getComponents<Hurtable>().size(), 1u);
    }
}

namespace {
// Many classes of one kind: more than the look-up remembers per asked type,
// so that classes share remembered places and some are never remembered.
template <int N>
class LookupFiller : public LookupPlain {};
// Gives each N its own object and class: N = 0 makes object F0 with a LookupFiller<0>. The comma
// fold runs left to right, so out.back() is the object pushed just before.
template <int... N>
void addFillers(Engine& eng, std::vector<GameObject*>& out, std::integer_sequence<int, N...>) {
    ((out.push_back(eng.createObject("F" + std::to_string(N))), out.back()->addComponent<LookupFiller<N>>()), ...);
}
}  // namespace

TEST_F(ComponentLookup, AnswersHoldForMoreClassesThanAreRemembered) {
    std::vector<GameObject*> fillers;
    addFillers(eng(), fillers, std::make_integer_sequence<int, 80>{});
    GameObject* a = eng().createObject("A");
    LookupCrate* crate = a->addComponent<LookupCrate>();
    GameObject* b = eng().createObject("B");
    LookupBigCrate* big = b->addComponent<LookupBigCrate>();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // In every round the 80 fillers answer null for Hurtable before the two crates are asked
        // the same. A crate sharing a remembered place with a filler must not inherit that null,
        // nor the filler the crate's answer.
        for (GameObject* f : fillers) {
            ASSERT_EQ(f->getComponent<Hurtable>(), nullptr) << f->name();
            ASSERT_NE(f->getComponent<LookupPlain>(), nullptr) << f->name();
        }
        ASSERT_EQ(a->getComponent<Hurtable>(), static_cast<Hurtable*>(crate));
        EXPECT_EQ(a->getComponent<Hurtable>()->hurt(), 7);
        ASSERT_EQ(b->getComponent<Hurtable>(), static_cast<Hurtable*>(big));
        EXPECT_EQ(b->getComponent<Hurtable>()->hurt(), 9);
    }
}
