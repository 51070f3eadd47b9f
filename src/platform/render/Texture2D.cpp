/*
 * Keeps the made pictures in one table for the whole process, keyed by generated names. create()
 * adds an entry, the destructor removes it, and both raise a generation number, so a reader that
 * remembers the last one knows when to look again.
 */
#include "platform/render/Texture2D.h"

#include <unordered_map>

namespace engine {

namespace {
// '#' never appears in an asset file name, so a made name cannot shadow one.
constexpr const char* kPrefix = "#texture-";

struct Registry {
    std::unordered_map<std::string, Pixels> pictures;
    uint64_t nextNumber = 1;
    uint64_t generation = 0;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

std::shared_ptr<Texture2D> Texture2D::create(Pixels pixels) {
    std::shared_ptr<Texture2D> t(new Texture2D());
    // A 2 x 3 picture must bring exactly 24 bytes; a mismatch returns the unnamed 0 x 0 texture
    // and uses up no number.
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4)
        return t;
    Registry& r = registry();
    t->name_ = kPrefix + std::to_string(r.nextNumber++);
    t->width_ = pixels.width;
    t->height_ = pixels.height;
    r.pictures.emplace(t->name_, std::move(pixels));
    ++r.generation;
    return t;
}

Texture2D::~Texture2D() {
    // An unnamed texture was never registered, so the generation stays as it is.
    if (name_.empty()) return;
    Registry& r = registry();
    r.pictures.erase(name_);
    ++r.generation;
}

const Pixels* Texture2D::find(const std::string& name) {
    Registry& r = registry();
    auto it = r.pictures.find(name);
    // The pointer leads into the table: it outlives the adding of other pictures, but not the
    // texture's own end.
    return it == r.pictures.end() ? nullptr : &it->second;
}

bool Texture2D::isMadeName(const std::string& name) { return name.rfind(kPrefix, 0) == 0; }

uint64_t Texture2D::generation() { return registry().generation; }

}  // namespace engine
