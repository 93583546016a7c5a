// Building the whole print page of a 40-line invoice: the goal is under 1 ms per design.
import { bench, describe } from "vitest";
import { printTemplateList } from "./registry";
import { printClient, printInvoiceFixture, printSettings } from "./testSupport";

const invoice = printInvoiceFixture({ paidAmount: 500, remainingAmount: 4000 }, 40);
const client = printClient();
const settings = printSettings({ tamponStyle: true, watermark: "COPIE" });

describe("print page of a 40-line invoice", () => {
  for (const template of printTemplateList) {
    bench(
      template.label,
      () => {
        template.render(invoice, client, settings);
      },
      { time: 1000, warmupTime: 200 },
    );
  }
});
