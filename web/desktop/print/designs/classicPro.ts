// Classic Pro: warm browns and greys on white, a beige table head, a green-framed total box.
import type { Client, Invoice, Settings } from "../../store/document/types";
import {
  businessBlock,
  clientBlock,
  footerBlock,
  invoiceIdentityBlock,
  linesTable,
  notesBlock,
  paymentLine,
  stampBlock,
  totalBlock,
} from "../blocks";
import { formatDateNumeric } from "../format";
import { html } from "../html";
import { footerText, identifiersLine, joinParts, printPage, readPrintView, type DesignFrame } from "../page";

const LABEL = "font-size:10px;font-weight:600;color:#9A8F7E;text-transform:uppercase;letter-spacing:0.1em;";

const frame: DesignFrame = {
  screenBackground: "#E8DDD0",
  fontFamilies: ["Segoe UI", "Arial", "sans-serif"],
  ink: "#1A1807",
  paperColor: "#FFF",
  sheet: "padding:14mm 15mm;",
  rules:
    ".watermark{position:absolute;top:50%;left:50%;transform:translate(-50%,-50%) rotate(-35deg);font-size:72px;font-weight:900;color:rgba(0,0,0,0.04);letter-spacing:0.08em;white-space:nowrap;pointer-events:none;}" +
    ".header{display:flex;align-items:flex-start;justify-content:space-between;gap:24px;margin-bottom:32px;}" +
    ".biz-name{font-size:24px;font-weight:700;color:#1A1807;letter-spacing:-0.01em;}" +
    ".biz-address{font-size:12px;color:#9A8F7E;margin-top:5px;}" +
    ".biz-phone{font-size:12px;color:#9A8F7E;margin-top:2px;}" +
    ".biz-ids{font-size:11px;color:#B0A690;margin-top:2px;}" +
    ".inv-id{text-align:right;}" +
    `.inv-label{${LABEL}margin-bottom:6px;}` +
    ".inv-number{font-size:22px;font-weight:700;color:#1A1807;}" +
    ".inv-date{font-size:12px;color:#7A7060;margin-top:6px;}" +
    ".inv-due{font-size:12px;color:#9A8F7E;}" +
    ".rule{border-top:1px solid #E0D8CC;margin-bottom:24px;}" +
    ".rule-2{margin-bottom:20px;}" +
    ".client{margin-bottom:28px;}" +
    `.client-label{${LABEL}margin-bottom:8px;}` +
    ".client-name{font-size:17px;font-weight:600;color:#1A1807;}" +
    ".client-address{font-size:13px;color:#7A7060;margin-top:3px;}" +
    ".client-line{font-size:13px;color:#7A7060;}" +
    ".lines{width:100%;border-collapse:collapse;}" +
    ".lines thead tr{background:#F5F0E8;}" +
    `.lines th{padding:10px;${LABEL}border-bottom:2px solid #D8D0C4;}` +
    ".th-pos{width:32px;text-align:left;}.th-desc{text-align:left;}.th-amt{width:180px;text-align:right;}" +
    ".lines td{padding:10px;border-bottom:1px solid #EDE8E0;}" +
    ".pos{font-size:12px;color:#A8A090;}" +
    ".desc{font-size:13px;color:#1A1807;}" +
    ".amt{text-align:right;font-size:13px;font-weight:600;color:#1A1807;white-space:nowrap;}" +
    ".total-row{display:flex;justify-content:flex-end;margin-top:20px;}" +
    // At least its drawn width, wider for a total that would not fit (up to 9.999.999,99 MAD).
    ".total-box{min-width:220px;border:2px solid #3D6B36;padding:14px 18px;background:#F4FAF4;}" +
    ".total-label{font-size:10px;font-weight:600;color:#4D7045;text-transform:uppercase;letter-spacing:0.1em;}" +
    ".total-amount{font-size:26px;font-weight:800;color:#2A4E27;margin-top:4px;white-space:nowrap;}" +
    ".payment{text-align:right;margin-top:10px;font-size:12px;color:#7A7060;}" +
    ".payment strong{color:#B04040;}" +
    ".notes{margin-top:24px;padding-top:16px;border-top:1px solid #E0D8CC;}" +
    `.notes-label{${LABEL}margin-bottom:6px;}` +
    ".notes-text{font-size:13px;color:#7A7060;}" +
    ".footer{position:absolute;bottom:40px;left:56px;right:56px;display:flex;justify-content:space-between;font-size:11px;color:#B0A898;border-top:1px solid #E8E2D8;padding-top:12px;}" +
    ".stamp{position:absolute;right:56px;bottom:96px;width:120px;height:120px;border:3px double #9C3425;color:#9C3425;border-radius:50%;display:flex;align-items:center;justify-content:center;font-weight:700;font-size:12px;letter-spacing:0.22em;transform:rotate(-12deg);opacity:0.22;}",
};

export const CLASSIC_PRO_FOOTER = "Paiement à réception de facture. Merci pour votre confiance.";

export function renderClassicPro(invoice: Invoice, client: Client, settings: Settings, now?: Date): string {
  const view = readPrintView(invoice, client, settings, now);
  const { business } = view;
  const address = business.showAddress ? joinParts([business.address, business.city], ", ") : "";
  const content = html`${view.watermark.trim() !== "" && html`<div class="watermark">${view.watermark}</div>`}<div class="header">${businessBlock(
    view,
    address,
    identifiersLine(view, { rcAlone: true }),
  )}${invoiceIdentityBlock(view, {
    label: "Facture N°",
    issueDate: html`Date: ${formatDateNumeric(view.issueDate)}`,
    duePrefix: "Échéance: ",
  })}</div><div class="rule"></div>${clientBlock(view, "Facturer à", { withCity: true })}<div class="rule rule-2"></div>${linesTable(
    view,
    { first: "#", third: "Montant (MAD)", detailColor: "#8A806F" },
  )}${totalBlock(view)}${paymentLine(view, { plain: false })}${notesBlock(view, "Note")}${footerBlock(
    footerText(view, CLASSIC_PRO_FOOTER),
    `Édité le ${view.printedOn}`,
  )}${stampBlock(view)}`;
  return printPage(view, frame, content);
}
