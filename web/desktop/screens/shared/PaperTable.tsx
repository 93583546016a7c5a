// The paper a data table sits on, its shadow included (see `.dt-frame` in the page theme).
import type { ReactNode } from "react";

export function PaperTable({ children }: { children: ReactNode }) {
  return (
    <div className="dt-frame">
      <div className="dt-frame-sides" aria-hidden="true" />
      <div className="dt-frame-ends" aria-hidden="true" />
      <div className="dt-root">{children}</div>
    </div>
  );
}
