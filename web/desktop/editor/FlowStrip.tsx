import { formatAmount } from "../print/format";
import type { EditorSnapshot } from "./editorSession";
import { flowSteps, type EditorView } from "./editorView";

export function FlowStrip({ snapshot, view }: { snapshot: EditorSnapshot; view: EditorView }) {
  return (
    <div className="inv-flow-strip">
      <div className="inv-flow-steps">
        {flowSteps(snapshot, view).map((step) => (
          <span key={step.text} className={`inv-flow-step ${step.state}`}>
            {step.text}
          </span>
        ))}
      </div>
      <div className="inv-flow-meta">
        <span>Total {formatAmount(view.summary.total)}</span>
        <span>{view.displayedNumber}</span>
      </div>
    </div>
  );
}
