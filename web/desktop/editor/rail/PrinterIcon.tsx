/** A line-drawn printer for the rail's print button. */
export function PrinterIcon({ height }: { height: number }) {
  return (
    <svg
      height={height}
      width={height}
      viewBox="0 0 48 48"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinejoin="round"
      strokeLinecap="round"
      aria-hidden="true"
    >
      <path d="M14 18V6h20v12" />
      <rect x="6" y="18" width="36" height="16" rx="2" />
      <path d="M14 28h20v14H14z" />
      <path d="M19 33h10M19 37h7" />
      <circle cx="36" cy="23" r="1.5" fill="currentColor" stroke="none" />
    </svg>
  );
}
