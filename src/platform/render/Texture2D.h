// A picture made while the game runs (a downloaded icon), as opposed to the
// picture files of the assets folder. It is drawn by name like any picture:
// a Sprite naming it shows it. The name is taken while the texture lives;
// when the last reference goes, the picture is gone and the renderer frees
// what it uploaded (a widget still naming it draws without it).
//
// Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/render/RenderBackend.h"
#include "platform/widgets/Sprite.h"

namespace engine {

class Texture2D {
public:
    // Registers `pixels` (8-bit RGBA, rows top to bottom) under a new name.
    // An empty picture gives a texture of 0 x 0 that names nothing.
    static std::shared_ptr<Texture2D> create(Pixels pixels);
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // "" for an empty texture.
    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // A sprite of the whole texture: the picture stretched over the widget's
    // rectangle, from its bottom-left corner.
    Sprite wholeSprite() const { return Sprite{name_}; }

    // ---- renderer side ------------------------------------------------------
    // The pixels of the live texture called `name`, or nullptr.
    static const Pixels* find(const std::string& name);
    // True when `name` is of the kind create() hands out (live or gone).
    static bool isMadeName(const std::string& name);
    // Changes whenever a texture is made or goes.
    static uint64_t generation();

private:
    Texture2D() = default;
    std::string name_;
    int width_ = 0, height_ = 0;
};

}  // namespace engine
