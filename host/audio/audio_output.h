// The sound card: plays the machine's FM samples (mono, 49715.9 Hz) on the default SDL audio
// device, resampled to the device's rate and channels. The device's own consumption is the
// window's master clock (see ShowClock): `playingAt` tells which show time the device is
// playing, and the window keeps `lead()` of sound queued ahead of that, so the delay from a
// chip write to the speaker stays under about 60 ms. Leaving fades out over 5 ms so it does
// not click, and so do a pause, a resume, a change of level and a seek (see AudioFifo): they
// act on the way to the device, never on the samples pushed.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/audio/audio_clock.h"
#include "host/audio/audio_fifo.h"
#include "host/audio/audio_figures.h"
#include "host/audio/fm_resampler.h"
#include "machine/board/clock.h"

namespace gm {

class AudioOutput {
  public:
    // Opens the default device; nullptr, with the reason in `error`, when there is none.
    static std::unique_ptr<AudioOutput> open(std::string& error);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void push(std::span<const int16_t> samples);
    // No more sound comes: what is queued plays out and fades at its end, with no underrun.
    void endOfSound();
    // The show time of the sound the device plays at `wallNs`; nullopt while the device has
    // stopped asking for sound.
    std::optional<Ticks> playingAt(int64_t wallNs) const;
    // How far ahead of the device the show keeps its sound: enough that the queue does not run
    // dry between two device buffers while a present waits for the display.
    Ticks lead() const;
    // Fades out what is playing and closes the device; also done on destruction.
    void close();

    // The viewer's controls. Paused, the device plays silence and the sound queued waits.
    void pause(bool paused);
    // The gain the device plays at, 0 to 1 (1: the samples as they are).
    void setLevel(float gain);
    // A seek: what plays fades out and the rest is dropped; the sound pushed after startAt is
    // another, its first sample at show time `t`.
    void cut();
    void startAt(Ticks t);
    AudioFigures figures() const;

  private:
    AudioOutput() = default;
    static void callback(void* self, Uint8* out, int bytes);
    Ticks framesToTicks(int64_t frames) const;
    void convert(std::span<const int16_t> samples);

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    std::unique_ptr<FmResampler> resampler_;
    std::unique_ptr<AudioFifo> fifo_;
    std::unique_ptr<AudioClock> clock_;
    std::vector<float> converted_; // in the device's channels
    int64_t framesPushed_ = 0;
    // The device frame (as the clock counts them) at which the sound pushed since the last
    // seek starts, and its show time.
    int64_t originFrame_ = 0;
    Ticks originTicks_ = 0;
    int64_t latencySamples_ = 0;
    double latencySumMs_ = 0;
    double latencyMaxMs_ = 0;
};

} // namespace gm
