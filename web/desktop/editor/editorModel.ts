// The invoice editor's working state as plain data, the operations that change it and the
// values derived from it. No React, no timers: the session and the screen build on these.
import { cleanLineItems, formatInvoiceNumber, lineAmount } from "../store/document/rules";
import type { AppState, Invoice, InvoiceInput, LineItem, LineItemInput, Service } from "../store/document/types";
import { readNumber, trimmedOrAbsent, withoutUndefined } from "../store/document/values";
import { evaluatePriceExpression } from "../store/document/priceExpression";

/** The row fields a service's defaults may fill. */
export type ServiceField = "priceExpression" | "qty" | "unit" | "note";
export const SERVICE_FIELDS: readonly ServiceField[] = ["priceExpression", "qty", "unit", "note"];

export interface EditorRow {
  id: string;
  description: string;
  priceExpression: string;
  qty?: number;
  unit?: string;
  note?: string;
  /**
   * The fields a service filled that the user has not typed over since: another service may
   * replace them. What the user typed, or what a stored line held, is never replaced.
   */
  serviceFields?: ServiceField[];
}

/** What the user edits; a change of any of these starts the autosave wait. */
export interface EditorFields {
  clientId: string;
  issueDate: string;
  rows: EditorRow[];
  notes: string;
}

export interface WorkingState extends EditorFields {
  /** The invoice the autosave updates; null until a new invoice is first saved. */
  savedInvoiceId: string | null;
}

export type RowIdSource = () => string;

/** "l-", the time in milliseconds and a random base-36 fraction: only tells rows apart on screen. */
export function makeRowId(now: number = Date.now(), random: number = Math.random()): string {
  return `l-${now}-${random.toString(36).slice(2)}`;
}

export function emptyRow(newId: RowIdSource): EditorRow {
  return { id: newId(), description: "", priceExpression: "" };
}

// Operations on the rows.

export function addRow(rows: readonly EditorRow[], newId: RowIdSource): EditorRow[] {
  return [...rows, emptyRow(newId)];
}

export function removeRow(rows: readonly EditorRow[], rowId: string, newId: RowIdSource): EditorRow[] {
  const kept = rows.filter((row) => row.id !== rowId);
  return kept.length > 0 ? kept : [emptyRow(newId)];
}

/** Whether the row holds anything typed: losing it loses work. */
export function rowHasContent(row: EditorRow): boolean {
  return row.description.trim() !== "" || row.priceExpression.trim() !== "";
}

/**
 * Puts a removed row back at its place. The blank row that stood in for a list emptied by the
 * removal gives way to it; a row already back is not put back twice.
 */
export function restoreRow(rows: readonly EditorRow[], row: EditorRow, index: number): EditorRow[] {
  if (rows.some((candidate) => candidate.id === row.id)) return [...rows];
  const only = rows[0];
  if (rows.length === 1 && only && !rowHasContent(only) && only.qty === undefined) return [row];
  const at = Math.max(0, Math.min(index, rows.length));
  return [...rows.slice(0, at), row, ...rows.slice(at)];
}

function updateRow(rows: readonly EditorRow[], rowId: string, change: (row: EditorRow) => EditorRow): EditorRow[] {
  return rows.map((row) => (row.id === rowId ? change(row) : row));
}

/** A service's defaults as row fields: the price as plain number text, a quantity of 1 when it has none. */
function serviceDefaults(service: Service): Pick<EditorRow, ServiceField> {
  return {
    priceExpression: String(readNumber(service.defaultPrice, 0)),
    qty: readNumber(service.defaultQty, 1),
    unit: service.defaultUnit,
    note: service.defaultNote,
  };
}

function isEmptyField(row: EditorRow, field: ServiceField): boolean {
  return field === "priceExpression" ? row.priceExpression.trim() === "" : row[field] === undefined;
}

/** The row with a service's defaults in every field still empty or filled by a service before. */
function fillFromService(row: EditorRow, service: Service): EditorRow {
  const defaults = serviceDefaults(service);
  const next: EditorRow = { ...row };
  const filled: ServiceField[] = [];
  for (const field of SERVICE_FIELDS) {
    if (!isEmptyField(row, field) && !row.serviceFields?.includes(field)) continue;
    const value = defaults[field];
    if (value === undefined) {
      delete next[field as Exclude<ServiceField, "priceExpression">];
    } else {
      (next as Record<ServiceField, unknown>)[field] = value;
      filled.push(field);
    }
  }
  if (filled.length > 0) next.serviceFields = filled;
  else delete next.serviceFields;
  return next;
}

/**
 * A description equal to a service's name (exactly) takes that service's defaults where the row
 * has nothing of its own: an amount the user typed stays.
 */
export function setRowDescription(
  rows: readonly EditorRow[],
  rowId: string,
  text: string,
  services: readonly Service[],
): EditorRow[] {
  const service = services.find((candidate) => candidate.name === text);
  return updateRow(rows, rowId, (row) => {
    const described = { ...row, description: text };
    return service ? fillFromService(described, service) : described;
  });
}

/** A typed amount is the user's own: no service replaces it afterwards. */
export function setRowAmountText(rows: readonly EditorRow[], rowId: string, text: string): EditorRow[] {
  return updateRow(rows, rowId, (row) => {
    const next: EditorRow = { ...row, priceExpression: text };
    const serviceFields = row.serviceFields?.filter((field) => field !== "priceExpression");
    if (serviceFields && serviceFields.length > 0) next.serviceFields = serviceFields;
    else delete next.serviceFields;
    return next;
  });
}

const isBlankRow = (row: EditorRow) => row.description.trim() === "" && row.priceExpression.trim() === "";

/** Fills the first blank row with the service, or appends a new row when none is blank. */
export function applyService(rows: readonly EditorRow[], service: Service, newId: RowIdSource): EditorRow[] {
  const targetIndex = rows.findIndex(isBlankRow);
  const target = targetIndex >= 0 ? rows[targetIndex]! : null;
  const blank: EditorRow = { id: target?.id ?? newId(), description: service.name, priceExpression: "" };
  const filled = fillFromService(blank, service);
  if (targetIndex < 0) return [...rows, filled];
  const next = [...rows];
  next[targetIndex] = filled;
  return next;
}

// Opening.

function textOf(value: unknown): string {
  return typeof value === "string"
    ? value
    : typeof value === "number" || typeof value === "boolean"
      ? String(value)
      : "";
}

export function rowFromLine(line: LineItem): EditorRow {
  const qty = readNumber(line.qty, Number.NaN);
  return withoutUndefined<EditorRow>({
    id: textOf(line.id),
    description: textOf(line.description),
    priceExpression: textOf(line.priceExpression),
    qty: Number.isFinite(qty) ? qty : undefined,
    unit: typeof line.unit === "string" ? line.unit : undefined,
    note: typeof line.note === "string" ? line.note : undefined,
  });
}

export function stateFromInvoice(invoice: Invoice, newId: RowIdSource): WorkingState {
  const rows = (invoice.lineItems ?? []).map(rowFromLine);
  return {
    clientId: textOf(invoice.clientId),
    issueDate: textOf(invoice.issueDate),
    rows: rows.length > 0 ? rows : [emptyRow(newId)],
    notes: textOf(invoice.notes),
    savedInvoiceId: invoice.id,
  };
}

export function blankState(today: string, newId: RowIdSource): WorkingState {
  return { clientId: "", issueDate: today, rows: [emptyRow(newId)], notes: "", savedInvoiceId: null };
}

// Derived values.

export interface EvaluatedRow extends EditorRow {
  price: number;
  isValid: boolean;
  lineTotal: number;
}

// Rows are never changed in place, so a row's evaluation holds as long as the row object does;
// rows left as they were keep their evaluation, and the lines drawn from it are not redrawn.
const evaluations = new WeakMap<EditorRow, EvaluatedRow>();

export function evaluateRow(row: EditorRow): EvaluatedRow {
  let evaluated = evaluations.get(row);
  if (!evaluated) {
    const { amount, isValid } = evaluatePriceExpression(row.priceExpression);
    evaluated = { ...row, price: amount, isValid, lineTotal: lineAmount({ price: amount, qty: row.qty }) };
    evaluations.set(row, evaluated);
  }
  return evaluated;
}

/** A valid amount below 0: the line counts on screen but is never saved. */
export function isNegativeAmount(row: EvaluatedRow): boolean {
  return row.isValid && row.price < 0;
}

export interface RowSummary {
  rows: EvaluatedRow[];
  /** Rows the autosave writes: described, with a valid amount of 0 or more. */
  readyRows: EvaluatedRow[];
  invalidCount: number;
  undescribedCount: number;
  /** Rows with a valid amount below 0: shown and totalled, never saved. */
  negativeCount: number;
  linesReady: boolean;
  /** Every valid amount, described or not, of either sign; not rounded again. */
  total: number;
}

export function summarizeRows(rows: readonly EditorRow[]): RowSummary {
  const evaluated = rows.map(evaluateRow);
  const readyRows: EvaluatedRow[] = [];
  let invalidCount = 0;
  let undescribedCount = 0;
  let negativeCount = 0;
  let total = 0;
  for (const row of evaluated) {
    const described = row.description.trim() !== "";
    const typed = row.priceExpression.trim() !== "";
    if (described && row.isValid && row.price >= 0) readyRows.push(row);
    if (typed && !row.isValid) invalidCount++;
    if (typed && !described) undescribedCount++;
    if (isNegativeAmount(row)) negativeCount++;
    if (row.isValid) total += row.lineTotal;
  }
  return {
    rows: evaluated,
    readyRows,
    invalidCount,
    undescribedCount,
    negativeCount,
    linesReady: readyRows.length > 0 && invalidCount === 0 && undescribedCount === 0,
    total,
  };
}

/** The number a new invoice would get now. */
export function previewInvoiceNumber(document: AppState, issueDate: string): string {
  return formatInvoiceNumber(document.settings.invoicePrefix, document.nextInvoiceNumber, issueDate);
}

function lineInput(row: EvaluatedRow): LineItemInput {
  return withoutUndefined<LineItemInput>({
    description: row.description,
    priceExpression: row.priceExpression,
    price: row.price,
    qty: row.qty,
    unit: row.unit,
    note: row.note,
  });
}

/** What the autosave hands the store; due date and tax come from the stored invoice, untouched. */
export function buildInvoiceInput(
  fields: EditorFields,
  readyRows: readonly EvaluatedRow[],
  stored: Invoice | undefined,
): InvoiceInput {
  const notes = fields.notes.trim();
  return withoutUndefined<InvoiceInput>({
    clientId: fields.clientId,
    issueDate: fields.issueDate,
    dueDate: stored?.dueDate,
    notes: notes === "" ? undefined : notes,
    tvaEnabled: stored?.tvaEnabled,
    tvaRate: stored?.tvaRate,
    lineItems: readyRows.map(lineInput),
  });
}

const sameLine = (written: LineItem, stored: LineItem | undefined): boolean =>
  stored !== undefined &&
  written.description === textOf(stored.description) &&
  written.priceExpression === textOf(stored.priceExpression) &&
  written.price === readNumber(stored.price, Number.NaN) &&
  written.qty === readNumber(stored.qty ?? 1, Number.NaN) &&
  written.unit === trimmedOrAbsent(stored.unit) &&
  written.note === trimmedOrAbsent(stored.note);

/**
 * True when the autosave would write nothing new: the stored invoice already holds the client,
 * date, note and ready lines on screen, as the store keeps them.
 */
export function matchesStoredInvoice(fields: EditorFields, stored: Invoice): boolean {
  const { readyRows } = summarizeRows(fields.rows);
  const input = buildInvoiceInput(fields, readyRows, stored);
  const written = cleanLineItems(input.lineItems ?? [], { newId: () => "" });
  const storedLines = stored.lineItems ?? [];
  return (
    input.clientId === textOf(stored.clientId) &&
    input.issueDate === textOf(stored.issueDate) &&
    (input.notes ?? "") === textOf(stored.notes) &&
    written.length === storedLines.length &&
    written.every((line, index) => sameLine(line, storedLines[index]))
  );
}
