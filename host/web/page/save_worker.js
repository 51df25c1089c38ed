// The page's saving worker: makes the file the viewer asked for in the save panel, off the page's
// main thread and beside the engine's worker, so that the show plays on (or stays paused) while
// it works. The saving engine (gravel-moon-save.mjs: the native program's writers, compiled in)
// runs the show with the run's keys over the range and hands out the file's bytes as they come;
// for a video it hands out each frame's planes and the sound at 48 kHz, which the browser's
// encoders (WebCodecs) make into H.264 or VP9 and AAC or Opus, and mediabunny puts into an MP4 or
// a WebM; fflate puts the stems into a ZIP. The file goes to the page as a Blob, whole, for the
// download, or not at all: the page ends this worker to cancel a save.
import { textIn, textOut } from './engine_text.js';
import { post, receiver } from './protocol.js';
import { AUDIO_BITRATE, CHOICES, FileParts, fileName, VIDEO_BITRATE, videoPlan } from './save_files.js';

const PROGRESS_EVERY_MS = 100;
// Frames the video encoder may hold before the engine waits for it, and a frame every this many
// a key frame (2 s at 70 frames a second, as --record makes it).
const ENCODER_QUEUE = 6;
const KEY_FRAME_EVERY = 140;
// Stored, each stem whole: a WAV file hardly compresses.
const ZIP_TIME = new Date(1980, 0, 1);

const toPage = (kind, fields) => post(self, kind, fields);

// The engine and its chip snapshots (the page's own, which make a range late in the show quick),
// both stored compressed; fetched when the first save asks for them.
async function unpacked(response) {
  const bytes = await response.arrayBuffer();
  const head = new Uint8Array(bytes, 0, Math.min(2, bytes.byteLength));
  if (head[0] !== 0x1f || head[1] !== 0x8b) return bytes;
  return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
}

let engine = null;
let ended = null; // the run's end: 0 whole, 1 not
async function loadEngine() {
  const code = fetch('gravel-moon-save.wasm.gz').then((r) => {
    if (!r.ok) throw new Error(`gravel-moon-save.wasm.gz: ${r.status} ${r.statusText}`);
    return unpacked(r);
  });
  const table = fetch('fm_snapshots.bin').then((r) => (r.ok ? unpacked(r) : null)).catch(() => null);
  const { default: createSaveEngine } = await import('./gravel-moon-save.mjs');
  const made = await createSaveEngine({ wasmBinary: await code, onShowEnded: (code) => { ended = code; } });
  const bytes = await table;
  if (bytes) {
    made.HEAPU8.set(new Uint8Array(bytes), made._gm_save_table_buffer(bytes.byteLength));
    made._gm_save_use_table();
  }
  return made;
}
let loading = null;
const engineReady = () => (loading ??= loadEngine().then((made) => (engine = made)));

function resume() {
  const wakeUp = engine.gmResume;
  engine.gmResume = null;
  if (wakeUp) wakeUp();
  else engine._gm_save_run();
}

// The bytes of each file the engine writes, taken as they come.
function takeFiles(files) {
  for (let i = 0; i < engine._gm_save_sink_count(); ++i) {
    files[i] ??= { name: textOut(engine, engine._gm_save_sink_name(i)), parts: new FileParts() };
    const size = engine._gm_save_sink_pending_size(i);
    if (size > 0) {
      const at = engine._gm_save_sink_pending(i);
      files[i].parts.write(files[i].parts.size, engine.HEAPU8.subarray(at, at + size));
    }
    engine._gm_save_sink_take(i);
  }
}

// The files whole, with the patches over the bytes taken; those that never became whole (the
// stems of channels silent the whole run) left out.
function wholeFiles(files) {
  return files.flatMap((file, i) => {
    if (engine._gm_save_sink_whole(i) !== 1) return [];
    for (let k = 0; k < engine._gm_save_sink_patch_count(i); ++k) {
      const at = engine._gm_save_sink_patch_bytes(i, k);
      file.parts.write(engine._gm_save_sink_patch_offset(i, k), engine.HEAPU8.slice(at, at + engine._gm_save_sink_patch_size(i, k)));
    }
    return [{ name: file.name, blob: file.parts.blob(CHOICES.wav.type) }];
  });
}

// The stems in a ZIP, each stored as it is (the native program writes them into a folder).
async function zipped(stems) {
  const { Zip, ZipPassThrough } = await import('./fflate.mjs');
  const parts = new FileParts();
  let failure = null;
  const zip = new Zip((error, chunk) => {
    if (error) failure = error;
    else parts.write(parts.size, chunk);
  });
  for (const { name, blob } of stems) {
    const entry = new ZipPassThrough(name);
    entry.mtime = ZIP_TIME;
    zip.add(entry);
    const reader = blob.stream().getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      entry.push(value);
    }
    entry.push(new Uint8Array(0), true);
  }
  zip.end();
  if (failure) throw failure;
  return parts.blob(CHOICES.stems.type);
}

// --- the video -------------------------------------------------------------------------------

// The browser's encoders and the muxer, fed the engine's frames and sound.
async function startVideo(plan, width, height) {
  const { Output, Mp4OutputFormat, WebMOutputFormat, StreamTarget, EncodedVideoPacketSource, EncodedAudioPacketSource, EncodedPacket } =
    await import('./mediabunny.mjs');
  const parts = new FileParts();
  const output = new Output({
    format: plan.container === 'mp4' ? new Mp4OutputFormat({ fastStart: false }) : new WebMOutputFormat(),
    target: new StreamTarget(new WritableStream({ write: ({ data, position }) => parts.write(position, data) }),
                             { chunked: true, chunkSize: 4 << 20 }),
  });
  const videoTrack = new EncodedVideoPacketSource(plan.video);
  const audioTrack = new EncodedAudioPacketSource(plan.audio);
  output.addVideoTrack(videoTrack);
  output.addAudioTrack(audioTrack);
  await output.start();

  let failure = null;
  const failed = (error) => {
    failure ??= new Error(`the browser's encoder failed: ${error?.message ?? error}`);
  };
  // The packets go to the muxer in the order the encoders give them.
  let muxing = Promise.resolve();
  const mux = (track, chunk, meta) => {
    muxing = muxing.then(() => track.add(EncodedPacket.fromEncodedChunk(chunk), meta)).catch(failed);
  };
  const video = new VideoEncoder({ output: (chunk, meta) => mux(videoTrack, chunk, meta), error: failed });
  video.configure({
    codec: plan.codecs.video, width, height, framerate: 70, bitrate: VIDEO_BITRATE[width] ?? VIDEO_BITRATE[1920],
    ...(plan.video === 'avc' ? { avc: { format: 'avc' } } : {}),
  });
  const audio = new AudioEncoder({ output: (chunk, meta) => mux(audioTrack, chunk, meta), error: failed });
  const soundRate = engine._gm_save_sound_rate();
  audio.configure({ codec: plan.codecs.audio, sampleRate: soundRate, numberOfChannels: 1, bitrate: AUDIO_BITRATE });

  const colorSpace = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };
  const planeBytes = width * height * 3 / 2;
  let picture = null; // the last frame that was no repeat: a repeat is made of it, without a copy
  let frames = 0;
  const check = () => {
    if (failure) throw failure;
  };

  return {
    // The frame and the sound the engine has; waits while the video encoder is behind.
    async take() {
      check();
      if (engine._gm_save_frame_ready() === 1) {
        const timestamp = engine._gm_save_frame_time();
        const duration = engine._gm_save_frame_length();
        let frame;
        if (engine._gm_save_frame_repeat() === 1 && picture) {
          frame = new VideoFrame(picture, { timestamp, duration });
        } else {
          const at = engine._gm_save_frame_planes();
          frame = new VideoFrame(engine.HEAPU8.subarray(at, at + planeBytes),
                                 { format: 'I420', codedWidth: width, codedHeight: height, timestamp, duration, colorSpace });
          picture?.close();
          picture = frame.clone();
        }
        engine._gm_save_frame_taken();
        video.encode(frame, { keyFrame: frames % KEY_FRAME_EVERY === 0 });
        frame.close();
        ++frames;
      }
      const count = engine._gm_save_sound_count();
      if (count > 0) {
        const at = engine._gm_save_sound();
        const data = engine.HEAPF32.subarray(at / 4, at / 4 + count);
        const timestamp = Math.round(engine._gm_save_sound_before() * 1e6 / soundRate);
        const sound = new AudioData({ format: 'f32', sampleRate: soundRate, numberOfFrames: count, numberOfChannels: 1, timestamp, data });
        engine._gm_save_sound_taken();
        audio.encode(sound);
        sound.close();
      }
      while (video.encodeQueueSize > ENCODER_QUEUE && !failure) {
        await new Promise((resolve) => setTimeout(resolve, 1));
      }
      check();
    },
    // The encoders drained and the file ended: its Blob.
    async finish() {
      check();
      await video.flush();
      await audio.flush();
      await muxing;
      check();
      picture?.close();
      await output.finalize();
      return parts.blob(plan.type);
    },
    // The encoders let go of, the file dropped.
    drop() {
      picture?.close();
      for (const encoder of [video, audio]) {
        if (encoder.state !== 'closed') encoder.close();
      }
      output.cancel().catch(() => {});
    },
  };
}

// --- a save ------------------------------------------------------------------------------------

async function save({ what, keys, from, until, width, height, total }) {
  const choice = CHOICES[what];
  await engineReady();
  const begun = engine._gm_save_begin(textIn(engine, choice.engine), textIn(engine, keys, 1), from,
                                      until === null ? -1 : until, width ?? 0, height ?? 0);
  if (begun !== 0) throw new Error(textOut(engine, engine._gm_save_error()));
  let video = null;
  try {
    let plan = null;
    if (choice.video) {
      const size = { width: engine._gm_save_video_width(), height: engine._gm_save_video_height() };
      plan = await videoPlan(size.width, size.height, self, self.isSecureContext, navigator.userAgent);
      if (!plan.container) throw new Error(`no video: ${plan.why}`);
      video = await startVideo(plan, size.width, size.height);
    }
    const files = [];
    const startedAt = performance.now();
    let toldAt = -Infinity;
    const tell = (atOnce) => {
      const now = performance.now();
      if (!atOnce && now - toldAt < PROGRESS_EVERY_MS) return;
      toldAt = now;
      const done = Math.min(total, Math.max(0, engine._gm_save_now() - from));
      toPage('saving', { done, total, seconds: (now - startedAt) / 1000 });
    };
    ended = null;
    resume();
    for (;;) {
      takeFiles(files);
      if (video) await video.take();
      if (ended !== null) break;
      tell(false);
      resume();
    }
    if (ended !== 0) throw new Error(textOut(engine, engine._gm_save_error()));
    tell(true);
    let file;
    if (video) file = await video.finish();
    else if (what === 'stems') file = await zipped(wholeFiles(files));
    else file = wholeFiles(files)[0].blob.slice(0, undefined, choice.type);
    const name = fileName(what, { from, until, whole: until === null, frame: engine._gm_save_picture_number(),
                                  extension: plan?.extension });
    toPage('saved', { file, name, seconds: (performance.now() - startedAt) / 1000 });
  } catch (error) {
    video?.drop();
    throw error;
  } finally {
    engine._gm_save_end();
  }
}

self.onmessage = receiver('save', {
  // Which video this browser can make, at each size, for the panel to say.
  videoFormats: async () => {
    const plans = {};
    for (const [what, width, height] of [['video', 1440, 1080], ['music', 1920, 1080]]) {
      const plan = await videoPlan(width, height, self, self.isSecureContext, navigator.userAgent);
      plans[what] = plan.container ? { text: plan.text, extension: plan.extension } : { why: plan.why };
    }
    toPage('videoPlans', { plans });
  },
  save: (request) => save(request).catch((error) => toPage('saveFailed', { why: error.message ?? String(error) })),
});
