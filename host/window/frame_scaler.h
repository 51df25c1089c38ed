// Draws a scanned-out frame into the window at 4:3, letterboxed. `Sharp` enlarges the frame by
// whole numbers with nearest-neighbour into an intermediate texture and lets the linear filter
// bring that to the final size; `Nearest` maps frame pixels straight to the window's. The
// textures are made once per frame size and kept.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <vector>

#include "host/window/display_geometry.h"
#include "machine/board/scanout.h"

namespace gm {

class FrameScaler {
  public:
    FrameScaler(SDL_Renderer* renderer, Scaling scaling);
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    // Copies the frame's colours into its texture.
    void upload(const IndexedFrame& frame);
    // Clears the window and draws the last uploaded frame into `picture` (a 4:3 rectangle of
    // the window); nothing but the clearing when it is empty.
    void draw(PixelRect picture);

  private:
    struct NativeTexture {
        PixelSize size;
        SDL_Texture* texture = nullptr;
    };
    NativeTexture& nativeFor(PixelSize size);

    SDL_Renderer* renderer_;
    Scaling scaling_;
    NativeTexture graphics_;
    NativeTexture text_;
    NativeTexture* current_ = nullptr;
    SDL_Texture* preScaled_ = nullptr;
    PixelSize preScaledSize_;
    int maxTextureSide_ = 4096;
    std::vector<uint32_t> argb_;
};

} // namespace gm
