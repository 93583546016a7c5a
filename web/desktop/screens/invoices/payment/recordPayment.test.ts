import { describe, expect, it, vi } from "vitest";
import * as actions from "../../../store/document/actions";
import { withTotals } from "../../../store/document/rules";
import { createFakeShell } from "../../../store/host/fakeShell";
import { client, createTestEnv, documentWith, invoice, line } from "../../../store/document/testSupport";
import type { AppState, PaymentInput } from "../../../store/document/types";
import { saveAttachmentFile } from "../../../store/host/attachments";
import type { PaymentSubmission } from "./paymentForm";
import { PAYMENT_ADDED, PROOF_NOT_SAVED, recordPayment, type RecordPaymentDeps } from "./recordPayment";

const png = new File([new Uint8Array([137, 80, 78, 71])], "Reçu mai.PNG", { type: "image/png" });

function setUp(remaining = 100.5) {
  const env = createTestEnv("2026-03-05T10:00:00.000Z");
  let state: AppState = documentWith({
    clients: [client("client-1", "Amal")],
    invoices: [withTotals(invoice({ id: "inv-1", invoiceNumber: "FAC-2026-0007", lineItems: [line(remaining)] }))],
  });
  const shell = createFakeShell();
  const toast = { success: vi.fn(), error: vi.fn() };
  const deps: RecordPaymentDeps = {
    findInvoice: (id) => state.invoices.find((i) => i.id === id),
    addPayment: vi.fn((id: string, input: PaymentInput) => {
      const outcome = actions.addPayment(state, env, id, input);
      state = outcome.state;
      return outcome.result;
    }),
    saveAttachmentFile: (file, folder, kind) => {
      window.__QUORIX_SHELL__ = shell;
      try {
        return saveAttachmentFile(file, folder, kind, () => 1765731234567);
      } finally {
        delete window.__QUORIX_SHELL__;
      }
    },
    toast,
    now: () => new Date(1765731234999),
  };
  return { deps, toast, shell, current: () => state.invoices[0] };
}

vi.stubGlobal("window", {});

describe("recording a submitted payment", () => {
  it("saves the proof under attachments/ first, then records the payment carrying it", async () => {
    const { deps, toast, shell, current } = setUp();
    await recordPayment(deps, "inv-1", { amount: 50, method: "transfer", note: "acompte", proofFile: png });

    expect([...shell.files.keys()]).toEqual(["attachments/fac-2026-0007/proof-1765731234567.PNG"]);
    const proof = {
      id: "proof-1765731234999",
      invoiceId: "inv-1",
      name: "Reçu mai.PNG",
      kind: "proof",
      path: "attachments/fac-2026-0007/proof-1765731234567.PNG",
      storage: "fs",
      createdAt: "2025-12-14T16:53:54.999Z",
    };
    expect(current()?.payments).toMatchObject([{ amount: 50, method: "transfer", note: "acompte", proofImage: proof }]);
    expect(current()).toMatchObject({ paymentStatus: "partial", remainingAmount: 50.5, paymentProofImage: proof });
    expect(toast.success).toHaveBeenCalledWith(PAYMENT_ADDED);
  });

  it.each<[string, PaymentSubmission, string]>([
    ["above the remaining amount", { amount: 100.51, method: "cash" }, "Le montant dépasse le reste à payer"],
    // The dialog lets 0.004 through; it rounds to nothing and no file is written for it.
    ["rounding to nothing", { amount: 0.004, method: "cash", proofFile: png }, "Montant invalide"],
  ])("refuses an amount %s before any file is written", async (_, submission, message) => {
    const { deps, toast, shell, current } = setUp();
    await recordPayment(deps, "inv-1", submission);
    expect(toast.error).toHaveBeenCalledWith(message);
    expect(shell.files.size).toBe(0);
    expect(current()?.payments).toEqual([]);
  });

  it("accepts an amount a hair above the remaining amount, as the store does", async () => {
    const { deps, current } = setUp();
    await recordPayment(deps, "inv-1", { amount: 100.50005, method: "cash" });
    expect(current()).toMatchObject({ paymentStatus: "paid", remainingAmount: 0 });
  });

  it("reports a proof that cannot be saved, records nothing and rejects so the dialog stays open", async () => {
    const { deps, toast, current } = setUp();
    deps.saveAttachmentFile = () => Promise.reject(new Error("No space left on device"));
    await expect(recordPayment(deps, "inv-1", { amount: 10, method: "cash", proofFile: png })).rejects.toThrow();
    expect(toast.error).toHaveBeenCalledWith(PROOF_NOT_SAVED);
    expect(current()?.payments).toEqual([]);
  });

  it("tells the store's refusal, and does nothing for an invoice that is gone", async () => {
    const { deps, toast } = setUp();
    deps.addPayment = () => ({ ok: false, reason: "invoice-not-found" });
    await recordPayment(deps, "inv-1", { amount: 10, method: "cash" });
    expect(toast.error).toHaveBeenCalledWith("Facture introuvable");

    await recordPayment(deps, "inv-gone", { amount: 10, method: "cash" });
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.success).not.toHaveBeenCalled();
  });
});
