import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { readDialogOf } from "./desktop.mjs";
import { appBinary, makeProfile } from "./harness.mjs";

// A sound database as an older build left it (4 KiB pages, rollback journal): the table and a
// 20 kB document over several pages.
function soundDatabase(path) {
  const document = JSON.stringify({ version: 1, note: "x".repeat(20_000) });
  execFileSync("sqlite3", [
    path,
    "CREATE TABLE app_state_store (id INTEGER PRIMARY KEY CHECK (id = 1), state_json TEXT NOT NULL, updated_at TEXT NOT NULL);" +
      `INSERT INTO app_state_store VALUES (1, '${document}', '0');`,
  ]);
  return readFileSync(path);
}

describe("a database the window cannot open", () => {
  const cases = [
    {
      damage: "a damaged header",
      reason: "file is not a database",
      apply: (bytes) => Buffer.concat([Buffer.from("pas une base !!!"), bytes.subarray(16)]),
    },
    {
      damage: "a cut tail",
      reason: "database disk image is malformed",
      apply: (bytes) => bytes.subarray(0, bytes.length - 4096),
    },
    // SQLite reads the part cut off as zeros: only the file's length against the pages it names
    // shows the loss.
    {
      damage: "a tail cut inside the last page",
      reason: "database disk image is malformed",
      apply: (bytes) => bytes.subarray(0, bytes.length - 1000),
    },
    // The file opens; only reading the document finds it. Converting the older layout would
    // have written to it.
    {
      damage: "a broken page chain in the document",
      reason: "database disk image is malformed",
      apply: (bytes) =>
        Buffer.concat([bytes.subarray(0, 8192), Buffer.from([255, 255, 255, 255]), bytes.subarray(8196)]),
    },
  ];
  for (const { damage, reason, apply } of cases) {
    test(`${damage}: a French dialog names the file and SQLite's reason, and the file stays as it was`, async () => {
      const profile = makeProfile();
      try {
        mkdirSync(profile.appDataDir, { recursive: true, mode: 0o700 });
        const dbPath = join(profile.appDataDir, "pelmacori.db");
        const damaged = apply(soundDatabase(dbPath));
        writeFileSync(dbPath, damaged);

        const dialog = await readDialogOf(appBinary, [], profile);
        assert.equal(dialog.status, 101, dialog.log);
        assert.deepEqual(dialog.texts, [
          "Le fichier de données ne peut pas être ouvert",
          `Fichier : ${dbPath}\nRaison donnée par SQLite : ${reason}\n\n` +
            "Rien n'a été modifié : le fichier est resté tel quel. Quorix Telu va se fermer.",
        ]);
        assert.deepEqual(readFileSync(dbPath), damaged);
        assert.ok(!existsSync(`${dbPath}-journal`));
      } finally {
        profile.remove();
      }
    });
  }
});
