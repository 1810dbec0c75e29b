// The machine's sound output in Web Audio: an AudioWorklet processor that
// plays the 44.1 kHz 16-bit stereo chunks the machine sends, in order, and
// tells the page how much it still holds. It keeps the last seconds it has
// played, with their places in the machine's sound stream, for the page to
// look at.
const kCaptureFrames = 44100 * 12;

class PcSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];      // {first, samples, pos}
    this.queued = 0;       // frames held
    this.epoch = 0;
    this.played = 0;       // frames played since the start (silence not counted)
    this.sumSquares = 0;
    this.loudFrames = 0;
    this.capture = new Int16Array(kCaptureFrames * 2);
    this.captureFill = 0;  // frames in `capture`, oldest first
    this.segments = [];    // {first, count}: stream frames of the captured ones, in order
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
      this.port.postMessage({
        type: 'capture', id: m.id, segments: this.segments.slice(),
        samples: this.capture.slice(0, this.captureFill * 2),
        played: this.played, loudFrames: this.loudFrames,
        rms: this.played ? Math.sqrt(this.sumSquares / (this.played * 2)) : 0,
      });
    }
  }

  // Keeps the frames just played (and where they were in the stream).
  keep(first, samples, from, frames) {
    if (this.captureFill + frames > kCaptureFrames) {
      const drop = this.captureFill + frames - kCaptureFrames;
      this.capture.copyWithin(0, drop * 2, this.captureFill * 2);
      this.captureFill -= drop;
      let left = drop;
      while (left > 0 && this.segments.length) {
        const s = this.segments[0];
        const k = Math.min(left, s.count);
        s.first += k;
        s.count -= k;
        left -= k;
        if (s.count === 0) this.segments.shift();
      }
    }
    this.capture.set(samples.subarray(from * 2, (from + frames) * 2), this.captureFill * 2);
    this.captureFill += frames;
    const last = this.segments[this.segments.length - 1];
    if (last && last.first + last.count === first) last.count += frames;
    else this.segments.push({first, count: frames});
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    let i = 0;
    while (i < left.length && this.chunks.length) {
      const c = this.chunks[0];
      const frames = Math.min(left.length - i, c.samples.length / 2 - c.pos);
      this.keep(c.first + c.pos, c.samples, c.pos, frames);
      for (let k = 0; k < frames; ++k) {
        const l = c.samples[(c.pos + k) * 2], r = c.samples[(c.pos + k) * 2 + 1];
        left[i + k] = l / 32768;
        right[i + k] = r / 32768;
        this.sumSquares += (l / 32768) ** 2 + (r / 32768) ** 2;
        if (l !== 0 || r !== 0) ++this.loudFrames;
      }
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
