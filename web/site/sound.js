// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's sound output in Web Audio: an AudioWorklet processor that
// plays the 44.1 kHz 16-bit stereo chunks the machine sends, in order, and
// tells the page how much it still holds. It keeps the last seconds it has
// played, with their places in the machine's sound stream, for the page to
// look at.
const kCaptureFrames = 44100 * 12;
const kScale = 1 / 32768;

class PcSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];      // {first, samples, pos}
    this.queued = 0;       // frames held
    this.epoch = 0;
    this.played = 0;       // frames played since the start (silence not counted)
    this.sumSquares = 0;
    this.loudFrames = 0;
    this.capture = new Int16Array(kCaptureFrames * 2);  // a ring of the frames played last
    this.kept = 0;         // frames ever put in `capture`
    this.segments = [];    // {first, count, at}: stream frames of the kept ones, `at` their place in `kept`
    this.sinceReport = 0;
    this.port.onmessage = (e) => this.message(e.data);
  }

  message(m) {
    if (m.type === 'data') {
      this.chunks.push({first: m.first, samples: m.samples, pos: 0});
      this.queued += m.samples.length / 2;
    } else if (m.type === 'reset') {
      this.chunks = [];
      this.queued = 0;
      this.epoch = m.epoch;
    } else if (m.type === 'capture') {
      const {samples, segments} = this.captured();
      this.port.postMessage({
        type: 'capture', id: m.id, segments, samples,
        played: this.played, loudFrames: this.loudFrames,
        rms: this.played ? Math.sqrt(this.sumSquares / (this.played * 2)) / 32768 : 0,
      });
    }
  }

  // Notes where the frames just played (put in `capture` by process()) were in the stream.
  noteKept(first, frames) {
    const last = this.segments[this.segments.length - 1];
    if (last && last.first + last.count === first) last.count += frames;
    else this.segments.push({first, count: frames, at: this.kept});
    this.kept += frames;
    const oldest = this.kept - kCaptureFrames;
    while (this.segments.length && this.segments[0].at + this.segments[0].count <= oldest) this.segments.shift();
  }

  // The kept frames, oldest first, and the stream places of their segments.
  captured() {
    const fill = Math.min(this.kept, kCaptureFrames), oldest = this.kept - fill;
    const samples = new Int16Array(fill * 2), at = oldest % kCaptureFrames;
    const head = Math.min(fill, kCaptureFrames - at);
    samples.set(this.capture.subarray(at * 2, (at + head) * 2), 0);
    samples.set(this.capture.subarray(0, (fill - head) * 2), head * 2);
    const segments = this.segments.map((s) => {
      const skip = Math.max(0, oldest - s.at);
      return {first: s.first + skip, count: s.count - skip};
    });
    return {samples, segments};
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    let i = 0;
    while (i < left.length && this.chunks.length) {
      const c = this.chunks[0];
      const frames = Math.min(left.length - i, c.samples.length / 2 - c.pos);
      // Played, kept in the ring and summed for the loudness (in sample
      // units, scaled once when asked for) in one pass that allocates nothing.
      const s = c.samples, ring = this.capture;
      let sum = 0, loud = 0, at = (this.kept % kCaptureFrames) * 2;
      for (let k = 0, j = c.pos * 2; k < frames; ++k, j += 2) {
        const l = s[j], r = s[j + 1];
        left[i + k] = l * kScale;
        right[i + k] = r * kScale;
        ring[at] = l;
        ring[at + 1] = r;
        if ((at += 2) === ring.length) at = 0;
        sum += l * l + r * r;
        loud += (l | r) !== 0;
      }
      this.noteKept(c.first + c.pos, frames);
      this.sumSquares += sum;
      this.loudFrames += loud;
      i += frames;
      c.pos += frames;
      this.queued -= frames;
      this.played += frames;
      if (c.pos * 2 >= c.samples.length) this.chunks.shift();
    }
    for (; i < left.length; ++i) left[i] = right[i] = 0;
    this.sinceReport += left.length;
    if (this.sinceReport >= 4096) {  // about ten times a second
      this.sinceReport = 0;
      this.port.postMessage({type: 'queued', epoch: this.epoch, queued: this.queued});
    }
    return true;
  }
}

registerProcessor('pc-sound', PcSound);
