// The changes as web storage keeps them: written down, read back (what another version wrote
// included), and left out once the host's document holds their records.
import { describe, expect, it } from "vitest";
import { changesNotIn, readWrittenChanges, runOf, writtenChange, type NamedChange } from "./namedChanges";
import { replayChanges, runRecorded } from "./replay";
import { createTestEnv, documentWith, invoice, line } from "./document/testSupport";

const env = () => createTestEnv("2026-03-20T09:00:00.000Z");
const due = () =>
  documentWith({
    services: [
      { id: "srv-0", name: "Travail", defaultPrice: 100, defaultQty: 1, createdAt: "2026-03-01T00:00:00.000Z" },
    ],
    invoices: [invoice({ id: "inv-1", issueDate: "2026-03-01", lineItems: [line(100)] })],
  });

function recordedPayment(amount: number) {
  const named: NamedChange = { name: "addPayment", args: ["inv-1", { amount, method: "cash" }] };
  return runRecorded(runOf(named), due(), env(), 1, named).change;
}

describe("written changes", () => {
  it("read back, replay as they ran first: the same records at the same times", () => {
    const first = recordedPayment(40);
    const written = writtenChange(first);
    expect(written).toEqual({
      name: "addPayment",
      args: ["inv-1", { amount: 40, method: "cash" }],
      times: ["2026-03-20T09:00:00.000Z"],
      ids: ["pay-1"],
    });
    const [read] = readWrittenChanges(JSON.parse(JSON.stringify([written]))) ?? [];
    expect(read?.named).toEqual({ name: "addPayment", args: ["inv-1", { amount: 40, method: "cash" }] });
    const again = replayChanges(due(), [read!], createTestEnv("2027-01-01T00:00:00.000Z")).state;
    expect(again.invoices[0]?.payments).toEqual([
      { id: "pay-1", invoiceId: "inv-1", amount: 40, method: "cash", createdAt: "2026-03-20T09:00:00.000Z" },
    ]);
  });

  it("a change without a name (a whole document put back) is not written", () => {
    expect(writtenChange({ ...recordedPayment(40), named: undefined })).toBeNull();
  });

  it.each([
    ["not a list", { name: "addPayment" }],
    ["an entry that is no object", ["addPayment"]],
    ["an unknown name", [{ name: "dropEverything", args: [], times: [], ids: [] }]],
    ["a name of the prototype", [{ name: "toString", args: [], times: [], ids: [] }]],
    ["arguments that are no list", [{ name: "saveSettings", args: {}, times: [], ids: [] }]],
    ["a time that is no date", [{ name: "saveSettings", args: [{}], times: ["soon"], ids: [] }]],
    ["identifiers that are no texts", [{ name: "saveSettings", args: [{}], times: [], ids: [7] }]],
  ])("none are read from %s", (_what, value) => {
    expect(readWrittenChanges(value)).toBeNull();
  });

  it("refuses a change whose arguments no longer suit its action, leaving the document as it was", () => {
    const [read] = readWrittenChanges([{ name: "updateInvoice", args: ["inv-1", null], times: [], ids: [] }]) ?? [];
    const document = due();
    expect(read!.run(document, env())).toEqual({ state: document, result: { ok: false }, notices: [] });
  });

  it("leaves out the changes whose records the host's document already holds", () => {
    const taken = recordedPayment(40);
    const waiting = recordedPayment(20);
    waiting.ids = ["pay-9"];
    const stored = taken.run(due(), env()).state;
    expect(changesNotIn(stored, [taken, waiting])).toEqual([waiting]);
  });
});
