// What the page's saving worker and the save panel share, and what the tests read of it: the
// choices (the file each makes), the files' names, the video the browser can make, and a file
// put together from its parts as the engine or the muxer hands them out (in order, with patches
// over bytes given before, as a header completed at the end), kept as a Blob until the download:
// the browser holds the bytes, not the page's memory.

// The panel's choices by their value: the engine's name for the file ("wav", ...), the option's
// label, and the file's extension.
export const CHOICES = {
  video: { engine: 'video', label: 'video', video: true },
  music: { engine: 'music', label: 'video with the music view', video: true },
  wav: { engine: 'wav', label: 'sound (WAV)', extension: 'wav', type: 'audio/wav' },
  stems: { engine: 'stems', label: 'stems (ZIP)', extension: 'zip', type: 'application/zip' },
  vgm: { engine: 'vgm', label: 'FM log (VGM)', extension: 'vgm', type: 'application/octet-stream' },
  dro: { engine: 'dro', label: 'FM log (DRO)', extension: 'dro', type: 'application/octet-stream' },
  png: { engine: 'png', label: 'picture (PNG)', extension: 'png', type: 'image/png', picture: true },
};

// "10.0", "12.25": a time in a file's name, to the millisecond, at least one decimal.
export function secondsInName(seconds) {
  const text = (Math.round(seconds * 1000) / 1000).toFixed(3).replace(/0+$/, '');
  return text.endsWith('.') ? `${text}0` : text;
}

// The download's name, for what it holds: gravel-moon.wav for the whole run, gravel-moon-10.0-20.0s.wav
// for a range, gravel-moon-stems.zip, gravel-moon-music-view-10.0-20.0s.mp4, gravel-moon-frame-5039.png.
export function fileName(choice, { from, until, whole, frame, extension }) {
  if (choice === 'png') return `gravel-moon-frame-${frame}.png`;
  const kind = { stems: '-stems', music: '-music-view' }[choice] ?? '';
  const range = whole ? '' : `-${secondsInName(from)}-${secondsInName(until)}s`;
  return `gravel-moon${kind}${range}.${extension ?? CHOICES[choice].extension}`;
}

// A file's bytes as they come: each write at its position, either at the end so far (a new part)
// or over bytes written before (a patch, laid over the parts when the file is whole).
export class FileParts {
  #parts = []; // Blobs, in order
  #patches = []; // { position, bytes }, in the order written
  size = 0;

  write(position, bytes) {
    if (bytes.byteLength === 0) return;
    if (position === this.size) {
      this.#parts.push(new Blob([bytes]));
      this.size += bytes.byteLength;
      return;
    }
    if (position > this.size) throw new Error(`a write at ${position}, past the file's end at ${this.size}`);
    const end = position + bytes.byteLength;
    const over = Math.min(end, this.size) - position;
    this.#patches.push({ position, bytes: bytes.slice(0, over) });
    if (end > this.size) this.write(this.size, bytes.slice(over));
  }

  // The file whole, as a Blob of `type`: the parts with the patches laid over them, each patch
  // cutting the file where it lies.
  blob(type) {
    let pieces = [{ at: 0, blob: new Blob(this.#parts) }];
    for (const { position, bytes } of this.#patches) {
      const end = position + bytes.byteLength;
      const next = [];
      for (const piece of pieces) {
        const pieceEnd = piece.at + piece.blob.size;
        if (pieceEnd <= position || piece.at >= end) {
          next.push(piece);
          continue;
        }
        if (piece.at < position) next.push({ at: piece.at, blob: piece.blob.slice(0, position - piece.at) });
        if (pieceEnd > end) next.push({ at: end, blob: piece.blob.slice(end - piece.at) });
      }
      next.push({ at: position, blob: new Blob([bytes]) });
      pieces = next.sort((a, b) => a.at - b.at);
    }
    return new Blob(pieces.map((piece) => piece.blob), { type });
  }
}

// The video the browser can make, for a picture of `width` x `height` at 70 frames a second: an
// MP4 of H.264 with AAC, or Opus where it has no AAC encoder; else a WebM of VP9 and Opus; from
// what its encoders say they take (`encoders`: { VideoEncoder, AudioEncoder }, the worker's own,
// or stand-ins in the tests). Gives { container, video, audio, codecs: {video, audio} for the
// encoders, text } or { why } when it can make none.
export const VIDEO_BITRATE = { 1440: 24e6, 1920: 32e6 };
export const AUDIO_BITRATE = 160000;
const H264 = { 1440: 'avc1.64002a', 1920: 'avc1.640032' }; // High profile, levels 4.2 and 5.0: 70 frames a second
const VP9 = 'vp09.00.50.08'; // profile 0, level 5.0, 8 bits

// WebKitGTK (the engine of Linux's WebKit browsers) ends the whole page when its video encoder is
// asked what it takes (2.50 here, in a worker too): it is not asked.
export function asksVideoEncoders(userAgent) {
  return !(/AppleWebKit/.test(userAgent) && /X11|Linux/.test(userAgent) && !/Chrome|Chromium|Android/.test(userAgent));
}

export async function videoPlan(width, height, encoders, secure = true, userAgent = '') {
  const { VideoEncoder: Video, AudioEncoder: Audio } = encoders;
  if (!secure) return { why: 'video is made only on a page from https or this machine (a secure context)' };
  if (!asksVideoEncoders(userAgent)) {
    return { why: 'this browser (WebKitGTK) stops the page when its video encoder is asked what it can make, so ' +
                  'the page does not ask it; save videos in Chromium or Firefox, or with the native program (--record)' };
  }
  if (typeof Video !== 'function' || typeof Audio !== 'function') {
    return { why: 'this browser has no video and sound encoders for pages (WebCodecs)' };
  }
  const takes = async (Encoder, config) => {
    try {
      return (await Encoder.isConfigSupported(config)).supported === true;
    } catch {
      return false;
    }
  };
  const video = (codec) => takes(Video, { codec, width, height, framerate: 70, bitrate: VIDEO_BITRATE[width] ?? VIDEO_BITRATE[1920] });
  const audio = (codec) => takes(Audio, { codec, sampleRate: 48000, numberOfChannels: 1, bitrate: AUDIO_BITRATE });
  const size = `${width} \u00d7 ${height}`;
  const opus = await audio('opus');
  if (await video(H264[width] ?? H264[1920])) {
    const aac = await audio('mp4a.40.2');
    if (aac || opus) {
      const sound = aac ? 'AAC' : 'Opus';
      return {
        container: 'mp4', extension: 'mp4', type: 'video/mp4', video: 'avc', audio: aac ? 'aac' : 'opus',
        codecs: { video: H264[width] ?? H264[1920], audio: aac ? 'mp4a.40.2' : 'opus' },
        text: `an MP4 file: H.264 video, ${size}, every frame at its own time (about 70.086 a second), ` +
              `with ${sound} sound at 48 kHz${aac ? '' : ' (this browser has no AAC encoder)'}`,
      };
    }
  }
  if (opus && await video(VP9)) {
    return {
      container: 'webm', extension: 'webm', type: 'video/webm', video: 'vp9', audio: 'opus',
      codecs: { video: VP9, audio: 'opus' },
      text: `a WebM file: VP9 video, ${size}, every frame at its own time (about 70.086 a second), ` +
            'with Opus sound at 48 kHz (this browser has no H.264 encoder)',
    };
  }
  return { why: `this browser's encoders take neither H.264 nor VP9 video at ${size} with Opus or AAC sound` };
}
