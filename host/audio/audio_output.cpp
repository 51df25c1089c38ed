#include "host/audio/audio_output.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/audio/fm_resampler.h"
#include "host/common/quiet_stderr.h"
#include "host/common/wall_time.h"

namespace gm {

namespace {

constexpr int kPreferredRateHz = 48000;
constexpr int kDeviceBufferFrames = 512; // about 11 ms at 48 kHz
constexpr int kChannels = 2;
constexpr int kPrefillMs = 30;
constexpr int kMaxQueuedMs = 80;
constexpr int kFadeMs = 5;
constexpr int kCapacityMs = 250;

size_t framesForMs(int rateHz, int ms) {
    return static_cast<size_t>(rateHz) * static_cast<size_t>(ms) / 1000;
}

// Holds the audio device's lock for a scope: the callback runs on SDL's audio thread.
class DeviceLock {
  public:
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
    ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    SDL_AudioDeviceID device_;
};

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
    const SDL_AudioSpec& have = output->spec_;
    // FFmpeg's resampler rather than SDL's audio stream: SDL 2.26's stream loses a fraction of
    // a frame on every put when it changes the rate, so the sound came out short and drifted
    // away from the picture. This one keeps the chip's exact rate: device frame k is show time
    // k / rate.
    output->resampler_ = std::make_unique<FmResampler>(AV_SAMPLE_FMT_FLT, have.freq);
    if (have.format != AUDIO_F32SYS || !output->resampler_->valid()) {
        error = "cannot set up the resampler for the audio device";
        return nullptr; // the destructor closes the device
    }
    const size_t capacity = framesForMs(have.freq, kCapacityMs);
    output->fifo_ =
        std::make_unique<AudioFifo>(have.channels, capacity, framesForMs(have.freq, kPrefillMs),
                                    framesForMs(have.freq, kMaxQueuedMs), framesForMs(have.freq, kFadeMs));
    output->clock_ = std::make_unique<AudioClock>(have.freq, wallNowNs());
    SDL_PauseAudioDevice(output->device_, 0);
    return output;
}

AudioOutput::~AudioOutput() { close(); }

void AudioOutput::callback(void* self, Uint8* out, int bytes) {
    auto* output = static_cast<AudioOutput*>(self);
    const size_t frames = static_cast<size_t>(bytes) / (sizeof(float) * output->spec_.channels);
    const size_t fromQueue = output->fifo_->pull(reinterpret_cast<float*>(out), frames);
    output->clock_->onBuffer(wallNowNs(), static_cast<int64_t>(frames), static_cast<int64_t>(fromQueue));
}

Ticks AudioOutput::framesToTicks(int64_t frames) const { return frames * kCrystalHz / spec_.freq; }

void AudioOutput::push(std::span<const int16_t> samples) {
    constexpr size_t kChunk = 4096;
    if (samples.empty()) return;
    for (size_t at = 0; at < samples.size(); at += kChunk)
        convert(samples.subspan(at, std::min(kChunk, samples.size() - at)));
}

void AudioOutput::endOfSound() {
    if (device_ == 0) return;
    convert({}); // what the resampler still holds
    const DeviceLock lock(device_);
    fifo_->endOfSound();
}

// Empty `samples` drain the resampler.
void AudioOutput::convert(std::span<const int16_t> samples) {
    if (device_ == 0) return;
    const int got = resampler_->convert(samples);
    if (got <= 0) return;
    const auto channels = static_cast<size_t>(spec_.channels);
    const auto frames = static_cast<size_t>(got);
    if (converted_.size() < frames * channels) converted_.resize(frames * channels);
    const float* mono = resampler_->outputAs<float>();
    for (size_t f = 0; f < frames; ++f) std::fill_n(&converted_[f * channels], channels, mono[f]);
    const int64_t now = wallNowNs();
    const DeviceLock lock(device_);
    const int64_t droppedBefore = fifo_->framesDropped();
    fifo_->push(converted_.data(), frames);
    clock_->onSkipped(fifo_->framesDropped() - droppedBefore);
    framesPushed_ += static_cast<int64_t>(frames);
    const double aheadMs = static_cast<double>(framesPushed_ - clock_->positionAt(now)) * 1000.0 /
                           static_cast<double>(spec_.freq);
    latencySumMs_ += aheadMs;
    latencyMaxMs_ = std::max(latencyMaxMs_, aheadMs);
    ++latencySamples_;
}

std::optional<Ticks> AudioOutput::playingAt(int64_t wallNs) const {
    if (device_ == 0) return std::nullopt;
    const DeviceLock lock(device_);
    if (!clock_->keepsTime(wallNs)) return std::nullopt;
    // Until the sound since the last seek plays, its first moment.
    return originTicks_ + framesToTicks(std::max<int64_t>(clock_->positionAt(wallNs) - originFrame_, 0));
}

void AudioOutput::pause(bool paused) {
    if (device_ == 0) return;
    const DeviceLock lock(device_);
    fifo_->setPaused(paused);
}

void AudioOutput::setLevel(float gain) {
    if (device_ == 0) return;
    const DeviceLock lock(device_);
    fifo_->setLevel(gain);
}

void AudioOutput::cut() {
    if (device_ == 0) return;
    {
        const DeviceLock lock(device_);
        clock_->onSkipped(static_cast<int64_t>(fifo_->cut()));
    }
    // The resampler's filter still holds the old sound's last samples.
    resampler_ = std::make_unique<FmResampler>(AV_SAMPLE_FMT_FLT, spec_.freq);
    // Every frame pushed so far is played or dropped before the next sound's first.
    originFrame_ = framesPushed_;
}

void AudioOutput::startAt(Ticks t) {
    if (device_ == 0) return;
    const DeviceLock lock(device_);
    originTicks_ = t;
}

Ticks AudioOutput::lead() const {
    // Ahead of the device: the prefill the queue starts from, and one device buffer (taken
    // from the queue in one piece).
    const int64_t frames = static_cast<int64_t>(framesForMs(spec_.freq, kPrefillMs)) + spec_.samples;
    return framesToTicks(frames);
}

void AudioOutput::close() {
    if (device_ == 0) return;
    if (fifo_ == nullptr) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        resampler_.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    {
        const DeviceLock lock(device_);
        fifo_->startFadeOut();
    }
    // Let the callback play the fade; give up after a few device buffers (a stuck device).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (;;) {
        bool done = false;
        {
            const DeviceLock lock(device_);
            done = fifo_->fadedOut();
        }
        if (done || std::chrono::steady_clock::now() > giveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    resampler_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioFigures AudioOutput::figures() const {
    AudioFigures figures;
    figures.deviceRateHz = spec_.freq;
    figures.deviceBufferFrames = spec_.samples;
    if (fifo_ != nullptr) {
        std::optional<DeviceLock> lock;
        if (device_ != 0) lock.emplace(device_);
        figures.underruns = fifo_->underruns();
        figures.framesDropped = fifo_->framesDropped();
        figures.measuredRateHz = clock_->measuredRateHz();
    }
    if (latencySamples_ > 0) figures.latencyMeanMs = latencySumMs_ / static_cast<double>(latencySamples_);
    figures.latencyMaxMs = latencyMaxMs_;
    return figures;
}

} // namespace gm
