// A fast fingerprint of a long text: two 32-bit multiply-rotate lanes over pairs of UTF-16 code
// units, mixed at the end with the text's length. It tells whether a text kept beside its
// description is still the one described (a copy a failed write left older), in a few
// milliseconds for a 3 MB document; it is no protection against someone forging a text.
const LANE_A = 0xcc9e2d51;
const LANE_B = 0x1b873593;

function finish(hash: number): number {
  let h = hash;
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  return (h ^ (h >>> 16)) >>> 0;
}

const hex = (value: number) => value.toString(16).padStart(8, "0");

export function textHash(text: string): string {
  let a = 0x9e3779b1;
  let b = 0x7f4a7c15;
  const pairsEnd = text.length - (text.length % 2);
  for (let i = 0; i < pairsEnd; i += 2) {
    const word = text.charCodeAt(i) | (text.charCodeAt(i + 1) << 16);
    a = Math.imul(a ^ word, LANE_A);
    a = (a << 15) | (a >>> 17);
    b = Math.imul(b ^ word, LANE_B);
    b = (b << 13) | (b >>> 19);
  }
  if (pairsEnd < text.length) {
    const last = text.charCodeAt(pairsEnd);
    a = Math.imul(a ^ last, LANE_A);
    b = Math.imul(b ^ last, LANE_B);
  }
  const mixedA = finish(a ^ text.length ^ Math.imul(b, 5));
  const mixedB = finish(b ^ mixedA);
  return `${text.length.toString(36)}-${hex(mixedA)}${hex(mixedB)}`;
}
