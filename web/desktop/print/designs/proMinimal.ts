// Pro Minimal: black and greys on white, a light large number, an inverted total box.
import type { Client, Invoice, Settings } from "../../store/document/types";
import {
  businessBlock,
  clientBlock,
  footerBlock,
  invoiceIdentityBlock,
  linesTable,
  notesBlock,
  paymentLine,
  totalBlock,
} from "../blocks";
import { formatDateNumeric } from "../format";
import { html } from "../html";
import { footerText, joinParts, printPage, readPrintView, type DesignFrame } from "../page";

const LABEL = "font-size:10px;font-weight:600;color:#999;text-transform:uppercase;letter-spacing:0.12em;";

const frame: DesignFrame = {
  screenBackground: "#F0F0EE",
  fontFamilies: ["Segoe UI", "Helvetica", "Arial", "sans-serif"],
  ink: "#1A1A1A",
  paperColor: "#FFFFFF",
  sheet: "padding:17mm 18mm;",
  rules:
    ".header{display:flex;align-items:flex-start;justify-content:space-between;margin-bottom:60px;}" +
    ".biz-name{font-size:20px;font-weight:900;color:#0A0A0A;text-transform:uppercase;letter-spacing:0.12em;}" +
    ".biz-address{font-size:11px;color:#888;margin-top:6px;letter-spacing:0.04em;}" +
    ".biz-phone{font-size:11px;color:#888;margin-top:2px;}" +
    ".inv-id{text-align:right;}" +
    ".inv-number{font-size:32px;font-weight:200;color:#0A0A0A;letter-spacing:-0.02em;}" +
    ".inv-date{font-size:11px;color:#888;margin-top:8px;letter-spacing:0.04em;}" +
    ".inv-due{font-size:11px;color:#AAA;margin-top:2px;}" +
    ".rule{border-top:2px solid #0A0A0A;margin-bottom:32px;}" +
    ".client{margin-bottom:48px;}" +
    `.client-label{${LABEL}margin-bottom:8px;}` +
    ".client-name{font-size:16px;font-weight:700;color:#0A0A0A;}" +
    ".client-address{font-size:12px;color:#777;margin-top:3px;}" +
    ".client-line{font-size:12px;color:#777;}" +
    ".lines{width:100%;border-collapse:collapse;}" +
    `.lines th{${LABEL}border-bottom:2px solid #0A0A0A;padding:0 0 10px 0;}` +
    ".th-pos{width:28px;text-align:left;}.lines th.th-desc{text-align:left;padding:0 16px 10px;}.th-amt{text-align:right;}" +
    ".lines td{border-bottom:1px solid #EBEBEB;padding:13px 0;}" +
    ".pos{font-size:11px;color:#C0C0C0;width:28px;}" +
    ".lines td.desc{font-size:13px;color:#1A1A1A;padding:13px 16px;}" +
    ".amt{text-align:right;font-size:13px;font-weight:600;color:#1A1A1A;white-space:nowrap;}" +
    ".total-row{display:flex;justify-content:flex-end;margin-top:28px;}" +
    // At least its drawn width, wider for a total that would not fit (up to 9.999.999,99 MAD).
    ".total-box{min-width:200px;background:#0A0A0A;padding:16px 20px;}" +
    ".total-label{font-size:10px;font-weight:600;color:#888;text-transform:uppercase;letter-spacing:0.12em;}" +
    ".total-amount{font-size:26px;font-weight:800;color:#FFFFFF;margin-top:4px;white-space:nowrap;}" +
    ".payment{text-align:right;margin-top:10px;font-size:11px;color:#999;}" +
    ".notes{margin-top:32px;font-size:12px;color:#777;padding-top:16px;border-top:1px solid #E8E8E8;}" +
    ".footer{position:absolute;bottom:44px;left:72px;right:72px;display:flex;justify-content:space-between;font-size:10px;color:#BBBBBB;border-top:1px solid #E8E8E8;padding-top:12px;text-transform:uppercase;letter-spacing:0.08em;}",
};

export const PRO_MINIMAL_FOOTER = "Paiement à réception. Merci.";

export function renderProMinimal(invoice: Invoice, client: Client, settings: Settings, now?: Date): string {
  const view = readPrintView(invoice, client, settings, now);
  const { business } = view;
  // Address and city always, joined by a spaced middle dot; no identifiers, no client city.
  const address = joinParts([business.address, business.city], "  \u00b7  ");
  const content = html`<div class="header">${businessBlock(view, address, null)}${invoiceIdentityBlock(view, {
    label: null,
    issueDate: `FACTURE · ${formatDateNumeric(view.issueDate).toUpperCase()}`,
    duePrefix: "ÉCH. ",
  })}</div><div class="rule"></div>${clientBlock(view, "Facturé à", { withCity: false })}${linesTable(view, {
    first: html`&nbsp;`,
    third: "Montant",
    detailColor: "#8A8A8A",
  })}${totalBlock(view)}${paymentLine(view, { plain: true })}${notesBlock(view, null)}${footerBlock(
    footerText(view, PRO_MINIMAL_FOOTER),
    view.printedOn,
  )}`;
  return printPage(view, frame, content);
}
