// Printing from the window: an invoice's print opens GTK's print dialog for the hidden frame, with
// the design's paper preset; in the shell's test mode the dialog is preset to "Print to File", the
// test accepts it as a user would (xdotool), and the PDF holds the invoice, not the window's page.
//
// WebKit ignores print() in a view driven by WebDriver, so this runs the main window (the shell's
// own MainWindow, through print_road_probe) without automation, on a page that loads the print
// module and prints when it has loaded.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { build } from "vite";
import { defaultDocument } from "./default-document.mjs";
import { acceptPrintDialog, endProcessGroup, forgetAccessibilityBus, printDialog, xdotool } from "./desktop.mjs";
import { appProcessIn, waitFor } from "./harness.mjs";
import { onOwnSessionBus } from "./session-bus.mjs";

const probeBinary = process.env.QT_PRINT_PROBE;
if (!probeBinary) throw new Error("QT_PRINT_PROBE must name the built print_road_probe");

const MM_TO_PT = 72 / 25.4;

async function printBundle() {
  const entry = fileURLToPath(new URL("../desktop/print/index.ts", import.meta.url));
  const result = await build({
    configFile: false,
    logLevel: "silent",
    build: { write: false, minify: false, lib: { entry, formats: ["iife"], name: "QuorixPrint" } },
  });
  return (Array.isArray(result) ? result[0] : result).output[0].code;
}

// The last line is large enough to bring the total to 9.999.999,99 MAD, the widest amount printed.
const LARGE_LINE = 9_999_099.99;

function tenLineInvoice() {
  const lineItems = Array.from({ length: 10 }, (_, index) => ({
    id: `line-${index + 1}`,
    description: `Prestation ${index + 1}`,
    priceExpression: index === 9 ? String(LARGE_LINE) : "100",
    price: index === 9 ? LARGE_LINE : 100,
    qty: 1,
  }));
  return {
    id: "inv-1",
    invoiceNumber: "FAC-2026-0077",
    clientId: "client-1",
    issueDate: "2026-03-05",
    lineItems,
    payments: [],
    invoiceImages: [],
    totalHT: 9_999_999.99,
    tvaAmount: 0,
    total: 9_999_999.99,
    paidAmount: 0,
    remainingAmount: 9_999_999.99,
    paymentStatus: "unpaid",
    createdAt: "2026-03-05T09:00:00.000Z",
    updatedAt: "2026-03-05T09:00:00.000Z",
  };
}

const client = {
  id: "client-1",
  fullName: "Atelier Bennani",
  phone: "0612345678",
  city: "Fès",
  address: "12 rue des Potiers",
};

function settings(printTemplateId, paperSize) {
  return {
    ...defaultDocument().settings,
    businessName: "Menuiserie Alami",
    city: "Rabat",
    paperSize,
    printTemplateId,
    footerNote: "",
  };
}

// The window's page: the print module, then a print of the invoice once the page has loaded; it
// reports on the console (which the window writes to its output) when the print frame is gone.
// (The file names are placed by the asset table's hash: "/probe.js" beside "/print.js" never is.)
function writePage(folder, bundle, design, paperSize) {
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "print.js"), bundle);
  writeFileSync(
    join(folder, "invoice.js"),
    `window.addEventListener("load", () => {
       console.log("amounts " + JSON.stringify([0, -0, 1234.5, 1234567.891].map(QuorixPrint.formatAmount)));
       QuorixPrint.printInvoice(${JSON.stringify(tenLineInvoice())}, ${JSON.stringify(client)},
                                ${JSON.stringify(settings(design, paperSize))});
       let seen = false;
       const watch = setInterval(() => {
         const frames = document.querySelectorAll("iframe").length;
         if (frames > 0) seen = true;
         if (seen && frames === 0) { console.log("print frame removed"); clearInterval(watch); }
       }, 100);
     });`,
  );
  writeFileSync(
    join(folder, "index.html"),
    '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Quorix Telu</title></head>' +
      '<body><h1>APPLICATION PAGE</h1><script src="/print.js"></script><script src="/invoice.js"></script></body></html>',
  );
}

// GTK has finished writing the file once its size holds still.
function finishedFile(file) {
  let lastSize = -1;
  return waitFor(
    () => {
      if (!existsSync(file)) return false;
      const { size } = statSync(file);
      const stable = size > 0 && size === lastSize;
      lastSize = size;
      return stable;
    },
    60_000,
    `the printed file ${file}`,
  );
}

/** Starts the print road's window on the folder's page; its output collects what it writes. */
function startProbe(folder, outputFile) {
  const output = [];
  forgetAccessibilityBus();
  // A session bus of its own, and a process group that ends with everything it started.
  const bus = onOwnSessionBus(folder, [probeBinary, join(folder, "page"), join(folder, "data"), outputFile]);
  const window = spawn(bus.argv[0], bus.argv.slice(1), {
    env: {
      ...process.env,
      HOME: folder,
      XDG_CONFIG_HOME: join(folder, "config"),
      XDG_CACHE_HOME: join(folder, "cache"),
      NO_AT_BRIDGE: "0", // the print dialog's button is read through it
      ...bus.env,
    },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  window.stdout.on("data", (chunk) => output.push(String(chunk)));
  window.stderr.on("data", (chunk) => output.push(String(chunk)));
  return { window, output };
}

let bundle;
let home;

before(async () => {
  bundle = await printBundle();
  home = mkdtempSync(join(tmpdir(), "quorix-telu-print-"));
});

// The window's web processes may still be closing their storage: retry the removal.
after(() => rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }));

const DESIGNS = ["template-1", "vintage-atelier", "pro-minimal", "cachet-marocain"];
const PAPERS = [
  ["A4", 210, 297],
  ["A5", 148, 210],
  ["Letter", 215.9, 279.4],
];
const MAX_PDF_BYTES = 200 * 1024;
// A whole DejaVu face is 700 KB (300 KB compressed); the page's own cut-down faces weigh a few.
const MAX_FONT_FILE_BYTES = 40 * 1024;

/** Each embedded font file's compressed size, read from qpdf's description of the objects. */
function embeddedFontFileSizes(file) {
  const { qpdf } = JSON.parse(
    execFileSync("qpdf", ["--json=2", "--json-key=qpdf", file], { encoding: "utf8", maxBuffer: 1 << 26 }),
  );
  const objects = qpdf[1];
  const fontFiles = Object.values(objects)
    .map((object) => object.value)
    .filter((value) => value && typeof value === "object" && value["/FontFile2"] !== undefined)
    .map((descriptor) => descriptor["/FontFile2"]);
  const lengthOf = (reference) => {
    const length = objects[`obj:${reference}`].stream.dict["/Length"];
    return typeof length === "number" ? length : objects[`obj:${length}`].value;
  };
  return fontFiles.map(lengthOf);
}

/** The words of the PDF's page with their boxes, in points, from pdftotext's bounding-box output. */
function pdfWords(file) {
  const layout = execFileSync("pdftotext", ["-bbox", file, "-"], { encoding: "utf8" });
  const page = /<page width="([\d.]+)" height="([\d.]+)">/.exec(layout);
  const words = [
    ...layout.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g),
  ].map(([, xMin, yMin, xMax, yMax, text]) => ({ xMin: +xMin, yMin: +yMin, xMax: +xMax, yMax: +yMax, text }));
  return { width: Number(page[1]), height: Number(page[2]), words };
}

// Each figure prints once, on the page, with its currency right after it on the same line.
function assertAmountsWhole(file, figures) {
  const { width, words } = pdfWords(file);
  for (const figure of figures) {
    const index = words.findIndex((word) => word.text === figure);
    assert.ok(index >= 0, `the PDF holds ${figure} as one word`);
    const [amount, currency] = [words[index], words[index + 1]];
    assert.ok(amount.xMin >= 0 && amount.xMax <= width, `${figure} lies on the page`);
    assert.equal(currency?.text, "MAD", `${figure} is followed by its currency`);
    assert.ok(Math.abs(currency.yMin - amount.yMin) < 2 && currency.xMin > amount.xMax, `${figure} MAD on one line`);
  }
}

for (const design of DESIGNS)
  for (const [paperSize, widthMm, heightMm] of PAPERS) {
    test(`${design} on ${paperSize}: GTK's print dialog prints the invoice to a one-page PDF`, async () => {
      const folder = join(home, `${design}-${paperSize}`);
      writePage(join(folder, "page"), bundle, design, paperSize);
      const outputFile = join(folder, "printed.pdf");
      const { window, output } = startProbe(folder, outputFile);
      try {
        // Generous: on a loaded machine the window alone may take half a minute to come up.
        const dialog = await waitFor(printDialog, 120_000, "GTK's print dialog");
        await acceptPrintDialog(dialog, appProcessIn(window.pid, probeBinary));
        await finishedFile(outputFile);
        if (process.env.QT_PRINT_KEEP)
          copyFileSync(outputFile, join(process.env.QT_PRINT_KEEP, `${design}-${paperSize}.pdf`));

        const info = execFileSync("pdfinfo", [outputFile], { encoding: "utf8" });
        assert.match(info, /Pages:\s+1\n/);
        const [, width, height] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
        assert.ok(Math.abs(Number(width) - widthMm * MM_TO_PT) < 1.5, `page width ${width} pt`);
        assert.ok(Math.abs(Number(height) - heightMm * MM_TO_PT) < 1.5, `page height ${height} pt`);
        const text = execFileSync("pdftotext", [outputFile, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
        for (const expected of ["FAC-2026-0077", "Atelier Bennani", "100,00 MAD", "Prestation 10"]) {
          assert.ok(text.includes(expected), `the PDF shows ${expected}`);
        }
        assertAmountsWhole(outputFile, ["9.999.099,99", "9.999.999,99"]);
        assert.ok(!text.includes("APPLICATION PAGE"), "the PDF is the invoice, not the window's page");

        // A normal size: the fonts embedded are cut down to the page's characters, and no picture.
        const { size } = statSync(outputFile);
        assert.ok(size <= MAX_PDF_BYTES, `the PDF weighs ${size} bytes`);
        const fonts = execFileSync("pdffonts", [outputFile], { encoding: "utf8" }).trim().split("\n").slice(2);
        assert.ok(fonts.length > 0);
        for (const font of fonts)
          assert.match(font, /\byes\s+yes\s+yes\s+\d+\s+\d+$/, `embedded, subset, with Unicode: ${font}`);
        for (const bytes of embeddedFontFileSizes(outputFile))
          assert.ok(bytes <= MAX_FONT_FILE_BYTES, `a font file of ${bytes} bytes`);
        const images = execFileSync("pdfimages", ["-list", outputFile], { encoding: "utf8" })
          .trim()
          .split("\n")
          .slice(2);
        assert.deepEqual(images, [], "no picture");

        // WebKit's own locale data gives the money texts the unit tests expect.
        assert.ok(output.join("").includes('amounts ["0,00 MAD","0,00 MAD","1.234,50 MAD","1.234.567,89 MAD"]'));
        await waitFor(() => !printDialog(), 30_000, "the dialog to close");
        await waitFor(() => output.join("").includes("print frame removed"), 30_000, "the print frame's removal");
      } catch (error) {
        error.message += `\n--- window output ---\n${output.join("")}`;
        throw error;
      } finally {
        await endProcessGroup(window);
      }
    });
  }

// The print asked for from a button by the keyboard: once GTK's dialog has closed, the focus is
// back on that button (the hidden frame held it during the print), so Tab goes on to the next one.
function writeFocusPage(folder) {
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "print.js"), bundle);
  writeFileSync(
    join(folder, "invoice.js"),
    `const say = (text) => console.log("probe: " + text);
     const named = (element) => (element && element.id) || (element ? element.tagName : "nothing");
     window.addEventListener("load", () => {
       document.getElementById("print").addEventListener("click", () =>
         QuorixPrint.printInvoice(${JSON.stringify(tenLineInvoice())}, ${JSON.stringify(client)},
                                  ${JSON.stringify(settings("template-1", "A4"))}));
       document.addEventListener("focusin", (event) => say("focus " + named(event.target)));
       new MutationObserver((records) => {
         if (records.some((record) => record.removedNodes.length > 0))
           queueMicrotask(() => say("frame removed, focus on " + named(document.activeElement)));
       }).observe(document.body, { childList: true });
       document.getElementById("print").focus();
       say("ready");
     });`,
  );
  writeFileSync(
    join(folder, "index.html"),
    '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Quorix Telu</title></head>' +
      '<body><button id="print">Imprimer</button> <button id="whatsapp">WhatsApp</button>' +
      '<script src="/print.js"></script><script src="/invoice.js"></script></body></html>',
  );
}

test("the focus comes back to the button that opened GTK's print dialog", async () => {
  const folder = join(home, "focus");
  writeFocusPage(join(folder, "page"));
  const { window, output } = startProbe(folder, join(folder, "printed.pdf"));
  const said = (text) => output.join("").includes(`probe: ${text}`);
  try {
    await waitFor(() => said("ready"), 120_000, "the page");
    const main = await waitFor(
      () => {
        try {
          return xdotool("search", "--onlyvisible", "--name", "^Quorix Telu$").split("\n")[0];
        } catch {
          return null; // not shown yet
        }
      },
      30_000,
      "the window",
    );
    // Enter on the focused button, as a keyboard user asks for the print.
    xdotool("windowfocus", "--sync", main);
    xdotool("key", "--clearmodifiers", "Return");
    const dialog = await waitFor(printDialog, 60_000, "GTK's print dialog");
    await acceptPrintDialog(dialog, appProcessIn(window.pid, probeBinary));
    await waitFor(() => !printDialog(), 30_000, "the dialog to close");
    await waitFor(() => said("frame removed"), 30_000, "the print frame's removal");
    assert.ok(said("frame removed, focus on print"), "the focus is back on the button that printed");

    // The window has the keyboard again (a window manager gives it back): Tab goes on from there.
    const focusMoves = () => output.join("").match(/probe: focus \S+/g) ?? [];
    const before = focusMoves().length;
    xdotool("windowfocus", "--sync", main);
    xdotool("key", "--clearmodifiers", "Tab");
    await waitFor(() => focusMoves().length > before, 30_000, "the focus to move");
    assert.equal(focusMoves().at(-1), "probe: focus whatsapp", "Tab after the print reaches the next button");
  } catch (error) {
    error.message += `\n--- window output ---\n${output.join("")}`;
    throw error;
  } finally {
    await endProcessGroup(window);
  }
});
