// The "Factures", "Clients" and "Reglages" tabs: drawn whole from the working copy, with
// the actions that change it (paid in full, delete, quick client) saved right after.
import { html } from "../../desktop/print/html.ts";
import { renderAfterSaveActions, renderClientSuggestions, renderFormFields } from "./form.js";
import { ensureClient } from "./matching.js";
import { OUTPUT_ACTIONS, invoiceOutputs } from "./outputs.js";
import { app, findClient, findInvoice, noteLocalChange } from "./state.js";
import { saveState } from "./sync.js";
import { activateTab, elements, setMarkup, toast } from "./ui.js";
import {
  compareFrench,
  formatDate,
  formatDayAndTime,
  formatMoney,
  generateId,
  nowIso,
  round2,
  textOrEmpty,
} from "./values.js";
/** @import { Client, Invoice } from "./types" */

const UNPAID_THRESHOLD = 0.0001;

/** @param {string} text */
function emptyBlock(text) {
  return html`<div class="empty">${text}</div>`;
}

/** @param {Invoice} invoice */
function remainingOf(invoice) {
  return round2(invoice.remainingAmount);
}

// The text an invoice is searched in: number, client name, city and phone.
/** @param {Invoice} invoice */
function searchableText(invoice) {
  const client = findClient(invoice.clientId);
  return [invoice.invoiceNumber, client?.fullName, client?.city, client?.phone]
    .map(textOrEmpty)
    .join(" ")
    .toLowerCase();
}

/** @param {Invoice[]} invoices */
function invoiceSummaryText(invoices) {
  const unpaid = invoices.filter((invoice) => (Number(invoice.remainingAmount) || 0) > UNPAID_THRESHOLD).length;
  const total = round2(invoices.reduce((sum, invoice) => sum + (Number(invoice.total) || 0), 0));
  return `${invoices.length} facture(s) - ${unpaid} impayee(s) - ${formatMoney(total)}`;
}

/**
 * @param {string} action
 * @param {string} label
 * @param {"ghost" | "primary" | "danger"} look
 * @param {string} invoiceId
 */
function actionButton(action, label, look, invoiceId) {
  return html`<button class="btn ${look}" type="button" data-invoice-action="${action}" data-invoice-id="${invoiceId}">${label}</button>`;
}

/** @param {Invoice} invoice */
function invoiceCard(invoice) {
  const client = findClient(invoice.clientId);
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
    <span class="badge ${statusClass}">${status}</span>
  </div>
  <div class="card-meta">Total: <strong>${formatMoney(invoice.total)}</strong> - Restant: <strong>${formatMoney(remaining)}</strong></div>
  <div class="card-actions">${buttons}</div>
</article>`;
}

export function renderInvoicesPanel() {
  if (!app.data) {
    elements.invoiceSummary.textContent = "Aucune donnee chargee";
    setMarkup(elements.invoicesList, emptyBlock("Aucune donnee chargee."));
    return;
  }
  const invoices = Array.isArray(app.data.invoices) ? app.data.invoices : [];
  const search = elements.invoiceSearchInput.value.trim().toLowerCase();
  const kept = search ? invoices.filter((invoice) => searchableText(invoice).includes(search)) : invoices;
  elements.invoiceSummary.textContent = invoiceSummaryText(invoices);
  setMarkup(
    elements.invoicesList,
    kept.length ? html`${kept.map(invoiceCard)}` : emptyBlock("Aucune facture trouvee."),
  );
}

/** @param {string} clientId */
export function clientStats(clientId) {
  if (!app.data) return { count: 0, remaining: 0 };
  const invoices = app.data.invoices.filter((invoice) => invoice.clientId === clientId);
  return {
    count: invoices.length,
    remaining: round2(invoices.reduce((sum, invoice) => sum + (Number(invoice.remainingAmount) || 0), 0)),
  };
}

/** @param {Client} client */
function clientCard(client) {
  const stats = clientStats(client.id);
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
  if (!app.data) {
    setMarkup(elements.clientsList, emptyBlock("Aucune donnee chargee."));
    return;
  }
  const clients = [...app.data.clients].sort((a, b) => compareFrench(a.fullName, b.fullName));
  setMarkup(elements.clientsList, clients.length ? html`${clients.map(clientCard)}` : emptyBlock("Aucun client."));
}

export function renderSettingsPanel() {
  const connection = elements.connectionText.textContent;
  elements.settingsConnectionText.textContent = connection || (app.connected ? "Connecte au desktop" : "Deconnecte");
  if (app.lastSyncAt) elements.settingsLastSyncText.textContent = formatDayAndTime(app.lastSyncAt);
  const pairCode = app.diagnostics?.pairCode;
  elements.settingsPairCodeText.textContent = pairCode ? String(pairCode) : "-";
}

export function renderLists() {
  renderInvoicesPanel();
  renderClientsPanel();
  renderSettingsPanel();
}

/** @param {string} invoiceId */
export async function markInvoicePaid(invoiceId) {
  const invoice = findInvoice(invoiceId);
  if (!invoice || remainingOf(invoice) <= 0) return;
  if (!window.confirm(`Marquer ${textOrEmpty(invoice.invoiceNumber)} comme payee ?`)) return;

  const before = {
    payments: invoice.payments,
    paidAmount: invoice.paidAmount,
    remainingAmount: invoice.remainingAmount,
    paymentStatus: invoice.paymentStatus,
    updatedAt: invoice.updatedAt,
  };
  const payment = {
    id: generateId("pay"),
    invoiceId: invoice.id,
    amount: remainingOf(invoice),
    method: "cash",
    createdAt: nowIso(),
  };
  invoice.payments = [...(Array.isArray(invoice.payments) ? invoice.payments : []), payment];
  invoice.paidAmount = round2((Number(invoice.paidAmount) || 0) + payment.amount);
  invoice.remainingAmount = 0;
  invoice.paymentStatus = "paid";
  invoice.updatedAt = nowIso();
  noteLocalChange();

  const saved = await saveState("facture marquee payee", () => Object.assign(invoice, before));
  renderInvoicesPanel();
  if (saved) toast("Facture marquee payee.");
}

/** @param {string} invoiceId */
export async function removeInvoice(invoiceId) {
  if (!app.data) return;
  const invoices = app.data.invoices;
  const index = invoices.findIndex((invoice) => invoice.id === invoiceId);
  if (index < 0) return;
  const invoice = invoices[index];
  if (!window.confirm(`Supprimer ${textOrEmpty(invoice.invoiceNumber)} ?`)) return;

  invoices.splice(index, 1);
  const wasLastCreated = app.lastCreatedInvoiceId === invoiceId;
  if (wasLastCreated) app.lastCreatedInvoiceId = "";
  noteLocalChange();

  const saved = await saveState("facture supprimee", () => {
    if (!invoices.some((entry) => entry.id === invoiceId))
      invoices.splice(Math.min(index, invoices.length), 0, invoice);
    if (wasLastCreated && !app.lastCreatedInvoiceId) app.lastCreatedInvoiceId = invoiceId;
  });
  renderInvoicesPanel();
  renderAfterSaveActions();
  if (saved) toast("Facture supprimee.");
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
  const client = ensureClient(name, elements.quickClientPhone.value.trim(), elements.quickClientCity.value.trim());
  for (const field of fields) field.value = "";
  noteLocalChange();

  const saved = await saveState("client ajoute", client.undo);
  if (!saved) {
    // What was typed comes back, for a retry.
    fields.forEach((field, i) => {
      if (!field.value) field.value = typed[i];
    });
  }
  renderClientsPanel();
  renderClientSuggestions();
  if (saved) toast("Client ajoute.");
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
