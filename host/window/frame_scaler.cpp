/*
 * Turns palette-indexed frames into SDL textures and draws them scaled. upload converts the pixels
 * and remembers the texture in current_; draw may then be called any number of times, passing that
 * texture through preScaled_ on the sharp path. The textures belong to the renderer given to the
 * constructor, so this object must be destroyed before it.
 */
#include "host/window/frame_scaler.h"

#include <algorithm>

namespace gm {

// argb_ is sized once for the largest scan-out, so upload never allocates for pixels; a frame must
// not hold more than that.
FrameScaler::FrameScaler(SDL_Renderer* renderer, Scaling scaling)
    : renderer_(renderer), scaling_(scaling), argb_(static_cast<size_t>(kMaxScanWidth) * kMaxScanHeight) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        // A renderer that reports no limit leaves the default of 4096.
        if (info.max_texture_width > 0 && info.max_texture_height > 0)
            maxTextureSide_ = std::min(info.max_texture_width, info.max_texture_height);
        // Without render targets the sharp path cannot work: fall back to plain nearest.
        if ((info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) scaling_ = Scaling::Nearest;
    }
}

FrameScaler::~FrameScaler() {
    if (graphics_.texture != nullptr) SDL_DestroyTexture(graphics_.texture);
    if (text_.texture != nullptr) SDL_DestroyTexture(text_.texture);
    if (preScaled_ != nullptr) SDL_DestroyTexture(preScaled_);
}

// The width alone picks the slot, so switching between the two kinds of frame keeps both textures;
// another size within a slot replaces its texture. A failed creation leaves null and is tried
// again at the next upload.
FrameScaler::NativeTexture& FrameScaler::nativeFor(PixelSize size) {
    NativeTexture& slot = size.width == kGraphicsWidth ? graphics_ : text_;
    if (slot.texture == nullptr || !(slot.size == size)) {
        if (slot.texture != nullptr) SDL_DestroyTexture(slot.texture);
        slot.size = size;
        slot.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         size.width, size.height);
        if (slot.texture != nullptr) SDL_SetTextureScaleMode(slot.texture, SDL_ScaleModeNearest);
    }
    return slot;
}

void FrameScaler::upload(const IndexedFrame& frame) {
    uint32_t colours[256];
    // The palette holds three bytes per entry, red first; alpha is set to opaque.
    for (size_t i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | uint32_t{frame.palette[3 * i]} << 16 |
                     uint32_t{frame.palette[3 * i + 1]} << 8 | uint32_t{frame.palette[3 * i + 2]};
    const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    for (size_t i = 0; i < count; ++i) argb_[i] = colours[frame.pixels[i]];
    NativeTexture& native = nativeFor(PixelSize{frame.width, frame.height});
    // Points at a member slot, so it stays valid when that slot's texture is replaced. Null makes
    // draw only clear.
    current_ = native.texture != nullptr ? &native : nullptr;
    if (current_ != nullptr)
        SDL_UpdateTexture(native.texture, nullptr, argb_.data(),
                          frame.width * static_cast<int>(sizeof(uint32_t)));
}

void FrameScaler::draw(PixelRect picture) {
    const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    SDL_Texture* source = current_ != nullptr && picture.width > 0 ? current_->texture : nullptr;
    if (source != nullptr && scaling_ == Scaling::Sharp && picture.width > 0 && picture.height > 0) {
        // For a 320 x 200 frame and a 1440 x 1080 picture this is 1600 x 1200, five and six times.
        const PixelSize wanted =
            sharpPreScale(current_->size, PixelSize{picture.width, picture.height}, maxTextureSide_);
        if (preScaled_ == nullptr || !(preScaledSize_ == wanted)) {
            if (preScaled_ != nullptr) SDL_DestroyTexture(preScaled_);
            preScaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           wanted.width, wanted.height);
            preScaledSize_ = wanted;
            if (preScaled_ != nullptr) SDL_SetTextureScaleMode(preScaled_, SDL_ScaleModeLinear);
        }
        // If the intermediate texture or the target switch fails, `source` is still the native
        // texture and is drawn with nearest-neighbour.
        if (preScaled_ != nullptr && SDL_SetRenderTarget(renderer_, preScaled_) == 0) {
            SDL_RenderCopy(renderer_, source, nullptr, nullptr);
            source = preScaled_;
        }
    }
    // Back to the window before clearing; otherwise the clear would wipe the enlarged frame and
    // the last copy would not reach the window.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (source != nullptr) SDL_RenderCopy(renderer_, source, nullptr, &target);
}

} // namespace gm
