// One invoice at a time, under its row: its amounts, its payment state and its actions.
import { X } from "lucide-react";
import { formatAmount, formatDayMonth } from "../../print/format";
import type { Client, Invoice } from "../../store/document/types";
import { readNumber, textOf } from "../../store/document/values";
import { isOverdue, statusClass, statusLabel } from "./invoiceQueries";
import { DETAIL_PANEL_ID } from "./InvoiceList";
import { ProofThumbnail } from "./ProofThumbnail";

export interface DetailActions {
  onPay(invoice: Invoice): void;
  onPrint(invoice: Invoice, client: Client): void;
  onWhatsapp(invoice: Invoice, client: Client): void;
  onRecreate(invoice: Invoice): void;
  onDelete(invoice: Invoice): void;
  /** `byKey`: closed with the keyboard (a click without a pointer). */
  onClose(byKey: boolean): void;
}

interface DetailPanelProps extends DetailActions {
  invoice: Invoice;
  client: Client;
  today: string;
}

/** The due line's words and its date, whose month names are English (said as such). */
function dueLine(invoice: Invoice, overdue: boolean): [string, string] {
  const due = textOf(invoice.dueDate);
  if (overdue) return ["En retard depuis le ", formatDayMonth(due)];
  if (due !== "") return ["Echeance ", formatDayMonth(due)];
  return ["Emise le ", formatDayMonth(textOf(invoice.issueDate))];
}

export function InvoiceDetailPanel({ invoice, client, today, ...actions }: DetailPanelProps) {
  const overdue = isOverdue(invoice.dueDate, invoice.remainingAmount, today);
  const remaining = formatAmount(readNumber(invoice.remainingAmount, 0));
  const notes = textOf(invoice.notes);
  const due = dueLine(invoice, overdue);
  return (
    <section id={DETAIL_PANEL_ID} className="invoice-detail-shell" aria-label="Détail de la facture">
      <div className="invoice-detail-top">
        <div className="min-w-0">
          <div className="font-bold">
            {textOf(invoice.invoiceNumber)} — {textOf(client.fullName)}
          </div>
          {/* A line that wraps between amounts, never inside one. */}
          <div className="text-[13px] mt-1">
            Total: <span className="whitespace-nowrap">{formatAmount(readNumber(invoice.total, 0))}</span> · Payé:{" "}
            <span className="whitespace-nowrap">{formatAmount(readNumber(invoice.paidAmount, 0))}</span> · Reste:{" "}
            <span className="whitespace-nowrap">{remaining}</span>
          </div>
          {notes !== "" ? <p className="italic text-[13px] mt-1">{notes}</p> : null}
          <ProofThumbnail image={invoice.paymentProofImage} />
        </div>
        <div className="invoice-detail-state-card">
          <div className="invoice-detail-state-heading">Etat facture</div>
          <span className={`invoice-detail-state-pill ${statusClass(invoice.paymentStatus)}`}>
            {statusLabel(invoice.paymentStatus)}
          </span>
          <div className="invoice-detail-state-line">
            Reste a payer: <span className="whitespace-nowrap">{remaining}</span>
          </div>
          <div className={overdue ? "invoice-detail-state-line danger" : "invoice-detail-state-line"}>
            {due[0]}
            <span lang="en">{due[1]}</span>
          </div>
        </div>
      </div>
      <div className="invoice-detail-actions">
        <button type="button" className="action-btn-ghost" onClick={() => actions.onPay(invoice)}>
          + Paiement
        </button>
        <button type="button" className="action-btn-ghost" onClick={() => actions.onPrint(invoice, client)}>
          Imprimer
        </button>
        <button type="button" className="action-btn-ghost" onClick={() => actions.onWhatsapp(invoice, client)}>
          WhatsApp
        </button>
        <button type="button" className="action-btn-ghost" onClick={() => actions.onRecreate(invoice)}>
          Recréer
        </button>
        <button type="button" className="action-btn-danger" onClick={() => actions.onDelete(invoice)}>
          Supprimer
        </button>
        <button
          type="button"
          className="action-btn-ghost ml-auto"
          title="Fermer"
          onClick={(event) => actions.onClose(event.detail === 0)}
        >
          <span className="flex items-center gap-1">
            <X size={14} aria-hidden="true" /> Fermer
          </span>
        </button>
      </div>
    </section>
  );
}
