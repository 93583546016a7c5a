// Cachet Marocain: a deep green header band, a gold ornament, green and gold accents, a footer band.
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

const frame: DesignFrame = {
  screenBackground: "#C4A882",
  fontFamilies: ["Segoe UI", "Arial", "sans-serif"],
  ink: "#1A2F1A",
  paperColor: "#FFFFFF",
  sheet: "overflow:hidden;",
  rules:
    ".header-band{background:#0F4C2A;padding:32px 52px 28px;display:flex;justify-content:space-between;align-items:flex-start;}" +
    ".body-content{padding:12mm 14mm 24mm;}" +
    ".biz-name{font-size:26px;font-weight:700;color:#FFFFFF;letter-spacing:0.01em;}" +
    ".biz-address{font-size:12px;color:#8AC4A0;margin-top:4px;}" +
    ".biz-phone{font-size:12px;color:#8AC4A0;margin-top:2px;}" +
    ".biz-ids{font-size:11px;color:#5A9A70;margin-top:2px;}" +
    ".inv-id{text-align:right;}" +
    ".inv-label{font-size:11px;color:#8AC4A0;text-transform:uppercase;letter-spacing:0.12em;margin-bottom:6px;}" +
    ".inv-number{font-size:24px;font-weight:700;color:#FFFFFF;}" +
    ".inv-date{font-size:12px;color:#8AC4A0;margin-top:6px;}" +
    ".inv-due{font-size:11px;color:#5A9A70;}" +
    ".ornament{display:flex;align-items:center;gap:12px;padding:0 52px;margin:16px 0;}" +
    ".ornament-rule{flex:1;border-top:1px solid #C4901A;}" +
    ".ornament-diamond{width:6px;height:6px;background:#C4901A;transform:rotate(45deg);flex-shrink:0;}" +
    ".client{margin-bottom:28px;}" +
    ".client-label{font-size:10px;font-weight:600;color:#C4901A;text-transform:uppercase;letter-spacing:0.12em;margin-bottom:8px;}" +
    ".client-name{font-size:17px;font-weight:600;color:#1A2F1A;}" +
    ".client-address{font-size:13px;color:#4A5A4A;margin-top:3px;}" +
    ".client-line{font-size:13px;color:#4A5A4A;}" +
    ".rule{border-top:1px solid #D4C090;margin-bottom:20px;}" +
    ".lines{width:100%;border-collapse:collapse;}" +
    ".lines thead tr{background:#F0F7F1;}" +
    ".lines th{padding:10px;font-size:10px;font-weight:600;color:#4D8050;text-transform:uppercase;letter-spacing:0.1em;border-bottom:2px solid #0F4C2A;}" +
    ".th-pos{width:32px;text-align:left;}.th-desc{text-align:left;}.th-amt{width:180px;text-align:right;}" +
    ".lines td{padding:11px 10px;border-bottom:1px solid #E8EDE8;}" +
    ".pos{font-size:12px;color:#8AAA8A;}" +
    ".desc{font-size:13px;color:#1A2F1A;}" +
    ".amt{text-align:right;font-size:13px;font-weight:700;color:#1A2F1A;white-space:nowrap;}" +
    ".total-row{display:flex;justify-content:flex-end;margin-top:24px;}" +
    // At least its drawn width, wider for a total that would not fit (up to 9.999.999,99 MAD).
    ".total-box{min-width:220px;border:2px solid #0F4C2A;padding:14px 18px;background:#F0F7F1;}" +
    ".total-label{font-size:10px;font-weight:600;color:#4D7045;text-transform:uppercase;letter-spacing:0.1em;}" +
    ".total-amount{font-size:26px;font-weight:800;color:#0F4C2A;margin-top:4px;white-space:nowrap;}" +
    ".payment{text-align:right;margin-top:10px;font-size:12px;color:#4A5A4A;}" +
    ".payment strong{color:#8B3030;}" +
    ".notes{margin-top:28px;padding-top:16px;border-top:1px solid #D4C090;font-size:13px;color:#4A5A4A;}" +
    ".footer{position:absolute;bottom:0;left:0;right:0;background:#0F4C2A;padding:14px 52px;display:flex;justify-content:space-between;font-size:11px;color:#8AC4A0;}" +
    ".stamp{position:absolute;right:52px;bottom:100px;width:116px;height:116px;border:4px double #8B1A1A;color:#8B1A1A;border-radius:50%;display:flex;align-items:center;justify-content:center;font-weight:900;font-size:11px;letter-spacing:0.22em;transform:rotate(-12deg);opacity:0.24;}",
};

export const CACHET_MAROCAIN_FOOTER = "Paiement à réception. Baraka Laho Fik.";

export function renderCachetMarocain(invoice: Invoice, client: Client, settings: Settings, now?: Date): string {
  const view = readPrintView(invoice, client, settings, now);
  const { business } = view;
  const address =
    business.address !== "" && business.showAddress
      ? joinParts([business.address, business.city], ", ")
      : business.city;
  const content = html`<div class="header-band">${businessBlock(
    view,
    address,
    identifiersLine(view, { rcAlone: false }),
  )}${invoiceIdentityBlock(view, {
    label: "Facture N°",
    issueDate: formatDateNumeric(view.issueDate),
    duePrefix: "Éch.: ",
  })}</div><div class="ornament"><div class="ornament-rule"></div><div class="ornament-diamond"></div><div class="ornament-rule"></div></div><div class="body-content">${clientBlock(
    view,
    "Facturer à",
    { withCity: true },
  )}<div class="rule"></div>${linesTable(view, {
    first: "#",
    third: "Montant (MAD)",
    detailColor: "#5C7A5C",
  })}${totalBlock(view)}${paymentLine(view, { plain: false })}${notesBlock(view, null)}${footerBlock(
    footerText(view, CACHET_MAROCAIN_FOOTER),
    `Édité le ${view.printedOn}`,
  )}</div>${stampBlock(view)}`;
  return printPage(view, frame, content);
}
