// A change kept as a function of the document runs again on a newer document with the clock
// readings and identifiers of its first run, and is dropped where the newer document refuses it.
import { describe, expect, it } from "vitest";
import { runOf, type ChangeName, type ChangeArgs, type NamedChange, type RecordedChange } from "./namedChanges";
import { replayChanges, runRecorded } from "./replay";
import { createTestEnv, documentWith, invoice, line } from "./document/testSupport";
import type { AppState } from "./document/types";

const named = <N extends ChangeName>(name: N, ...args: ChangeArgs<N>): NamedChange => ({ name, args });

function recorded(state: AppState, seq: number, change: NamedChange): RecordedChange {
  return runRecorded(runOf(change), state, createTestEnv("2026-03-20T09:00:00.000Z"), seq, change).change;
}

const later = () => createTestEnv("2026-04-01T00:00:00.000Z");
const due = () =>
  documentWith({ invoices: [invoice({ id: "inv-1", issueDate: "2026-03-01", lineItems: [line(100)] })] });

describe("replayChanges", () => {
  it("makes the same records again: a replayed change keeps the identifiers and times of its first run", () => {
    const change = recorded(documentWith({}), 1, named("createClient", { fullName: "Amal", phone: "", city: "" }));
    expect(change.ids).toEqual(["client-1"]);
    expect(change.times.map((time) => time.toISOString())).toEqual(["2026-03-20T09:00:00.000Z"]);

    const newer = documentWith({ nextInvoiceNumber: 9 });
    const { state, kept, refused } = replayChanges(newer, [change], later());
    expect(state.clients).toEqual([
      { id: "client-1", fullName: "Amal", phone: "", city: "", createdAt: "2026-03-20T09:00:00.000Z" },
    ]);
    expect(state.nextInvoiceNumber).toBe(9);
    expect(kept).toEqual([change]);
    expect(refused).toBe(0);
  });

  it("reads the live clock and identifiers once a change asks for more than its first run read", () => {
    const create = named("createClient", { fullName: "B", phone: "", city: "" });
    const change: RecordedChange = { seq: 1, run: runOf(create), times: [], ids: [], named: create };
    const [client] = replayChanges(documentWith({}), [change], later()).state.clients;
    expect(client).toMatchObject({ id: "client-1", createdAt: "2026-04-01T00:00:00.000Z" });
  });

  it("drops the changes the newer document refuses and applies the others on what came before", () => {
    const payment = named("addPayment", "inv-1", { amount: 100, method: "cash" });
    const paid = recorded(due(), 1, payment);
    const renamed = recorded(due(), 2, named("saveSettings", { businessName: "Atelier" }));
    // The phone paid the invoice meanwhile: the desktop's payment is now above what is left.
    const newer = replayChanges(due(), [recorded(due(), 0, payment)], later()).state;
    const { state, kept, refused } = replayChanges(newer, [paid, renamed], later());
    expect(refused).toBe(1);
    expect(kept).toEqual([renamed]);
    expect(state.invoices[0]?.payments).toHaveLength(1);
    expect(state.settings.businessName).toBe("Atelier");
  });
});
