// The new invoice's work kept in web storage, so it survives leaving the screen and restarts.
// Storage may be full, refused or hold anything: every failure here counts as no draft.
import { isPlainObject, withoutUndefined } from "../store/document/values";
import {
  emptyRow,
  SERVICE_FIELDS,
  type EditorRow,
  type RowIdSource,
  type ServiceField,
  type WorkingState,
} from "./editorModel";

export const DRAFT_STORAGE_KEY = "pelmacori.home.draft.v1";

export interface DraftStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface InvoiceDraft {
  clientId: string;
  issueDate: string;
  rows: EditorRow[];
  notes: string;
  savedInvoiceId: string | null;
  /** Edits its invoice has not taken yet; older drafts lack it and count as holding some. */
  unsaved?: boolean;
}

/** A text as it stands; a number or a boolean written as text; anything else is missing. */
function readText(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return undefined;
}

function readServiceFields(value: unknown): ServiceField[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const fields = SERVICE_FIELDS.filter((field) => value.includes(field));
  return fields.length > 0 ? fields : undefined;
}

function readRow(value: unknown, newId: RowIdSource): EditorRow | null {
  if (!isPlainObject(value)) return null;
  const qty = value.qty;
  return withoutUndefined<EditorRow>({
    id: readText(value.id) || newId(),
    description: readText(value.description) ?? "",
    priceExpression: readText(value.priceExpression) ?? "",
    qty: typeof qty === "number" && Number.isFinite(qty) ? qty : undefined,
    unit: readText(value.unit),
    note: readText(value.note),
    serviceFields: readServiceFields(value.serviceFields),
  });
}

/**
 * The stored draft over the defaults, row by row: a damaged part never hides the rest. `unsaved`
 * says whether it holds edits its invoice has not taken; a draft without the key (older ones, or
 * none readable) counts as holding some.
 */
export function readStoredDraft(
  storage: DraftStorage | null,
  today: string,
  newId: RowIdSource,
): { state: WorkingState; unsaved: boolean } {
  let draft: unknown = null;
  try {
    const text = storage?.getItem(DRAFT_STORAGE_KEY);
    if (text) draft = JSON.parse(text);
  } catch {
    draft = null; // unreadable storage or text that is not JSON
  }
  const fields = isPlainObject(draft) ? draft : {};
  const rows = Array.isArray(fields.rows)
    ? fields.rows.map((row) => readRow(row, newId)).filter((row): row is EditorRow => row !== null)
    : [];
  const state = {
    clientId: readText(fields.clientId) ?? "",
    issueDate: readText(fields.issueDate) ?? today,
    rows: rows.length > 0 ? rows : [emptyRow(newId)],
    notes: readText(fields.notes) ?? "",
    savedInvoiceId: readText(fields.savedInvoiceId) || null,
  };
  return { state, unsaved: fields.unsaved !== false };
}

export function readDraft(storage: DraftStorage | null, today: string, newId: RowIdSource): WorkingState {
  return readStoredDraft(storage, today, newId).state;
}

export function writeDraft(storage: DraftStorage | null, state: WorkingState, unsaved = true): void {
  const draft: InvoiceDraft = {
    clientId: state.clientId,
    issueDate: state.issueDate,
    rows: state.rows,
    notes: state.notes,
    savedInvoiceId: state.savedInvoiceId,
    unsaved,
  };
  try {
    storage?.setItem(DRAFT_STORAGE_KEY, JSON.stringify(draft));
  } catch {
    // Storage full or refused: the draft is a convenience, the document holds saved work.
  }
}

export function removeDraft(storage: DraftStorage | null): void {
  try {
    storage?.removeItem(DRAFT_STORAGE_KEY);
  } catch {
    // As above.
  }
}
