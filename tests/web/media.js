// SPDX-License-Identifier: GPL-2.0-or-later
// The native runs' outputs, read for comparison: PNG screenshots (8-bit
// RGB or RGBA, as the native runner writes them) and 16-bit PCM WAV files.
'use strict';
const fs = require('node:fs');
const zlib = require('node:zlib');

// {width, height, rgba: Buffer}
function readPng(file) {
  const b = fs.readFileSync(file);
  if (b.readUInt32BE(0) !== 0x89504e47) throw new Error(`${file}: not a PNG file`);
  let width = 0, height = 0, type = 0;
  const idat = [];
  for (let p = 8; p < b.length;) {
    const len = b.readUInt32BE(p), kind = b.toString('latin1', p + 4, p + 8);
    const body = b.subarray(p + 8, p + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0)
        throw new Error(`${file}: only 8-bit RGB/RGBA, not interlaced`);
      type = body[9];
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    p += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? px[y * stride + x - bpp] : 0, up = y ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y ? px[(y - 1) * stride + x - bpp] : 0;
      let v = line[x];
      if (f === 1) v += a;
      else if (f === 2) v += up;
      else if (f === 3) v += (a + up) >> 1;
      else if (f === 4) {
        const pa = Math.abs(up - c), pb = Math.abs(a - c), pc = Math.abs(a + up - 2 * c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      px[y * stride + x] = v & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba[i * 4] = px[i * bpp];
    rgba[i * 4 + 1] = px[i * bpp + 1];
    rgba[i * 4 + 2] = px[i * bpp + 2];
    rgba[i * 4 + 3] = bpp === 4 ? px[i * bpp + 3] : 255;
  }
  return {width, height, rgba};
}

// {rate, channels, samples: Int16Array (interleaved)}
function readWav(file) {
  const b = fs.readFileSync(file);
  if (b.toString('latin1', 0, 4) !== 'RIFF' || b.toString('latin1', 8, 12) !== 'WAVE') throw new Error(`${file}: not a WAV file`);
  let rate = 0, channels = 0, samples = null;
  for (let p = 12; p + 8 <= b.length;) {
    const kind = b.toString('latin1', p, p + 4), len = b.readUInt32LE(p + 4);
    if (kind === 'fmt ') {
      channels = b.readUInt16LE(p + 10);
      rate = b.readUInt32LE(p + 12);
      if (b.readUInt16LE(p + 22) !== 16) throw new Error(`${file}: not 16-bit`);
    } else if (kind === 'data') {
      const d = b.subarray(p + 8, p + 8 + len);
      samples = new Int16Array(d.buffer.slice(d.byteOffset, d.byteOffset + (d.length & ~1)));
    }
    p += 8 + len + (len & 1);
  }
  return {rate, channels, samples};
}

module.exports = {readPng, readWav};
