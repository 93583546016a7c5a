// The companion's app icon, drawn without anti-aliasing in four colours: a tan field, a cream
// card framed in dark brown, a large "Q" monogram in its upper two thirds, and short
// grey-brown bars under it like lines of text. Deterministic: the same size gives the same
// pixels, and encodePng the same bytes for the same zlib.
import { deflateSync } from "node:zlib";

export const COLOURS = {
  field: [0xc4, 0xa8, 0x82],
  card: [0xfa, 0xf7, 0xf2],
  ink: [0x1a, 0x18, 0x07],
  bars: [0x7a, 0x70, 0x60],
};

// Which colour the pixel whose centre is (x, y) takes in an icon of `size` pixels.
function colourAt(size, x, y) {
  const margin = Math.round(size / 10);
  const border = Math.max(1, Math.round(size / 64));
  const card = size - 2 * margin;
  const inCard = x >= margin && x < size - margin && y >= margin && y < size - margin;
  if (!inCard) return "field";
  if (x < margin + border || x >= size - margin - border || y < margin + border || y >= size - margin - border) {
    return "ink";
  }

  // The "Q": a ring with a tail leaving it to the lower right.
  const cx = size / 2;
  const cy = margin + card * 0.36;
  const outer = card * 0.26;
  const inner = outer * 0.62;
  const distance = Math.hypot(x - cx, y - cy);
  if (distance <= outer && distance >= inner) return "ink";
  if (onSegment(x, y, [cx + outer * 0.3, cy + outer * 0.3], [cx + outer * 0.98, cy + outer * 0.98], outer * 0.19)) {
    return "ink";
  }

  // The text bars: two on the smallest icon, three on the others, centred.
  const widths = size <= 32 ? [0.52, 0.36] : [0.52, 0.36, 0.44];
  const thickness = Math.max(1, Math.round(card * 0.045));
  const top = Math.round(margin + card * 0.72);
  for (const [i, width] of widths.entries()) {
    const y0 = top + i * 2 * thickness;
    const half = (card * width) / 2;
    if (y >= y0 && y < y0 + thickness && Math.abs(x - cx) <= half) return "bars";
  }
  return "card";
}

// Whether (x, y) lies within `radius` of the segment from a to b.
function onSegment(x, y, a, b, radius) {
  const [dx, dy] = [b[0] - a[0], b[1] - a[1]];
  const t = Math.max(0, Math.min(1, ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - (a[0] + t * dx), y - (a[1] + t * dy)) <= radius;
}

// RGBA pixels, row by row, opaque.
export function drawIcon(size) {
  const pixels = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const [r, g, b] = COLOURS[colourAt(size, x + 0.5, y + 0.5)];
      pixels.set([r, g, b, 255], (y * size + x) * 4);
    }
  }
  return pixels;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A PNG of 8-bit RGBA, not interlaced; every row uses the "Up" filter, which shrinks flat
// areas to runs of zeros.
export function encodePng(size, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8); // bit depth, colour type RGBA, compression, filter, interlace
  const stride = size * 4;
  const raw = Buffer.alloc(size * (stride + 1));
  for (let y = 0; y < size; y++) {
    raw[y * (stride + 1)] = 2; // Up
    for (let i = 0; i < stride; i++) {
      const above = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      raw[y * (stride + 1) + 1 + i] = (pixels[y * stride + i] - above) & 0xff;
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
