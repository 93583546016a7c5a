// Records what the payment dialog collected: the proof image is saved first, so the payment can
// carry it, then the store records the payment and the user hears how it went.
import { roundMoney } from "../../../store/document/money";
import type {
  ActionResult,
  ImageAttachment,
  Invoice,
  PaymentInput,
  RefusalReason,
} from "../../../store/document/types";
import { textOf } from "../../../store/document/values";
import type { PickedFile, SavedAttachment } from "../../../store/host/attachments";
import type { PaymentSubmission } from "./paymentForm";
import type { Toasts } from "../../shared/toasts";

export const PAYMENT_ADDED = "Paiement ajouté";
export const PROOF_NOT_SAVED = "Impossible d'enregistrer la capture : le paiement n'a pas été ajouté.";

const refusalMessages: Partial<Record<RefusalReason, string>> = {
  overpayment: "Le montant dépasse le reste à payer",
  "invalid-amount": "Montant invalide",
};

export function refusalMessage(reason: RefusalReason): string {
  return refusalMessages[reason] ?? "Facture introuvable";
}

export interface RecordPaymentDeps {
  findInvoice(invoiceId: string): Invoice | undefined;
  addPayment(invoiceId: string, input: PaymentInput): ActionResult;
  saveAttachmentFile(file: PickedFile, folderName: string, kind: string): Promise<SavedAttachment>;
  toast: Toasts;
  now(): Date;
}

export function proofAttachment(invoiceId: string, saved: SavedAttachment, now: Date): ImageAttachment {
  return {
    id: `proof-${now.getTime()}`,
    invoiceId,
    name: saved.name,
    kind: "proof",
    path: saved.path,
    previewUrl: saved.previewUrl,
    storage: saved.storage,
    createdAt: now.toISOString(),
  };
}

/**
 * Resolves once the outcome is told (recorded or refused); rejects only when the proof image
 * could not be saved, which leaves the dialog open with its input.
 */
export async function recordPayment(
  deps: RecordPaymentDeps,
  invoiceId: string,
  submission: PaymentSubmission,
): Promise<void> {
  const invoice = deps.findInvoice(invoiceId);
  if (!invoice) return;
  if (submission.amount > invoice.remainingAmount + 0.0001) {
    deps.toast.error(refusalMessage("overpayment"));
    return;
  }
  // The store would refuse an amount that rounds to nothing: refuse it before writing a file.
  const rounded = roundMoney(submission.amount);
  if (!Number.isFinite(rounded) || !(rounded > 0)) {
    deps.toast.error(refusalMessage("invalid-amount"));
    return;
  }

  let proofImage: ImageAttachment | undefined;
  if (submission.proofFile) {
    try {
      const saved = await deps.saveAttachmentFile(submission.proofFile, textOf(invoice.invoiceNumber), "proof");
      proofImage = proofAttachment(invoice.id, saved, deps.now());
    } catch (error) {
      deps.toast.error(PROOF_NOT_SAVED);
      throw error;
    }
  }

  const input: PaymentInput = { amount: submission.amount, method: submission.method };
  if (submission.note !== undefined) input.note = submission.note;
  if (proofImage) input.proofImage = proofImage;
  const result = deps.addPayment(invoice.id, input);
  if (!result.ok) {
    deps.toast.error(refusalMessage(result.reason));
    return;
  }
  deps.toast.success(PAYMENT_ADDED);
}
