import { X } from "lucide-react";
import { memo, useLayoutEffect, useRef, type CSSProperties, type KeyboardEvent } from "react";
import { isNegativeAmount, type EvaluatedRow } from "../editorModel";
import { amountHintText, rowDetailText } from "../editorView";
import { CACHET_GREEN, type PaperPalette } from "../paperPalette";
import { SERVICE_NAMES_LIST_ID } from "./ItemStrip";

export interface LinesTableProps {
  rows: readonly EvaluatedRow[];
  palette: PaperPalette;
  onDescription(rowId: string, text: string): void;
  onDescriptionFocus(rowId: string): void;
  onAmount(rowId: string, text: string): void;
  /** The mouse's "×": the line goes at once. */
  onRemove(rowId: string): void;
  /** A removal by the keyboard (Ctrl+Delete in the line, or "×" pressed by a key): it can be undone. */
  onRemoveByKey(rowId: string): void;
  /** The line whose description takes the focus once drawn (a line just added), and its acknowledgement. */
  focusRowId?: string | null;
  onRowFocused?(): void;
}

/** The key that removes the line the cursor is in. */
export const REMOVE_LINE_KEYS = "Control+Delete";
const isRemoveLineKey = (event: KeyboardEvent) =>
  event.key === "Delete" && (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey;

function headingStyle(palette: PaperPalette): CSSProperties {
  switch (palette.layoutVariant) {
    case "cachet":
      return { background: "#F0F7F1", borderBottom: `2px solid ${CACHET_GREEN}` };
    case "vintage":
      return { background: "#FBF6EC", borderBottom: `1px solid ${palette.separator}` };
    case "minimal":
      return { borderBottom: "2px solid #0A0A0A" };
    default:
      return {};
  }
}

const INVALID_AMOUNT_COLOUR = "#C0392B";
const smallNote: CSSProperties = { fontSize: 11, color: "#8B806D", marginTop: 2 };

export function LinesTable({
  rows,
  palette,
  onDescription,
  onDescriptionFocus,
  onAmount,
  onRemove,
  onRemoveByKey,
  focusRowId,
  onRowFocused,
}: LinesTableProps) {
  const heading = headingStyle(palette);
  const body = useRef<HTMLTableSectionElement>(null);
  useLayoutEffect(() => {
    if (!focusRowId) return;
    const input = Array.from(
      body.current?.querySelectorAll<HTMLInputElement>("input[data-line-description]") ?? [],
    ).find((candidate) => candidate.dataset.lineDescription === focusRowId);
    if (!input) return;
    input.focus();
    onRowFocused?.();
  }, [focusRowId, rows, onRowFocused]);
  return (
    <table className="inv-table">
      <thead>
        <tr>
          <th style={{ ...heading, width: 32 }}>#</th>
          <th style={heading}>Description</th>
          <th className="right" style={{ ...heading, width: 180 }}>
            Montant (MAD)
          </th>
          <th style={{ ...heading, width: 28 }} aria-label="Supprimer" />
        </tr>
      </thead>
      <tbody ref={body}>
        {rows.map((row, index) => (
          <LineRow
            key={row.id}
            row={row}
            position={index + 1}
            separator={palette.rowSeparator}
            onDescription={onDescription}
            onDescriptionFocus={onDescriptionFocus}
            onAmount={onAmount}
            onRemove={onRemove}
            onRemoveByKey={onRemoveByKey}
          />
        ))}
      </tbody>
    </table>
  );
}

interface LineRowProps {
  row: EvaluatedRow;
  position: number;
  separator: string;
  onDescription(rowId: string, text: string): void;
  onDescriptionFocus(rowId: string): void;
  onAmount(rowId: string, text: string): void;
  onRemove(rowId: string): void;
  onRemoveByKey(rowId: string): void;
}

/** One line; unchanged lines are not redrawn while another one is typed in. */
const LineRow = memo(function LineRow({
  row,
  position,
  separator,
  onDescription,
  onDescriptionFocus,
  onAmount,
  onRemove,
  onRemoveByKey,
}: LineRowProps) {
  const cell: CSSProperties = { borderBottom: `1px solid ${separator}` };
  const detail = rowDetailText(row);
  const hint = amountHintText(row);
  // A negative amount is shown and totalled but never saved: marked as an invalid one is.
  const invalid = (row.priceExpression.trim() !== "" && !row.isValid) || isNegativeAmount(row);
  const removeOnKey = (event: KeyboardEvent) => {
    if (!isRemoveLineKey(event)) return;
    event.preventDefault();
    onRemoveByKey(row.id);
  };
  return (
    <tr>
      <td style={{ ...cell, color: "#B0A898", fontSize: 12 }}>{position}</td>
      <td style={cell}>
        <input
          className="inv-line-input"
          value={row.description}
          list={SERVICE_NAMES_LIST_ID}
          placeholder={position === 1 ? "Ex: pose porte, peinture…" : "Description…"}
          aria-label={`Description ligne ${position}`}
          aria-keyshortcuts={REMOVE_LINE_KEYS}
          data-line-description={row.id}
          onKeyDown={removeOnKey}
          onChange={(event) => onDescription(row.id, event.target.value)}
          onFocus={() => onDescriptionFocus(row.id)}
        />
        {detail && <div style={smallNote}>{detail}</div>}
      </td>
      <td style={cell}>
        <input
          className="inv-line-input"
          value={row.priceExpression}
          placeholder="0"
          aria-label={`Montant ligne ${position}`}
          aria-invalid={invalid}
          aria-keyshortcuts={REMOVE_LINE_KEYS}
          onKeyDown={removeOnKey}
          onChange={(event) => onAmount(row.id, event.target.value)}
          style={{ textAlign: "right", color: invalid ? INVALID_AMOUNT_COLOUR : undefined }}
        />
        {hint && <div style={{ ...smallNote, textAlign: "right" }}>{hint}</div>}
      </td>
      <td style={cell}>
        <button
          type="button"
          title="Supprimer"
          aria-label={`Supprimer ligne ${position}`}
          // Out of the Tab order: Tab from the amount goes on to the next line, and a space typed
          // after it never removes a line (Ctrl+Delete in the line does, and can be undone).
          tabIndex={-1}
          onClick={(event) => (event.detail === 0 ? onRemoveByKey(row.id) : onRemove(row.id))}
          style={{ border: "none", background: "transparent", color: "#B0A898", cursor: "pointer", padding: 2 }}
        >
          <X size={14} aria-hidden="true" />
        </button>
      </td>
    </tr>
  );
});
