// Vintage Atelier: a serif page on cream paper in browns and old gold, framed by a thin gold border.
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
import { formatDateLong } from "../format";
import { html } from "../html";
import { footerText, joinParts, printPage, readPrintView, type DesignFrame } from "../page";

const LABEL = "font-size:10px;color:#9A7A3A;text-transform:uppercase;letter-spacing:0.18em;font-weight:400;";

const frame: DesignFrame = {
  screenBackground: "#C4A882",
  fontFamilies: ["Georgia", "Times New Roman", "serif"],
  ink: "#3A2208",
  paperColor: "#FFFDF5",
  sheet: "padding:15mm;border:1px solid #C8A86A;",
  rules:
    ".corner{position:absolute;width:44px;height:44px;border:0 solid #C8A86A;}" +
    ".corner-top{top:10px;left:10px;border-top-width:1px;border-left-width:1px;}" +
    ".corner-bottom{bottom:10px;right:10px;border-bottom-width:1px;border-right-width:1px;}" +
    ".banner{text-align:center;font-size:11px;letter-spacing:0.28em;text-transform:uppercase;color:#9A7A3A;border-top:1px solid #C8A86A;border-bottom:1px solid #C8A86A;padding:8px 0;margin-bottom:36px;}" +
    ".header{display:flex;align-items:flex-start;justify-content:space-between;gap:24px;margin-bottom:32px;}" +
    ".biz-name{font-size:28px;font-weight:700;color:#4A2E08;font-style:italic;letter-spacing:0.02em;}" +
    ".biz-address{font-size:12px;color:#9A7A50;margin-top:5px;}" +
    ".biz-phone{font-size:12px;color:#9A7A50;}" +
    ".biz-ids{font-size:11px;color:#B09060;margin-top:2px;}" +
    ".inv-id{text-align:right;}" +
    `.inv-label{${LABEL}margin-bottom:6px;}` +
    ".inv-number{font-size:22px;font-weight:700;color:#4A2E08;}" +
    ".inv-date{font-size:13px;color:#9A7A50;margin-top:6px;}" +
    ".inv-due{font-size:12px;color:#B09060;margin-top:2px;}" +
    ".rule{border-top:1px solid #C8A86A;margin-bottom:24px;}" +
    ".rule-2{margin-bottom:20px;}" +
    ".client{margin-bottom:28px;}" +
    `.client-label{${LABEL}margin-bottom:8px;}` +
    ".client-name{font-size:17px;font-weight:700;color:#3A2208;}" +
    ".client-address{font-size:13px;color:#7A6040;margin-top:3px;}" +
    ".client-line{font-size:13px;color:#7A6040;}" +
    ".lines{width:100%;border-collapse:collapse;}" +
    ".lines th{padding:10px;font-size:10px;font-weight:600;color:#9A7A3A;text-transform:uppercase;letter-spacing:0.15em;border-bottom:1px solid #C8A86A;}" +
    ".th-pos{width:32px;text-align:left;}.th-desc{text-align:left;}.th-amt{width:180px;text-align:right;}" +
    ".lines td{padding:11px 10px;border-bottom:1px dashed #D4BF90;}" +
    ".pos{font-size:12px;color:#9A7A40;}" +
    ".desc{font-size:13px;color:#3A2208;font-style:italic;}" +
    ".amt{text-align:right;font-size:13px;font-weight:700;color:#3A2208;white-space:nowrap;}" +
    ".total-row{display:flex;justify-content:flex-end;margin-top:24px;}" +
    // At least its drawn width, wider for a total that would not fit (up to 9.999.999,99 MAD).
    ".total-box{min-width:220px;border:1px solid #C8A86A;padding:16px 18px;background:#FDF8ED;}" +
    `.total-label{${LABEL}}` +
    ".total-amount{font-size:28px;font-weight:700;color:#4A2E08;font-style:italic;margin-top:6px;white-space:nowrap;}" +
    ".payment{text-align:right;margin-top:10px;font-size:12px;color:#9A7A50;}" +
    ".payment strong{color:#9A7A50;}" +
    ".notes{margin-top:28px;padding-top:16px;border-top:1px dashed #C8A86A;font-size:13px;color:#7A6040;font-style:italic;}" +
    ".footer{position:absolute;bottom:44px;left:60px;right:60px;display:flex;justify-content:space-between;font-size:11px;color:#9A7A50;border-top:1px solid #C8A86A;padding-top:12px;font-style:italic;}",
};

export const VINTAGE_ATELIER_FOOTER = "Merci pour votre fidélité.";

export function renderVintageAtelier(invoice: Invoice, client: Client, settings: Settings, now?: Date): string {
  const view = readPrintView(invoice, client, settings, now);
  const { business } = view;
  // This design shows the address whatever showAddress holds, and never the RC.
  const address = joinParts([business.address, business.city], ", ");
  const identifiers = business.ice !== "" ? html`ICE: ${business.ice}` : null;
  const content = html`<div class="corner corner-top"></div><div class="corner corner-bottom"></div><div class="banner">&mdash;&nbsp;&nbsp;Facture&nbsp;&nbsp;&mdash;</div><div class="header">${businessBlock(
    view,
    address,
    identifiers,
  )}${invoiceIdentityBlock(view, {
    label: "Réf.",
    issueDate: formatDateLong(view.issueDate),
    duePrefix: "Éch.: ",
  })}</div><div class="rule"></div>${clientBlock(view, "Destinataire", { withCity: true })}<div class="rule rule-2"></div>${linesTable(
    view,
    { first: "#", third: "Montant (MAD)", detailColor: "#9A7A50" },
  )}${totalBlock(view)}${paymentLine(view, { plain: false })}${notesBlock(view, null)}${footerBlock(
    footerText(view, VINTAGE_ATELIER_FOOTER),
    view.printedOn,
  )}`;
  return printPage(view, frame, content);
}
