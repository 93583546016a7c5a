// The "Factures", "Clients" and "Reglages" tabs, drawn from the working copy a page at a time
// (a business holds thousands of invoices: the page keeps only what is on screen), with the
// actions that change the document (paid in full, delete, quick client), saved right after.
import { html } from "../../desktop/print/html.ts";
import { renderAfterSaveActions } from "./after-save.js";
import { renderClientSuggestions } from "./form-suggestions.js";
import { renderFormFields } from "./form-view.js";
import { clientsByName } from "./matching.js";
import { lastOf } from "./memo.js";
import { OUTPUT_ACTIONS, invoiceOutputs } from "./outputs.js";
import { app, findClient, findInvoice } from "./state.js";
import { commitChange } from "./sync.js";
import { activateTab, elements, setMarkup, setMarkupList, setText, toast } from "./ui.js";
import { formatDate, formatDayAndTime, formatMoney, generateId, nowIso, round2, textOrEmpty } from "./values.js";
/** @import { Html } from "../../desktop/print/html.ts" */
/** @import { Client, Invoice } from "./types" */

const UNPAID_THRESHOLD = 0.0001;
export const INVOICES_PER_PAGE = 20;
export const CLIENTS_PER_PAGE = 30;

/** @param {string} text */
function emptyBlock(text) {
  return html`<div class="empty">${text}</div>`;
}

/** @param {Invoice} invoice */
function remainingOf(invoice) {
  return round2(invoice.remainingAmount);
}

const clientsById = lastOf((/** @type {Client[]} */ clients) => new Map(clients.map((client) => [client.id, client])));

/** @param {unknown} clientId */
function clientOf(clientId) {
  return app.data ? clientsById(app.data.clients).get(/** @type {string} */ (clientId)) : undefined;
}

// The text an invoice is searched in: number, client name, city and phone, in lower case (accents
// count); kept per invoice until the clients change.
const searchTexts = lastOf((/** @type {Client[]} */ _clients) => new WeakMap());

/** @param {Invoice} invoice */
function searchableText(invoice) {
  const texts = searchTexts(/** @type {Client[]} */ (app.data?.clients));
  let text = texts.get(invoice);
  if (text === undefined) {
    const client = clientOf(invoice.clientId);
    text = [invoice.invoiceNumber, client?.fullName, client?.city, client?.phone]
      .map(textOrEmpty)
      .join(" ")
      .toLowerCase();
    texts.set(invoice, text);
  }
  return text;
}

const invoiceSummaryText = lastOf((/** @type {Invoice[]} */ invoices) => {
  const unpaid = invoices.filter((invoice) => (Number(invoice.remainingAmount) || 0) > UNPAID_THRESHOLD).length;
  const total = round2(invoices.reduce((sum, invoice) => sum + (Number(invoice.total) || 0), 0));
  return `${invoices.length} facture(s) - ${unpaid} impayee(s) - ${formatMoney(total)}`;
});

const statsByClient = lastOf((/** @type {Invoice[]} */ invoices) => {
  /** @type {Map<unknown, { count: number, remaining: number }>} */
  const stats = new Map();
  for (const invoice of invoices) {
    const entry = stats.get(invoice.clientId) || { count: 0, remaining: 0 };
    entry.count += 1;
    entry.remaining += Number(invoice.remainingAmount) || 0;
    stats.set(invoice.clientId, entry);
  }
  return stats;
});

/**
 * @typedef {object} Pager
 * @property {HTMLElement} pager
 * @property {HTMLButtonElement} previous
 * @property {HTMLButtonElement} next
 * @property {HTMLElement} text
 */

// The page `wanted` of a list of `count` entries, kept within the list; shows the pager with
// where the page stands ("21-40 sur 3000") when there is more than one page; an empty list's
// reads "0 sur 0".
/**
 * @param {Pager} controls
 * @param {number} wanted
 * @param {number} count
 * @param {number} perPage
 * @returns {{ page: number, start: number, end: number }}
 */
function choosePage(controls, wanted, count, perPage) {
  const pages = Math.max(1, Math.ceil(count / perPage));
  const page = Math.min(Math.max(0, wanted), pages - 1);
  const start = page * perPage;
  const end = Math.min(count, start + perPage);
  controls.pager.classList.toggle("hidden", pages <= 1);
  setText(controls.text, count === 0 ? "0 sur 0" : `${start + 1}-${end} sur ${count}`);
  controls.previous.disabled = page === 0;
  controls.next.disabled = page === pages - 1;
  return { page, start, end };
}

const invoicePager = () => ({
  pager: elements.invoicesPager,
  previous: elements.invoicesPrevBtn,
  next: elements.invoicesNextBtn,
  text: elements.invoicesPageText,
});

const clientPager = () => ({
  pager: elements.clientsPager,
  previous: elements.clientsPrevBtn,
  next: elements.clientsNextBtn,
  text: elements.clientsPageText,
});

/**
 * @param {string} action
 * @param {string} label
 * @param {"ghost" | "primary" | "danger"} look
 * @param {string} invoiceId
 */
function actionButton(action, label, look, invoiceId) {
  return html`<button class="btn ${look}" type="button" data-invoice-action="${action}" data-invoice-id="${invoiceId}">${label}</button>`;
}

// Each card's markup, kept while what it shows is the same: the copy replaces a record that
// changes, so a record that is the same object shows the same.
/** @type {WeakMap<Invoice, { client: Client | undefined, outputs: string, markup: Html }>} */
const invoiceCards = new WeakMap();
/** @type {WeakMap<Client, { count: number, remaining: number, markup: Html }>} */
const clientCards = new WeakMap();

/** @param {Invoice} invoice */
function invoiceCard(invoice) {
  const client = clientOf(invoice.clientId);
  const outputs = OUTPUT_ACTIONS.filter((output) => invoiceOutputs[output.handler])
    .map((output) => output.action)
    .join();
  const kept = invoiceCards.get(invoice);
  if (kept && kept.client === client && kept.outputs === outputs) return kept.markup;
  const markup = invoiceCardMarkup(invoice, client);
  invoiceCards.set(invoice, { client, outputs, markup });
  return markup;
}

// The badge shows the status value itself, an English word: the page says so, so that a screen
// reader reading the French page does not speak it as French.
/**
 * @param {Invoice} invoice
 * @param {Client | undefined} client
 */
function invoiceCardMarkup(invoice, client) {
  const status = textOrEmpty(invoice.paymentStatus) || "unpaid";
  const statusClass = status === "paid" || status === "partial" ? status : "unpaid";
  const remaining = remainingOf(invoice);
  const buttons = [actionButton("duplicate", "Dupliquer", "ghost", invoice.id)];
  for (const output of OUTPUT_ACTIONS) {
    if (invoiceOutputs[output.handler]) buttons.push(actionButton(output.action, output.label, "ghost", invoice.id));
  }
  if (remaining > 0) buttons.push(actionButton("paid", "Marquer payee", "primary", invoice.id));
  buttons.push(actionButton("delete", "Supprimer", "danger", invoice.id));
  return html`<article class="card">
  <div class="card-top">
    <div>
      <div class="card-title">${invoice.invoiceNumber || "Facture"}</div>
      <div class="card-meta">${client?.fullName || "Client"} - ${formatDate(invoice.issueDate)}</div>
    </div>
    <span class="badge ${statusClass}" lang="en">${status}</span>
  </div>
  <div class="card-meta">Total: <strong>${formatMoney(invoice.total)}</strong> - Restant: <strong>${formatMoney(remaining)}</strong></div>
  <div class="card-actions">${buttons}</div>
</article>`;
}

export function renderInvoicesPanel() {
  listOutdated.invoices = false;
  if (!app.data) {
    elements.invoiceSummary.textContent = "Aucune donnee chargee";
    setMarkup(elements.invoicesList, emptyBlock("Aucune donnee chargee."));
    elements.invoicesPager.classList.add("hidden");
    return;
  }
  const invoices = Array.isArray(app.data.invoices) ? app.data.invoices : [];
  const search = elements.invoiceSearchInput.value.trim().toLowerCase();
  const kept = search ? invoices.filter((invoice) => searchableText(invoice).includes(search)) : invoices;
  setText(elements.invoiceSummary, invoiceSummaryText(invoices));
  const { page, start, end } = choosePage(invoicePager(), app.invoicePage, kept.length, INVOICES_PER_PAGE);
  app.invoicePage = page;
  if (kept.length) setMarkupList(elements.invoicesList, kept.slice(start, end).map(invoiceCard));
  else setMarkup(elements.invoicesList, emptyBlock("Aucune facture trouvee."));
}

// A new search starts at its first page.
export function searchInvoices() {
  app.invoicePage = 0;
  renderInvoicesPanel();
}

/** @param {string} clientId */
export function clientStats(clientId) {
  if (!app.data) return { count: 0, remaining: 0 };
  const stats = statsByClient(app.data.invoices).get(clientId);
  return stats ? { count: stats.count, remaining: round2(stats.remaining) } : { count: 0, remaining: 0 };
}

/** @param {Client} client */
function clientCard(client) {
  const stats = clientStats(client.id);
  const kept = clientCards.get(client);
  if (kept && kept.count === stats.count && kept.remaining === stats.remaining) return kept.markup;
  const markup = clientCardMarkup(client, stats);
  clientCards.set(client, { ...stats, markup });
  return markup;
}

/**
 * @param {Client} client
 * @param {{ count: number, remaining: number }} stats
 */
function clientCardMarkup(client, stats) {
  let contact = client.phone || "Sans telephone";
  if (client.city) contact += ` - ${client.city}`;
  return html`<article class="card">
  <div class="card-title">${client.fullName || "Client"}</div>
  <div class="card-meta">${contact}</div>
  <div class="card-meta">Factures: <strong>${String(stats.count)}</strong> - Impaye: <strong>${formatMoney(stats.remaining)}</strong></div>
  <div class="card-actions"><button class="btn ghost" type="button" data-use-client="${client.id}">Utiliser pour facture</button></div>
</article>`;
}

export function renderClientsPanel() {
  listOutdated.clients = false;
  if (!app.data) {
    setMarkup(elements.clientsList, emptyBlock("Aucune donnee chargee."));
    elements.clientsPager.classList.add("hidden");
    return;
  }
  const clients = clientsByName(app.data.clients);
  const { page, start, end } = choosePage(clientPager(), app.clientPage, clients.length, CLIENTS_PER_PAGE);
  app.clientPage = page;
  if (clients.length) setMarkupList(elements.clientsList, clients.slice(start, end).map(clientCard));
  else setMarkup(elements.clientsList, emptyBlock("Aucun client."));
}

// Another page of a list, shown from its first card. The keyboard stays on the pager, above
// the cards, so that Tab goes on into the new page; at the last page it moves to the other
// button rather than be lost.
/**
 * @param {"invoices" | "clients"} list
 * @param {number} step -1 or 1
 */
export function turnPage(list, step) {
  const controls = list === "invoices" ? invoicePager() : clientPager();
  if (list === "invoices") {
    app.invoicePage += step;
    renderInvoicesPanel();
  } else {
    app.clientPage += step;
    renderClientsPanel();
  }
  const pressed = step < 0 ? controls.previous : controls.next;
  const other = step < 0 ? controls.next : controls.previous;
  if (pressed.disabled && (document.activeElement === pressed || document.activeElement === document.body)) {
    other.focus();
  }
  (list === "invoices" ? elements.invoicesList : elements.clientsList).scrollIntoView?.({ block: "start" });
}

export function renderSettingsPanel() {
  const connection = elements.connectionText.textContent;
  elements.settingsConnectionText.textContent = connection || (app.connected ? "Connecte au desktop" : "Deconnecte");
  if (app.lastSyncAt) elements.settingsLastSyncText.textContent = formatDayAndTime(app.lastSyncAt);
  const pairCode = app.diagnostics?.pairCode;
  elements.settingsPairCodeText.textContent = pairCode ? String(pairCode) : "-";
}

// The lists are drawn only while their tab is shown; a hidden one is drawn when it is shown
// again (showList), so a change that arrives meanwhile costs it nothing.
const listOutdated = { invoices: false, clients: false };

/** @param {"invoices" | "clients"} name */
function listShown(name) {
  const panel = elements.panels[name];
  return Boolean(panel) && !panel?.classList.contains("hidden");
}

export function renderLists() {
  if (listShown("invoices")) renderInvoicesPanel();
  else listOutdated.invoices = true;
  if (listShown("clients")) renderClientsPanel();
  else listOutdated.clients = true;
  renderSettingsPanel();
}

// A tab was shown: its list is brought up to date.
/** @param {string} tabName */
export function showList(tabName) {
  if (tabName === "invoices" && listOutdated.invoices) renderInvoicesPanel();
  if (tabName === "clients" && listOutdated.clients) renderClientsPanel();
}

/** @param {string} invoiceId */
export async function markInvoicePaid(invoiceId) {
  const invoice = findInvoice(invoiceId);
  if (!invoice || remainingOf(invoice) <= 0) return;
  const invoiceNumber = textOrEmpty(invoice.invoiceNumber);
  if (!window.confirm(`Marquer ${invoiceNumber} comme payee ?`)) return;
  const outcome = await commitChange("facture marquee payee", {
    type: "mark-paid",
    invoiceId,
    invoiceNumber,
    paymentId: generateId("pay"),
    paidAt: nowIso(),
  });
  renderInvoicesPanel();
  if (outcome.saved) toast("Facture marquee payee.");
}

/** @param {string} invoiceId */
export async function removeInvoice(invoiceId) {
  const invoice = findInvoice(invoiceId);
  if (!invoice) return;
  if (!window.confirm(`Supprimer ${textOrEmpty(invoice.invoiceNumber)} ?`)) return;
  const outcome = await commitChange("facture supprimee", { type: "delete-invoice", invoiceId });
  // The after-save block forgets an invoice that is no longer in the copy.
  renderInvoicesPanel();
  renderAfterSaveActions();
  if (outcome.saved) toast("Facture supprimee.");
}

export async function quickAddClient() {
  if (!app.data) return;
  const name = elements.quickClientName.value.trim();
  if (!name) {
    toast("Nom client requis.", "error");
    return;
  }
  const fields = [elements.quickClientName, elements.quickClientPhone, elements.quickClientCity];
  const typed = fields.map((field) => field.value);
  for (const field of fields) field.value = "";
  const outcome = await commitChange("client ajoute", {
    type: "add-client",
    client: { name, phone: typed[1].trim(), city: typed[2].trim() },
  });
  if (!outcome.saved) {
    // What was typed comes back, for a retry.
    fields.forEach((field, i) => {
      if (!field.value) field.value = typed[i];
    });
  }
  renderClientsPanel();
  renderClientSuggestions();
  if (outcome.saved) toast("Client ajoute.");
}

/** @param {string} clientId */
export function useClientInForm(clientId) {
  const client = findClient(clientId);
  if (!client) return;
  app.form.clientName = textOrEmpty(client.fullName);
  app.form.clientPhone = textOrEmpty(client.phone);
  app.form.clientCity = textOrEmpty(client.city);
  renderFormFields();
  activateTab("new");
  toast("Client charge.");
}
