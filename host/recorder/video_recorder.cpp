#include "host/recorder/video_recorder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "host/audio/fm_resampler.h"
#include "host/outputs/staged_file.h"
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

// x264's output depends on its thread count, so it is fixed rather than taken from the machine.
constexpr int kEncoderThreads = 4;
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

bool samePicture(const IndexedFrame& a, const IndexedFrame& b) {
    return a.width == b.width && a.height == b.height && a.palette == b.palette &&
           std::memcmp(a.pixels.data(), b.pixels.data(), static_cast<size_t>(a.width * a.height)) == 0;
}

void copyPicture(const IndexedFrame& from, IndexedFrame& to) {
    to.width = from.width;
    to.height = from.height;
    to.text = from.text;
    to.palette = from.palette;
    std::memcpy(to.pixels.data(), from.pixels.data(), static_cast<size_t>(from.width * from.height));
}

} // namespace

struct VideoRecorder::Impl {
    explicit Impl(const RecordSettings& s);

    [[noreturn]] void fail(const std::string& what, int code) const {
        throw RecordError("cannot write " + settings.path + ": " + what + " (" + errorText(code) + ")");
    }
    void check(int code, const char* what) const {
        if (code < 0) fail(what, code);
    }

    void openVideo(VideoContainer container);
    void openAudio(VideoContainer container);

    void onFrame(const FrameView& frame);
    void framesBefore(Ticks t);
    void encodePicture(const IndexedFrame& frame, int64_t pts);
    void drainVideo();
    void releaseVideo();

    void onAudio(std::span<const int16_t> samples);
    void queueResampled(std::span<const int16_t> samples);
    void encodeAudioFrame(int count);
    void drainAudio();

    void write(AVPacket* packet, const AVCodecContext* codec, const AVStream* stream);
    void finish(Ticks endTime);

    RecordSettings settings;
    StagedFile staged; // the file takes its name only once the trailer is written and it is closed
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecCloser> video;
    std::unique_ptr<AVCodecContext, CodecCloser> audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::unique_ptr<AVFrame, FrameCloser> picture;
    std::unique_ptr<AVFrame, FrameCloser> sound;
    PacketPtr packet;
    std::unique_ptr<FmResampler> resampler;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    SharpScaler scaler;
    std::unique_ptr<IndexedFrame> incoming = std::make_unique<IndexedFrame>();
    std::unique_ptr<IndexedFrame> latest = std::make_unique<IndexedFrame>();    // last edge (constant rate)
    std::unique_ptr<IndexedFrame> converted = std::make_unique<IndexedFrame>(); // what `picture` holds
    bool haveLatest = false;
    bool haveConverted = false;

    // Picture timing, in the video encoder's time base.
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t nextOutputFrame = 0;          // constant rate: the next output frame's number
    std::map<int64_t, int64_t> durations; // frame pts -> how long it is shown, once known
    std::deque<PacketPtr> held;           // encoded frames waiting for their duration
    int64_t framesEncoded = 0;

    // Sound: samples handed to the encoder so far (the next frame's pts at 48 kHz).
    int audioFrameSize = 0;
    int64_t samplesQueued = 0;
};

VideoRecorder::Impl::Impl(const RecordSettings& s)
    : settings(s), staged(s.path), scaler(s.size.width, s.size.height, ScaledFormat::Yuv420pBt709) {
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
    av_dict_set(&format->metadata, "title", "Gravel Moon", 0);
    const int opened = avio_open(&format->pb, writePath.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0) throw RecordError("cannot write " + s.path + ": " + errorText(opened));

    openVideo(*container);
    openAudio(*container);
    packet.reset(av_packet_alloc());
    if (!packet) fail("out of memory", AVERROR(ENOMEM));
    AVDictionary* options = nullptr;
    // MP4: the index goes before the media once the file is complete, so that a player can
    // start while the file is still arriving.
    if (*container == VideoContainer::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(format.get(), &options);
    av_dict_free(&options);
    check(header, "cannot write the header");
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
    v.thread_count = kEncoderThreads;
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
    videoStream->avg_frame_rate = v.framerate;

    picture.reset(av_frame_alloc());
    if (!picture) fail("out of memory", AVERROR(ENOMEM));
    picture->format = v.pix_fmt;
    picture->width = v.width;
    picture->height = v.height;
    check(av_frame_get_buffer(picture.get(), 0), "cannot allocate a picture");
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

// --- picture -------------------------------------------------------------------------------

void VideoRecorder::Impl::onFrame(const FrameView& frame) {
    scanOut(frame, *incoming);
    if (settings.fps == 0) {
        int64_t pts = ticksToUnits(frame.time, video->time_base);
        if (lastPts != AV_NOPTS_VALUE && pts <= lastPts) pts = lastPts + 1; // keep stamps strictly rising
        encodePicture(*incoming, pts);
    } else {
        framesBefore(frame.time);
        std::swap(incoming, latest);
        haveLatest = true;
    }
}

// Constant rate: output frame k at k / fps seconds shows the last edge at or before it, so
// every output frame earlier than t shows the frame held so far.
void VideoRecorder::Impl::framesBefore(Ticks t) {
    const int64_t fps = settings.fps;
    while (static_cast<Int128>(nextOutputFrame) * kCrystalHz < static_cast<Int128>(t) * fps) {
        if (haveLatest) encodePicture(*latest, nextOutputFrame);
        ++nextOutputFrame;
    }
}

void VideoRecorder::Impl::encodePicture(const IndexedFrame& frame, int64_t pts) {
    if (!haveConverted || !samePicture(frame, *converted)) {
        check(av_frame_make_writable(picture.get()), "cannot allocate a picture");
        scaler.scale(frame, picture->data, picture->linesize);
        copyPicture(frame, *converted);
        haveConverted = true;
    }
    picture->pts = pts;
    if (lastPts != AV_NOPTS_VALUE) durations[lastPts] = pts - lastPts;
    lastPts = pts;
    check(avcodec_send_frame(video.get(), picture.get()), "video encoding failed");
    ++framesEncoded;
    drainVideo();
}

void VideoRecorder::Impl::drainVideo() {
    for (;;) {
        const int r = avcodec_receive_packet(video.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        check(r, "video encoding failed");
        PacketPtr p(av_packet_alloc());
        if (!p) fail("out of memory", AVERROR(ENOMEM));
        av_packet_move_ref(p.get(), packet.get());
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

// --- sound ---------------------------------------------------------------------------------

void VideoRecorder::Impl::onAudio(std::span<const int16_t> samples) {
    if (samples.empty()) return;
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
        const int r = avcodec_receive_packet(audio.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        check(r, "sound encoding failed");
        write(packet.get(), audio.get(), audioStream);
    }
}

// --- the file ------------------------------------------------------------------------------

void VideoRecorder::Impl::write(AVPacket* p, const AVCodecContext* codec, const AVStream* stream) {
    av_packet_rescale_ts(p, codec->time_base, stream->time_base);
    p->stream_index = stream->index;
    check(av_interleaved_write_frame(format.get(), p), "writing failed");
}

void VideoRecorder::Impl::finish(Ticks endTime) {
    // The last frame is shown until the end.
    if (settings.fps > 0) framesBefore(endTime);
    if (lastPts != AV_NOPTS_VALUE) {
        const int64_t endPts = settings.fps > 0 ? lastPts + 1 : ticksToUnits(endTime, video->time_base);
        durations[lastPts] = std::max<int64_t>(1, endPts - lastPts);
    }
    check(avcodec_send_frame(video.get(), nullptr), "video encoding failed");
    drainVideo();

    // The sound is exactly as long as the show: the resampler's tail, cut or padded.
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
