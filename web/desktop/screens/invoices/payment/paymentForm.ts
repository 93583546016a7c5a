// The payment dialog's rules, apart from its drawing: what the typed amount means, when it may be
// submitted, the quick-fill texts and which picked files are taken as proof.
import { readNumber } from "../../../store/document/values";

export type PaymentMethodChoice = "cash" | "transfer";

/** What the dialog hands to its owner; the amount is the typed number, not rounded. */
export interface PaymentSubmission {
  amount: number;
  method: PaymentMethodChoice;
  note?: string;
  proofFile?: File;
}

export const MAX_PROOF_BYTES = 20 * 1024 * 1024;
export const ALREADY_SETTLED = "Cette facture est déjà soldée.";
export const EXCEEDS_REMAINING = "Le montant dépasse le reste à payer.";
export const UNREADABLE_AMOUNT =
  "Montant illisible : des chiffres, avec une virgule ou un point avant les centimes (ex. 1 560,50).";
export const NOT_POSITIVE = "Le montant doit être supérieur à 0.";
export const NOT_AN_IMAGE = "Le fichier choisi n'est pas une image.";
export const IMAGE_TOO_LARGE = "L'image dépasse 20 Mo.";

// Digits with a comma or a point before the decimals; the whole part may be grouped by three
// with spaces (plain or no-break, as amounts are printed and copied): 1560,50 · 1 560.50 · ,5
const AMOUNT_TEXT = /^-?(?:\d+|\d{1,3}(?:[ \u00a0\u202f]\d{3})+)?(?:[.,]\d*)?$/;

/** The amount as the dialog reads it: empty counts as 0, anything unreadable as NaN. */
export function typedAmount(text: string): number {
  const trimmed = text.trim();
  if (trimmed === "") return 0;
  if (!AMOUNT_TEXT.test(trimmed) || !/\d/.test(trimmed)) return Number.NaN;
  return Number(trimmed.replace(/[ \u00a0\u202f]/g, "").replace(",", "."));
}

export interface AmountCheck {
  hasRemaining: boolean;
  exceeds: boolean;
  maySubmit: boolean;
  /** Why the amount cannot be recorded, in French; null when it can. */
  problem: string | null;
}

export function checkAmount(amountText: string, remaining: number, busy: boolean): AmountCheck {
  const amount = typedAmount(amountText);
  const hasRemaining = remaining > 0;
  const exceeds = amount > remaining + 0.0001;
  const problem = !hasRemaining
    ? ALREADY_SETTLED
    : Number.isNaN(amount)
      ? UNREADABLE_AMOUNT
      : !(amount > 0)
        ? NOT_POSITIVE
        : exceeds
          ? EXCEEDS_REMAINING
          : null;
  return { hasRemaining, exceeds, maySubmit: problem === null && !busy, problem };
}

/** An absent remaining amount counts as 0. */
export const remainingOf = (value: unknown): number => readNumber(value, 0);

export const fullAmountText = (remaining: number): string => String(remaining);
export const halfAmountText = (remaining: number): string => Math.max(0, remaining / 2).toFixed(2);

/** Why a picked file is refused as proof, or null when it is taken. */
export function proofFileProblem(file: { type?: string; size: number }): string | null {
  if (!String(file.type ?? "").startsWith("image/")) return NOT_AN_IMAGE;
  if (file.size > MAX_PROOF_BYTES) return IMAGE_TOO_LARGE;
  return null;
}

export function buildSubmission(
  amountText: string,
  method: PaymentMethodChoice,
  noteText: string,
  proofFile: File | null,
): PaymentSubmission {
  const submission: PaymentSubmission = { amount: typedAmount(amountText), method };
  const note = noteText.trim();
  if (note !== "") submission.note = note;
  if (proofFile) submission.proofFile = proofFile;
  return submission;
}
