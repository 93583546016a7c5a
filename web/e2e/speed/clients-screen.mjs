// Times opening the clients screen in the real window with 5,000 invoices and 1,000 clients:
// from the click on "Clients" in the navigation bar to the list in the page with its style and
// layout computed. Painting is left out: under Xvfb the web view may hold back its frames.
// The list draws only the rows near the window, and React puts them in the page in one go, so
// the first row in the page marks the whole list.
import { largeDocument, openWithDocument } from "../documents.mjs";
import { inPage, launchApp, makeProfile } from "../harness.mjs";

const INVOICES = 5_000;
const CLIENTS = 1_000;
const RUNS = 15;
const GOAL_MS = 100;

const openClientsFromNavigation = `
  const link = (label) => [...document.querySelectorAll(".app-nav a")].find((a) => a.textContent.includes(label));
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
  const rows = () => document.querySelectorAll(".dt-row").length;
  link("Réglages").click();
  while (rows() !== 0) await settled();
  await settled();
  const start = performance.now();
  link("Clients").click();
  while (rows() === 0) await settled();
  document.body.offsetHeight; // style and layout of the new list
  return performance.now() - start;`;

const profile = makeProfile();
const app = await launchApp(profile);
try {
  await openWithDocument(app.driver, largeDocument(INVOICES, CLIENTS), "/clients");
  await app.driver.wait(
    async () => (await app.driver.executeScript("return document.querySelectorAll('.dt-row').length")) > 0,
    20_000,
  );
  const times = [];
  for (let run = 0; run < RUNS; run += 1) times.push(await inPage(app.driver, openClientsFromNavigation));
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const line = (label, ms) => `${label.padEnd(8)} ${ms.toFixed(1)} ms`;
  console.log(`clients screen, ${INVOICES} invoices and ${CLIENTS} clients, ${RUNS} openings (goal < ${GOAL_MS} ms)`);
  console.log([line("best", times[0]), line("median", median), line("worst", times.at(-1))].join("\n"));
  if (median >= GOAL_MS) process.exitCode = 1;
} finally {
  await app.stop();
  profile.remove();
}
