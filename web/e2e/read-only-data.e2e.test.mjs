// The window never dies on data files it cannot write. With its log index made immutable while
// it runs (alone, or with the database, its log and their folder), as a disk remounted
// read-only leaves them, a save is shown unsaved with the reason, retried, and stored once the
// files can be written again. Before, the first save ended the window with SIGBUS.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { appDocument, client, openWithDocument, storedText, storedTextOnDisk } from "./documents.mjs";
import { waitFor } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

const chattr = (flag, paths) => execFileSync("chattr", [flag, ...paths], { stdio: "pipe" });

/** Why no file in `folder` can be made immutable here, or null when one can. */
function immutableFlagUnsupported(folder) {
  if (process.getuid() !== 0) return "chattr +i needs root";
  const probe = join(folder, "immutable-probe");
  writeFileSync(probe, "probe");
  try {
    chattr("+i", [probe]);
    chattr("-i", [probe]);
    return null;
  } catch {
    return "chattr +i is not available on this file system (ext4, xfs and btrfs keep the flag)";
  } finally {
    rmSync(probe, { force: true });
  }
}

// The desktop writes its own form of the document (its keys in its order): a row in that form
// is one the window wrote.
const writtenByWindow = (text) => text?.startsWith('{"version":1,"settings":') ?? false;
const businessName = (text) => JSON.parse(text).settings.businessName;

describe("data files the window cannot write", () => {
  const app = windowForSuite();
  const cases = [
    { name: "the log index alone", files: ["pelmacori.db-shm"], businessName: "Atelier index figé" },
    {
      name: "the database, its log, its index and their folder",
      files: ["pelmacori.db", "pelmacori.db-wal", "pelmacori.db-shm", "."],
      businessName: "Atelier dossier figé",
    },
  ];
  for (const c of cases) {
    test(`${c.name} made immutable: the save is shown unsaved, then stored once writable`, async (t) => {
      const { driver, profile } = app;
      const folder = profile.appDataDir;
      const unsupported = immutableFlagUnsupported(folder);
      if (unsupported) {
        t.skip(unsupported);
        return;
      }
      await openWithDocument(driver, appDocument({ clients: [client("client-1", "Amal")] }), "/settings");
      const name = await driver.wait(
        until.elementLocated(By.xpath('//input[@id=//label[.="Nom de l\'entreprise"]/@for]')),
        10_000,
      );
      await driver.wait(async () => (await name.getAttribute("value")) === "Atelier Test", 10_000, "the settings");
      await waitFor(async () => writtenByWindow(await storedText(driver)), 10_000, "the window's first write-back");
      const notice = () =>
        driver.findElements(By.css(".persistence-notice")).then((found) => (found[0] ? found[0].getText() : ""));

      const files = c.files.map((file) => join(folder, file));
      chattr("+i", files);
      try {
        await name.clear();
        await name.sendKeys(c.businessName);
        const save = await driver.findElement(By.xpath('//button[normalize-space()="Enregistrer"]'));
        await driver.executeScript("arguments[0].scrollIntoView({ block: 'center', behavior: 'instant' })", save);
        await save.click();
        await waitFor(
          async () => (await notice()).includes("Modifications non enregistrées"),
          15_000,
          "the unsaved notice",
        );
        assert.match(await notice(), /le fichier de données est en lecture seule/);
        assert.notEqual(app.appPid(), null, "the window still runs");
      } finally {
        chattr("-i", files);
      }
      // The page's retries (1, 2, 4, 8, 15, then every 30 s) store it once the files take it.
      await waitFor(
        () => businessName(storedTextOnDisk(folder)) === c.businessName,
        60_000,
        "the save once the files can be written",
      );
      await waitFor(async () => (await notice()) === "", 10_000, "the notice gone");
      assert.notEqual(app.appPid(), null, "the window still runs");
    });
  }
});
