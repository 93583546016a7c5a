// One opening of the invoice editor: its working state, the draft mirror and the autosave that
// creates the invoice once and then updates it. Plain TypeScript with the platform's timers, so
// the whole timing is tested without React.
import { isPlausibleCalendarDate } from "../store/document/dates";
import { clientById, type ServiceRevision } from "../store/document/rules";
import type { AppState, Client, Invoice, InvoiceInput, Service } from "../store/document/types";
import { readStoredDraft, removeDraft, writeDraft, type DraftStorage } from "./draft";
import {
  addRow,
  applyService,
  blankState,
  buildInvoiceInput,
  matchesStoredInvoice,
  makeRowId,
  removeRow,
  restoreRow,
  setRowAmountText,
  setRowDescription,
  stateFromInvoice,
  summarizeRows,
  type EditorFields,
  type EditorRow,
  type RowIdSource,
  type WorkingState,
} from "./editorModel";
import { planServiceRevision, type MadeServices } from "./lineServices";

export const AUTOSAVE_DELAY_MS = 900;

export type SaveStatus = "idle" | "saving" | "saved";

export interface EditorSnapshot extends WorkingState {
  saveStatus: SaveStatus;
  /** A change waits for the autosave: what is on screen is not yet in the document. */
  autosavePending: boolean;
  /** The paper's client search text. */
  clientQuery: string;
  /** The rail's WhatsApp lookup text. */
  whatsappQuery: string;
  /** How many times "Nouvelle facture" was answered in this opening: writing then starts anew. */
  newInvoiceAnswers: number;
}

export interface EditorSessionDeps {
  getDocument(): AppState;
  createInvoice(input: InvoiceInput, revision?: ServiceRevision): Invoice;
  updateInvoice(invoiceId: string, input: InvoiceInput, revision?: ServiceRevision): Invoice | undefined;
  storage: DraftStorage | null;
  /** Today's local calendar date, YYYY-MM-DD. */
  today(): string;
  newRowId?: RowIdSource;
}

export interface EditorSession {
  /** Opened on the new-invoice draft (no invoice named by the route). */
  readonly keepsDraft: boolean;
  getSnapshot(): EditorSnapshot;
  subscribe(listener: () => void): () => void;
  pickClient(client: Client): void;
  clearClient(): void;
  setClientQuery(text: string): void;
  setWhatsappQuery(text: string): void;
  setIssueDate(text: string): void;
  setNotes(text: string): void;
  addRow(): void;
  removeRow(rowId: string): void;
  /** Puts back a removed row at the place it had. */
  restoreRow(row: EditorRow, index: number): void;
  setRowDescription(rowId: string, text: string): void;
  setRowAmountText(rowId: string, text: string): void;
  applyService(service: Service): void;
  /** Finishes this invoice (saving what is pending) and starts an empty one. */
  startNewInvoice(): void;
  /**
   * "Nouvelle facture" asked for: an empty invoice once the draft's invoice is in the document;
   * a draft never saved stays, so no unsaved work is dropped.
   */
  showNewInvoice(): void;
  /**
   * Writes a pending autosave now, so what is printed or sent is what is on screen. Answers the
   * invoice it wrote, when there was something to write.
   */
  flushAutosave(): Invoice | undefined;
  /** Follows a change of the document made elsewhere (another screen, a phone). */
  followDocument(): void;
  /** Leaving the screen: a pending autosave is written first. */
  dispose(): void;
}

const phoneOf = (client: Client | undefined) => (typeof client?.phone === "string" ? client.phone : "");
const nameOf = (client: Client | undefined) => (typeof client?.fullName === "string" ? client.fullName : "");

/**
 * Opens the editor on the route's invoice, or on the draft when the route names none. Answers
 * null when the route names an invoice the document does not hold.
 */
export function openEditorSession(deps: EditorSessionDeps, routeInvoiceId?: string): EditorSession | null {
  const newId = deps.newRowId ?? (() => makeRowId());
  const keepsDraft = routeInvoiceId === undefined;
  let initial: WorkingState;
  if (keepsDraft) {
    const draft = readStoredDraft(deps.storage, deps.today(), newId);
    initial = draft.state;
    const draftInvoice = deps.getDocument().invoices.find((invoice) => invoice.id === initial.savedInvoiceId);
    // Every edit of the draft was saved, yet its invoice differs: it was changed since, on another
    // screen or a phone. Show it as stored rather than write the older draft over it.
    if (draftInvoice && !draft.unsaved && !matchesStoredInvoice(initial, draftInvoice)) {
      initial = stateFromInvoice(draftInvoice, newId);
    }
  } else {
    const invoice = deps.getDocument().invoices.find((candidate) => candidate.id === routeInvoiceId);
    if (!invoice) return null;
    initial = stateFromInvoice(invoice, newId);
  }

  const openedClient = clientById(deps.getDocument(), initial.clientId);
  const storedAtOpening = storedInvoice(initial.savedInvoiceId);
  const inDocument = storedAtOpening !== undefined && matchesStoredInvoice(initial, storedAtOpening);
  let snapshot: EditorSnapshot = {
    ...initial,
    saveStatus: inDocument ? "saved" : "idle",
    autosavePending: false,
    clientQuery: nameOf(openedClient),
    whatsappQuery: phoneOf(openedClient),
    newInvoiceAnswers: 0,
  };
  let followedClient = openedClient;
  let followedPhone = snapshot.whatsappQuery;
  const listeners = new Set<() => void>();
  let pending: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;
  // The services this invoice's rows made since it was opened: only these follow its rows.
  let madeServices: MadeServices = new Map();

  function storedInvoice(invoiceId: string | null): Invoice | undefined {
    return invoiceId === null ? undefined : deps.getDocument().invoices.find((invoice) => invoice.id === invoiceId);
  }

  function publish(next: EditorSnapshot): void {
    snapshot = next;
    for (const listener of listeners) listener();
  }

  // The chosen client's record replaced: its name shows again; its phone changed: the lookup resets.
  function withClientTexts(next: EditorSnapshot): EditorSnapshot {
    const client = clientById(deps.getDocument(), next.clientId);
    const phone = phoneOf(client);
    let result = next;
    if (client && client !== followedClient) result = { ...result, clientQuery: nameOf(client) };
    if (phone !== followedPhone) result = { ...result, whatsappQuery: phone };
    followedClient = client;
    followedPhone = phone;
    return result;
  }

  function followClient(client: Client | undefined): void {
    followedClient = client;
    followedPhone = phoneOf(client);
  }

  function mirrorDraft(state: WorkingState, unsaved = true): void {
    if (keepsDraft) writeDraft(deps.storage, state, unsaved);
  }

  function cancelWait(): void {
    if (pending !== null) clearTimeout(pending);
    pending = null;
  }

  /** Starts the wait anew; answers the snapshot marked as waiting. */
  function restartWait(next: EditorSnapshot): EditorSnapshot {
    cancelWait();
    if (disposed) return next;
    pending = setTimeout(() => {
      pending = null;
      save();
    }, AUTOSAVE_DELAY_MS);
    return next.autosavePending ? next : { ...next, autosavePending: true };
  }

  /** Answers the invoice written, if the state could be saved. */
  function save(): Invoice | undefined {
    const fields: EditorFields = snapshot;
    const { readyRows } = summarizeRows(fields.rows);
    const savable = fields.clientId !== "" && isPlausibleCalendarDate(fields.issueDate) && readyRows.length > 0;
    if (!savable) {
      // Held: the screen says why (the save indicator), and the next change tries again.
      if (snapshot.autosavePending) publish({ ...snapshot, autosavePending: false });
      return undefined;
    }
    const stored = storedInvoice(snapshot.savedInvoiceId);
    const input = buildInvoiceInput(fields, readyRows, stored);
    const plan = planServiceRevision(madeServices, fields.rows, readyRows, deps.getDocument().services);
    snapshot = { ...snapshot, saveStatus: "saving" };
    // An invoice deleted elsewhere is created anew rather than updated into nothing.
    const written = stored
      ? deps.updateInvoice(stored.id, input, plan.revision)
      : deps.createInvoice(input, plan.revision);
    if (written) madeServices = plan.made;
    const next: EditorSnapshot = written
      ? { ...snapshot, savedInvoiceId: written.id, saveStatus: "saved", autosavePending: false }
      : { ...snapshot, saveStatus: "idle", autosavePending: false };
    // Saved: the draft says its edits were taken (a failed save leaves it holding them).
    if (written) mirrorDraft(next, false);
    publish(next);
    return written;
  }

  /** A change of what the user edits: mirrored to the draft, and the autosave waits anew. */
  function edit(change: Partial<EditorSnapshot>): void {
    const next = { ...snapshot, ...change };
    mirrorDraft(next);
    publish(restartWait(next));
  }

  const rowsOf = () => snapshot.rows;

  function flushAutosave(): Invoice | undefined {
    if (pending === null) return undefined;
    cancelWait();
    return save();
  }

  function startNewInvoice(): void {
    flushAutosave();
    removeDraft(deps.storage);
    madeServices = new Map();
    const blank = blankState(deps.today(), newId);
    followClient(undefined);
    const next: EditorSnapshot = {
      ...blank,
      saveStatus: "idle",
      autosavePending: false,
      clientQuery: "",
      whatsappQuery: "",
      newInvoiceAnswers: snapshot.newInvoiceAnswers + 1,
    };
    writeDraft(deps.storage, next, false);
    publish(next);
  }

  if (keepsDraft) mirrorDraft(snapshot, !inDocument);
  // A stored invoice is not rewritten by merely opening it (a phone may have changed it since);
  // a draft that is not in the document as it stands (never saved, its invoice gone, or changed
  // after the last save, as when the window closed during the wait) is saved as soon as it may be.
  if (keepsDraft && !inDocument) snapshot = restartWait(snapshot);

  return {
    keepsDraft,
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    pickClient(client) {
      followClient(client);
      edit({ clientId: client.id, clientQuery: nameOf(client), whatsappQuery: phoneOf(client) });
    },
    clearClient() {
      followClient(undefined);
      edit({ clientId: "", clientQuery: "", whatsappQuery: "", saveStatus: "idle" });
    },
    setClientQuery(text) {
      followClient(undefined);
      edit({ clientId: "", clientQuery: text, whatsappQuery: "" });
    },
    setWhatsappQuery: (text) => publish({ ...snapshot, whatsappQuery: text }),
    setIssueDate: (text) => edit({ issueDate: text }),
    setNotes: (text) => edit({ notes: text }),
    addRow: () => edit({ rows: addRow(rowsOf(), newId) }),
    removeRow: (rowId) => edit({ rows: removeRow(rowsOf(), rowId, newId) }),
    restoreRow: (row, index) => edit({ rows: restoreRow(rowsOf(), row, index) }),
    setRowDescription: (rowId, text) =>
      edit({ rows: setRowDescription(rowsOf(), rowId, text, deps.getDocument().services) }),
    setRowAmountText: (rowId, text) => edit({ rows: setRowAmountText(rowsOf(), rowId, text) }),
    applyService: (service) => edit({ rows: applyService(rowsOf(), service, newId) }),
    startNewInvoice,
    showNewInvoice() {
      if (storedInvoice(snapshot.savedInvoiceId) !== undefined) startNewInvoice();
      else publish({ ...snapshot, newInvoiceAnswers: snapshot.newInvoiceAnswers + 1 });
    },
    flushAutosave,
    followDocument() {
      const { savedInvoiceId } = snapshot;
      const gone =
        savedInvoiceId !== null && !deps.getDocument().invoices.some((invoice) => invoice.id === savedInvoiceId);
      const next = withClientTexts(gone ? { ...snapshot, savedInvoiceId: null, saveStatus: "idle" } : snapshot);
      if (gone) mirrorDraft(next);
      if (next !== snapshot) publish(next);
    },
    dispose() {
      if (disposed) return;
      flushAutosave();
      disposed = true;
      listeners.clear();
    },
  };
}
