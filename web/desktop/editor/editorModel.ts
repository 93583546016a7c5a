// The invoice editor's working state as plain data, the operations that change it and the
// values derived from it. No React, no timers: the session and the screen build on these.
import { calendarYearOf } from "../store/dates";
import { formatInvoiceNumber, lineAmount } from "../store/rules";
import type { AppState, Invoice, InvoiceInput, LineItem, LineItemInput, Service } from "../store/types";
import { readNumber, withoutUndefined } from "../store/values";
import { evaluatePriceExpression } from "./priceExpression";

export interface EditorRow {
  id: string;
  description: string;
  priceExpression: string;
  qty?: number;
  unit?: string;
  note?: string;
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

function updateRow(rows: readonly EditorRow[], rowId: string, change: (row: EditorRow) => EditorRow): EditorRow[] {
  return rows.map((row) => (row.id === rowId ? change(row) : row));
}

/** A service's defaults as row fields: the price as plain number text, a quantity of 1 when it has none. */
function serviceDefaults(service: Service): Omit<EditorRow, "id" | "description"> {
  return withoutUndefined({
    priceExpression: String(readNumber(service.defaultPrice, 0)),
    qty: readNumber(service.defaultQty, 1),
    unit: service.defaultUnit,
    note: service.defaultNote,
  });
}

/** A description equal to a service's name (exactly) takes that service's defaults. */
export function setRowDescription(
  rows: readonly EditorRow[],
  rowId: string,
  text: string,
  services: readonly Service[],
): EditorRow[] {
  const service = services.find((candidate) => candidate.name === text);
  return updateRow(rows, rowId, (row) =>
    service ? { id: row.id, description: text, ...serviceDefaults(service) } : { ...row, description: text },
  );
}

export function setRowAmountText(rows: readonly EditorRow[], rowId: string, text: string): EditorRow[] {
  return updateRow(rows, rowId, (row) => ({ ...row, priceExpression: text }));
}

const isBlankRow = (row: EditorRow) => row.description.trim() === "" && row.priceExpression.trim() === "";

/** Fills the first blank row with the service, or appends a new row when none is blank. */
export function applyService(rows: readonly EditorRow[], service: Service, newId: RowIdSource): EditorRow[] {
  const targetIndex = rows.findIndex(isBlankRow);
  const target = targetIndex >= 0 ? rows[targetIndex]! : null;
  const filled: EditorRow = { id: target?.id ?? newId(), description: service.name, ...serviceDefaults(service) };
  if (targetIndex < 0) return [...rows, filled];
  const next = [...rows];
  next[targetIndex] = filled;
  return next;
}

// Opening.

function textOf(value: unknown): string {
  return typeof value === "string" ? value : typeof value === "number" || typeof value === "boolean" ? String(value) : "";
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

export interface RowSummary {
  rows: EvaluatedRow[];
  /** Rows the autosave writes: described, with a valid amount of 0 or more. */
  readyRows: EvaluatedRow[];
  invalidCount: number;
  undescribedCount: number;
  linesReady: boolean;
  /** Every valid amount, described or not, of either sign; not rounded again. */
  total: number;
}

export function summarizeRows(rows: readonly EditorRow[]): RowSummary {
  const evaluated = rows.map(evaluateRow);
  const readyRows: EvaluatedRow[] = [];
  let invalidCount = 0;
  let undescribedCount = 0;
  let total = 0;
  for (const row of evaluated) {
    const described = row.description.trim() !== "";
    const typed = row.priceExpression.trim() !== "";
    if (described && row.isValid && row.price >= 0) readyRows.push(row);
    if (typed && !row.isValid) invalidCount++;
    if (typed && !described) undescribedCount++;
    if (row.isValid) total += row.lineTotal;
  }
  return {
    rows: evaluated,
    readyRows,
    invalidCount,
    undescribedCount,
    linesReady: readyRows.length > 0 && invalidCount === 0 && undescribedCount === 0,
    total,
  };
}

/** The number a new invoice would get now. */
export function previewInvoiceNumber(document: AppState, issueDate: string): string {
  return formatInvoiceNumber(document.settings.invoicePrefix, document.nextInvoiceNumber, issueDate);
}

/** A YYYY-MM-DD text naming a real day: without one an invoice would get no year. */
export function isSavableIssueDate(issueDate: string): boolean {
  return /^\d{4}-\d{2}-\d{2}$/.test(issueDate) && calendarYearOf(issueDate) !== null;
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
