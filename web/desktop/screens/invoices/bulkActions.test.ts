import { describe, expect, it, vi } from "vitest";
import * as actions from "../../store/document/actions";
import { clientById, withTotals } from "../../store/document/rules";
import type { AppState, PaymentInput } from "../../store/document/types";
import { client, createTestEnv, documentWith, invoice, line } from "../../store/document/testSupport";
import { BULK_PAYMENT_NOTE, markSelectedPaid } from "./bulkActions";
import { keepVisible, toggleAllResults, toggleSelected } from "./selection";

describe("selection", () => {
  it("toggles one id, keeping the order of picking", () => {
    expect(toggleSelected(["b"], "a")).toEqual(["b", "a"]);
    expect(toggleSelected(["b", "a"], "b")).toEqual(["a"]);
  });

  it("selects exactly the results, or empties when they are all selected", () => {
    expect(toggleAllResults(["x"], ["a", "b"])).toEqual(["a", "b"]);
    expect(toggleAllResults(["b", "a", "x"], ["a", "b"])).toEqual([]);
    expect(toggleAllResults([], [])).toEqual([]);
  });

  it("drops hidden ids and answers the same list when nothing is hidden", () => {
    const selection = ["a", "b"];
    expect(keepVisible(selection, new Set(["a", "b", "c"]))).toBe(selection);
    expect(keepVisible(selection, new Set(["b"]))).toEqual(["b"]);
  });
});

describe("marking the selection paid", () => {
  function documentOfThree(): AppState {
    const invoices = [
      invoice({ id: "inv-a", lineItems: [line(120)] }),
      invoice({
        id: "inv-b",
        lineItems: [line(80)],
        payments: [{ id: "p", invoiceId: "inv-b", amount: 80, method: "cash", createdAt: "2026-03-01T09:00:00.000Z" }],
      }),
      invoice({ id: "inv-c", lineItems: [line(45.5)] }),
    ].map(withTotals);
    return documentWith({ clients: [client("client-1", "Amal")], invoices });
  }

  it("pays each invoice still owing on the document the previous payment left, one notice each", () => {
    const env = createTestEnv();
    let state = documentOfThree();
    const notices: string[] = [];
    const addPayment = (id: string, input: PaymentInput) => {
      const outcome = actions.addPayment(state, env, id, input);
      state = outcome.state;
      notices.push(...outcome.notices.map((notice) => notice.body));
      return outcome.result;
    };

    expect(markSelectedPaid(documentOfThree().invoices, addPayment)).toEqual({ marked: 2, failed: 0 });
    expect(state.invoices.map((i) => i.paymentStatus)).toEqual(["paid", "paid", "paid"]);
    const paidC = state.invoices.find((i) => i.id === "inv-c");
    expect(paidC?.payments).toMatchObject([{ amount: 45.5, method: "cash", note: BULK_PAYMENT_NOTE }]);
    expect(notices).toEqual(["Amal • FAC-2026-inv-a", "Amal • FAC-2026-inv-c"]);
    expect(clientById(state, "client-1")).toBeDefined();
  });

  it("counts the refusals apart from the payments made", () => {
    const addPayment = vi.fn((id: string) =>
      id === "inv-a" ? ({ ok: false, reason: "invoice-not-found" } as const) : ({ ok: true } as const),
    );
    expect(markSelectedPaid(documentOfThree().invoices, addPayment)).toEqual({ marked: 1, failed: 1 });
    expect(addPayment).toHaveBeenCalledTimes(2);
  });
});
