// Content blocks the four designs share. Each design styles the class names through its rules.
import { formatDateNumeric, lineDescriptionMarkup } from "./format";
import { html, type Html, type HtmlValue } from "./html";
import { clientCity, type PrintView } from "./page";

/** The business identity: name, then the lines the design decided on, empty ones left out. */
export function businessBlock(view: PrintView, address: string, identifiers: Html | null): Html {
  return html`<div class="biz"><div class="biz-name">${view.business.name}</div>${
    address !== "" && html`<div class="biz-address">${address}</div>`
  }${view.business.phone !== "" && html`<div class="biz-phone">${view.business.phone}</div>`}${
    identifiers && html`<div class="biz-ids">${identifiers}</div>`
  }</div>`;
}

export interface InvoiceIdentityTexts {
  label: string | null;
  issueDate: HtmlValue;
  duePrefix: string;
}

/** The invoice identity: label, number, issue date, and the due date when there is one. */
export function invoiceIdentityBlock(view: PrintView, texts: InvoiceIdentityTexts): Html {
  return html`<div class="inv-id">${texts.label !== null && html`<div class="inv-label">${texts.label}</div>`}<div class="inv-number">${
    view.invoiceNumber
  }</div><div class="inv-date">${texts.issueDate}</div>${
    view.dueDate !== "" && html`<div class="inv-due">${texts.duePrefix}${formatDateNumeric(view.dueDate)}</div>`
  }</div>`;
}

export function clientBlock(view: PrintView, label: string, { withCity }: { withCity: boolean }): Html {
  const { name, address, phone } = view.client;
  const city = withCity ? clientCity(view) : "";
  return html`<div class="client"><div class="client-label">${label}</div><div class="client-name">${name}</div>${
    address !== "" && html`<div class="client-address">${address}</div>`
  }${city !== "" && html`<div class="client-line">${city}</div>`}${
    phone !== "" && html`<div class="client-line">${phone}</div>`
  }</div>`;
}

export interface TableTexts {
  first: Html | string;
  third: string;
  detailColor: string;
}

export function linesTable(view: PrintView, texts: TableTexts): Html {
  const rows = view.lines.map(
    (row) =>
      html`<tr><td class="pos">${row.position}</td><td class="desc">${lineDescriptionMarkup(row.line, texts.detailColor)}</td><td class="amt">${row.amount}</td></tr>`,
  );
  return html`<table class="lines"><thead><tr><th class="th-pos">${texts.first}</th><th class="th-desc">Désignation</th><th class="th-amt">${texts.third}</th></tr></thead><tbody>${rows}</tbody></table>`;
}

export function totalBlock(view: PrintView): Html {
  return html`<div class="total-row"><div class="total-box"><div class="total-label">Total</div><div class="total-amount">${view.total}</div></div></div>`;
}

/** "Payé: …  ·  Reste: …", only when something was paid. */
export function paymentLine(view: PrintView, { plain }: { plain: boolean }): Html | null {
  const { payment } = view;
  if (!payment) return null;
  return plain
    ? html`<div class="payment">Payé: ${payment.paid} · Reste: ${payment.remaining}</div>`
    : html`<div class="payment">Payé: ${payment.paid} &nbsp;·&nbsp; Reste: <strong>${payment.remaining}</strong></div>`;
}

export function notesBlock(view: PrintView, label: string | null): Html | null {
  if (view.notes === "") return null;
  return label !== null
    ? html`<div class="notes"><div class="notes-label">${label}</div><div class="notes-text">${view.notes}</div></div>`
    : html`<div class="notes">${view.notes}</div>`;
}

export function footerBlock(note: string, printedOn: string): Html {
  return html`<div class="footer"><span>${note}</span><span>${printedOn}</span></div>`;
}

export function stampBlock(view: PrintView): Html | null {
  return view.stamp ? html`<div class="stamp">TAMPON</div>` : null;
}
