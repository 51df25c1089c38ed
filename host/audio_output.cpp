/*
 * Carries samples from the program to the sound card through two stages: an SDL audio stream that
 * resamples and converts them, then a frame queue that the device callback empties. The callback
 * runs on SDL's audio thread, so while the device is open the other methods touch the queue only
 * under the device lock. open() builds the stream and queue before unpausing the device, and
 * close() fades the queue out before tearing both device and stream down.
 */
#include "host/audio_output.h"

#include <chrono>
#include <thread>

#include "host/quiet_stderr.h"

namespace gm {

namespace {

constexpr int kPreferredRateHz = 48000;
constexpr int kDeviceBufferFrames = 512; // about 11 ms at 48 kHz
constexpr int kChannels = 2;
constexpr int kPrefillMs = 30;
constexpr int kMaxQueuedMs = 80;
constexpr int kFadeMs = 5;
constexpr int kCapacityMs = 250;

// At 48000 Hz, 30 ms gives 1440 frames and 250 ms gives 12000; multiplying before dividing keeps
// the fraction of a rate that is no multiple of 1000.
size_t framesForMs(int rateHz, int ms) {
    return static_cast<size_t>(rateHz) * static_cast<size_t>(ms) / 1000;
}

} // namespace

std::unique_ptr<AudioOutput> AudioOutput::open(std::string& error) {
    const QuietStderr quiet; // the sound libraries complain at length when there is no device
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioOutput> output(new AudioOutput());
    SDL_AudioSpec want{};
    want.freq = kPreferredRateHz;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = kDeviceBufferFrames;
    want.callback = &AudioOutput::callback;
    want.userdata = output.get();
    // The device opens paused: the callback cannot run before the queue below exists.
    output->device_ =
        SDL_OpenAudioDevice(nullptr, 0, &want, &output->spec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (output->device_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // Only the rate may differ from what was asked; SDL converts format and channel count itself,
    // so the callback can rely on floats. Every size below therefore comes from the obtained rate.
    const SDL_AudioSpec& have = output->spec_;
    output->stream_ =
        SDL_NewAudioStream(AUDIO_S16SYS, 1, kFmSampleRateHz, have.format, have.channels, have.freq);
    if (output->stream_ == nullptr) {
        error = SDL_GetError();
        return nullptr; // the destructor closes the device
    }
    const size_t capacity = framesForMs(have.freq, kCapacityMs);
    output->fifo_ =
        std::make_unique<AudioFifo>(have.channels, capacity, framesForMs(have.freq, kPrefillMs),
                                    framesForMs(have.freq, kMaxQueuedMs), framesForMs(have.freq, kFadeMs));
    // One float per channel per frame, enough for a full queue, so push() never has to allocate.
    output->converted_.resize(capacity * have.channels);
    SDL_PauseAudioDevice(output->device_, 0);
    return output;
}

AudioOutput::~AudioOutput() { close(); }

void AudioOutput::callback(void* self, Uint8* out, int bytes) {
    auto* output = static_cast<AudioOutput*>(self);
    // A frame is one sample for every channel: 4096 bytes of stereo float are 4096 / (4 * 2) = 512
    // frames.
    const size_t frames = static_cast<size_t>(bytes) / (sizeof(float) * output->spec_.channels);
    output->fifo_->pull(reinterpret_cast<float*>(out), frames);
}

void AudioOutput::push(std::span<const int16_t> samples) {
    if (device_ == 0 || samples.empty()) return;
    SDL_AudioStreamPut(stream_, samples.data(), static_cast<int>(samples.size_bytes()));
    // Takes no more than converted_ holds; anything beyond stays in the stream for the next push.
    // Zero means the resampler has nothing ready yet, negative an error.
    const int got =
        SDL_AudioStreamGet(stream_, converted_.data(), static_cast<int>(converted_.size() * sizeof(float)));
    if (got <= 0) return;
    // Conversion is done before locking, so the callback is held up only for the queue copy.
    SDL_LockAudioDevice(device_);
    fifo_->push(converted_.data(), static_cast<size_t>(got) / (sizeof(float) * spec_.channels));
    SDL_UnlockAudioDevice(device_);
}

void AudioOutput::close() {
    if (device_ == 0) return;
    // Reached when open() failed after the device was opened: there is no queue to fade, and the
    // callback never ran.
    if (fifo_ == nullptr) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_LockAudioDevice(device_);
    fifo_->startFadeOut();
    SDL_UnlockAudioDevice(device_);
    // Let the callback play the fade; give up after a few device buffers (a stuck device).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // The lock is dropped between checks, since the callback needs it to play the fade that this
    // loop waits for.
    for (;;) {
        SDL_LockAudioDevice(device_);
        const bool done = fifo_->fadedOut();
        SDL_UnlockAudioDevice(device_);
        if (done || std::chrono::steady_clock::now() > giveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Closing the device ends the callbacks.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
    stream_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioFigures AudioOutput::figures() const {
    AudioFigures figures{spec_.freq, spec_.samples, 0, 0};
    if (fifo_ != nullptr) {
        // After close() no callback runs, so the counters can be read without a lock.
        if (device_ != 0) SDL_LockAudioDevice(device_);
        figures.underruns = fifo_->underruns();
        figures.framesDropped = fifo_->framesDropped();
        if (device_ != 0) SDL_UnlockAudioDevice(device_);
    }
    return figures;
}

} // namespace gm
