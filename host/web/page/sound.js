// The page's end of the sound: the AudioContext at the FM chip's own rate, the worklet that
// plays the engine's samples, and the volume. The samples go from the engine's worker to the
// worklet through a port of their own; the page only hears the worklet's reports, from which it
// knows the sample being heard (to show its frame), what is queued and the underruns. The
// volume is the sound card's level only (a gain after the worklet), never the show's samples.
// Each show's worklet node ends with its show: the page lets go of it, the worklet fades out
// and ends, and only then is the node taken out of the graph (so that it is called until then).
import { post, receiver } from './protocol.js';
import { setData } from './state.js';

// The context's clock may run on from the last report for at most this many samples.
const MOST_SINCE_REPORT = 1024;
const LEVEL_RAMP_SECONDS = 0.01; // volume changes and a show's sound ending fade this fast

let context = null; // one for the page, made on the first gesture
let master = null; // the volume
let worklet = null; // the worklet's module, loading or loaded
let opening = null; // the latest opening: resolves once the output plays
let level = 1;

// Opens the sound output at the FM chip's own rate (the engine's samples a second); call it from
// every gesture, so that the browser lets it play. Resolves once it plays.
export function openSound(sampleRate) {
  if (!context) {
    context = new AudioContext({ sampleRate, latencyHint: 'interactive' });
    master = context.createGain();
    master.gain.value = level;
    master.connect(context.destination);
    worklet = context.audioWorklet.addModule('audio_worklet.js');
  }
  // Every opening waits for the worklet's module, a second gesture's too.
  const resumed = context.state === 'running' ? Promise.resolve() : context.resume();
  opening = Promise.all([worklet, resumed]).then(() => undefined);
  return opening;
}

// The sound output, once a gesture has opened it and it plays (opened here if none has).
export function soundOpened(sampleRate) {
  return opening ?? openSound(sampleRate);
}

// The level of the sound card, 0 to 1, as the engine's volume gives it (the level squared, or 0
// muted).
export function setGain(gain) {
  level = gain;
  if (master) master.gain.setTargetAtTime(level, context.currentTime, LEVEL_RAMP_SECONDS / 3);
}

const outputLatency = () => context.outputLatency || context.baseLatency || 0;

// One show's sound: a worklet node fed by `enginePort`; `onReport(sound)` after each report.
export class ShowSound {
  constructor(enginePort, onReport) {
    this.node = new AudioWorkletNode(context, 'gravel-moon-output', { numberOfInputs: 0, outputChannelCount: [1] });
    this.fade = context.createGain();
    this.node.connect(this.fade).connect(master);
    this.played = 0; // samples played at the last report
    this.queued = 0; // and queued then
    this.reportTime = context.currentTime;
    this.underruns = 0;
    this.paused = false;
    this.ended = false; // its worklet has ended: the engine's last samples are played
    this.node.port.onmessage = receiver('page', {
      heard: (report) => {
        this.played = report.played;
        this.queued = report.queued;
        this.reportTime = report.frame / context.sampleRate;
        this.underruns = report.underruns;
        this.ended = report.ended === true;
        setData('liveProcessors', report.live);
        onReport(this);
      },
    });
    post(this.node.port, 'output', { engine: enginePort }, [enginePort]);
  }

  // Samples the listener has heard: the last report and the context's clock since (not while
  // paused), less the output's latency.
  heardSamples() {
    const rate = context.sampleRate;
    const since = this.paused ? 0 : Math.max(0, context.currentTime - this.reportTime) * rate;
    const played = this.played + Math.min(since, this.queued, MOST_SINCE_REPORT);
    return Math.max(0, played - outputLatency() * rate);
  }

  // Ms of sound on its way to the speaker.
  latencyMs() {
    return (this.queued / context.sampleRate + outputLatency()) * 1000;
  }

  // The worklet fades out and holds its queue, or fades in and goes on.
  setPaused(paused) {
    this.paused = paused;
    post(this.node.port, 'playing', { playing: !paused });
  }

  // Fades out and lets the node go: the worklet ends after its own fade-out and says so last.
  close() {
    const { node, fade } = this;
    fade.gain.setTargetAtTime(0, context.currentTime, LEVEL_RAMP_SECONDS / 3);
    const letGo = () => {
      node.port.onmessage = null;
      node.port.close();
      node.disconnect();
      fade.disconnect();
    };
    if (this.ended) {
      letGo();
    } else {
      node.port.onmessage = receiver('page', {
        heard: (report) => {
          if (report.ended) letGo();
        },
      });
      post(node.port, 'close');
    }
  }
}
