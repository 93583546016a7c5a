// Dirhams to the cent: halves go toward positive infinity, and -0 never leaks into a document.
export function roundMoney(value: number): number {
  const rounded = Math.round(value * 100) / 100;
  return rounded === 0 ? 0 : rounded;
}
