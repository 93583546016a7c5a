// The modal in which one payment is typed: amount with quick fills, method, note and an optional
// proof image. It only collects and checks; its owner records the payment.
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";
import { toast } from "sonner";
import { ModalFrame } from "../../../editor/dialogs/ModalFrame";
import { formatAmount } from "../../../print/format";
import {
  buildSubmission,
  checkAmount,
  fullAmountText,
  halfAmountText,
  proofFileProblem,
  remainingOf,
  type PaymentMethodChoice,
  type PaymentSubmission,
} from "./paymentForm";

export interface PaymentDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  remainingAmount?: number;
  title: string;
  onSubmit(submission: PaymentSubmission): Promise<void>;
  /** Where the focus goes on closing when "+ Paiement" is no longer on screen. */
  returnFocusFallback?: () => HTMLElement | null | undefined;
}

export function PaymentDialog({
  open,
  onOpenChange,
  remainingAmount,
  title,
  onSubmit,
  returnFocusFallback,
}: PaymentDialogProps) {
  // Only a press and release both outside the box close it (not a drag out of a field).
  const pressStartedOnOverlay = useRef(false);
  if (!open) return null;
  const remaining = remainingOf(remainingAmount);
  // A new remaining amount starts the form afresh, as an opening does.
  return (
    // Escape does nothing here: only the overlay, "Annuler" and a finished payment close it.
    <ModalFrame
      initialFocus="#payment-amount"
      returnFocusFallback={returnFocusFallback}
      onMouseDown={(event) => {
        pressStartedOnOverlay.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        if (pressStartedOnOverlay.current && event.target === event.currentTarget) onOpenChange(false);
      }}
    >
      <PaymentForm
        key={remaining}
        remaining={remaining}
        title={title}
        onOpenChange={onOpenChange}
        onSubmit={onSubmit}
      />
    </ModalFrame>
  );
}

const methods: ReadonlyArray<{ value: PaymentMethodChoice; label: string }> = [
  { value: "cash", label: "Cash" },
  { value: "transfer", label: "Virement" },
];

const quickFillClass = "flex-1 bg-[#F5F0E8] hover:bg-[#EDE8DE] border-0 py-1.5 text-[13px] cursor-pointer";
const methodClass = (chosen: boolean) =>
  chosen
    ? "flex-1 py-2 text-[13px] cursor-pointer border-2 border-[#3D6B36] bg-[#F4FAF4] text-[#2A4E27] font-semibold"
    : "flex-1 py-2 text-[13px] cursor-pointer border border-[#D8D0C4] bg-[#FAFAF8]";

interface PaymentFormProps {
  remaining: number;
  title: string;
  onOpenChange(open: boolean): void;
  onSubmit(submission: PaymentSubmission): Promise<void>;
}

function PaymentForm({ remaining, title, onOpenChange, onSubmit }: PaymentFormProps) {
  const [amountText, setAmountText] = useState(() => String(remaining));
  const [method, setMethod] = useState<PaymentMethodChoice>("cash");
  const [note, setNote] = useState("");
  const [proofFile, setProofFile] = useState<File | null>(null);
  const [busy, setBusy] = useState(false);
  // A second click can arrive before the busy state is drawn: the ref stops it at once.
  const busyRef = useRef(false);
  const amountInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const frame = requestAnimationFrame(() => amountInput.current?.select());
    return () => cancelAnimationFrame(frame);
  }, []);

  const check = checkAmount(amountText, remaining, busy);

  async function submit() {
    if (busyRef.current || !checkAmount(amountText, remaining, false).maySubmit) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await onSubmit(buildSubmission(amountText, method, note, proofFile));
      onOpenChange(false);
    } catch {
      // The owner has told the user; the dialog stays open with what was typed.
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  function pickFile(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0] ?? null;
    const problem = file ? proofFileProblem(file) : null;
    if (problem) {
      toast.error(problem);
      event.target.value = "";
      setProofFile(null);
      return;
    }
    setProofFile(file);
  }

  function onAmountKey(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void submit();
  }

  return (
    <div
      className="modal-box"
      style={{ width: 420 }}
      role="dialog"
      aria-modal="true"
      aria-labelledby="payment-dialog-title"
      tabIndex={-1}
    >
      <h2 id="payment-dialog-title" className="modal-title">
        {title}
      </h2>
      <div className="flex flex-col gap-4">
        <p className="text-[13px]">
          Reste à payer: <strong>{formatAmount(remaining)}</strong>
        </p>
        <div className="flex gap-2">
          <button type="button" className={quickFillClass} onClick={() => setAmountText(fullAmountText(remaining))}>
            Tout
          </button>
          <button type="button" className={quickFillClass} onClick={() => setAmountText(halfAmountText(remaining))}>
            Moitié
          </button>
          <button type="button" className={quickFillClass} onClick={() => setAmountText("0")}>
            Vide
          </button>
        </div>
        <div className="settings-field">
          <label className="settings-label" htmlFor="payment-amount">
            Montant (MAD)
          </label>
          <input
            id="payment-amount"
            ref={amountInput}
            className="settings-input text-[18px] font-bold"
            type="text"
            inputMode="decimal"
            autoComplete="off"
            value={amountText}
            aria-invalid={check.problem !== null}
            aria-describedby={check.problem !== null ? "payment-amount-problem" : undefined}
            onChange={(event) => setAmountText(event.target.value)}
            onKeyDown={onAmountKey}
          />
          {check.problem !== null ? (
            <p id="payment-amount-problem" className="text-[12px] text-[#B04040]">
              {check.problem}
            </p>
          ) : null}
        </div>
        <div className="settings-field">
          <span className="settings-label">Méthode</span>
          <div className="flex gap-2">
            {methods.map(({ value, label }) => (
              <button
                key={value}
                type="button"
                aria-pressed={method === value}
                className={methodClass(method === value)}
                onClick={() => setMethod(value)}
              >
                {label}
              </button>
            ))}
          </div>
        </div>
        <div className="settings-field">
          <label className="settings-label" htmlFor="payment-note">
            Note rapide
          </label>
          <textarea
            id="payment-note"
            className="settings-input resize-y min-h-[52px]"
            rows={2}
            placeholder="Ex: acompte reçu"
            value={note}
            onChange={(event) => setNote(event.target.value)}
          />
        </div>
        <div className="settings-field">
          <label className="settings-label" htmlFor="payment-proof">
            Capture ou preuve (optionnel)
          </label>
          <input id="payment-proof" type="file" accept="image/*" className="text-[13px]" onChange={pickFile} />
        </div>
      </div>
      <div className="modal-footer">
        <button type="button" className="action-btn-ghost" onClick={() => onOpenChange(false)}>
          Annuler
        </button>
        <button
          type="button"
          className="settings-save-btn disabled:opacity-50 disabled:cursor-not-allowed"
          disabled={!check.maySubmit}
          onClick={() => void submit()}
        >
          {busy ? "En cours…" : "Valider"}
        </button>
      </div>
    </div>
  );
}
