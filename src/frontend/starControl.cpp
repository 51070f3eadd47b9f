/*
 * Lights the stars up to the tapped one and then either leaves for the store page or opens the
 * feedback panel.
 */
#include "frontend/starControl.h"

#include "platform/Application.h"
#include "platform/sdk/LinkHandler.h"

using namespace engine;

VT_REGISTER(starControl, 0) {
    c.field("starObj", &starControl::starObj);
    c.field("FeedBack", &starControl::FeedBack);
    c.field("Par", &starControl::Par);
    c.method("clickStar", &starControl::clickStar);
    c.method("ClosePopUp", &starControl::ClosePopUp);
}

void starControl::start() { light(-1); }

void starControl::light(int upTo) {
    // The cast matters: light(-1) must clear every star, and compared as unsigned, -1 would be the
    // largest value and light them all.
    for (size_t i = 0; i < starObj.size(); ++i)
        if (GameObject* s = starObj[i].get()) s->setActive(static_cast<int>(i) <= upTo);
}

void starControl::clickStar(int index) {
    // The index counts from 0, so 3 is the fourth star, while index 2, three stars, opens the
    // feedback panel.
    if (index >= 3) {
        light(index);
        ClosePopUp();
        Application::openURL("market://details?id=" + urlEncode(Application::identifier()));
    } else {
        if (GameObject* f = FeedBack.get()) f->setActive(true);
        light(index);
    }
}

void starControl::ClosePopUp() {
    // Closed as well, so a panel left open by an earlier low rating is not there next time.
    if (GameObject* f = FeedBack.get()) f->setActive(false);
    if (GameObject* p = Par.get()) p->setActive(false);
}
