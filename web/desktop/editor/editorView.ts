// What the editor screen shows, derived from its state and the document: numbers, readiness
// and the short texts of the strip, the rail and the paper.
import { formatAmount } from "../print/format";
import { clientById, lineQuantity } from "../store/document/rules";
import { clientSearchTexts, searchKeyOf } from "../store/document/searchFold";
import type { AppState, Client, Invoice, Service, Settings } from "../store/document/types";
import { previewInvoiceNumber, type EvaluatedRow, type EditorRow, type RowSummary } from "./editorModel";
import type { EditorSnapshot } from "./editorSession";
import { deriveSaveState, type SaveState } from "./saveIndicator";
import type { Persistence } from "../store/saveStatus";

export interface EditorView {
  summary: RowSummary;
  chosenClient: Client | undefined;
  savedInvoice: Invoice | undefined;
  displayedNumber: string;
  /** A saved invoice and a chosen client: printing and sending are possible. */
  readyToShare: boolean;
  /**
   * Why printing and sending are refused, or null. While the autosave holds something back the
   * paper on screen differs from the stored invoice, and a print or a message would carry a total
   * the user never saw.
   */
  shareRefusal: string | null;
  save: SaveState;
  /** What is on screen is saved, in the document and on the host. */
  draftSaved: boolean;
  correctionsNeeded: boolean;
}

export function deriveEditorView(
  snapshot: EditorSnapshot,
  document: AppState,
  summary: RowSummary,
  persistence: Persistence,
): EditorView {
  const chosenClient = snapshot.clientId === "" ? undefined : clientById(document, snapshot.clientId);
  const savedInvoice =
    snapshot.savedInvoiceId === null
      ? undefined
      : document.invoices.find((invoice) => invoice.id === snapshot.savedInvoiceId);
  const save = deriveSaveState(snapshot, summary, savedInvoice, persistence);
  return {
    summary,
    chosenClient,
    savedInvoice,
    displayedNumber: savedInvoice?.invoiceNumber ?? previewInvoiceNumber(document, snapshot.issueDate),
    readyToShare: savedInvoice !== undefined && chosenClient !== undefined,
    shareRefusal: save.kind === "held" ? `Impression et envoi bloqués — ${save.reason}` : null,
    save,
    draftSaved: save.kind === "saved",
    correctionsNeeded: summary.invalidCount > 0 || summary.undescribedCount > 0,
  };
}

export type StepState = "done" | "neutral" | "warning";

export interface FlowStep {
  text: string;
  state: StepState;
}

export function flowSteps(snapshot: EditorSnapshot, view: EditorView): FlowStep[] {
  const { summary } = view;
  return [
    snapshot.clientId !== "" ? { text: "Client ok", state: "done" } : { text: "Choisir client", state: "neutral" },
    summary.linesReady
      ? { text: `${summary.readyRows.length} lignes pretes`, state: "done" }
      : { text: "Verifier les lignes", state: "warning" },
    view.draftSaved
      ? { text: "Brouillon enregistre", state: "done" }
      : view.save.kind === "held" || view.save.kind === "failed"
        ? { text: "Non enregistre", state: "warning" }
        : { text: "Sauvegarde auto en attente", state: "neutral" },
  ];
}

/** The rail's save line: where the work stands, and why it is not saved when it is not. */
export function railSaveLine(view: EditorView): string {
  const { save } = view;
  switch (save.kind) {
    case "saving":
      return "Enregistrement en cours...";
    case "saved":
      return "Brouillon enregistre sur desktop";
    case "held":
      return save.reason;
    case "failed":
      return `Non enregistré — ${save.reason}`;
    default:
      return "Brouillon local";
  }
}

/** Something on screen keeps the invoice from being saved: the rail's readiness line warns. */
export function needsAttention(view: EditorView): boolean {
  return view.correctionsNeeded || view.save.kind === "held" || view.save.kind === "failed";
}

export function readinessLine(snapshot: EditorSnapshot, view: EditorView): string {
  if (snapshot.clientId === "") return "Client requis";
  if (view.correctionsNeeded || view.save.kind === "held") return "Corrections requises";
  if (view.readyToShare && view.draftSaved) return "Pret pour impression et partage";
  return "Pret, attendez la sauvegarde auto";
}

/** The paper's inline warning, or null when there is nothing to say. */
export function inlineAlertText(snapshot: EditorSnapshot, view: EditorView): string | null {
  const { invalidCount, undescribedCount } = view.summary;
  if (snapshot.clientId === "") return "Selectionnez un client pour activer la sauvegarde automatique.";
  if (invalidCount > 0) return `${invalidCount} montant(s) invalide(s) a corriger avant impression.`;
  if (undescribedCount > 0) return `${undescribedCount} ligne(s) ont un montant sans description.`;
  return null;
}

/** The save indicator under the paper; "✓ Enregistré" only for what is really stored. */
export function saveIndicatorText(view: EditorView): string | null {
  const { save } = view;
  switch (save.kind) {
    case "quiet":
      return null;
    case "held":
      return save.reason;
    case "waiting":
      return "En attente…";
    case "saving":
      return "Enregistrement…";
    case "failed":
      return `Non enregistré — ${save.reason}`;
    case "saved":
      return `✓ Enregistré — ${view.displayedNumber}`;
  }
}

const joinDetail = (parts: Array<string | undefined | false>) =>
  parts.filter((part): part is string => typeof part === "string" && part !== "").join(" · ");

/** "Qte 3 m2 · blanc" under a row's description: only what a service or the stored line gave. */
export function rowDetailText(row: EditorRow): string {
  const qty = row.qty ?? 1;
  const showsQuantity = qty > 1 || Boolean(row.unit);
  return joinDetail([showsQuantity && `Qte ${qty}${row.unit ? ` ${row.unit}` : ""}`, row.note]);
}

/** "300,00 MAD × 3 = 900,00 MAD" under an amount; nothing for a blank, invalid or non-positive one. */
export function amountHintText(row: EvaluatedRow): string | null {
  if (row.priceExpression.trim() === "" || !row.isValid || !(row.price > 0)) return null;
  const quantity = lineQuantity(row);
  return quantity > 1
    ? `${formatAmount(row.price)} × ${quantity} = ${formatAmount(row.lineTotal)}`
    : formatAmount(row.price);
}

export function serviceChipMeta(service: Service): string {
  const qty = service.defaultQty ?? 1;
  const showsQuantity = qty > 1 || Boolean(service.defaultUnit);
  return joinDetail([
    formatAmount(service.defaultPrice),
    showsQuantity && `${qty}${service.defaultUnit ? ` ${service.defaultUnit}` : ""}`,
    service.defaultNote,
  ]);
}

export function businessAddressLine(settings: Settings): string {
  const place = [settings.address, settings.city].filter((part) => typeof part === "string" && part !== "").join(", ");
  const phone = typeof settings.phone === "string" ? settings.phone : "";
  if (phone === "") return place;
  return place === "" ? phone : `${place} • ${phone}`;
}

/** "ICE: … • RC: …"; the RC never shows without the ICE. */
export function identifiersLine(settings: Settings): string {
  if (!settings.ice || settings.showIce === false) return "";
  const rc = settings.rc && settings.showRc !== false ? ` • RC: ${settings.rc}` : "";
  return `ICE: ${settings.ice}${rc}`;
}

/** The client list of the paper's search: all clients for an empty search, else by name (no case, no accents) or phone. */
export function matchingClients(clients: readonly Client[], searchText: string): Client[] {
  const needle = searchKeyOf(searchText);
  if (needle === "") return [...clients];
  return clients.filter(
    (client) => clientSearchTexts(client).name.includes(needle) || String(client.phone ?? "").includes(needle),
  );
}
