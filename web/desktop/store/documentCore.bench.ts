// One frame is 16 ms: an action plus the whole-document serialisation, and the load of a large
// document, must both fit in it. At 3,000 invoices: what a phone's save costs beyond its load (the
// content compare that decides the write-back) and what the web-storage copy adds (its hash).
// Leaves out: React's rendering, the call to the host and the host's write (a whole save from the
// page in the real window is timed by web/e2e/bench/window-save.mjs under `make bench`).
import { bench, describe } from "vitest";
import * as actions from "./document/actions";
import { migrateAppState } from "./document/migrate";
import { serializeAppState } from "./documentText";
import { buildReminderSnapshot } from "./document/reminders";
import { sameJson } from "./sameJson";
import { createTestEnv, largeDocument } from "./document/testSupport";
import { textHash } from "./document/textHash";

const env = createTestEnv("2026-03-05T10:00:00.000Z");
const options = { time: 1500, warmupTime: 300 };
const state = migrateAppState(JSON.parse(serializeAppState(largeDocument(1000, 300))), env);
const storedText = serializeAppState(state);
const target = state.invoices[500]?.id ?? "";
const newInvoice = {
  clientId: "client-7",
  issueDate: "2026-03-05",
  lineItems: [
    { description: "Peinture façade", priceExpression: "2*150+40", price: 340, qty: 2 },
    { description: "Nouveau service", priceExpression: "99", price: 99 },
  ],
};

describe("1,000 invoices and 300 clients", () => {
  bench(
    "createInvoice + serialise the document",
    () => {
      serializeAppState(actions.createInvoice(state, env, newInvoice).state);
    },
    options,
  );

  bench(
    "addPayment + serialise the document",
    () => {
      serializeAppState(actions.addPayment(state, env, target, { amount: 10, method: "cash" }).state);
    },
    options,
  );

  bench(
    "addPayment + serialise + reminder snapshot (a whole save)",
    () => {
      const next = actions.addPayment(state, env, target, { amount: 10, method: "cash" }).state;
      serializeAppState(next);
      buildReminderSnapshot(next, new Date(2026, 2, 5));
    },
    options,
  );

  bench(
    "load: parse + migrate the stored text",
    () => {
      migrateAppState(JSON.parse(storedText), env);
    },
    options,
  );
});

describe("3,000 invoices and 400 clients", () => {
  const year = migrateAppState(JSON.parse(serializeAppState(largeDocument(3000, 400))), env);
  const text = serializeAppState(year);
  // The phone's document as the LAN server stores it: the same content, every object's keys sorted.
  const phoneText = JSON.stringify(year, (_key, item: unknown) =>
    item && typeof item === "object" && !Array.isArray(item)
      ? Object.fromEntries(Object.entries(item).sort(([a], [b]) => (a < b ? -1 : 1)))
      : item,
  );
  const phoneValue: unknown = JSON.parse(phoneText);
  const loaded = migrateAppState(phoneValue, env);
  console.log(`3,000 invoices: ${text.length} characters`);

  bench(
    "sameJson: the loaded phone document against its parsed text",
    () => void sameJson(phoneValue, loaded),
    options,
  );
  bench("textHash of the document's text", () => void textHash(text), options);
  bench("serialise the document (for scale)", () => void serializeAppState(loaded), options);
});
