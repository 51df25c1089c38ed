#include "host/recorder/video_recorder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/fm_resampler.h"
#include "host/outputs/staged_file.h"
#include "host/recorder/rgb_to_yuv.h"
#include "host/recorder/sharp_scaler.h"
#include "machine/board/scanout.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace gm {

namespace {

// A made picture's rows, packed.
void packRows(const RgbPicture& picture, std::vector<uint8_t>& rgb) {
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    rgb.resize(rowBytes * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rgb.data() + rowBytes * static_cast<size_t>(y), picture.pixels + picture.strideBytes * y,
                    rowBytes);
}

// x264's output depends on its thread count, so it is fixed rather than taken from the machine:
// the file is the same on every machine, whatever its number of cores. 12 frame threads keep a
// 1440 x 1080 encoder busy (more are no faster, and each costs a little compression); the
// 1920 x 1080 picture with the music view, whose scopes change every frame, keeps 16 busy.
constexpr int kEncoderThreads = 12;
constexpr int kEncoderThreadsWithMusicView = 16;
// Threads that scale the pictures for the encoder, each a whole picture at a time. The pictures
// do not depend on how many there are.
constexpr int kScalerThreads = 3;
// What may wait between the show and the encoders: scanned-out frames, scaled pictures, output
// frames (repeats of a picture included) and blocks of sound. When the encoders fall behind, the
// show waits for them, so memory stays flat.
constexpr int kScansWaiting = 8;
constexpr int kPicturesWaiting = 8;
constexpr size_t kOutputFramesWaiting = 32;
constexpr size_t kSoundBlocksWaiting = 64;
constexpr const char* kX264Preset = "veryfast";
constexpr int kAacBitRate = 160'000;
constexpr int kKeyframeSeconds = 2;
// Mode 13h's rate; the text modes' rate is within 0.01 %.
constexpr AVRational kVgaRefreshHz{static_cast<int>(kGraphicsFrameTiming.refreshHzNumerator),
                                   static_cast<int>(kGraphicsFrameTiming.refreshHzDenominator)};

// Samples held back in the queue until the end time says how many the file gets.
constexpr int kTailReserve = 64;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Products of a tick count and a rate need more than 64 bits; GCC and Clang provide this type
// as an extension.
__extension__ typedef __int128 Int128;

// Crystal ticks to units of a time base, rounded to nearest (t >= 0).
int64_t ticksToUnits(Ticks t, AVRational base) {
    const Int128 num = static_cast<Int128>(t) * base.den;
    const Int128 den = static_cast<Int128>(base.num) * kCrystalHz;
    return static_cast<int64_t>((num + den / 2) / den);
}

struct FormatCloser {
    void operator()(AVFormatContext* f) const {
        avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;

// An emulated frame as scanned out and, with pictures made from the frames, the part of its
// picture beside the show.
struct Scan {
    IndexedFrame frame;
    std::vector<uint8_t> rgb; // rows of that part, packed
};

// One output frame for the video encoder: a new picture, scaled from `scan` by a scaler thread,
// or (no picture) the picture of the output frame before it again; or the end of the picture.
struct OutputFrame {
    int64_t pts = 0; // at the end: when the last output frame ends
    bool end = false;
    std::unique_ptr<Scan> scan; // the emulated frame, until it is scaled
    FramePtr picture;
    bool scaled = false;
    bool ready() const { return end || !picture || scaled; }
};

// Samples for the sound encoder, or the end of the sound.
struct SoundBlock {
    std::vector<int16_t> samples;
    bool end = false;
    Ticks endTime = 0;
};

} // namespace

struct VideoRecorder::Impl {
    explicit Impl(const RecordSettings& s);
    ~Impl() { stopThreads(); }

    [[noreturn]] void fail(const std::string& what, int code) const {
        throw RecordError("cannot write " + settings.path + ": " + what + " (" + errorText(code) + ")");
    }
    void check(int code, const char* what) const {
        if (code < 0) fail(what, code);
    }

    void openVideo(VideoContainer container);
    void openAudio(VideoContainer container);

    // The show's thread: scan-out, which emulated frame each output frame shows, hand-over.
    void onFrame(const FrameView& frame);
    void framesBefore(Ticks t);
    void submit(std::unique_ptr<Scan> scan, int64_t pts);
    void submitRepeat(int64_t pts);
    void onAudio(std::span<const int16_t> samples);
    void finish(Ticks endTime);
    template <class Ready> void waitFor(std::unique_lock<std::mutex>& lock, Ready ready);

    // The scaler threads.
    void scaleLoop();

    // The video encoder's thread.
    void encodeLoop();
    void encodePicture(int64_t pts);
    void drainVideo();
    void releaseVideo();
    void endVideo(int64_t endPts);

    // The sound encoder's thread.
    void soundLoop();
    void encodeSound(std::span<const int16_t> samples);
    void queueResampled(std::span<const int16_t> samples);
    void encodeAudioFrame(int count);
    void drainAudio();
    void endSound(Ticks endTime);

    // Any thread.
    void write(AVPacket* packet, const AVCodecContext* codec, const AVStream* stream);
    void startThreads();
    void runGuarded(void (Impl::*loop)());
    void stopThreads();

    RecordSettings settings;
    StagedFile staged; // the file takes its name only once the trailer is written and it is closed
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecCloser> video;
    std::unique_ptr<AVCodecContext, CodecCloser> audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVRational videoTimeBase{0, 1}; // the video encoder's, for the show's thread
    std::mutex muxing;              // the muxer, for both encoders' threads

    // The show's thread.
    std::unique_ptr<Scan> latest;                                              // constant rate: last edge
    bool latestSubmitted = false;                                              // shown already at least once
    std::unique_ptr<IndexedFrame> previous = std::make_unique<IndexedFrame>(); // the last picture scaled
    bool havePrevious = false;
    int64_t lastPts = AV_NOPTS_VALUE; // picture timing, in the video encoder's time base
    int64_t nextOutputFrame = 0;      // constant rate: the next output frame's number

    // The video encoder's thread (after the constructor).
    FramePtr shown; // the picture of the last output frame encoded
    PacketPtr videoPacket;
    int64_t lastEncodedPts = AV_NOPTS_VALUE;
    std::map<int64_t, int64_t> durations; // frame pts -> how long it is shown, once known
    std::deque<PacketPtr> held;           // encoded frames waiting for their duration
    int64_t framesEncoded = 0;

    // The sound encoder's thread (after the constructor).
    FramePtr sound;
    PacketPtr audioPacket;
    std::unique_ptr<FmResampler> resampler;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    int audioFrameSize = 0;
    int64_t samplesQueued = 0; // samples handed to the encoder so far (the next frame's pts at 48 kHz)

    // Shared, under `mutex`.
    std::mutex mutex;
    std::condition_variable scaleWork;  // for the scalers
    std::condition_variable encodeWork; // for the video encoder: the next output frame is ready
    std::condition_variable soundWork;  // for the sound encoder
    std::condition_variable progress;   // for the show: room, an end, a failure
    std::deque<std::unique_ptr<OutputFrame>> outputFrames; // in show order
    std::deque<OutputFrame*> toScale;                      // of those, the pictures not yet taken
    std::vector<std::unique_ptr<Scan>> spareScans;
    std::vector<FramePtr> sparePictures;
    std::deque<SoundBlock> soundBlocks;
    std::vector<std::vector<int16_t>> spareBlocks;
    bool videoEnded = false;
    bool soundEnded = false;
    bool stopping = false;
    std::string failure; // the first thread's failure, thrown on the show's thread
    std::vector<std::thread> threads;
};

VideoRecorder::Impl::Impl(const RecordSettings& s) : settings(s), staged(s.path) {
    av_log_set_level(AV_LOG_QUIET); // failures come back as RecordError, one line each
    const std::optional<VideoContainer> container = videoContainerFor(s.path);
    if (!container) throw RecordError("cannot write " + s.path + ": not an .mkv or .mp4 file name");
    // The muxer writes (and for the MP4 index, reads back) the file under its temporary name.
    const std::string& writePath = staged.writePath();
    AVFormatContext* f = nullptr;
    check(avformat_alloc_output_context2(&f, nullptr, *container == VideoContainer::Mp4 ? "mp4" : "matroska",
                                         writePath.c_str()),
          "cannot set up the container");
    format.reset(f);
    format->flags |= AVFMT_FLAG_BITEXACT; // no random track ids, no library version strings
    // The muxer holds packets until it has one of each stream and then writes them by time, so
    // the file's order depends on the two streams alone, not on which encoder's thread was first.
    format->max_interleave_delta = 0;
    av_dict_set(&format->metadata, "title", "Gravel Moon", 0);
    const int opened = avio_open(&format->pb, writePath.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0) throw RecordError("cannot write " + s.path + ": " + errorText(opened));

    openVideo(*container);
    openAudio(*container);
    videoPacket.reset(av_packet_alloc());
    audioPacket.reset(av_packet_alloc());
    if (!videoPacket || !audioPacket) fail("out of memory", AVERROR(ENOMEM));
    for (int i = 0; i < kScansWaiting; ++i) spareScans.push_back(std::make_unique<Scan>());
    for (int i = 0; i < kPicturesWaiting; ++i) {
        FramePtr picture(av_frame_alloc());
        if (!picture) fail("out of memory", AVERROR(ENOMEM));
        picture->format = video->pix_fmt;
        picture->width = video->width;
        picture->height = video->height;
        check(av_frame_get_buffer(picture.get(), 0), "cannot allocate a picture");
        sparePictures.push_back(std::move(picture));
    }
    AVDictionary* options = nullptr;
    // MP4: the index goes before the media once the file is complete, so that a player can
    // start while the file is still arriving.
    if (*container == VideoContainer::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(format.get(), &options);
    av_dict_free(&options);
    check(header, "cannot write the header");
    startThreads();
}

void VideoRecorder::Impl::openVideo(VideoContainer container) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) throw RecordError("cannot record video: this FFmpeg has no libx264 encoder");
    videoStream = avformat_new_stream(format.get(), nullptr);
    video.reset(avcodec_alloc_context3(codec));
    if (videoStream == nullptr || !video) fail("out of memory", AVERROR(ENOMEM));

    AVCodecContext& v = *video;
    v.width = settings.size.width;
    v.height = settings.size.height;
    v.pix_fmt = AV_PIX_FMT_YUV420P;
    v.sample_aspect_ratio = {1, 1};
    // Matroska keeps milliseconds: stamping in them directly makes the one rounding ours.
    if (settings.fps > 0) {
        v.time_base = {1, settings.fps};
        v.framerate = {settings.fps, 1};
        v.gop_size = settings.fps * kKeyframeSeconds;
    } else {
        v.time_base = container == VideoContainer::Matroska ? AVRational{1, 1000} : AVRational{1, 90000};
        v.framerate = kVgaRefreshHz;
        v.gop_size = 140;
    }
    v.thread_count = settings.pictures != nullptr ? kEncoderThreadsWithMusicView : kEncoderThreads;
    v.color_range = AVCOL_RANGE_MPEG;
    v.color_primaries = AVCOL_PRI_BT709;
    v.color_trc = AVCOL_TRC_BT709;
    v.colorspace = AVCOL_SPC_BT709;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", kX264Preset, 0);
    av_dict_set(&options, "crf", std::to_string(settings.quality).c_str(), 0);
    const int opened = avcodec_open2(&v, codec, &options);
    av_dict_free(&options);
    check(opened, "cannot open the H.264 encoder");
    check(avcodec_parameters_from_context(videoStream->codecpar, &v), "cannot set up the video stream");
    videoStream->time_base = v.time_base;
    videoTimeBase = v.time_base;
    videoStream->avg_frame_rate = v.framerate;
}

void VideoRecorder::Impl::openAudio(VideoContainer container) {
    const bool aac = container == VideoContainer::Mp4;
    const AVCodec* codec = avcodec_find_encoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
    if (codec == nullptr)
        throw RecordError(std::string("cannot record sound: this FFmpeg has no ") + (aac ? "AAC" : "FLAC") +
                          " encoder");
    audioStream = avformat_new_stream(format.get(), nullptr);
    audio.reset(avcodec_alloc_context3(codec));
    if (audioStream == nullptr || !audio) fail("out of memory", AVERROR(ENOMEM));

    AVCodecContext& a = *audio;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    a.sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    a.sample_rate = kRecordAudioRateHz;
    check(av_channel_layout_copy(&a.ch_layout, &mono), "cannot set up the sound");
    a.time_base = {1, kRecordAudioRateHz};
    if (aac) a.bit_rate = kAacBitRate;
    a.flags |= AV_CODEC_FLAG_BITEXACT;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(&a, codec, nullptr),
          aac ? "cannot open the AAC encoder" : "cannot open the FLAC encoder");
    check(avcodec_parameters_from_context(audioStream->codecpar, &a), "cannot set up the sound stream");
    audioStream->time_base = a.time_base;
    audioFrameSize = a.frame_size > 0 ? a.frame_size : 4096;

    sound.reset(av_frame_alloc());
    if (!sound) fail("out of memory", AVERROR(ENOMEM));
    sound->format = a.sample_fmt;
    sound->sample_rate = a.sample_rate;
    sound->nb_samples = audioFrameSize;
    check(av_channel_layout_copy(&sound->ch_layout, &mono), "cannot set up the sound");
    check(av_frame_get_buffer(sound.get(), 0), "cannot allocate sound frames");

    resampler = std::make_unique<FmResampler>(a.sample_fmt, kRecordAudioRateHz);
    if (!resampler->valid()) fail("cannot set up the resampler", AVERROR(EINVAL));
    fifo.reset(av_audio_fifo_alloc(a.sample_fmt, 1, audioFrameSize * 4));
    if (!fifo) fail("out of memory", AVERROR(ENOMEM));
}

// --- threads -------------------------------------------------------------------------------

// Called last in the constructor: a thread that cannot start stops those that did, so the
// recorder is never left half made with threads running.
void VideoRecorder::Impl::startThreads() {
    try {
        threads.reserve(kScalerThreads + 2);
        for (int i = 0; i < kScalerThreads; ++i)
            threads.emplace_back([this] { runGuarded(&Impl::scaleLoop); });
        threads.emplace_back([this] { runGuarded(&Impl::encodeLoop); });
        threads.emplace_back([this] { runGuarded(&Impl::soundLoop); });
    } catch (const std::exception& e) {
        stopThreads();
        throw RecordError("cannot write " + settings.path + ": cannot start the encoders' threads (" +
                          e.what() + ")");
    }
}

// Runs a thread's loop; its failure stops every thread and is thrown on the show's thread.
void VideoRecorder::Impl::runGuarded(void (Impl::*loop)()) {
    std::string error;
    try {
        (this->*loop)();
        return;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
    }
    const std::lock_guard guard(mutex);
    if (failure.empty())
        failure = error.empty() ? "cannot write " + settings.path + ": recording failed" : error;
    scaleWork.notify_all();
    encodeWork.notify_all();
    soundWork.notify_all();
    progress.notify_all();
}

void VideoRecorder::Impl::stopThreads() {
    {
        const std::lock_guard guard(mutex);
        stopping = true;
    }
    scaleWork.notify_all();
    encodeWork.notify_all();
    soundWork.notify_all();
    for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
    threads.clear();
}

// The show's thread waits, with the lock held, until `ready`; throws a thread's failure.
template <class Ready> void VideoRecorder::Impl::waitFor(std::unique_lock<std::mutex>& lock, Ready ready) {
    progress.wait(lock, [&] { return !failure.empty() || ready(); });
    if (!failure.empty()) throw RecordError(failure);
}

// --- picture: the show's thread --------------------------------------------------------------

void VideoRecorder::Impl::onFrame(const FrameView& frame) {
    std::unique_ptr<Scan> scan;
    {
        std::unique_lock lock(mutex);
        waitFor(lock, [this] { return !spareScans.empty(); });
        scan = std::move(spareScans.back());
        spareScans.pop_back();
    }
    scanOut(frame, scan->frame);
    if (settings.pictures != nullptr) packRows(settings.pictures->besideShowOf(frame), scan->rgb);
    if (settings.fps == 0) {
        int64_t pts = ticksToUnits(frame.time, videoTimeBase);
        if (lastPts != AV_NOPTS_VALUE && pts <= lastPts) pts = lastPts + 1; // keep stamps strictly rising
        submit(std::move(scan), pts);
    } else {
        framesBefore(frame.time);
        if (latest) { // no output frame showed it
            const std::lock_guard guard(mutex);
            spareScans.push_back(std::move(latest));
        }
        latest = std::move(scan);
        latestSubmitted = false;
    }
}

// Constant rate: output frame k at k / fps seconds shows the last edge at or before it, so
// every output frame earlier than t shows the frame held so far.
void VideoRecorder::Impl::framesBefore(Ticks t) {
    const int64_t fps = settings.fps;
    while (static_cast<Int128>(nextOutputFrame) * kCrystalHz < static_cast<Int128>(t) * fps) {
        if (latest) {
            submit(std::move(latest), nextOutputFrame);
            latestSubmitted = true;
        } else if (latestSubmitted) {
            submitRepeat(nextOutputFrame);
        }
        ++nextOutputFrame;
    }
}

// An output frame showing the emulated frame `scan`: scaled on a scaler thread, unless it is the
// same picture as the one scaled last.
void VideoRecorder::Impl::submit(std::unique_ptr<Scan> scan, int64_t pts) {
    // A made picture changes with every frame (the music view's scopes move on): never a repeat.
    if (settings.pictures == nullptr && havePrevious && samePicture(scan->frame, *previous)) {
        {
            const std::lock_guard guard(mutex);
            spareScans.push_back(std::move(scan));
        }
        submitRepeat(pts);
        return;
    }
    if (settings.pictures == nullptr) copyPicture(scan->frame, *previous);
    havePrevious = true;
    auto frame = std::make_unique<OutputFrame>();
    frame->pts = pts;
    frame->scan = std::move(scan);
    std::unique_lock lock(mutex);
    waitFor(lock, [this] { return outputFrames.size() < kOutputFramesWaiting && !sparePictures.empty(); });
    frame->picture = std::move(sparePictures.back());
    sparePictures.pop_back();
    toScale.push_back(frame.get());
    outputFrames.push_back(std::move(frame));
    lastPts = pts;
    scaleWork.notify_one();
}

// An output frame showing the picture of the output frame before it.
void VideoRecorder::Impl::submitRepeat(int64_t pts) {
    auto frame = std::make_unique<OutputFrame>();
    frame->pts = pts;
    std::unique_lock lock(mutex);
    waitFor(lock, [this] { return outputFrames.size() < kOutputFramesWaiting; });
    outputFrames.push_back(std::move(frame));
    lastPts = pts;
    encodeWork.notify_one();
}

// --- picture: the scaler threads -------------------------------------------------------------

void VideoRecorder::Impl::scaleLoop() {
    // With pictures made from the frames, the show's part of them, at the left (none in pictures
    // of the scopes alone).
    const int showWidth = settings.pictures != nullptr ? settings.pictures->showWidth() : settings.size.width;
    std::optional<SharpScaler> scaler;
    if (showWidth > 0) scaler.emplace(showWidth, settings.size.height, ScaledFormat::Yuv420pBt709);
    for (;;) {
        OutputFrame* frame = nullptr;
        {
            std::unique_lock lock(mutex);
            scaleWork.wait(lock, [this] { return stopping || !failure.empty() || !toScale.empty(); });
            if (stopping || !failure.empty()) return;
            frame = toScale.front(); // stays in outputFrames until it is scaled
            toScale.pop_front();
        }
        AVFrame& picture = *frame->picture;
        check(av_frame_make_writable(&picture), "cannot allocate a picture");
        if (scaler) scaler->scale(frame->scan->frame, picture.data, picture.linesize);
        if (settings.pictures != nullptr) { // the part beside the show, right of it
            const int left = settings.pictures->showWidth();
            uint8_t* const beside[] = {picture.data[0] + left, picture.data[1] + left / 2,
                                       picture.data[2] + left / 2};
            rgbToYuv420Bt709(frame->scan->rgb.data(), settings.size.width - left, settings.size.height,
                             beside, picture.linesize);
        }
        const std::lock_guard guard(mutex);
        spareScans.push_back(std::move(frame->scan));
        frame->scaled = true;
        encodeWork.notify_one();
        progress.notify_one();
    }
}

// --- picture: the video encoder's thread -----------------------------------------------------

void VideoRecorder::Impl::encodeLoop() {
    for (;;) {
        std::unique_ptr<OutputFrame> frame;
        {
            std::unique_lock lock(mutex);
            encodeWork.wait(lock, [this] {
                return stopping || !failure.empty() ||
                       (!outputFrames.empty() && outputFrames.front()->ready());
            });
            if (stopping || !failure.empty()) return;
            frame = std::move(outputFrames.front());
            outputFrames.pop_front();
            if (frame->picture) {
                if (shown) sparePictures.push_back(std::move(shown));
                shown = std::move(frame->picture);
            }
            progress.notify_one();
        }
        if (frame->end) {
            endVideo(frame->pts);
            const std::lock_guard guard(mutex);
            videoEnded = true;
            progress.notify_one();
            return;
        }
        encodePicture(frame->pts);
    }
}

void VideoRecorder::Impl::encodePicture(int64_t pts) {
    shown->pts = pts;
    if (lastEncodedPts != AV_NOPTS_VALUE) durations[lastEncodedPts] = pts - lastEncodedPts;
    lastEncodedPts = pts;
    check(avcodec_send_frame(video.get(), shown.get()), "video encoding failed");
    ++framesEncoded;
    drainVideo();
}

void VideoRecorder::Impl::drainVideo() {
    for (;;) {
        const int r = avcodec_receive_packet(video.get(), videoPacket.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        check(r, "video encoding failed");
        PacketPtr p(av_packet_alloc());
        if (!p) fail("out of memory", AVERROR(ENOMEM));
        av_packet_move_ref(p.get(), videoPacket.get());
        held.push_back(std::move(p));
    }
    releaseVideo();
}

// Writes the encoded frames, in the encoder's order, as far as their durations are known (a
// frame's duration is known once the next frame, or the end, has come).
void VideoRecorder::Impl::releaseVideo() {
    while (!held.empty()) {
        AVPacket* p = held.front().get();
        const auto it = durations.find(p->pts);
        if (it == durations.end()) break;
        p->duration = it->second;
        durations.erase(it);
        write(p, video.get(), videoStream);
        held.pop_front();
    }
}

// The last output frame is shown until endPts.
void VideoRecorder::Impl::endVideo(int64_t endPts) {
    if (lastEncodedPts != AV_NOPTS_VALUE)
        durations[lastEncodedPts] = std::max<int64_t>(1, endPts - lastEncodedPts);
    check(avcodec_send_frame(video.get(), nullptr), "video encoding failed");
    drainVideo();
}

// --- sound: the show's thread ----------------------------------------------------------------

void VideoRecorder::Impl::onAudio(std::span<const int16_t> samples) {
    if (samples.empty()) return;
    std::unique_lock lock(mutex);
    waitFor(lock, [this] { return soundBlocks.size() < kSoundBlocksWaiting; });
    SoundBlock block;
    if (!spareBlocks.empty()) {
        block.samples = std::move(spareBlocks.back());
        spareBlocks.pop_back();
    }
    block.samples.assign(samples.begin(), samples.end());
    soundBlocks.push_back(std::move(block));
    soundWork.notify_one();
}

// --- sound: the sound encoder's thread -------------------------------------------------------

void VideoRecorder::Impl::soundLoop() {
    for (;;) {
        SoundBlock block;
        {
            std::unique_lock lock(mutex);
            soundWork.wait(lock, [this] { return stopping || !failure.empty() || !soundBlocks.empty(); });
            if (stopping || !failure.empty()) return;
            block = std::move(soundBlocks.front());
            soundBlocks.pop_front();
            progress.notify_one();
        }
        if (block.end) {
            endSound(block.endTime);
            const std::lock_guard guard(mutex);
            soundEnded = true;
            progress.notify_one();
            return;
        }
        encodeSound(block.samples);
        const std::lock_guard guard(mutex);
        spareBlocks.push_back(std::move(block.samples));
    }
}

void VideoRecorder::Impl::encodeSound(std::span<const int16_t> samples) {
    queueResampled(samples);
    while (av_audio_fifo_size(fifo.get()) >= audioFrameSize + kTailReserve) encodeAudioFrame(audioFrameSize);
}

// Resamples the samples (none: drain the resampler) into the queue.
void VideoRecorder::Impl::queueResampled(std::span<const int16_t> samples) {
    const int got = resampler->convert(samples);
    check(got, "resampling failed");
    if (got > 0) {
        void* output[1] = {const_cast<uint8_t*>(resampler->output())};
        check(av_audio_fifo_write(fifo.get(), output, got), "cannot queue sound");
    }
}

// One encoder frame of `count` samples from the queue, silence where it runs short.
void VideoRecorder::Impl::encodeAudioFrame(int count) {
    check(av_frame_make_writable(sound.get()), "cannot allocate sound frames");
    sound->nb_samples = count;
    const int read = av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(sound->data), count);
    check(read, "cannot read queued sound");
    if (read < count) av_samples_set_silence(sound->data, read, count - read, 1, audio->sample_fmt);
    sound->pts = samplesQueued;
    samplesQueued += count;
    check(avcodec_send_frame(audio.get(), sound.get()), "sound encoding failed");
    drainAudio();
}

void VideoRecorder::Impl::drainAudio() {
    for (;;) {
        const int r = avcodec_receive_packet(audio.get(), audioPacket.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        check(r, "sound encoding failed");
        write(audioPacket.get(), audio.get(), audioStream);
    }
}

// The sound is exactly as long as the show: the resampler's tail, cut or padded.
void VideoRecorder::Impl::endSound(Ticks endTime) {
    for (;;) {
        const int before = av_audio_fifo_size(fifo.get());
        queueResampled({});
        if (av_audio_fifo_size(fifo.get()) == before) break;
    }
    const int64_t total = ticksToUnits(endTime, AVRational{1, kRecordAudioRateHz});
    while (samplesQueued < total)
        encodeAudioFrame(static_cast<int>(std::min<int64_t>(audioFrameSize, total - samplesQueued)));
    check(avcodec_send_frame(audio.get(), nullptr), "sound encoding failed");
    drainAudio();
}

// --- the file ------------------------------------------------------------------------------

void VideoRecorder::Impl::write(AVPacket* p, const AVCodecContext* codec, const AVStream* stream) {
    av_packet_rescale_ts(p, codec->time_base, stream->time_base);
    p->stream_index = stream->index;
    const std::lock_guard guard(muxing);
    check(av_interleaved_write_frame(format.get(), p), "writing failed");
}

void VideoRecorder::Impl::finish(Ticks endTime) {
    // The last frame is shown until the end.
    if (settings.fps > 0) framesBefore(endTime);
    const int64_t endPts = lastPts == AV_NOPTS_VALUE ? 0
                           : settings.fps > 0        ? lastPts + 1
                                                     : ticksToUnits(endTime, videoTimeBase);
    {
        std::unique_lock lock(mutex);
        if (latest) spareScans.push_back(std::move(latest));
        auto end = std::make_unique<OutputFrame>();
        end->end = true;
        end->pts = endPts;
        outputFrames.push_back(std::move(end));
        encodeWork.notify_one();
        SoundBlock last;
        last.end = true;
        last.endTime = endTime;
        soundBlocks.push_back(std::move(last));
        soundWork.notify_one();
        waitFor(lock, [this] { return videoEnded && soundEnded; });
    }
    stopThreads();

    check(av_write_trailer(format.get()), "cannot finish the file");
    check(avio_closep(&format->pb), "cannot close the file");
    staged.commit();
}

// --- the output --------------------------------------------------------------------------------

VideoRecorder::VideoRecorder(const RecordSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}

VideoRecorder::~VideoRecorder() = default;

void VideoRecorder::onFrame(const FrameView& frame) { impl_->onFrame(frame); }

void VideoRecorder::onAudio(std::span<const int16_t> samples) { impl_->onAudio(samples); }

void VideoRecorder::finish(Ticks endTime) { impl_->finish(endTime); }

int64_t VideoRecorder::framesEncoded() const { return impl_->framesEncoded; }

int64_t VideoRecorder::samplesEncoded() const { return impl_->samplesQueued; }

} // namespace gm
