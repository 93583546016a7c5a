// The invoices screen's own work on a large document, apart from drawing: indexing, ordering,
// one search key press, and marking a selection paid through the store's actions.
import { bench, describe } from "vitest";
import * as actions from "../../store/document/actions";
import { migrateAppState } from "../../store/document/migrate";
import { serializeAppState } from "../../store/documentText";
import { createTestEnv, largeDocument } from "../../store/document/testSupport";
import type { AppState, PaymentInput } from "../../store/document/types";
import { markSelectedPaid } from "./bulkActions";
import { countInvoices, filterEntries, indexInvoices, sortEntries, toSearchKey } from "./invoiceQueries";

const env = createTestEnv("2026-03-05T10:00:00.000Z");
const options = { time: 1500, warmupTime: 300 };
const state = migrateAppState(JSON.parse(serializeAppState(largeDocument(5000, 1000))), env);
const entries = indexInvoices(state.invoices, state.clients);
const sorted = sortEntries(entries, "recent");
const today = "2026-03-05";

describe("5,000 invoices and 1,000 clients", () => {
  bench(
    "open: counts + index + recent order + all results",
    () => {
      countInvoices(state.invoices, today);
      filterEntries(sortEntries(indexInvoices(state.invoices, state.clients), "recent"), "", "all", today);
    },
    options,
  );

  bench(
    "one key press in the search (filter of the ordered list)",
    () => {
      filterEntries(sorted, toSearchKey("client 04"), "all", today);
    },
    options,
  );

  bench(
    "order by amount",
    () => {
      sortEntries(entries, "amount-desc");
    },
    options,
  );

  bench(
    "mark 20 selected invoices paid",
    () => {
      let current: AppState = state;
      const addPayment = (id: string, input: PaymentInput) => {
        const outcome = actions.addPayment(current, env, id, input);
        current = outcome.state;
        return outcome.result;
      };
      markSelectedPaid(state.invoices.slice(0, 20), addPayment);
    },
    { time: 3000, warmupTime: 300 },
  );
});
