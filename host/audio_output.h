// The sound card: plays the machine's FM samples (mono, 49716 Hz) on the default SDL audio
// device. SDL's audio stream resamples them to the device's rate and channels; the queue ahead of
// the callback keeps the delay from a chip write to the speaker at about 30-45 ms, and leaving
// fades out over 5 ms so it does not click.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio_fifo.h"
#include "host/audio_figures.h"

namespace gm {

inline constexpr int kFmSampleRateHz = 49716;

class AudioOutput {
  public:
    // Opens the default device; nullptr, with the reason in `error`, when there is none.
    static std::unique_ptr<AudioOutput> open(std::string& error);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void push(std::span<const int16_t> samples);
    // Fades out what is playing and closes the device; also done on destruction.
    void close();
    AudioFigures figures() const;

  private:
    AudioOutput() = default;
    static void callback(void* self, Uint8* out, int bytes);

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    SDL_AudioStream* stream_ = nullptr;
    std::unique_ptr<AudioFifo> fifo_;
    std::vector<float> converted_;
};

} // namespace gm
