// The committed icons are what the generator draws, in the form and colours the app needs.
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { COLOURS, drawIcon } from "./draw-icon.js";

// A small PNG reader for 8-bit RGBA, not interlaced: header fields and unfiltered pixels.
function readPng(bytes) {
  expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let at = 8;
  let header;
  const data = [];
  for (;;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("ascii", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    at += 12 + length;
    if (type === "IHDR") {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colourType: body[9],
        interlace: body[12],
      };
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = header.width * 4;
  const pixels = new Uint8Array(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const value = raw[y * (stride + 1) + 1 + i];
      const left = i >= 4 ? pixels[y * stride + i - 4] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const corner = y > 0 && i >= 4 ? pixels[(y - 1) * stride + i - 4] : 0;
      const paeth = () => {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        return pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      };
      const predictor = [0, left, up, (left + up) >> 1, filter === 4 ? paeth() : 0][filter];
      pixels[y * stride + i] = (value + predictor) & 0xff;
    }
  }
  return { ...header, pixels };
}

describe.each([32, 128, 256, 512])("icon %i", (size) => {
  const png = readPng(readFileSync(new URL(`./${size}.png`, import.meta.url)));

  it("is an opaque 8-bit RGBA image of its size, not interlaced", () => {
    expect(png).toMatchObject({ width: size, height: size, depth: 8, colourType: 6, interlace: 0 });
    let translucent = 0;
    for (let i = 3; i < png.pixels.length; i += 4) if (png.pixels[i] !== 255) translucent++;
    expect(translucent).toBe(0);
  });

  it("holds exactly what the generator draws, in the four colours", () => {
    expect(Buffer.from(png.pixels).equals(Buffer.from(drawIcon(size)))).toBe(true);
    const used = new Set();
    for (let i = 0; i < png.pixels.length; i += 4) used.add(Array.from(png.pixels.subarray(i, i + 3)).join(","));
    expect([...used].sort()).toEqual(
      Object.values(COLOURS)
        .map((c) => c.join(","))
        .sort(),
    );
  });

  it("keeps the tan field on the edges and the cream card at about one tenth inside", () => {
    const at = (x, y) => Array.from(png.pixels.subarray((y * size + x) * 4, (y * size + x) * 4 + 3));
    const margin = Math.round(size / 10);
    const border = Math.max(1, Math.round(size / 64));
    expect(at(0, 0)).toEqual(COLOURS.field);
    expect(at(margin, margin)).toEqual(COLOURS.ink);
    expect(at(margin + border, margin + border)).toEqual(COLOURS.card);
    expect(at(size - margin, size - margin)).toEqual(COLOURS.field);
  });
});
