// The page's end of the sound: the AudioContext at the FM chip's own rate and the worklet that
// plays the engine's samples. The samples go from the engine's worker to the worklet through a
// port of their own; the page only hears the worklet's reports, from which it knows the
// sample being heard (to show its frame), what is queued and the underruns.
export const SAMPLE_RATE = 49716;
// The context's clock may run on from the last report for at most this many samples.
const MOST_SINCE_REPORT = 1024;

let context = null; // one for the page, made on the first gesture

// Opens the sound output; call it from a gesture, so that the browser lets it play.
export async function openSound() {
  if (!context) {
    context = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
    await context.audioWorklet.addModule('audio_worklet.js');
  }
  if (context.state !== 'running') await context.resume();
}

const outputLatency = () => context.outputLatency || context.baseLatency || 0;

// One show's sound: a worklet node fed by `enginePort`; `onReport(sound)` after each report.
export class ShowSound {
  constructor(enginePort, onReport) {
    this.node = new AudioWorkletNode(context, 'gravel-moon-output', { numberOfInputs: 0, outputChannelCount: [1] });
    this.played = 0; // samples played at the last report
    this.queued = 0; // and queued then
    this.reportTime = context.currentTime;
    this.underruns = 0;
    this.node.port.onmessage = (event) => {
      const report = event.data;
      this.played = report.played;
      this.queued = report.queued;
      this.reportTime = report.frame / SAMPLE_RATE;
      this.underruns = report.underruns;
      onReport(this);
    };
    this.node.port.postMessage({ engine: enginePort }, [enginePort]);
    this.node.connect(context.destination);
  }

  // Samples the listener has heard: the last report and the context's clock since, less the
  // output's latency.
  heardSamples() {
    const since = Math.max(0, context.currentTime - this.reportTime) * SAMPLE_RATE;
    const played = this.played + Math.min(since, this.queued, MOST_SINCE_REPORT);
    return Math.max(0, played - outputLatency() * SAMPLE_RATE);
  }

  // Ms of sound on its way to the speaker.
  latencyMs() {
    return (this.queued / SAMPLE_RATE + outputLatency()) * 1000;
  }

  close() {
    this.node.port.onmessage = null;
    this.node.disconnect();
  }
}
