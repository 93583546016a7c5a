// Bulk actions over the selected results. Each store call acts on the document the previous one
// left, so the payments of one click all land; each call's own result is counted.
import type { ActionResult, Invoice, PaymentInput } from "../../store/document/types";
import { hasRemaining } from "./invoiceQueries";

export const BULK_PAYMENT_NOTE = "Paiement groupe depuis la liste";
export const NOTHING_TO_MARK = "Aucune facture selectionnee avec reste a payer";

export interface BulkOutcome {
  marked: number;
  failed: number;
}

type AddPayment = (invoiceId: string, input: PaymentInput) => ActionResult;

/** Pays the whole remaining amount in cash of every selected result that still owes something. */
export function markSelectedPaid(selected: readonly Invoice[], addPayment: AddPayment): BulkOutcome {
  const outcome: BulkOutcome = { marked: 0, failed: 0 };
  for (const invoice of selected.filter(hasRemaining)) {
    const result = addPayment(invoice.id, {
      amount: invoice.remainingAmount,
      method: "cash",
      note: BULK_PAYMENT_NOTE,
    });
    if (result.ok) outcome.marked += 1;
    else outcome.failed += 1;
  }
  return outcome;
}

export const markedMessage = (count: number) => `${count} facture(s) marquee(s) payee(s)`;
export const failedMessage = (count: number) => `${count} facture(s) n'ont pas pu etre mises a jour`;
export const deleteQuestion = (count: number) => `Supprimer ${count} facture(s) selectionnee(s) ?`;
export const deletedMessage = (count: number) => `${count} facture(s) supprimee(s)`;
